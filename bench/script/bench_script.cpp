// Script engine speed: loops, string appends, calls, host calls and compiling a large script.
#include <benchmark/benchmark.h>

#include <string>

#include "ScriptEngine.h"

namespace {

// On compile errors the benchmark is marked skipped with the message text. The program is returned
// either way.
std::shared_ptr<vscript::CompiledProgram> compileOrDie(vscript::ScriptEngine& e, const std::string& src, benchmark::State& st) {
  auto p = e.compile(src);
  if (p->hasErrors()) st.SkipWithError(p->messages().asText().c_str());
  return p;
}

// A failed run skips the benchmark with its messages. DoNotOptimize keeps the output alive, so the
// run cannot be discarded.
void runOnce(const vscript::CompiledProgram& p, benchmark::State& st) {
  vscript::RunResult r = p.run();
  if (!r.ok()) st.SkipWithError(r.messages.asText().c_str());
  benchmark::DoNotOptimize(r.output);
}

void BM_IntegerLoop(benchmark::State& st) {
  vscript::ScriptEngine e;
  auto p = compileOrDie(e, "var s := 0; for var i := 1 to 10000000 do s := s + i; PrintLn(s);", st);
  // The program is compiled once, outside the loop, so each iteration times only running it.
  for (auto _ : st) runOnce(*p, st);
}
BENCHMARK(BM_IntegerLoop)->Unit(benchmark::kMillisecond);

void BM_StringAppends(benchmark::State& st) {
  vscript::ScriptEngine e;
  auto p = compileOrDie(e, "var s := ''; for var i := 1 to 100000 do s := s + 'x'; PrintLn(Length(s));", st);
  for (auto _ : st) runOnce(*p, st);
}
BENCHMARK(BM_StringAppends)->Unit(benchmark::kMillisecond);

void BM_ArrayAdds(benchmark::State& st) {
  vscript::ScriptEngine e;
  auto p = compileOrDie(e, "var a : array of Integer; for var i := 1 to 100000 do a.Add(i); PrintLn(a.Length);", st);
  for (auto _ : st) runOnce(*p, st);
}
BENCHMARK(BM_ArrayAdds)->Unit(benchmark::kMillisecond);

void BM_Fib25(benchmark::State& st) {
  vscript::ScriptEngine e;
  auto p = compileOrDie(e,
                        "function Fib(n : Integer) : Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;\n"
                        "PrintLn(Fib(25));",
                        st);
  for (auto _ : st) runOnce(*p, st);
}
BENCHMARK(BM_Fib25)->Unit(benchmark::kMillisecond);

// Var parameters bound to array elements: each call binds two places and the callee writes through them.
void BM_VarElementCalls(benchmark::State& st) {
  vscript::ScriptEngine e;
  auto p = compileOrDie(e,
                        "procedure Swp(var x, y : Integer); begin var t := x; x := y; y := t; end;\n"
                        "var a : array of Integer; a.SetLength(1000); for var i := 0 to 999 do a[i] := i;\n"
                        "for var n := 1 to 200 do for var i := 0 to 998 do Swp(a[i], a[i + 1]); PrintLn(a[0]);",
                        st);
  // Each pass moves a[0] one place on through the array. 200 passes over 999 pairs make 199,800
  // calls.
  for (auto _ : st) runOnce(*p, st);
}
BENCHMARK(BM_VarElementCalls)->Unit(benchmark::kMillisecond);

void BM_HostCalls(benchmark::State& st) {
  vscript::ScriptEngine e;
  // The host procedure does nothing, so the loop's million calls measure just the crossing from
  // script to host.
  auto unit = std::make_shared<vscript::HostUnit>("Form.Main");
  unit->addFunction("procedure Nothing", [](vscript::HostCall&) {});
  e.addUnit(unit);
  auto p = compileOrDie(e, "for var i := 1 to 1000000 do Nothing;", st);
  for (auto _ : st) runOnce(*p, st);
}
BENCHMARK(BM_HostCalls)->Unit(benchmark::kMillisecond);

// Each pass of the loop adds one function plus a call to it, and counts that as 10 lines. For
// lines = 5000, n takes 0, 10, ... 4990, so the script gets functions F0 to F499.
std::string bigScript(int lines) {
  std::string s = "var total : Integer;\n";
  int n = 0;
  while (n < lines) {
    int k = n / 10;
    s += "function F" + std::to_string(k) + "(a, b : Integer) : Integer;\n"
         "var t : Integer;\nbegin\n"
         "  t := a * 2 + b;\n"
         "  if t > 100 then t := t mod 7 else t := t + " + std::to_string(k) + ";\n"
         "  for var i := 1 to 3 do t := t + i;\n"
         "  Result := t;\nend;\n"
         "total := total + F" + std::to_string(k) + "(1, 2);\n";
    n += 10;
  }
  s += "PrintLn(total);\n";
  return s;
}

void BM_Compile5000Lines(benchmark::State& st) {
  vscript::ScriptEngine e;
  std::string src = bigScript(5000);
  // Compiling happens inside the loop with the same engine, so each iteration times a full compile
  // of the 500 functions.
  for (auto _ : st) {
    auto p = e.compile(src);
    if (p->hasErrors()) st.SkipWithError(p->messages().asText().c_str());
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_Compile5000Lines)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
