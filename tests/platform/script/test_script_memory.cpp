// The run's memory limit holds whatever holds the memory: each script below would grow far past
// the limit through a different holder, and each is stopped with "Out of memory" while the process
// has grown by little more than the limit (its peak resident size is measured). A script that
// makes and frees many times the limit in all, within it at any time, runs to its end.
#include "ScriptEngine.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kLimit = 256 * kMiB;
#if defined(__SANITIZE_ADDRESS__)
#define VIRELDO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIRELDO_TEST_ASAN 1
#endif
#endif
// room for the program, the allocator's slack and the pages the measurement itself touches; under
// AddressSanitizer also the freed blocks it holds back (256 MiB by default) and its red zones
#ifdef VIRELDO_TEST_ASAN
constexpr size_t kSlack = 640 * kMiB;
#else
constexpr size_t kSlack = 256 * kMiB;
#endif

// A field of /proc/self/status in bytes.
size_t statusBytes(const char* field) {
  size_t kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::strtoull(line + n + 1, nullptr, 10);
    std::fclose(f);
  }
  return kb * 1024;
}

// Starts a fresh peak: freed memory goes back to the system, and the peak is reset to now.
bool resetPeak() {
  ::malloc_trim(0);
  FILE* f = std::fopen("/proc/self/clear_refs", "we");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

// Each grows to three or four times the limit when nothing stops it, so without a working limit
// the test fails (and does not fill the machine).
const char* const kGrowing = "var s := StringOfChar('x', 1000000);\n";
struct Case {
  const char* holder;
  std::string script;
};
const Case kCases[] = {
    {"strings in a list", "var a : array of String;\nfor var i := 0 to 800 do a.Add(s + IntToStr(i));"},
    {"a dynamic array's SetLength at once", "var a : array of Integer;\na.SetLength(15000000);"},
    {"SetLength of arrays in an array",
     "var a : array of array of Integer;\nfor var i := 1 to 150 do begin var b : array of Integer; SetLength(b, 100000); "
     "a.Add(b); end;"},
    {"objects", "type TNode = class Next : TNode; Data : String; end;\nvar head : TNode;\n"
                "for var i := 0 to 800 do begin var n := TNode.Create; n.Data := s + IntToStr(i); n.Next := head; "
                "head := n; end;"},
    {"an associative array",
     "var m : array[String] of String;\nfor var i := 0 to 800 do m[IntToStr(i)] := s + IntToStr(i);"},
    {"records in an array", "type TRec = record Name : String; Size : Integer; end;\nvar a : array of TRec;\n"
                            "for var i := 0 to 800 do begin var r : TRec; r.Name := s + IntToStr(i); r.Size := i; "
                            "a.Add(r); end;"},
    {"sets in an array", "type TColour = (Red, Green, Blue);\ntype TColours = set of TColour;\n"
                         "var a : array of TColours;\nfor var i := 1 to 15000000 do a.Add([Red, Blue]);"},
    {"appending to a string in a loop", "var t := '';\nfor var i := 1 to 800 do t += s;"},
    {"doubling a string by concatenation", "var t := s;\nfor var i := 1 to 10 do t := t + t;"},
    {"StringOfChar with a huge count", "var t := StringOfChar('x', 1000000000);\nPrintLn(Length(t));"},
    {"DupeString with a huge count", "var t := DupeString('abcd', 250000000);\nPrintLn(Length(t));"},
    {"printed text", "for var i := 0 to 800 do PrintLn(s);"},
    {"a try block around it", "var a : array of String;\ntry\n  for var i := 0 to 800 do a.Add(s + IntToStr(i));\n"
                              "except\n  PrintLn('caught');\nend;\nPrintLn('after');"},
};

TEST(ScriptMemory, EveryHolderIsStoppedAtTheLimit) {
  vscript::ScriptEngine e;
  vscript::RunOptions o;
  o.memoryLimit = kLimit;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.holder);
    auto p = e.compile(std::string(kGrowing) + c.script);
    ASSERT_FALSE(p->hasErrors()) << p->messages().asText();
    ASSERT_TRUE(resetPeak()) << "cannot reset the peak resident size";
    const size_t before = statusBytes("VmRSS");
    vscript::RunResult r = p->run(o);
    const size_t peak = statusBytes("VmHWM");
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.messages.asText().find("Out of memory"), std::string::npos) << r.messages.asText();
    EXPECT_EQ(r.output.find("caught"), std::string::npos);
    EXPECT_EQ(r.output.find("after"), std::string::npos);
    EXPECT_LE(r.output.size(), kLimit);
    EXPECT_LT(peak - std::min(peak, before), kLimit + kSlack) << "grew by " << (peak - before) / kMiB << " MiB";
  }
}

// Made and freed again and again: 40 rounds of 100 strings of a megabyte (4 GB in all) with at most
// a hundred of them alive, and a string rebuilt from nothing ten thousand times.
TEST(ScriptMemory, MemoryFreedIsGivenBack) {
  vscript::ScriptEngine e;
  auto p = e.compile(std::string(kGrowing) +
                     "var a : array of String;\n"
                     "for var r := 1 to 40 do begin\n"
                     "  for var i := 1 to 100 do a.Add(s + IntToStr(i));\n"
                     "  SetLength(a, 0);\n"
                     "end;\n"
                     "var piece := Copy(s, 1, 10000);\n"
                     "var t : String;\n"
                     "for var r := 1 to 10000 do begin t := ''; for var k := 1 to 10 do t += piece; end;\n"
                     "PrintLn(Length(t));\n"
                     "PrintLn('done');");
  ASSERT_FALSE(p->hasErrors()) << p->messages().asText();
  vscript::RunOptions o;
  o.memoryLimit = kLimit;
  vscript::RunResult r = p->run(o);
  EXPECT_FALSE(r.stopped) << r.messages.asText();
  EXPECT_EQ(r.output, "100000\r\ndone\r\n") << r.messages.asText();
  // and a run after a stopped one starts with nothing charged
  auto grow = e.compile(std::string(kGrowing) + "var a : array of String;\nfor var i := 0 to 800 do a.Add(s + IntToStr(i));");
  EXPECT_TRUE(grow->run(o).stopped);
  EXPECT_EQ(p->run(o).output, "100000\r\ndone\r\n");
}

// Strings joined with "+" and kept take their own length, not twice it: a list of megabyte strings
// grows to nearly the limit before the run stops (an appended copy held double room, which
// stopped it at half).
TEST(ScriptMemory, JoinedStringsAreChargedTheirLength) {
  vscript::ScriptEngine e;
  auto p = e.compile(std::string(kGrowing) +
                     "var a : array of String;\n"
                     "for var i := 1 to 1000 do begin a.Add(s + IntToStr(i)); Print(IntToStr(i) + ' '); end;");
  ASSERT_FALSE(p->hasErrors()) << p->messages().asText();
  vscript::RunOptions o;
  o.memoryLimit = 64 * kMiB;
  vscript::RunResult r = p->run(o);
  EXPECT_TRUE(r.stopped);
  EXPECT_NE(r.messages.asText().find("Out of memory"), std::string::npos) << r.messages.asText();
  // the number of strings held when it stopped: the last one printed
  const size_t end = r.output.find_last_not_of(' ');
  ASSERT_NE(end, std::string::npos) << "nothing was kept";
  const size_t start = r.output.find_last_of(' ', end);
  const int held = std::stoi(r.output.substr(start == std::string::npos ? 0 : start + 1));
  // 64 MiB hold 67 strings of a million bytes at most
  EXPECT_GE(held, 56) << "stopped with " << held << " strings of a megabyte under a limit of 64 MiB";
  EXPECT_LE(held, 67);
}

// The host's own code is never refused memory half-way (it is not written for it): what a host
// function makes is charged, and the run stops at its own next allocation, not in a script
// error its try block could catch.
TEST(ScriptMemory, AHostFunctionPastTheLimitEndsTheRun) {
  auto unit = std::make_shared<vscript::HostUnit>("Form.Main");
  unit->addFunction("function BigText(n : Integer) : String",
                    [](vscript::HostCall& c) { c.returnString(std::string(size_t(c.asInt(0)), 'x')); });
  vscript::ScriptEngine e;
  e.addUnit(unit);
  auto p = e.compile("var s : String;\ntry\n  s := BigText(100000000);\nexcept\n  PrintLn('caught');\nend;\n"
                     "PrintLn('after ' + IntToStr(Length(s)));");
  ASSERT_FALSE(p->hasErrors()) << p->messages().asText();
  vscript::RunOptions o;
  o.memoryLimit = 64 * kMiB;
  vscript::RunResult r = p->run(o);
  EXPECT_TRUE(r.stopped);
  EXPECT_NE(r.messages.asText().find("Out of memory"), std::string::npos) << r.messages.asText();
  EXPECT_EQ(r.output, "");
}

}  // namespace
