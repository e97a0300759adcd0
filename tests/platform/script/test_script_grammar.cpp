// Grammar the dialect has beyond the basics: types declared inside classes, and the other forms
// checked here case by case.
#include <gtest/gtest.h>

#include <string>

#include "ScriptEngine.h"
#include "ScriptSuite.h"

namespace {

struct Case {
  const char* name;
  const char* source;
  const char* expected;  // output, or the compiler's messages (one per line) for rejected scripts
};

std::string lf(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class GrammarRun : public testing::TestWithParam<Case> {};
TEST_P(GrammarRun, Output) { EXPECT_EQ(lf(vscript::suiteOutput(GetParam().source, false)), GetParam().expected); }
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
             "7\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

class GrammarReject : public testing::TestWithParam<Case> {};
TEST_P(GrammarReject, Messages) {
  EXPECT_EQ(lf(vscript::suiteCompileMessages(GetParam().source)), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Script, GrammarReject,
    testing::Values(
        Case{"an inner class is unknown outside its class",
             "type TOuter = class type TInner = class end; end;\n"
             "var a := new TInner;\n"
             "var b : TInner;\n",
             "Syntax Error: Unknown name \"TInner\" [line: 2, column: 14]\n"
             "Syntax Error: Unknown name \"TInner\" [line: 3, column: 9]\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

}  // namespace
