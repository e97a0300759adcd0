// Compile diagnostics: a table of {script, the compiler's messages} as the rejecting suite folders
// see them (compiled only, pedantic hints on, one message per line).
#include <gtest/gtest.h>

#include <string>

#include "ScriptSuite.h"

namespace {

struct Case {
    const char* name;
    const char* source;
    const char* expected; // messages, LF line ends
};

std::string messages(const char* src)
{
    std::string out;
  for (char c : vscript::suiteCompileMessages(src))
    if (c != '\r') out += c;
  return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

#define CASE_TABLE(Suite, ...)                                                             \
  class Suite : public testing::TestWithParam<Case> {};                                    \
  TEST_P(Suite, Messages) { EXPECT_EQ(messages(GetParam().source), GetParam().expected); } \
  INSTANTIATE_TEST_SUITE_P(Script, Suite, testing::Values(__VA_ARGS__),                    \
                           [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); })

CASE_TABLE(Visibility,
           Case{"private field from outside",
                "type T = class private F : Integer; public procedure P; end;\n"
                "procedure T.P; begin F := 1; end;\n"
                "var o := T.Create;\no.F := 2;",
                "Syntax Error: Member symbol \"F\" is not visible from this scope [line: 4, column: 3]\n"},
           Case{"protected reaches descendants only",
                "type TA = class protected F : Integer; private G : Integer; end;\n"
                "type TB = class(TA) procedure P; end;\n"
                "type TC = class X : TA; procedure Q; end;\n"
                "procedure TB.P; begin F := 1; G := 2; end;\n"
                "procedure TC.Q; begin X.F := 3; end;",
                "Syntax Error: Member symbol \"G\" is not visible from this scope [line: 4, column: 31]\n"
                "Syntax Error: Member symbol \"F\" is not visible from this scope [line: 5, column: 25]\n"},
           Case{"a unit's own code sees everything in it",
                "unit U;\ninterface\ntype TA = class protected F : Integer; end;\nimplementation\n"
                "type TB = class X : TA; procedure Q; end;\nprocedure TB.Q; begin X.F := 3; end;\nend.",
                "Warning: Unit name does not match file name [line: 1, column: 6]\n"},
           Case{"a record constant naming a private field",
                "type TR = record\n  private\n    F : Integer;\n  public\n    G : Integer;\nend;\nconst c : TR = (F : 1; G : 2);",
                "Syntax Error: Member symbol \"F\" is not visible from this scope [line: 7, column: 17]\n"},
           Case{"private class constant", "type T = class private const C = 1; end;\nPrintLn(T.C);",
                "Syntax Error: Member symbol \"C\" is not visible from this scope [line: 2, column: 11]\n"});

CASE_TABLE(OperandTypes,
           Case{"equality of a string and a number",
                "var s : String; var i : Integer;\nvar b := (s = i) or (i <> 1.5);",
                "Syntax Error: Incompatible types: \"String\" and \"Integer\" [line: 2, column: 13]\n"},
           Case{"case labels against the selector",
                "var i : Integer;\ncase i of\n  1, 2.5 : ;\n  'a' : ;\n  1..True : ;\nend;",
                "Syntax Error: Incompatible types: \"Integer\" and \"String\" [line: 4, column: 3]\n"
                "Syntax Error: Range start and range stop are of incompatible types: \"Integer\" and \"Boolean\" "
                "[line: 5, column: 3]\n"},
           Case{"variant labels are judged at run time",
                "var v : Variant = 3; var i := 3;\ncase i of v : PrintLn('x'); (v+1)..5 : ; end;", ""});

CASE_TABLE(Loops,
           Case{"conditions must be Boolean", "while 'x' do ;\nrepeat until 1;",
                "Syntax Error: Boolean expected [line: 1, column: 1]\nSyntax Error: Boolean expected [line: 2, column: 8]\n"},
           Case{"empty loops and writes to the loop variable",
                "var i : Integer;\nfor i := 1 to 3 do ;\nfor i := 1 to 3 do begin i := 2; for i := 1 to 2 do PrintLn(i); end;",
                "Hint: Empty FOR loop [line: 2, column: 20]\n"
                "Warning: Assignment to FOR-Loop variable [line: 3, column: 26]\n"
                "Warning: Assignment to FOR-Loop variable [line: 3, column: 38]\n"},
           Case{"for-in variable against the elements",
                "type TE = (a, b);\nvar f : Float; var s : String; var fa : array of Integer;\n"
                "for f in fa do PrintLn(f);\nfor s in TE do PrintLn(s);\nfor f in Integer do ;\nfor var c in 'ab' do;",
                "Syntax Error: Incompatible types: \"Float\" and \"Integer\" [line: 3, column: 7]\n"
                "Syntax Error: Incompatible types: \"String\" and \"TE\" [line: 4, column: 7]\n"
                "Syntax Error: Enumeration expected [line: 5, column: 7]\nHint: Empty FOR loop [line: 5, column: 21]\n"},
           Case{"a missing TO is read past", "var i : Integer;\nfor i := 1 10 step 1;",
                "Syntax Error: TO or DOWNTO expected [line: 2, column: 12]\nSyntax Error: DO expected [line: 2, column: 21]\n"},
           Case{"step must be an integer", "for var i := 1 to 5 step 'a' do PrintLn(i);",
                "Syntax Error: Integer expected [line: 1, column: 26]\n"},
           Case{"assert arguments", "Assert(1);\nAssert(True, 2);",
                "Syntax Error: Boolean expected [line: 1, column: 8]\nSyntax Error: String expected [line: 2, column: 14]\n"});

CASE_TABLE(ObjectReference,
           Case{"instance members from a class method",
                "type T = class F : Integer; property P : Integer read F; class function C : Integer; end;\n"
                "class function T.C : Integer;\nbegin\n  Result := P + F;\nend;",
                "Syntax Error: Object reference needed to read/write an object field [line: 4, column: 13]\n"
                "Syntax Error: Object reference needed to read/write an object field [line: 4, column: 17]\n"},
           Case{"instance properties through the class",
                "type T = class F : Integer; function G : Integer; begin Result := F; end;\n"
                "property P : Integer read F; property Q : Integer read G; end;\nvar i := T.P;\ni := T.Q;",
                "Syntax Error: Object reference needed to read/write an object field [line: 3, column: 12]\n"
                "Syntax Error: Read access of property should be a static method [line: 4, column: 8]\n"
                "Syntax Error: Class method or constructor expected [line: 4, column: 8]\n"});

CASE_TABLE(UnusedThings,
           Case{"a result never set", "function F : Integer;\nbegin\nend;\nfunction G : Integer;\nbegin\n  Result := 1;\nend;",
                "Hint: Result is never used [line: 3, column: 1]\n"},
           Case{"locals never used, innermost first",
                "procedure P(a : Integer);\nvar b, c : Integer;\nbegin\n  begin\n    var d : String;\n  end;\n  c := a;\nend;",
                "Hint: Variable \"d\" declared but not used [line: 5, column: 9]\n"
                "Hint: Variable \"b\" declared but not used [line: 2, column: 5]\n"},
           Case{"a body variable may not take a parameter's name",
                "procedure P(a : Integer);\nbegin\n  var a := 2;\n  PrintLn(a);\nend;",
                "Syntax Error: Name \"a\" already exists [line: 3, column: 7]\n"});

CASE_TABLE(Declarations,
           Case{"visibility said twice, and records' own rules",
                "type TC = class\n  published\n  public\n  public\n  F : Integer;\nend;\n"
                "type TR = record\n  public\n  protected\nend;",
                "Hint: Redundant specifier, visibility is already \"public\" [line: 4, column: 3]\n"
                "Hint: Redundant specifier, visibility is already \"public\" [line: 8, column: 3]\n"
                "Syntax Error: Records do not supported \"protected\" visibility specifier [line: 9, column: 3]\n"
                "Syntax Error: Record has no field members [line: 10, column: 1]\n"},
           Case{"a property declared twice",
                "type T = class F : Integer; property P : Integer read F; property P : Integer read F; end;",
                "Syntax Error: Name \"P\" already exists [line: 1, column: 67]\n"},
           Case{"sets of what cannot be counted", "type TS = set of String;",
                "Syntax Error: Enumeration expected [line: 1, column: 15]\n"},
           Case{"numbers too large for their type",
                "var i := $1FFFFFFFFFFFFFFFF;\nvar f := 1e999;",
                "Syntax Error: Invalid integer constant \"$1FFFFFFFFFFFFFFFF\"\n"
                "Syntax Error: Invalid floating point constant \"1e999\" [line: 2, column: 10]\n"},
           Case{"an empty else", "var b := True;\nif b then PrintLn(1) else;",
                "Hint: Empty ELSE block [line: 2, column: 26]\n"});

CASE_TABLE(Directives,
           Case{"a second else", "{$ifdef X}\n{$else}\n{$else}\n{$endif}",
                "Syntax Error: Unfinished conditional directive [line: 3, column: 3]\n"},
           Case{"a pop without its push", "{$PUSH}\n{$POP}\n{$POP}",
                "Syntax Error: Unbalanced PUSH/POP compiler directives [line: 3, column: 3]\n"},
           Case{"unknown switches, skipped ones unread", "{$ifdef X}{$nothing}{$endif}\n{$region x}{$endregion}\n{$Nothing}",
                "Syntax Error: Compiler switch \"NOTHING\" unknown [line: 3, column: 3]\n"},
           Case{"resource strings and if-expressions want their types",
                "resourcestring r = 12;\nvar i := if 'x' then 1 else 2;",
                "Syntax Error: String expected [line: 1, column: 22]\nSyntax Error: Boolean expected [line: 2, column: 10]\n"});

}  // namespace
