// Grammar the dialect has beyond the basics: types declared inside classes, and the other forms
// checked here case by case.
#include <gtest/gtest.h>

#include <string>

#include "ScriptEngine.h"
#include "ScriptCaseTable.h"
#include "ScriptSuite.h"

namespace {

using namespace scriptcases;

// Parameterized fixture in which each Case holds a description, a script and the exact text its
// run must print.
class GrammarRun : public testing::TestWithParam<Case> {};
// Runs each script with pedantic hints off and compares everything it printed, messages included,
// after lf has turned CRLF pairs into LF, so the expected texts below use plain "\n".
TEST_P(GrammarRun, Output) { EXPECT_EQ(lf(vscript::suiteOutput(GetParam().source, false)), GetParam().expected); }
// In the first case the inner TKind gives Fruit ordinal 0 and Tool ordinal 1, hence "apple:0" and
// "saw:1", while the later top-level TItem is a separate type whose Weight prints 3. The #' text
// drops the four spaces both lines share, leaving "first\n  second", and the double-quoted "a\nb"
// keeps its break, so its Length is 3. TRegistry.Add run twice makes Names 2 long and sets
// Slots[2] to 2 * 10 = 20. The failed casts report column 16, where "as" stands. 7 has 3 set bits,
// and 5 = 101 in binary has bit 2 set but not bit 1.
INSTANTIATE_TEST_SUITE_P(
    Script, GrammarRun,
    testing::Values(
        Case{"inner class and enumeration used by the outer class's code, written inside and outside",
             "type TShop = class\n"
             "  private\n"
             "    type TKind = (Fruit, Tool);\n"
             "    type TItem = class\n"
             "      Name : String; Kind : TKind;\n"
             "      function Describe : String;\n"
             "    end;\n"
             "    FItems : array of TItem;\n"
             "  public\n"
             "    procedure Add(n : String; k : TKind);\n"
             "    procedure List; begin for var it in FItems do PrintLn(it.Describe); end;\n"
             "    procedure AddFruit(n : String); begin Add(n, Fruit); end;\n"
             "end;\n"
             "function TShop.TItem.Describe : String; begin Result := Name + ':' + IntToStr(Ord(Kind)); end;\n"
             "procedure TShop.Add(n : String; k : TKind);\n"
             "var it : TItem;\n"
             "begin it := TItem.Create; it.Name := n; it.Kind := k; FItems.Add(it); end;\n"
             "type TItem = class Weight : Integer; end;\n"
             "var s := TShop.Create; s.AddFruit('apple'); s.Add('saw', TShop.TKind.Tool); s.List;\n"
             "var g := new TItem; g.Weight := 3; PrintLn(g.Weight);\n",
             "apple:0\nsaw:1\n3\n"},
        Case{"a derived class's code sees its parent's inner types",
             "type TBase = class type TPoint = record X : Integer; end; end;\n"
             "type TDerived = class(TBase) function Make : TPoint; end;\n"
             "function TDerived.Make : TPoint; begin Result.X := 7; end;\n"
             "PrintLn(TDerived.Create.Make.X);\n",
             "7\n"},
        Case{"multi-line texts: #' without the common indentation, double quotes keep the lines",
             "var s := #'\n"
             "    first\n"
             "      second';\n"
             "PrintLn(s);\n"
             "var t := \"a\n"
             "b\";\n"
             "PrintLn(t.Length);\n",
             "first\n  second\n3\n"},
        Case{"class constants read through properties",
             "type TConf = class\n"
             "  const Limit = 10;\n"
             "  class const Title = 'conf';\n"
             "  property MaxItems : Integer read Limit;\n"
             "  class property Name : String read Title;\n"
             "end;\n"
             "PrintLn(TConf.Create.MaxItems + 1); PrintLn(TConf.Name);\n",
             "11\nconf\n"},
        Case{"class variables of array types",
             "type TRegistry = class\n"
             "  class var Names : array of String;\n"
             "  class var Slots : array [1..3] of Integer;\n"
             "  class procedure Add(s : String); begin Names.Add(s); Slots[Names.Length] := Names.Length * 10; end;\n"
             "end;\n"
             "TRegistry.Add('a'); TRegistry.Add('b');\n"
             "PrintLn(TRegistry.Names.Length); PrintLn(TRegistry.Names[1]); PrintLn(TRegistry.Slots[2]);\n",
             "2\nb\n20\n"},
        Case{"a helper's overloaded methods",
             "type TIntHelper = helper for Integer\n"
             "  function Plus(i : Integer) : Integer; overload; begin Result := Self + i; end;\n"
             "  function Plus(s : String) : String; overload; begin Result := IntToStr(Self) + s; end;\n"
             "end;\n"
             "PrintLn(5.Plus(3)); PrintLn(5.Plus('x'));\n",
             "8\n5x\n"},
        Case{"lambda procedures with a body or an arrow, and lambda functions",
             "type TProc = procedure(i : Integer);\n"
             "type TFunc = function(i : Integer) : Integer;\n"
             "procedure Run(p : TProc); begin p(3); end;\n"
             "Run(lambda (i : Integer) PrintLn(i * 2); end);\n"
             "Run(lambda (i) => PrintLn(i * 3));\n"
             "var f : TFunc := lambda (i : Integer) : Integer => i + 1;\n"
             "PrintLn(f(1));\n",
             "6\n9\n2\n"},
        Case{"anonymous records, alone and in dynamic arrays",
             "var r := record name := 'x'; size : Float = 2; end;\n"
             "PrintLn(r.name + FloatToStr(r.size));\n"
             "var list := [record id := 1; end, record id := 2; end, record id := 3; end];\n"
             "for var e in list do Print(e.id); PrintLn('');\n"
             "var fixed : array of record a : Integer; end; fixed.SetLength(1); fixed[0].a := 9; PrintLn(fixed[0].a);\n",
             "x2\n123\n9\n"},
        Case{"writes to an interface's property",
             "type ICounter = interface\n"
             "  function GetValue : Integer; procedure SetValue(v : Integer);\n"
             "  property Value : Integer read GetValue write SetValue;\n"
             "end;\n"
             "type TCounter = class(TObject, ICounter)\n"
             "  FValue : Integer;\n"
             "  function GetValue : Integer; begin Result := FValue; end;\n"
             "  procedure SetValue(v : Integer); begin FValue := v; end;\n"
             "end;\n"
             "var c : ICounter := TCounter.Create;\n"
             "c.Value := 41; c.Value := c.Value + 1; PrintLn(c.Value);\n",
             "42\n"},
        Case{"CompilerVersion in code and in conditional blocks",
             "PrintLn(CompilerVersion > 1);\n"
             "{$IF CompilerVersion >= 1}PrintLn('recent');{$ELSE}PrintLn('old');{$ENDIF}\n",
             "True\nrecent\n"},
        Case{"casts of metaclasses",
             "type TA = class end; type TB = class(TA) end;\n"
             "type TAClass = class of TA;\n"
             "var c : TClass := TB;\n"
             "PrintLn(TAClass(c).ClassName); PrintLn((c as TAClass).ClassName);\n"
             "var o : TObject := TB.Create; PrintLn(TClass(o.ClassType).ClassName);\n",
             "TB\nTB\nTB\n"},
        Case{"failed interface casts at run time",
             "type IFoo = interface procedure A; end;\n"
             "type IBar = interface procedure B; end;\n"
             "type TFoo = class(TObject, IFoo) procedure A; begin end; end;\n"
             "var o : TObject := TFoo.Create;\n"
             "try var b := o as IBar; except on E : Exception do PrintLn(E.Message); end;\n"
             "var f : IFoo := TFoo.Create;\n"
             "try var b := f as IBar; except on E : Exception do PrintLn(E.Message); end;\n",
             "Class \"TFoo\" does not implement interface \"IBar\" [line: 5, column: 16]\n"
             "Cannot cast interface of \"TFoo\" to interface \"IBar\" [line: 7, column: 16]\n"},
        Case{"method forms of library functions",
             "PrintLn('<a&b>'.ToXML); PrintLn('it''s'.QuotedString); PrintLn('[x]'.Between('[', ']'));\n"
             "PrintLn(7.PopCount); PrintLn(5.TestBit(2)); PrintLn(5.TestBit(1));\n",
             "&lt;a&amp;b&gt;\n'it''s'\nx\n3\nTrue\nFalse\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// Fixture for scripts that must fail to compile; nothing is run and only the messages are
// compared.
class GrammarReject : public testing::TestWithParam<Case> {};
TEST_P(GrammarReject, Messages) {
  // suiteCompileMessages gives the compile messages alone, each with line and column counted from
  // 1, so these sources may be cut off anywhere without a run being attempted.
  EXPECT_EQ(lf(vscript::suiteCompileMessages(GetParam().source)), GetParam().expected);
}
// TInner is reported at both uses, after "new " at column 14 and after "var b : " at column 9. In
// "var s := Copy('abc', 12" the number 12 starts at column 22, and in "PrintLn(Length(''" the
// empty string starts at column 16. The unterminated string is reported at its opening quote,
// column 9, not at the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Script, GrammarReject,
    testing::Values(
        Case{"an inner class is unknown outside its class",
             "type TOuter = class type TInner = class end; end;\n"
             "var a := new TInner;\n"
             "var b : TInner;\n",
             "Syntax Error: Unknown name \"TInner\" [line: 2, column: 14]\n"
             "Syntax Error: Unknown name \"TInner\" [line: 3, column: 9]\n"},
        // the end of the text is said where its last token starts
        Case{"text ending after a number", "var s := Copy('abc', 12", "Syntax Error: \")\" expected [line: 1, column: 22]\n"},
        Case{"text ending after an empty string", "PrintLn(Length(''", "Syntax Error: \")\" expected [line: 1, column: 16]\n"},
        Case{"text ending in an unterminated string", "PrintLn('abc",
             "Syntax Error: Unterminated string [line: 1, column: 9]\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

}  // namespace
