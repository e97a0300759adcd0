// Built-in routines and the pseudo-methods of arrays called with too few, too many or wrongly typed
// arguments: a compile error at the place the dialect names, never a crash at run time.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ScriptEngine.h"
#include "ScriptLibrary.h"
#include "ScriptSuite.h"

namespace {

// Drops each CR that comes right before an LF; a CR anywhere else stays.
std::string lf(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

// Every message the compiler gives for src, with LF line ends, ready to compare with a row's
// expected text.
std::string messages(const std::string& src) { return lf(vscript::suiteCompileMessages(src)); }

// One table row: a name for the test listing, a script, and all its compiler messages in source
// order.
struct Case {
  const char* name;
  const char* source;
  const char* expected;  // every compiler message, LF line ends
};

// Lets googletest print a case by its name instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WrongArguments : public testing::TestWithParam<Case> {};
TEST_P(WrongArguments, AreCompileErrors) { EXPECT_EQ(messages(GetParam().source), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(
    Script, WrongArguments,
    testing::Values(
        Case{"SetLength without its length", "var a : array of Integer;\na.SetLength;",
             "Syntax Error: More arguments expected [line: 2, column: 12]\n"},
        Case{"ForEach without its callback", "var a : array of Integer;\na.ForEach();",
             "Syntax Error: More arguments expected [line: 2, column: 11]\n"},
        Case{"Map, Filter, IndexOf, Contains, Remove, Swap and MultiplyAdd without arguments",
             "var a : array of Integer;\nvar b := a.Map;\nb := a.Filter();\nvar i := a.IndexOf();\n"
             "var c := a.Contains;\ni := a.Remove();\na.Swap(1);\na.MultiplyAdd(2);",
             "Syntax Error: More arguments expected [line: 2, column: 15]\n"
             "Syntax Error: More arguments expected [line: 3, column: 15]\n"
             "Syntax Error: More arguments expected [line: 4, column: 20]\n"
             "Syntax Error: More arguments expected [line: 5, column: 20]\n"
             "Syntax Error: More arguments expected [line: 6, column: 15]\n"
             "Syntax Error: More arguments expected [line: 7, column: 9]\n"
             "Syntax Error: More arguments expected [line: 8, column: 16]\n"},
        Case{"too many arguments and none wanted", "var a : array of Integer;\na.Move(1, 2, 3);\nPrintLn(a.Low(1));\na.Clear(1);",
             "Syntax Error: Too many arguments [line: 2, column: 15]\n"
             "Syntax Error: No arguments expected [line: 3, column: 16]\n"
             "Syntax Error: No arguments expected [line: 4, column: 10]\n"},
        Case{"indexes must be integers", "var a : array of Integer;\na.Delete('x');\na.Insert(1, 'y');\na.Swap(1, 2.5);",
             "Syntax Error: Integer expression expected [line: 2, column: 10]\n"
             "Syntax Error: Incompatible parameter types - \"Integer\" expected (instead of \"String\") [line: 3, column: 13]\n"
             "Syntax Error: Integer expression expected [line: 4, column: 11]\n"},
        Case{"elements must fit the array", "var a : array of Boolean;\na.Add('x');\nvar s : array of String;\ns.Add([1, 2]);",
             "Syntax Error: Incompatible parameter types - \"Boolean\" expected (instead of \"String\") [line: 2, column: 7]\n"
             "Syntax Error: Incompatible parameter types - \"String\" expected (instead of \"array [0..1] of Integer\") [line: 4, column: 7]\n"},
        Case{"callbacks must take an element (a routine taking nothing stands for its call)",
             "procedure P; begin end;\nfunction F(a, b : Integer) : Integer; begin Result := a - b; end;\n"
             "var a : array of Integer;\na.ForEach(P);\na.Sort(P);\na.Sort(F);\na.Map(3);",
             "Syntax Error: Incompatible parameter types - \"procedure (Integer)\" expected (instead of \"void\") [line: 4, column: 11]\n"
             "Syntax Error: Incompatible parameter types - \"function (Integer, Integer): Integer\" expected (instead of \"void\") [line: 5, column: 8]\n"
             "Syntax Error: Incompatible parameter types - \"function (Integer): Any Type\" expected (instead of \"Integer\") [line: 7, column: 7]\n"},
        Case{"associative arrays", "var m : array [String] of Integer;\nm.Delete();\nm.Contains(1, 2);\nvar k := m.Keys(1);",
             "Syntax Error: More arguments expected [line: 2, column: 10]\n"
             "Syntax Error: Too many arguments [line: 3, column: 16]\n"
             "Syntax Error: No arguments expected [line: 4, column: 18]\n"},
        Case{"the routine forms of Delete, Copy and SetLength", "var a : array of Integer;\nDelete(a);\nSetLength(a, 'x');",
             "Syntax Error: More arguments expected [line: 2, column: 1]\n"
             "Syntax Error: Integer expression expected [line: 3, column: 14]\n"},
        Case{"a routine value called with too few or too many",
             "type TF = function (x : Integer) : Integer;\nvar f : TF;\nPrintLn(f());\nPrintLn(f(1, 2));",
             "Syntax Error: More arguments expected [line: 3, column: 9]\n"
             "Syntax Error: Too many arguments [line: 4, column: 9]\n"},
        Case{"library routines", "LowerCase;\nLowerCase(1, 2, 3);\nvar s := UpperCase(1);",
             "Syntax Error: More arguments expected [line: 1, column: 1]\n"
             "Syntax Error: Too many arguments [line: 2, column: 1]\n"
             "Syntax Error: Argument 0 expects type \"String\" instead of \"Integer\" [line: 3, column: 20]\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// Compiles, and runs when it compiled: either way it must come back (a crash ends the test program).
bool compilesAndRuns(const std::string& src) {
  // Returns false only when compilation reports errors. Otherwise the program runs under a step
  // budget, so a looping script still comes back, and true is returned whatever the run did.
  vscript::ScriptEngine engine;
  auto prog = engine.compile(src);
  if (prog->hasErrors()) return false;
  vscript::RunOptions o;
  o.stepBudget = 100000;
  (void)prog->run(o);
  return true;
}

// Receivers of many kinds: dynamic, static and associative arrays, a set, and scalar types on
// which these names are not array methods.
const char* const kReceivers[] = {
    "var r : array of Integer;",         "var r : array of String;",  "var r : array [0..3] of Integer;",
    "var r : array [String] of Integer;", "type TE = (e1, e2); var r : set of TE;", "var r : String;",
    "var r : Integer;",                   "var r : Float;",            "var r : Variant;",
};
const char* const kMethods[] = {"Length", "Count",  "High",    "Low",      "Add",     "Push",        "Pop",
                                "Peek",   "IndexOf", "Contains", "Delete", "Insert",  "Join",        "Reverse",
                                "Sort",   "SetLength", "Clear",  "Copy",   "Remove",  "Swap",        "Map",
                                "Filter", "ForEach", "Move",     "Offset", "Multiply", "Min",        "Max",
                                "Pack",   "Reciprocal", "MultiplyAdd", "OffsetScaled", "Dedup", "Keys", "Include",
                                "Exclude"};
// Argument lists from none to three values, nil, the routines F and P from the prelude, and the
// receiver itself.
const char* const kArgLists[] = {"", "()", "(1)", "('x')", "(1, 2)", "(1, 2, 3)", "(nil)", "(F)", "(P)", "(r)"};
// F takes and returns one Integer and P takes nothing, so callbacks of both right and wrong shapes
// are at hand.
const char* const kPrelude =
    "function F(x : Integer) : Integer; begin Result := x; end;\nprocedure P; begin end;\n";

TEST(WrongArguments, NoPseudoMethodCallCrashesAndTooManyArgumentsNeverCompile) {
  // 9 receivers times 36 names times 10 argument lists give 3240 scripts. Each uses the call both
  // as a statement and as an initializer. The result is ignored because only returning without a
  // crash is checked.
  for (const char* recv : kReceivers)
    for (const char* m : kMethods)
      for (const char* args : kArgLists) {
        const std::string call = std::string("r.") + m + args;
        const std::string src = std::string(kPrelude) + recv + "\n" + call + ";\nvar z := " + call + ";\n";
        SCOPED_TRACE(src);
        compilesAndRuns(src);
      }
  // no pseudo-method but Add and Push takes six arguments
  for (const char* m : kMethods) {
    if (std::string(m) == "Add" || std::string(m) == "Push") continue;
    const std::string src = std::string("var r : array of Integer;\nr.") + m + "(1, 2, 3, 4, 5, 6);\n";
    // Every other name must reject six arguments at compile time, so compilesAndRuns must give
    // false.
    EXPECT_FALSE(compilesAndRuns(src)) << src;
  }
}

TEST(WrongArguments, NoLibraryRoutineCrashesWhateverItIsGiven) {
  const char* const argLists[] = {"", "()", "(1)", "('x')", "(1.5, 'x')", "(nil, nil, nil)", "([1, 2], 3)"};
  size_t routines = 0;
  // The name is cut out of each declaration's header text.
  for (const vscript::NativeDecl& d : vscript::libraryDecls()) {
    // "function Name(...)" or "procedure Name;": the name follows the first word
    std::string h = d.header;
    // The name starts after the first space and ends at the first '(', ';', ':' or space, or at
    // the end. For "procedure Name;" this gives Name.
    size_t start = h.find(' ');
    if (start == std::string::npos) continue;
    ++start;
    size_t end = h.find_first_of("(;: ", start);
    const std::string name = h.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Headers with no space, an empty name or a dotted name are skipped.
    if (name.empty() || name.find('.') != std::string::npos) continue;
    // the ones that write to the disk are left out of a sweep with made-up arguments
    std::string lower = name;
    // Lower-cased, so the list of disk writers matches whatever case the header spells the name
    // in.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    static const std::set<std::string> writers = {"createdir",      "forcedirectories", "removedir",
                                                  "deletefile",     "renamefile",       "copyfile",
                                                  "savestringtofile", "appendstringtofile", "print", "println"};
    if (writers.count(lower)) continue;
    ++routines;
    for (const char* args : argLists) {
      // Each argument list is tried both as a value and as a statement.
      const std::string src = "var z := " + name + args + ";\n" + name + args + ";\n";
      SCOPED_TRACE(src);
      compilesAndRuns(src);
    }
    // nine arguments are more than any of them takes
    const std::string many = name + "(1, 2, 3, 4, 5, 6, 7, 8, 9);\n";
    // Nine arguments must be a compile error for every routine swept.
    EXPECT_FALSE(compilesAndRuns(many)) << many;
  }
  // More than 200 routines must be swept, so a header format that defeats the name parsing cannot
  // let the test pass on nothing.
  EXPECT_GT(routines, 200u);
}

}  // namespace
