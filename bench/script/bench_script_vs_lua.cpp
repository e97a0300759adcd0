// Script engine against Lua 5.4 on the same three programs, in one run: recursive fib(32), a
// 10^7-step integer loop, and sorting 10^5 strings with a script comparator. Lua runs as a
// subprocess (the lua5.4 binary) and times itself; the engine's run is timed here (compiling
// excluded on both sides). Both sides count the process's CPU time, as Lua's os.clock does, so
// that time lost to other programs on a busy machine counts against neither. Rounds alternate between the two; prints the best times and their ratio
// against the target.
#include <algorithm>
#include <cstring>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <time.h>
#include <unistd.h>

#include "ScriptEngine.h"

namespace {

struct Program {
  const char* name;
  const char* pascal;
  const char* lua;  // a chunk that leaves its work done; timing is wrapped around it
  double target;    // highest acceptable ratio engine / Lua
};

const Program kPrograms[] = {
    {"fib(32)",
     "function Fib(n : Integer) : Integer;\nbegin\n  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);\nend;\n"
     "PrintLn(Fib(32));\n",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "print(fib(32))\n",
     1.5},
    {"loop 10^7", "var s := 0;\nfor var i := 1 to 10000000 do s := s + i;\nPrintLn(s);\n",
     "local s = 0\nfor i = 1, 10000000 do s = s + i end\nprint(s)\n", 1.0},
    {"sort 10^5 strings",
     "function Cmp(a, b : String) : Integer;\nbegin\n  if a < b then Result := -1 else if a > b then Result := 1 else Result := 0;\nend;\n"
     "var a : array of String;\nvar x := 12345;\n"
     "for var i := 1 to 100000 do begin x := (x * 1103515245 + 12345) mod 2147483648; a.Add(IntToStr(x)); end;\n"
     "a.Sort(Cmp);\nPrintLn(a[0] + ' ' + a[a.High]);\n",
     "local a = {}\nlocal x = 12345\n"
     "for i = 1, 100000 do x = (x * 1103515245 + 12345) % 2147483648; a[#a + 1] = tostring(x) end\n"
     "table.sort(a, function(p, q) return p < q end)\nprint(a[1] .. ' ' .. a[#a])\n",
     1.0},
};

constexpr int kRounds = 5;

double processCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// One timed run of the compiled program.
double engineRunMs(vscript::CompiledProgram& prog, const Program& p, std::string& out) {
  const double t0 = processCpuMs();
  vscript::RunResult r = prog.run();
  const double t1 = processCpuMs();
  if (!r.ok()) {
    std::fprintf(stderr, "%s: %s\n", p.name, r.messages.asText().c_str());
    std::exit(1);
  }
  out = r.output;
  return t1 - t0;
}

// One run of the chunk in a Lua process, timed by Lua's own clock (start-up and compiling excluded).
double luaRunMs(const Program& p, std::string& out) {
  char path[] = "/tmp/bench_script_luaXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) {
    std::perror("mkstemp");
    std::exit(1);
  }
  close(fd);
  {
    std::ofstream f(path);
    f << "local chunk = load([==[" << p.lua << "]==])\n"
      << "local realprint = print\nlocal captured\nprint = function(...) captured = table.concat({...}, '\\t') end\n"
      << "local t0 = os.clock(); chunk(); local t = (os.clock() - t0) * 1000\n"
      << "realprint(captured)\nrealprint(string.format('%.3f', t))\n";
  }
  std::string cmd = std::string("lua5.4 ") + path;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) {
    std::perror("popen");
    std::exit(1);
  }
  std::string text;
  char buf[256];
  while (fgets(buf, sizeof buf, pipe)) text += buf;
  int rc = pclose(pipe);
  std::remove(path);
  if (rc != 0) {
    std::fprintf(stderr, "lua5.4 failed (is it installed? tools/setup-debian.sh adds it)\n");
    std::exit(1);
  }
  size_t nl = text.find('\n');
  out = text.substr(0, nl);
  return std::atof(text.c_str() + nl + 1);
}

}  // namespace

// bench_script_vs_lua [--engine-only] [NAME...]: only the programs whose names start with a NAME;
// --engine-only skips Lua (for profiling the engine alone).
int main(int argc, char** argv) {
  bool engineOnly = false;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--engine-only") == 0) engineOnly = true;
    else names.emplace_back(argv[i]);
  }
  std::printf("%-20s %12s %12s %8s %8s\n", "program", "engine ms", "lua ms", "ratio", "target");
  bool allMet = true;
  for (const Program& p : kPrograms) {
    if (!names.empty() && std::none_of(names.begin(), names.end(), [&](const std::string& n) { return std::string(p.name).rfind(n, 0) == 0; }))
      continue;
    vscript::ScriptEngine engine;
    auto prog = engine.compile(p.pascal);
    if (prog->hasErrors()) {
      std::fprintf(stderr, "%s: %s\n", p.name, prog->messages().asText().c_str());
      return 1;
    }
    // rounds alternate between the two, so a busy machine slows both alike; the best round counts
    std::string eo, lo;
    double e = 1e300, l = 1e300;
    for (int k = 0; k < kRounds; ++k) {
      e = std::min(e, engineRunMs(*prog, p, eo));
      if (!engineOnly) l = std::min(l, luaRunMs(p, lo));
    }
    if (engineOnly) {
      std::printf("%-20s %12.1f\n", p.name, e);
      continue;
    }
    while (!eo.empty() && (eo.back() == '\n' || eo.back() == '\r')) eo.pop_back();
    if (eo != lo) std::fprintf(stderr, "%s: outputs differ: engine \"%s\", lua \"%s\"\n", p.name, eo.c_str(), lo.c_str());
    double ratio = e / l;
    allMet = allMet && ratio <= p.target;
    std::printf("%-20s %12.1f %12.1f %7.2fx %7.1fx%s\n", p.name, e, l, ratio, p.target, ratio <= p.target ? "" : "  (over)");
  }
  return allMet ? 0 : 2;
}
