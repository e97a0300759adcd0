// Declared operators: binary ones on any operand types, "==" and "!=" of their own, "<<" and ">>", "in",
// implicit and explicit conversions (casts), declarations scoped where they stand, and the checks of a declaration.
#include <gtest/gtest.h>

#include <string>

#include "ScriptEngine.h"
#include "ScriptCaseTable.h"
#include "ScriptSuite.h"

namespace {

using namespace scriptcases;

// Each case compiles and runs its source and compares the printed text with the expected text. In
// the last case the expected text is a compile error followed by an empty result, so a failing
// program yields its messages instead of output.
class OperatorsRun : public testing::TestWithParam<Case> {};
// The source is passed unchanged, with a false second argument, and the text is normalised before
// comparison, which is why every expected line ends in a bare newline even though a run's own
// output uses carriage return plus newline.
TEST_P(OperatorsRun, Output) { EXPECT_EQ(lf(vscript::suiteOutput(GetParam().source, false)), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(
    Script, OperatorsRun,
    testing::Values(
        Case{"binary operator on a record, built-in one untouched",
             "type TVec = record X, Y : Integer; end;\n"
             "function VecAdd(a, b : TVec) : TVec; begin Result.X := a.X + b.X; Result.Y := a.Y + b.Y; end;\n"
             "function VecScale(a : TVec; k : Integer) : TVec; begin Result.X := a.X * k; Result.Y := a.Y * k; end;\n"
             "operator + (TVec, TVec) : TVec uses VecAdd;\n"
             "operator * (TVec, Integer) : TVec uses VecScale;\n"
             "var a, b : TVec; a.X := 1; a.Y := 2; b.X := 10; b.Y := 20;\n"
             "var c := (a + b) * 3;\n"
             "PrintLn(IntToStr(c.X) + ',' + IntToStr(c.Y)); PrintLn(2 + 3 * 4);\n",
             "33,66\n14\n"},
        Case{"== and != are operators apart from = and <>",
             "function SameLen(a, b : String) : Boolean; begin Result := Length(a) = Length(b); end;\n"
             "function OtherLen(a, b : String) : Boolean; begin Result := Length(a) <> Length(b); end;\n"
             "operator == (String, String) : Boolean uses SameLen;\n"
             "operator != (String, String) : Boolean uses OtherLen;\n"
             "PrintLn('ab' = 'cd'); PrintLn('ab' == 'cd'); PrintLn('ab' <> 'cd'); PrintLn('ab' != 'cd');\n"
             "PrintLn(1 != 2); PrintLn(1 == 1);\n",
             "False\nTrue\nTrue\nFalse\nTrue\nTrue\n"},
        Case{"<< and >> chain left to right, also as a statement; shl and shr without a declaration",
             "type TLog = class Text : String; end;\n"
             "function LogStr(l : TLog; s : String) : TLog; begin l.Text := l.Text + s; Result := l; end;\n"
             "function LogInt(l : TLog; i : Integer) : TLog; begin l.Text := l.Text + '#' + IntToStr(i); Result := l; end;\n"
             "function LogBack(l : TLog; n : Integer) : TLog; begin l.Text := Copy(l.Text, 1, Length(l.Text) - n); Result := l; end;\n"
             "operator << (TLog, String) : TLog uses LogStr;\n"
             "operator << (TLog, Integer) : TLog uses LogInt;\n"
             "operator >> (TLog, Integer) : TLog uses LogBack;\n"
             "var l := TLog.Create;\n"
             "l << 'a' << 7 << 'bc' >> 1;\n"
             "var m := l << 'z';\n"
             "PrintLn(m.Text); PrintLn(1 << 4); PrintLn(256 >> 2);\n",
             "a#7bz\n16\n64\n"},
        Case{"in and not in through a declared operator",
             "function HasChar(c : String; n : Integer) : Boolean; begin Result := Pos(c, IntToStr(n)) > 0; end;\n"
             "operator in (String, Integer) : Boolean uses HasChar;\n"
             "PrintLn('4' in 1234); PrintLn('9' in 1234); PrintLn('9' not in 1234); PrintLn(2 in [1, 2]);\n",
             "True\nFalse\nTrue\nTrue\n"},
        Case{"implicit conversion in assignments, initialisers, arguments and results",
             "type TMoney = record Cents : Integer; end;\n"
             "function FromInt(i : Integer) : TMoney; begin Result.Cents := i * 100; end;\n"
             "function ToText(m : TMoney) : String; begin Result := IntToStr(m.Cents div 100) + '.' + IntToStr(m.Cents mod 100); end;\n"
             "operator implicit (Integer) : TMoney uses FromInt;\n"
             "operator implicit (TMoney) : String uses ToText;\n"
             "procedure Show(s : String); begin PrintLn(s); end;\n"
             "function Ten : TMoney; begin Result := 10; end;\n"
             "var m : TMoney; m := 3; Show(m);\n"
             "var n : TMoney = 5; var s : String := n; PrintLn(s); Show(Ten);\n",
             "3.0\n5.0\n10.0\n"},
        Case{"a cast uses a declared explicit conversion, else an implicit one, else the built-in cast",
             "type TTemp = record Deg : Integer; end;\n"
             "type TTag = class Name : String; end;\n"
             "function TempToInt(t : TTemp) : Integer; begin Result := t.Deg * 10; end;\n"
             "function IntToTemp(i : Integer) : TTemp; begin Result.Deg := i + 1; end;\n"
             "function TagToStr(t : TTag) : String; begin Result := '<' + t.Name + '>'; end;\n"
             "operator explicit (TTemp) : Integer uses TempToInt;\n"
             "operator implicit (Integer) : TTemp uses IntToTemp;\n"
             "operator explicit (TTag) : String uses TagToStr;\n"
             "var t := TTemp(6);\n"
             "PrintLn(t.Deg); PrintLn(Integer(t)); PrintLn(Integer(2.0 > 1));\n"
             "var g := TTag.Create; g.Name := 'b'; PrintLn(String(g)); PrintLn(String(3));\n",
             "7\n70\n1\n<b>\n3\n"},
        Case{"an operator declared in a block is seen only inside it",
             "function Glue(a, b : Boolean) : String; begin Result := 'glued'; end;\n"
             "procedure Inner;\n"
             "begin\n"
             "  operator + (Boolean, Boolean) : String uses Glue;\n"
             "  PrintLn(True + False);\n"
             "end;\n"
             "Inner;\n"
             "var x := True + False;\n",
             "Errors >>>>\n"
             "Syntax Error: Invalid Operands [line: 8, column: 15]\n"
             "Result >>>>\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// Each case only compiles its source, and its expected text is the full list of compile messages
// in order.
class OperatorsReject : public testing::TestWithParam<Case> {};
TEST_P(OperatorsReject, Messages) {
  // An empty expected string means the source compiled with no messages at all.
  EXPECT_EQ(lf(vscript::suiteCompileMessages(GetParam().source)), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Script, OperatorsReject,
    testing::Values(
        Case{"declaration checked against its function",
             "function Two(a : String; b : Integer) : String; begin Result := a; end;\n"
             "function None : String; begin Result := ''; end;\n"
             "operator - (String) : String uses Two;\n"
             "operator - (String, String) : String uses Two;\n"
             "operator - (String, Integer) : Integer uses Two;\n"
             "operator - (String, Integer) : String uses Two;\n"
             "operator * (String, Integer) : String uses None;\n"
             "operator * (String, Integer) : String uses Two;\n",
             "Syntax Error: Expected 2 parameters (instead of 1) [line: 3, column: 19]\n"
             "Syntax Error: Parameter 1 - Type \"String\" expected (instead of \"Integer\") [line: 4, column: 43]\n"
             "Syntax Error: Result type should be \"Integer\" [line: 5, column: 45]\n"
             "Syntax Error: An overload already exists for this operator and types [line: 6, column: 1]\n"
             "Syntax Error: Expected 2 parameters (instead of 0) [line: 7, column: 44]\n"
             "Syntax Error: An overload already exists for this operator and types [line: 8, column: 1]\n"},
        Case{"same operator in nested scopes is no duplicate",
             "function F(a, b : Boolean) : Integer; begin Result := 1; end;\n"
             "procedure P; begin operator + (Boolean, Boolean) : Integer uses F; end;\n"
             "operator + (Boolean, Boolean) : Integer uses F;\n",
             ""},
        Case{"not an operator, unknown function, missing parts",
             "operator foo (Integer, Integer) : Integer uses Bar;\n",
             "Syntax Error: Overloadable operator expected [line: 1, column: 10]\n"
             "Syntax Error: \"(\" expected [line: 1, column: 10]\n"},
        Case{"unknown function",
             "operator + (Boolean, Boolean) : Integer uses Bar;\n",
             "Syntax Error: Unknown name \"Bar\" [line: 1, column: 46]\n"},
        Case{"missing colon before the result type",
             "operator + (Boolean, Boolean) uses Bar;\n",
             "Syntax Error: Colon \":\" expected [line: 1, column: 31]\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

}  // namespace
