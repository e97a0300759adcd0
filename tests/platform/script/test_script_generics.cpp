// Generics: instances per list of type arguments, their bodies checked per instance, constraints
// checked where the arguments are given, methods written outside the declaration, generic methods.
#include <gtest/gtest.h>

#include <string>

#include "ScriptEngine.h"
#include "ScriptCaseTable.h"
#include "ScriptSuite.h"

namespace {

using namespace scriptcases;

// Each parameter is a scriptcases Case, and only its source and expected fields are read. The
// first field, the description, is never used by the test and serves only as a label when reading
// the list. Each case is compiled and run as one whole script.
class GenericsRun : public testing::TestWithParam<Case> {};
// The script goes through vscript::suiteOutput, whose result is passed through lf before being
// compared with the expected text, which is written with plain "\n" line ends. When compiling
// fails, the output holds an "Errors >>>>" block followed by an empty "Result >>>>" block. So a
// case can check a rejected program's messages and the absence of any output in a single string.
TEST_P(GenericsRun, Output) { EXPECT_EQ(lf(vscript::suiteOutput(GetParam().source, false)), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(
    Script, GenericsRun,
    testing::Values(
        // two instances of one class: each has its own field types and methods, and one class per list
        Case{"class with two instances",
             "type TBox<T> = class\n"
             "  Items : array of T;\n"
             "  function Add(v : T) : Integer; begin Items.Add(v); Result := Items.Length; end;\n"
             "  function Sum : T; begin for var x in Items do Result := Result + x; end;\n"
             "end;\n"
             "var a := new TBox<Integer>; a.Add(2); a.Add(40);\n"
             "var b := TBox<String>.Create; b.Add('x'); b.Add('y');\n"
             "var c : TBox<Integer> := a;\n"
             "PrintLn(a.Sum); PrintLn(b.Sum); PrintLn(c.Items.Length);\n"
             "PrintLn(a.ClassName + ' ' + b.ClassName);\n"
             "PrintLn(a is TBox<Integer>); PrintLn(TObject(b) is TBox<Integer>);\n",
             "42\nxy\n2\nTBox<Integer> TBox<String>\nTrue\nFalse\n"},
        Case{"record with two parameters and Default",
             "type TPair<K, V> = record\n"
             "  Key : K; Value : V;\n"
             "  function IsEmpty : Boolean; begin Result := (Key = Default(K)) and (Value = Default(V)); end;\n"
             "end;\n"
             "type TNamed = TPair<String, Float>;\n"
             "var p : TNamed; PrintLn(p.IsEmpty);\n"
             "p.Key := 'pi'; p.Value := 3.5;\n"
             "var q : TPair<String, Float> := p; PrintLn(q.Key + '=' + FloatToStr(q.Value)); PrintLn(q.IsEmpty);\n",
             "True\npi=3.5\nFalse\n"},
        // a method written after the declaration serves the instances made before and after it
        Case{"method written outside, instances before and after it",
             "type TStack<T> = class\n"
             "  Data : array of T;\n"
             "  procedure Push(v : T);\n"
             "  function Pop : T;\n"
             "end;\n"
             "var s := new TStack<String>;\n"
             "procedure TStack<T>.Push(v : T); begin Data.Add(v); end;\n"
             "function TStack<T>.Pop : T; begin Result := Data.Pop; end;\n"
             "var n := new TStack<Float>;\n"
             "s.Push('a'); s.Push('b'); n.Push(1.5);\n"
             "PrintLn(s.Pop + s.Pop); PrintLn(n.Pop);\n",
             "ba\n1.5\n"},
        Case{"two parameters named again in a method written outside",
             "type TPair<A, B> = class X : A; Y : B; function Show : String; end;\n"
             "function TPair<A, B>.Show : String; begin Result := Format('%s:%d', [X, Y]); end;\n"
             "var p := new TPair<String, Integer>; p.X := 'n'; p.Y := 4; PrintLn(p.Show);\n",
             "n:4\n"},
        // an interface naming itself, and a class of the same arguments implementing it
        Case{"generic interface",
             "type IBox<T> = interface function Get : T; function Again : IBox<T>; end;\n"
             "type TBox<T> = class(TObject, IBox<T>)\n"
             "  V : T;\n"
             "  function Get : T; begin Result := V; end;\n"
             "  function Again : IBox<T>; begin Result := Self; end;\n"
             "end;\n"
             "var b := new TBox<String>; b.V := 'v';\n"
             "var i : IBox<String> := b; PrintLn(i.Again.Get);\n",
             "v\n"},
        Case{"class methods through the instance's name",
             "type TMath<T> = class\n"
             "  class function Twice(v : T) : T; begin Result := v + v; end;\n"
             "end;\n"
             "PrintLn(TMath<Integer>.Twice(21)); PrintLn(TMath<String>.Twice('ab')); PrintLn(TMath<Float>.Twice(0.25));\n",
             "42\nabab\n0.5\n"},
        Case{"generic array and procedure types",
             "type TList<T> = array of T;\n"
             "type TAction<T> = procedure(v : T);\n"
             "procedure Show(s : String); begin PrintLn('<' + s + '>'); end;\n"
             "var l : TList<String>; l.Add('q'); l.Add('r');\n"
             "var act : TAction<String> := @Show;\n"
             "for var s in l do act(s);\n",
             "<q>\n<r>\n"},
        Case{"nested instances",
             "type TCell<T> = record Value : T; end;\n"
             "type TWrap<T> = class Inner : TCell<T>; end;\n"
             "var w := new TWrap<TCell<Integer>>;\n"
             "w.Inner.Value.Value := 7; PrintLn(w.Inner.Value.Value);\n",
             "7\n"},
        // generic routines: types given or read from the arguments, one routine per list, calling itself
        Case{"generic functions",
             "function Max<T>(a, b : T) : T; begin if a > b then Result := a else Result := b; end;\n"
             "procedure Show<T>(const items : array of T); begin for var x in items do Print(x); PrintLn(''); end;\n"
             "function Rep<T>(v : T; n : Integer) : T;\n"
             "begin if n > 1 then Result := Rep(v, n - 1) + v else Result := v; end;\n"
             "PrintLn(Max<Integer>(3, 7)); PrintLn(Max<String>('pear', 'apple')); PrintLn(Max(1.5, 0.25));\n"
             "Show<Integer>([1, 2, 3]);\n"
             "var a : array of String := ['x', 'y']; Show(a);\n"
             "PrintLn(Rep<String>('ab', 3)); PrintLn(Rep(2, 4));\n",
             "7\npear\n1.5\n123\nxy\nababab\n8\n"},
        Case{"generic methods in class and record bodies: on instances, on the class, from sibling methods, inherited",
             "type TConv = class\n"
             "  Tag : String;\n"
             "  function Show<T>(v : T) : String; begin Result := Tag + Name(v); end;\n"
             "  function Name(v : Variant) : String; begin Result := '<' + VarToStr(v) + '>'; end;\n"
             "  function Both(i : Integer; s : String) : String; begin Result := Show<Integer>(i) + Show<String>(s); end;\n"
             "  class function Pair<T>(a, b : T) : array of T; begin Result := [a, b]; end;\n"
             "  class function Count : Integer; begin Result := Pair<String>('a', 'b').Length; end;\n"
             "end;\n"
             "type TSub = class(TConv) end;\n"
             "type TR = record N : Integer; function Scaled<T>(k : T) : Float; begin Result := N * k; end; end;\n"
             "var c := TSub.Create; c.Tag := '#';\n"
             "PrintLn(c.Both(1, 'x')); PrintLn(TConv.Count); PrintLn(c.Pair<Boolean>(True, False)[1]);\n"
             "PrintLn(TSub.Pair<Float>(1.5, 2).Length);\n"
             "var r : TR; r.N := 3; PrintLn(r.Scaled<Float>(0.5));\n",
             "#<1>#<x>\n2\nFalse\n2\n1.5\n"},
        Case{"a generic method needs its body and its type arguments",
             "type TA = class\n"
             "  function Id<T>(v : T) : T; begin Result := v; end;\n"
             "  function Lost<T>(v : T) : T;\n"
             "end;\n"
             "var a := TA.Create;\n"
             "PrintLn(a.Id<Integer>('x'));\n"
             "a.Id(1);\n",
             "Errors >>>>\n"
             "Syntax Error: Method \"Lost\" of class \"TA\" not implemented [line: 3, column: 12]\n"
             "Syntax Error: Argument 0 expects type \"Integer\" instead of \"String\" [line: 6, column: 23]\n"
             "Syntax Error: Generic parameters list expected [line: 7, column: 3]\n"
             "Result >>>>\n"},
        Case{"an instance's operator its argument lacks",
             "type TAcc<T> = class\n"
             "  Total : T;\n"
             "  procedure Add(v : T); begin Total := Total + v; end;\n"
             "end;\n"
             "var ok := new TAcc<Integer>;\n"
             "var ko := new TAcc<Boolean>;\n",
             "Errors >>>>\n"
             "Syntax Error: No available specialization of operator \"+\" for types \"Boolean\" and \"Boolean\" "
             "[line: 6, column: 15]\n"
             "Syntax Error: Assignment's right-side-argument has no return type [line: 3, column: 37]\n"
             "Result >>>>\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// These cases are only compiled, never run, and each expected text is the full message list with
// no "Errors >>>>" or "Result >>>>" headers. Each case includes lines that must be accepted
// alongside the lines that must fail. This checks that only the wrong lines are reported: for
// example, TPen<TDog> and TPen<TAnimal> pass, while TPen<TCar> fails.
class GenericsReject : public testing::TestWithParam<Case> {};
// An empty expected string would mean the source compiles with no message at all. Every case here
// expects at least one message, so each one checks both that the wrong line is rejected and that
// nothing else is.
TEST_P(GenericsReject, Messages) {
  EXPECT_EQ(lf(vscript::suiteCompileMessages(GetParam().source)), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Script, GenericsReject,
    testing::Values(
        Case{"class constraint violated, derived class accepted",
             "type TAnimal = class end;\n"
             "type TDog = class(TAnimal) end;\n"
             "type TCar = class end;\n"
             "type TPen<T : TAnimal> = class Item : T; end;\n"
             "var a : TPen<TDog>;\n"
             "var b : TPen<TCar>;\n"
             "var c : TPen<TAnimal>;\n",
             "Syntax Error: Incompatible parameter types - \"TAnimal\" expected (instead of \"TCar\") [line: 6, column: 13]\n"},
        Case{"record constraint and the second parameter's place",
             "type TPoint = record X : Integer; end;\n"
             "type TMap<K; V : record> = class Key : K; Value : V; end;\n"
             "var m : TMap<String, Integer>;\n"
             "var n : TMap<String, TPoint>;\n",
             "Syntax Error: Incompatible parameter types - \"record\" expected (instead of \"Integer\") [line: 3, column: 20]\n"},
        Case{"wrong argument lists",
             "type TBox<T> = record Item : T; end;\n"
             "var a : TBox<Integer, String>;\n"
             "var b : TBox;\n"
             "var c : TBox<>;\n",
             "Syntax Error: Expected 1 parameters (instead of 2) [line: 2, column: 29]\n"
             "Syntax Error: Generic parameters list expected [line: 3, column: 9]\n"
             "Syntax Error: Generic parameters list expected [line: 4, column: 9]\n"},
        // an error in a generic's body is said once, however many instances read it
        Case{"an instance's error is said once",
             "type TBox<T> = class\n"
             "  procedure Bad; begin PrintLn(Unknown); end;\n"
             "end;\n"
             "var a := new TBox<Integer>;\n"
             "var b := new TBox<String>;\n"
             "var c := new TBox<Integer>;\n",
             "Syntax Error: Unknown name \"Unknown\" [line: 2, column: 32]\n"},
        // the declaration is checked once as written, without any instance
        Case{"errors in a generic no one instantiates",
             "type TBox<T> = class\n"
             "  Item : T;\n"
             "  procedure Show; begin PrintLn(Missing); end;\n"
             "end;\n",
             "Syntax Error: Unknown name \"Missing\" [line: 3, column: 33]\n"},
        Case{"a method of a generic no one instantiates implemented but not declared",
             "type TBox<T> = class\n"
             "  Item : T;\n"
             "end;\n"
             "procedure TBox<T>.Hide; begin end;\n",
             "Syntax Error: \"Hide\" is not a method of class \"TBox<T>\" [line: 4, column: 19]\n"},
        Case{"a generic function's constraint and its type arguments",
             "function Pick<T : record>(v : T) : T; begin Result := v; end;\n"
             "type TP = record X : Integer; end;\n"
             "var p : TP; p := Pick(p); p := Pick<TP>(p);\n"
             "var i := Pick(1);\n"
             "var j := Pick<Integer, String>(1);\n",
             "Syntax Error: Incompatible parameter types - \"record\" expected (instead of \"Integer\") [line: 4, column: 10]\n"
             "Syntax Error: Expected 1 parameters (instead of 2) [line: 5, column: 30]\n"},
        Case{"parameters of a method written outside",
             "type TBox<T> = class procedure Run; end;\n"
             "procedure TBox<X>.Run; begin end;\n",
             "Syntax Error: T expected but X found [line: 2, column: 16]\n"},
        Case{"a method written outside without the parameters",
             "type TBox<T> = class procedure Run; end;\n"
             "procedure TBox.Run; begin PrintLn(1); end;\n"
             "var b := new TBox<Integer>;\n",
             "Syntax Error: Generic parameters list expected [line: 2, column: 11]\n"},
        Case{"too few parameters named for a method written outside",
             "type TPair<A, B> = class procedure Run; end;\n"
             "procedure TPair<A>.Run; begin end;\n",
             "Syntax Error: Name expected [line: 2, column: 18]\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

}  // namespace
