// Host units: constants, overloads, defaults, var write-back, arrays, errors, per-run state and includes.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ScriptEngine.h"

namespace {

using vscript::HostCall;

// What the host functions of the test unit record.
struct HostState {
  // Count also pushes its joined items here, so the vector holds both kinds of entry in call
  // order.
  std::vector<std::string> lines;  // WriteLn output, kept apart from Print
  int calls = 0;
};

// A new unit named "Form.Main" is built on every call, so a test that removes functions from its
// unit leaves the others untouched. The WriteLn, Count and IsOn handlers cast c.context() to
// HostState*, so any run that calls them needs RunOptions::hostContext pointing at a HostState, as
// compileAndRun provides.
std::shared_ptr<vscript::HostUnit> makeUnit() {
  auto u = std::make_shared<vscript::HostUnit>("Form.Main");
  u->addConstant("cFirst", 10);
  u->addConstant("cSecond", 20);
  u->addFunction("procedure WriteLn(const s : String)", [](HostCall& c) {
    static_cast<HostState*>(c.context())->lines.push_back(c.asString(0));
  });
  // Two overloads share the name Kind and are told apart by argument type: Kind('x') gives "str:x"
  // and Kind(3) gives "int:3".
  u->addFunction("function Kind(const s : String) : String; overload", [](HostCall& c) { c.returnString("str:" + c.asString(0)); });
  u->addFunction("function Kind(i : Integer) : String; overload", [](HostCall& c) { c.returnString("int:" + std::to_string(c.asInt(0))); });
  // The default lives in the declaration text: Add(1) reaches the handler with b = 5 and returns
  // 6, while Add(1, 1) returns 2.
  u->addFunction("function Add(a : Integer; b : Integer = 5) : Integer", [](HostCall& c) { c.returnInt(c.asInt(0) + c.asInt(1)); });
  // Half(3) passes an Integer where a Float is declared; asFloat(0) then reads 3.0 and the script
  // prints 1.5.
  u->addFunction("function Half(x : Float) : Float", [](HostCall& c) { c.returnFloat(c.asFloat(0) / 2); });
  // Each set* call writes back into the caller's variable at that argument index: 'hi' becomes
  // 'hi!', n becomes 42, f becomes 1.5 and b True.
  u->addFunction("procedure Fill(var s : String; out n : Integer; var f : Float; var b : Boolean)", [](HostCall& c) {
    c.setString(0, c.asString(0) + "!");
    c.setInt(1, 42);
    c.setFloat(2, 1.5);
    c.setBool(3, true);
  });
  // Appends "/" after every item, so ['a|first', '', 'b'] is recorded as "a|first//b/", the empty
  // item showing as two adjacent slashes, and the count 3 is returned.
  u->addFunction("function Count(const items : array of String) : Integer", [](HostCall& c) {
    auto v = c.asStringArray(0);
    std::string joined;
    for (auto& s : v) joined += s + "/";
    static_cast<HostState*>(c.context())->lines.push_back(joined);
    c.returnInt(static_cast<int64_t>(v.size()));
  });
  u->addFunction("function Names : array of String", [](HostCall& c) { c.returnStringArray({"a", "b"}); });
  u->addFunction("function Numbers : array of Integer", [](HostCall& c) { c.returnIntArray({3, 4, 5}); });
  // Increments HostState::calls on every call before answering true, so a script can call IsOn
  // without parentheses.
  u->addFunction("function IsOn : Boolean", [](HostCall& c) {
    ++static_cast<HostState*>(c.context())->calls;
    c.returnBool(true);
  });
  // c.raise turns the message into a script exception: a try/except in the script can catch it,
  // and if nothing does, the run ends with a Runtime Error at the call's position.
  u->addFunction("procedure Fail(const msg : String)", [](HostCall& c) { c.raise(c.asString(0)); });
  // A C++ exception leaving a handler is reported as a script Runtime Error whose text is what()
  // of the exception, as the "Throws" row expects.
  u->addFunction("procedure Throws", [](HostCall&) { throw std::runtime_error("native failure"); });
  u->addFunction("procedure Nothing", [](HostCall&) {});
  return u;
}

// Result of one compile and run: the compile and run messages are joined in errors, and output
// stays empty when compilation fails.
struct Outcome {
  std::string output;
  std::string errors;
  HostState state;
};

// The default argument is evaluated anew at each call, so every call made without a unit gets a
// fresh one. The HostState inside the returned Outcome is the one the run was given as its
// context.
Outcome compileAndRun(const std::string& src, std::shared_ptr<vscript::HostUnit> unit = makeUnit()) {
  vscript::ScriptEngine e;
  e.addUnit(unit);
  auto p = e.compile(src);
  Outcome r;
  // Taken before the hasErrors check, so warnings of a program that still compiles are kept as
  // well.
  r.errors = p->messages().asText();
  // On compile errors nothing runs, so output stays empty and errors holds only the compile
  // messages.
  if (p->hasErrors()) return r;
  vscript::RunOptions o;
  o.hostContext = &r.state;
  vscript::RunResult res = p->run(o);
  r.output = res.output;
  // Appended rather than assigned, so compile warnings stay ahead of run-time messages.
  r.errors += res.messages.asText();
  return r;
}

// One row of the HostBinding table; errors is the joined compile and run message text, empty when
// there are none.
struct HostCase {
  const char* name;
  const char* source;
  const char* output;  // Print text (CRLF line ends)
  const char* errors;
};

// gtest prints a failing row through this overload, showing its name instead of the struct's
// bytes.
void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class HostBinding : public testing::TestWithParam<HostCase> {};
TEST_P(HostBinding, Output) {
  // Each row goes through compileAndRun with a fresh unit and must match both output and messages
  // exactly.
  Outcome r = compileAndRun(GetParam().source);
  EXPECT_EQ(r.output, GetParam().output);
  EXPECT_EQ(r.errors, GetParam().errors);
}
// The caught host error carries its position "[line: 1, column: 5]", where Fail starts after "try
// ", appended to the message. Uncaught, it ends the run with the output printed so far, "a", kept.
// In "wrong argument type" arguments are counted from 0, and column 5 is the 'x' argument.
INSTANTIATE_TEST_SUITE_P(
    Script, HostBinding,
    testing::Values(
        HostCase{"constants in order", "PrintLn(cFirst + cSecond);", "30\r\n", ""},
        HostCase{"uses of the unit compiles", "uses Form.Main;\nPrintLn(cFirst);", "10\r\n", ""},
        HostCase{"qualified name", "PrintLn(Form.Main.Add(1));", "6\r\n", ""},
        HostCase{"overload chosen by type", "PrintLn(Kind('x')); PrintLn(Kind(3));", "str:x\r\nint:3\r\n", ""},
        HostCase{"literal default", "PrintLn(Add(1)); PrintLn(Add(1, 1));", "6\r\n2\r\n", ""},
        HostCase{"integer goes to a float parameter", "PrintLn(Half(3));", "1.5\r\n", ""},
        HostCase{"var and out write back",
                 "var s := 'hi'; var n : Integer; var f : Float; var b : Boolean; Fill(s, n, f, b); PrintLn(s); PrintLn(n); PrintLn(f); PrintLn(b);",
                 "hi!\r\n42\r\n1.5\r\nTrue\r\n", ""},
        HostCase{"open array of literals", "PrintLn(Count(['a|first', '', 'b']));", "3\r\n", ""},
        HostCase{"open array of a variable", "var a : array of String; a.Add('x'); PrintLn(Count(a));", "1\r\n", ""},
        HostCase{"array results", "PrintLn(Names.Join(',')); var n := Numbers; PrintLn(n[2]);", "a,b\r\n5\r\n", ""},
        HostCase{"host error caught by the script",
                 "try Fail('nope'); except on E: Exception do PrintLn('caught ' + E.Message); end;", "caught nope [line: 1, column: 5]\r\n", ""},
        HostCase{"host error not caught", "PrintLn('a');\nFail('bad');", "a\r\n", "Runtime Error: bad [line: 2, column: 1]\r\n"},
        HostCase{"a C++ exception becomes a script error", "Throws;", "", "Runtime Error: native failure [line: 1, column: 1]\r\n"},
        HostCase{"calls without parentheses", "if IsOn then PrintLn('on');", "on\r\n", ""},
        HostCase{"wrong argument type", "Add('x');", "",
                 "Syntax Error: Argument 0 expects type \"Integer\" instead of \"String\" [line: 1, column: 5]\r\n"}),
    [](const testing::TestParamInfo<HostCase>& i) { return std::to_string(i.index); });

TEST(ScriptHost, PrintIsKeptApartFromHostOutput) {
  // Print and PrintLn write to the run's output, WriteLn only to HostState::lines, so the output
  // holds "pq\r\n" with no trace of w1 or w2.
  Outcome r = compileAndRun("Print('p'); WriteLn('w1'); PrintLn('q'); WriteLn('w2');");
  EXPECT_EQ(r.output, "pq\r\n");
  EXPECT_EQ(r.state.lines, (std::vector<std::string>{"w1", "w2"}));
  EXPECT_EQ(r.errors, "");
}

TEST(ScriptHost, ArrayLiteralItemsReachTheHandler) {
  // The array literal reaches the handler item by item, the empty string included, as the doubled
  // slash shows.
  Outcome r = compileAndRun("Count(['a|first', '', 'b']);");
  ASSERT_EQ(r.state.lines.size(), 1u);
  EXPECT_EQ(r.state.lines[0], "a|first//b/");
}

TEST(ScriptHost, RemovedFunctionIsUnknown) {
  // removeFunction works by name and takes both Kind overloads at once: the first call returns
  // true, the second false, and Kind(1) then fails as an unknown name at column 9.
  auto u = makeUnit();
  EXPECT_TRUE(u->removeFunction("Kind"));
  EXPECT_FALSE(u->removeFunction("Kind"));
  Outcome r = compileAndRun("PrintLn(Kind(1));", u);
  EXPECT_EQ(r.errors, "Syntax Error: Unknown name \"Kind\" [line: 1, column: 9]\r\n");
}

TEST(ScriptHost, EveryRunStartsWithFreshGlobals) {
  // One compiled program is run twice with the same options; each run starts again from n = 0 and
  // an empty array, so both print 1 and 1 rather than 2 and 2 the second time.
  vscript::ScriptEngine e;
  e.addUnit(makeUnit());
  auto p = e.compile("var n : Integer; var a : array of Integer; n := n + 1; a.Add(n); PrintLn(n); PrintLn(a.Length);");
  ASSERT_FALSE(p->hasErrors()) << p->messages().asText();
  HostState st;
  vscript::RunOptions o;
  o.hostContext = &st;
  EXPECT_EQ(p->run(o).output, "1\r\n1\r\n");
  EXPECT_EQ(p->run(o).output, "1\r\n1\r\n");
}

TEST(ScriptHost, RunsOnTwoThreadsAtOnce) {
  // Two threads run one program at once; each must reach 1 + 2 + ... + 20000 = 20000 * 20001 / 2 =
  // 200010000, so neither run disturbs the other's globals.
  vscript::ScriptEngine e;
  auto p = e.compile("var s := 0; for var i := 1 to 20000 do s += i; PrintLn(s);");
  ASSERT_FALSE(p->hasErrors());
  std::string a, b;
  std::thread t1([&] { a = p->run().output; });
  std::thread t2([&] { b = p->run().output; });
  t1.join();
  t2.join();
  EXPECT_EQ(a, "200010000\r\n");
  EXPECT_EQ(b, a);
}

TEST(ScriptHost, BadHeaderIsAnEngineError) {
  // The malformed header "function (" passes addFunction and addUnit; it surfaces only when
  // compile is called, as a thrown ScriptEngineError rather than a compile message.
  auto u = std::make_shared<vscript::HostUnit>("U");
  u->addFunction("function (", [](HostCall&) {});
  vscript::ScriptEngine e;
  e.addUnit(u);
  EXPECT_THROW(e.compile("PrintLn(1);"), vscript::ScriptEngineError);
}

// ---- includes

void writeFile(const std::string& path, const std::string& text) {
  // Binary mode writes the text byte for byte, with no newline translation.
  std::ofstream f(path, std::ios::binary);
  f << text;
}

TEST(ScriptIncludes, SearchedInOrderWithFilePositions) {
  QTemporaryDir a, b;
  ASSERT_TRUE(a.isValid() && b.isValid());
  std::string da = a.path().toStdString(), db = b.path().toStdString();
  // db also gets a subfolder so that a relative path with a folder part can be resolved.
  std::filesystem::create_directories(db + "/sub");
  writeFile(db + "/lib.inc", "PrintLn('from b');");
  writeFile(da + "/lib.inc", "PrintLn('from a');");
  writeFile(db + "/sub/deep.inc", "PrintLn('deep');");
  writeFile(db + "/once.inc", "PrintLn('once');");
  writeFile(db + "/bad.inc", "\n  PrintLn(nope);");
  // a link that leads out of the folders is not followed
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  writeFile(elsewhere.path().toStdString() + "/secret.inc", "PrintLn('secret');");
  std::filesystem::create_symlink(elsewhere.path().toStdString() + "/secret.inc", db + "/outside.inc");
  vscript::ScriptEngine e;
  e.scriptPaths = {da, db};
  struct Row {
    const char* src;
    const char* out;
    const char* errors;
  } rows[] = {
      {"{$I 'lib.inc'}", "from a\r\n", ""},
      {"{$INCLUDE 'sub\\deep.inc'}", "deep\r\n", ""},
      {"{$INCLUDE_ONCE 'once.inc'}{$INCLUDE_ONCE 'once.inc'}{$I 'once.inc'}", "once\r\nonce\r\n", ""},
      {"PrintLn(1);\n{$I 'missing.inc'}", "", "Syntax Error: Couldn't find file \"missing.inc\" on input paths [line: 2, column: 3]\r\n"},
      {"{$I 'bad.inc'}", "", "Syntax Error: Unknown name \"nope\" [line: 2, column: 11, file: bad.inc]\r\n"},
      // written on a system where case does not matter: found in any case, warned when it differs
      {"{$I \"LIB.Inc\"}{$I 'SUB/Deep.INC'}", "from a\r\ndeep\r\n", ""},
      {"{$INCLUDE_ONCE 'once.inc'}\n{$INCLUDE_ONCE 'Once.inc'}{$INCLUDE_ONCE 'once.inc'}", "once\r\n",
       "Warning: Filename case does not match: \"Once.inc\" already included as \"once.inc\" [line: 2, column: 3]\r\n"},
      // a value the text stands for, not a file
      {"PrintLn(1);\nPrintLn({$I   %Nope%});", "", "Syntax Error: Include item \"Nope\" unknown [line: 2, column: 15]\r\n"},
      // never outside the folders
      {"{$I 'sub/../once.inc'}", "", "Syntax Error: Couldn't find file \"sub/../once.inc\" on input paths [line: 1, column: 3]\r\n"},
      {"{$I 'sub/../../lib.inc'}", "", "Syntax Error: Couldn't find file \"sub/../../lib.inc\" on input paths [line: 1, column: 3]\r\n"},
      {"{$I 'outside.inc'}", "", "Syntax Error: Couldn't find file \"outside.inc\" on input paths [line: 1, column: 3]\r\n"},
  };
  // Each row compiles on its own against the one engine; output is checked only when compilation
  // gave no errors, and streaming row.src names the failing row.
  for (const Row& row : rows) {
    auto p = e.compile(row.src);
    EXPECT_EQ(p->messages().asText(), row.errors) << row.src;
    if (!p->hasErrors()) {
      EXPECT_EQ(p->run().output, row.out) << row.src;
    }
  }
}

// An absolute path is refused even though it points into a listed folder. Only the "Couldn't find
// file" wording is checked, since the full message would contain the temporary path.
TEST(ScriptIncludes, AbsoluteNamesAreRefused) {
  QTemporaryDir d;
  ASSERT_TRUE(d.isValid());
  std::string dir = d.path().toStdString();
  writeFile(dir + "/x.inc", "PrintLn(1);");
  vscript::ScriptEngine e;
  e.scriptPaths = {dir};
  auto p = e.compile("{$I '" + dir + "/x.inc'}");
  EXPECT_TRUE(p->hasErrors());
  EXPECT_NE(p->messages().asText().find("Couldn't find file"), std::string::npos);
}

TEST(ScriptIncludes, ValuesOfTheTextItself) {
  QTemporaryDir d;
  ASSERT_TRUE(d.isValid());
  std::string dir = d.path().toStdString();
  writeFile(dir + "/where.inc", "PrintLn({$I %FILE%} + ':' + {$I %LINE%});\nPrintLn({$I %MAINFILE%});");
  vscript::ScriptEngine e;
  e.scriptPaths = {dir};
  auto p = e.compile(
      "PrintLn({$I %FILE%} + ',' + {$INCLUDE %LINE%});\n"
      "PrintLn(10 * {$I %LINENUM%});\n"
      "{$I 'where.inc'}\n"
      "PrintLn({$I %FUNCTION%});\n"
      "procedure P; begin PrintLn({$I %FUNCTION%}); end;\n"
      "type TK = class procedure M; end;\n"
      "procedure TK.M; begin PrintLn({$I %FUNCTION%}); end;\n"
      "P; TK.Create.M;\n"
      "PrintLn(Length({$I %DATE%}), ' ', Length({$I %TIME%}));\n");
  ASSERT_EQ(p->messages().asText(), "");
  EXPECT_EQ(p->run().output,
            "*MainModule*,1\r\n20\r\nwhere.inc:1\r\n*MainModule*\r\n*Main*\r\nP\r\nTK.M\r\n10 8\r\n");
}

TEST(ScriptIncludes, ProgramRemembersFilesAndTheirTimes) {
  QTemporaryDir d;
  ASSERT_TRUE(d.isValid());
  std::string dir = d.path().toStdString();
  writeFile(dir + "/x.inc", "PrintLn(1);");
  vscript::ScriptEngine e;
  e.scriptPaths = {dir};
  auto p = e.compile("{$I 'x.inc'}");
  // Two entries are recorded here, the second being the include with the full path built from its
  // folder.
  ASSERT_EQ(p->files().size(), 2u);
  EXPECT_EQ(p->files()[1].path, dir + "/x.inc");
  EXPECT_GT(p->files()[1].modified, 0);
  EXPECT_FALSE(p->includesChanged());
  // Moving the modification time five seconds ahead makes it differ from the recorded time, so
  // includesChanged turns true; a deleted include counts as changed too.
  std::filesystem::last_write_time(dir + "/x.inc", std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  EXPECT_TRUE(p->includesChanged());
  std::filesystem::remove(dir + "/x.inc");
  EXPECT_TRUE(p->includesChanged());
}

TEST(ScriptText, ByteOrderMarksAndCodePages) {
  // A UTF-8 byte order mark is dropped. FF FE starts UTF-16 little endian, so "a\0\xE9\0" becomes
  // "a" and é; FE FF starts big endian, so "\0a" becomes "a". Bytes that are not valid UTF-8 are
  // read as Windows-1252, while valid UTF-8 passes through unchanged.
  EXPECT_EQ(vscript::scriptTextToUtf8("\xEF\xBB\xBFPrintLn;"), "PrintLn;");
  EXPECT_EQ(vscript::scriptTextToUtf8(std::string("\xFF\xFE" "a\0\xE9\0", 6)), "a\xC3\xA9");
  EXPECT_EQ(vscript::scriptTextToUtf8(std::string("\xFE\xFF\0a", 4)), "a");
  EXPECT_EQ(vscript::scriptTextToUtf8("caf\xE9"), "caf\xC3\xA9");         // Windows-1252
  EXPECT_EQ(vscript::scriptTextToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");     // already UTF-8
  EXPECT_EQ(vscript::scriptTextToUtf8("\x80"), "\xE2\x82\xAC");           // euro sign
}

// ---- dialogs

class AnsweringDialogs : public vscript::ScriptDialogs {
 public:
  // Every text shown, in order; inputQuery records "prompt=value" with the value as it arrived.
  std::vector<std::string> shown;
  bool accept = true;
  void showMessage(const std::string& text) override { shown.push_back(text); }
  // With accept set, the value is replaced by "typed" and true is returned; otherwise the value is
  // left as given and false is returned. The caption is not recorded.
  bool inputQuery(const std::string&, const std::string& prompt, std::string& value) override {
    shown.push_back(prompt + "=" + value);
    if (accept) value = "typed";
    return accept;
  }
};

TEST(ScriptDialogs, AnsweredByTheHost) {
  vscript::ScriptEngine e;
  // With accept true, InputBox yields "typed", and InputQuery returns True and sets s to "typed".
  // With accept false, InputBox yields its default 'def', InputQuery returns False, and s keeps
  // 'v'.
  auto p = e.compile("ShowMessage('hi'); PrintLn(InputBox('c', 'p', 'def')); var s := 'v'; PrintLn(InputQuery('c', 'q', s)); PrintLn(s);");
  ASSERT_FALSE(p->hasErrors()) << p->messages().asText();
  AnsweringDialogs d;
  vscript::RunOptions o;
  o.dialogs = &d;
  EXPECT_EQ(p->run(o).output, "typed\r\nTrue\r\ntyped\r\n");
  EXPECT_EQ(d.shown, (std::vector<std::string>{"hi", "p=def", "q=v"}));
  d.accept = false;
  EXPECT_EQ(p->run(o).output, "def\r\nFalse\r\nv\r\n");
  // without a dialog provider the script gets an error, not a crash
  EXPECT_FALSE(p->run().ok());
}

TEST(ScriptFiles, WriteReadAndNeverOverwriteOnRename) {
  QTemporaryDir d;
  ASSERT_TRUE(d.isValid());
  std::string dir = d.path().toStdString();
  vscript::ScriptEngine e;
  // CopyFile to b.txt succeeds once and fails once b.txt exists. RenameFile onto b.txt fails too,
  // so a.txt still exists. EnumerateDir then counts a.txt and b.txt, 2, since the x/y folders add
  // no .txt file.
  auto p = e.compile("var d := '" + dir + "';\n"
                     "SaveStringToFile(d + '/a.txt', 'hello');\n"
                     "PrintLn(LoadStringFromFile(d + '/a.txt'));\n"
                     "PrintLn(FileSize(d + '/a.txt'));\n"
                     "PrintLn(CopyFile(d + '/a.txt', d + '/b.txt'));\n"
                     "PrintLn(CopyFile(d + '/a.txt', d + '/b.txt'));\n"
                     "PrintLn(RenameFile(d + '/a.txt', d + '/b.txt'));\n"
                     "PrintLn(FileExists(d + '/a.txt'));\n"
                     "PrintLn(ForceDirectories(d + '/x/y'));\n"
                     "PrintLn(EnumerateDir(d, '*.txt', False).Length);\n"
                     "PrintLn(ExtractFileName(d + '/a.txt') + ' ' + ExtractFileExt('a.b.txt') + ' ' + ChangeFileExt('a.txt', '.md'));\n"
                     "PrintLn(DeleteFile(d + '/b.txt'));\n");
  ASSERT_FALSE(p->hasErrors()) << p->messages().asText();
  vscript::RunResult r = p->run();
  EXPECT_EQ(r.messages.asText(), "");
  EXPECT_EQ(r.output, "hello\r\n5\r\nTrue\r\nFalse\r\nFalse\r\nTrue\r\nTrue\r\n2\r\na.txt .txt a.md\r\nTrue\r\n");
}

TEST(ScriptDates, EncodeDecodeAndFormat) {
  vscript::ScriptEngine e;
  // 29 February 2024 is a leap day, so IncDay gives 2024 3 1, and DaysBetween from 1 January is 31
  // + 28 = 59. 2 January 1970 is 86400 seconds after the Unix epoch, and 90 seconds formats as
  // 00:01. 2023 has no 29 February, so that EncodeDate raises EConvertError.
  auto p = e.compile(
      "var d := EncodeDate(2024, 2, 29); PrintLn(FormatDateTime('yyyy-mm-dd', d)); var y, m, dd : Integer; DecodeDate(IncDay(d), y, m, dd);\n"
      "PrintLn(Format('%d %d %d', [y, m, dd])); PrintLn(DaysBetween(d, EncodeDate(2024, 1, 1)));\n"
      "PrintLn(DateTimeToUnixTime(EncodeDate(1970, 1, 2))); PrintLn(FormatDateTime('dd/mm/yy hh:nn', UnixTimeToDateTime(90)));\n"
      "try EncodeDate(2023, 2, 29); except on E: EConvertError do PrintLn('invalid'); end;");
  ASSERT_FALSE(p->hasErrors()) << p->messages().asText();
  EXPECT_EQ(p->run().output, "2024-02-29\r\n2024 3 1\r\n59\r\n86400\r\n01/01/70 00:01\r\ninvalid\r\n");
}

}  // namespace
