// The language: tables of {script, expected output (with messages)} per area.
#include <gtest/gtest.h>

#include <string>

#include "ScriptEngine.h"
#include "ScriptSuite.h"

namespace {

// One row of a language table. When any message is reported, expected begins with the messages
// under "Errors >>>>", then "Result >>>>" and whatever output the run produced, possibly nothing;
// otherwise it is the output alone.
struct Case {
  const char* name;
  const char* source;
  const char* expected;  // output; messages as "Errors >>>>" block, LF line ends
};

// Drops each '\r' directly followed by '\n' and keeps every other byte: "a\r\nb\r\n" becomes
// "a\nb\n", while a lone '\r', or one at the very end, stays because no '\n' follows it. A new
// string is built rather than s edited in place.
std::string lf(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

// false keeps pedantic hints off; ScriptPedanticHints near the end shows that true adds hints
// about case that differs from a declaration.
std::string run(const char* src) { return lf(vscript::suiteOutput(src, false)); }

// gtest prints a failing parameter through this overload, so a failure names its case instead of
// dumping three pointers.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Lexing : public testing::TestWithParam<Case> {};
// Floats print without needless digits: 1.5e2 prints 150, 2.5E-3 prints 0.0025 and 1e20 prints
// 1E20. Keywords match in any case, and text after "end." is not read.
TEST_P(Lexing, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
// In "doubled signs warn", 2 - -j is 2 - (-1) = 3 with no warning, while i++j is read as 3 + 1 = 4
// and warns at column 36. Hints are off between {$PUSH} and {$POP}, so only the hint after {$POP},
// at column 44, is reported. The unterminated string and comment are reported where they start.
INSTANTIATE_TEST_SUITE_P(
    Script, Lexing,
    testing::Values(
        Case{"comments", "{ a } (* b *) // c\n/* d\n e */ PrintLn(1);", "1\n"},
        Case{"quotes and char codes", "PrintLn('it''s' + #65 + #$42 + 'x'#33);", "it'sABx!\n"},
        Case{"number forms", "PrintLn($FF); PrintLn(0x10); PrintLn(%101); PrintLn(0b11); PrintLn(1_000);", "255\n16\n5\n3\n1000\n"},
        Case{"floats", "PrintLn(1.5e2); PrintLn(0.1); PrintLn(2.5E-3); PrintLn(1e20);", "150\n0.1\n0.0025\n1E20\n"},
        Case{"64-bit integers", "PrintLn(9223372036854775807); PrintLn(-9223372036854775807 - 1);",
             "9223372036854775807\n-9223372036854775808\n"},
        Case{"keywords ignore case", "BEGIN printLN(1) END.", "1\n"},
        Case{"text after end. is ignored", "begin PrintLn(2); end.\nthis is not code", "2\n"},
        Case{"double-quoted multi-line text", "PrintLn(\"a\nb\");", "a\nb\n"},
        Case{"conditional directives", "{$DEFINE X}{$IFDEF X}PrintLn(1);{$ELSE}PrintLn(2);{$ENDIF}{$IFNDEF X}PrintLn(3);{$ENDIF}", "1\n"},
        Case{"triple-quoted text loses the closing line's indent", "PrintLn('''\n    a\n      b\n    ''');", "a\n  b\n"},
        Case{"heredoc text loses the common indent", "PrintLn(#'\n  x ''q''\n    y');", "x 'q'\n  y\n"},
        Case{"escaped keywords are names", "var &begin := 2; procedure &end; begin PrintLn(&begin); end; &end;", "2\n"},
        Case{"doubled signs warn", "var j := 1; var i := 2 - -j; i := i++j; PrintLn(i);",
             "Errors >>>>\nWarning: Operator \"++\" is ambiguous [line: 1, column: 36]\nResult >>>>\n4\n"},
        Case{"pushed and popped hint switches", "{$PUSH}{$HINTS OFF}{$HINT 'hidden'}{$POP}{$HINT 'shown'}",
             "Errors >>>>\nHint: shown [line: 1, column: 44]\nResult >>>>\n"},
        Case{"unterminated string", "PrintLn('abc);",
             "Errors >>>>\nSyntax Error: Unterminated string [line: 1, column: 9]\nResult >>>>\n"},
        Case{"unterminated comment", "PrintLn(1); { never closed",
             "Errors >>>>\nSyntax Error: Unterminated comment [line: 1, column: 13]\nResult >>>>\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// Integer division truncates toward zero and mod takes the dividend's sign: 7 div 2 = 3, -7 div 2
// = -3, 7 mod 3 = 1, -7 mod 3 = -1, and 2 + 3 * 4 = 14. The slash always gives a Float, 7 / 2 =
// 3.5, and whole Floats print without a fraction, so 4 / 2 prints 2. In the short-circuit case
// neither T call runs, since only "done" appears.
class Expressions : public testing::TestWithParam<Case> {};
TEST_P(Expressions, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
// In the sets case u is {Red, Blue} + {Green, Blue, Black} without Blue, so it prints ordinals 0,
// 1 and 3. v is a copy, so including Blue in v leaves u without it, and s * t = {Blue} is not
// empty. Dynamic arrays are shared between variables, but + builds a new array: b = [1] + [2, 3] +
// [1] keeps "1,2,3,1" after a[0] becomes 9. A Variant holding '42' converts to 42, and one holding
// 2.75 converts to 3.
INSTANTIATE_TEST_SUITE_P(
    Script, Expressions,
    testing::Values(
        Case{"integer arithmetic", "PrintLn(7 div 2); PrintLn(-7 div 2); PrintLn(7 mod 3); PrintLn(-7 mod 3); PrintLn(2 + 3 * 4);",
             "3\n-3\n1\n-1\n14\n"},
        Case{"slash is always float", "PrintLn(7 / 2); PrintLn(4 / 2); var x : Float := 1; PrintLn(x);", "3.5\n2\n1\n"},
        Case{"bit operators", "PrintLn(1 shl 4); PrintLn(256 shr 4); PrintLn(5 xor 3); PrintLn(not 0); PrintLn(6 and 3); PrintLn(6 or 3);",
             "16\n16\n6\n-1\n2\n7\n"},
        Case{"short-circuit and/or",
             "function T(s : String) : Boolean; begin Print(s); Result := True; end;\n"
             "var b := False and T('x'); b := True or T('y'); PrintLn('done');",
             "done\n"},
        Case{"round ties to even", "PrintLn(Round(2.5)); PrintLn(Round(3.5)); PrintLn(Round(-2.5)); PrintLn(Round(2.6));",
             "2\n4\n-2\n3\n"},
        Case{"trunc floor ceil", "PrintLn(Trunc(-2.7)); PrintLn(Floor(-2.5)); PrintLn(Ceil(2.1));", "-2\n-3\n3\n"},
        Case{"comparisons", "PrintLn('a' < 'b'); PrintLn(2 >= 2.0); PrintLn(1 <> 1);", "True\nTrue\nFalse\n"},
        Case{"in set and ranges", "PrintLn(3 in [1..5]); PrintLn('c' in ['a', 'b']); PrintLn(7 not in [1, 2]);", "True\nFalse\nTrue\n"},
        Case{"if expression", "var i := 3; PrintLn(if i > 2 then 'big' else 'small');", "big\n"},
        Case{"integer wraps around", "var i := 9223372036854775807; i := i + 1; PrintLn(i);", "-9223372036854775808\n"},
        Case{"compound assignment", "var i := 5; i += 3; i -= 1; i *= 2; PrintLn(i); var f := 1.0; f /= 4; PrintLn(f);",
             "14\n0.25\n"},
        Case{"inc and dec", "var i := 1; Inc(i); Inc(i, 10); Dec(i, 2); PrintLn(i);", "10\n"},
        Case{"ord chr", "PrintLn(Ord('A')); PrintLn(Chr(97)); PrintLn(Ord(True));", "65\na\n1\n"},
        Case{"enumerations", "type TColor = (Red, Green, Blue);\nvar c := Green; PrintLn(Ord(c)); PrintLn(c = TColor.Green); PrintLn(c.Name);",
             "1\nTrue\nGreen\n"},
        Case{"records are values",
             "type TP = record x, y : Integer; end;\nvar a, b : TP; a.x := 1; b := a; b.x := 2; PrintLn(a.x); PrintLn(b.x);",
             "1\n2\n"},
        Case{"dynamic arrays are shared", "var a : array of Integer; a.Add(1); var b := a; b[0] := 5; PrintLn(a[0]);", "5\n"},
        Case{"static arrays are copied",
             "var a : array [1..2] of Integer; a[1] := 1; var b := a; b[1] := 9; PrintLn(a[1]); PrintLn(b.Low); PrintLn(b.High);",
             "1\n1\n2\n"},
        Case{"array helpers",
             "var a : array of Integer; a.Add(3, 1, 2); a.Sort; PrintLn(a.Join(',')); a.Reverse; PrintLn(a.Join(','));\n"
             "PrintLn(a.IndexOf(1)); a.Delete(0); a.Insert(0, 7); PrintLn(a.Join(',')); PrintLn(a.Pop); PrintLn(a.Length);\n"
             "var s := ['x', 'y']; PrintLn(s.Length); PrintLn(s.High);",
             "1,2,3\n3,2,1\n2\n7,2,1\n1\n2\n2\n1\n"},
        Case{"new arrays", "var m := new Integer[2, 3]; m[1, 2] := 5; PrintLn(m[1, 2] + m[0, 0]); PrintLn(m[1].Length);", "5\n3\n"},
        Case{"float remainder", "PrintLn(7.5 mod 2); PrintLn(7 mod 2);", "1.5\n1\n"},
        Case{"names of enumeration values", "type T = (a = 1, c = 3);\nPrintLn(T(3).Name); PrintLn(T(2).Name); PrintLn(a.QualifiedName);",
             "c\n?\nT.a\n"},
        Case{"sets",
             "type TC = (Red, Green, Blue, Black);\nvar s : set of TC; Include(s, Red); s.Include(Blue); PrintLn(Red in s); PrintLn(Green in s);\n"
             "var t : set of TC := [Green..Black]; var u := s + t; Exclude(u, Blue); for var c in u do Print(Ord(c)); PrintLn('');\n"
             "var v := u; v.Include(Blue); PrintLn(Blue in u); PrintLn((s * t) = []); PrintLn([Red] <= u);",
             "True\nFalse\n013\nFalse\nFalse\nTrue\n"},
        Case{"variants", "var v : Variant; PrintLn(VarIsEmpty(v)); v := 5; v := v + 1; PrintLn(v); v := 'a'; PrintLn(v + 'b');",
             "True\n6\nab\n"},
        Case{"enumeration values by name, plain or qualified, any case",
             "type E = enum (a, b, c = 255, d); type F = flags (x, y);\n"
             "PrintLn(E.ByName('b')); PrintLn(E.ByName('e.D')); PrintLn(E.ByName('none')); PrintLn(F.ByName('Y'));",
             "1\n256\n0\n2\n"},
        Case{"implements asks for an interface the class or a parent names, not an ancestor of it",
             "type IA = interface procedure A; end; type IB = interface(IA) procedure B; end;\n"
             "type T = class(TObject, IB) procedure A; begin PrintLn('A'); end; procedure B; begin end; end; type U = class(T) end;\n"
             "var o := U.Create; PrintLn(o implements IB); PrintLn(o implements IA); var j : IB := o; var i : IA := j; i.A;",
             "True\nFalse\nA\n"},
        Case{"an empty array copies from 0 and equals nil; a copy past the end fails",
             "var a : array of Integer; var b := a.Copy(0, 2); PrintLn(b.Length); PrintLn(b = nil);\n"
             "a := [1, 2]; PrintLn(a = nil); PrintLn(a.Copy(1).Length);\n"
             "try a.Copy(2); except on E: Exception do PrintLn(E.Message); end;",
             "0\nTrue\nFalse\n1\nUpper bound exceeded! Index 2 [line: 3, column: 7]\n"},
        Case{"+ does not mix arrays of other elements",
             "var a : array of Integer; var s : array of String;\nvar bad := a + ['x']; var worse := a + s;",
             "Errors >>>>\nSyntax Error: Incompatible types: \"array of Integer\" and \"array [0..0] of String\" [line: 2, column: 14]\n"
             "Syntax Error: Incompatible types: \"array of Integer\" and \"array of String\" [line: 2, column: 38]\nResult >>>>\n"},
        Case{"== compares like =; === also wants the same kind of value",
             "var i : Variant = 2; var f : Variant = 2.0; var s : Variant = '2';\n"
             "PrintLn(i == f); PrintLn(i === f); PrintLn(s === '2'); PrintLn(i === 2); PrintLn(3 == 3);",
             "True\nFalse\nTrue\nTrue\nTrue\n"},
        Case{"references to one routine are equal, and a routine named before an array of routines is looked for",
             "type TP = procedure; procedure A; begin end; procedure B; begin end;\n"
             "var p : TP := A; var q : TP := A; var r : TP := B; PrintLn(p = q); PrintLn(p = r);\n"
             "var list : array of TP; list.Add(p); PrintLn(A in list); PrintLn(B in list); PrintLn(q in list);",
             "True\nFalse\nTrue\nFalse\nTrue\n"},
        Case{"a variant is True or False as the Boolean it converts to",
             "var v : Variant; PrintLn(v is False); v := Null; PrintLn(v is True); v := 'True'; PrintLn(v is True);\n"
             "v := 0.5; PrintLn(v is not False);",
             "True\nFalse\nTrue\nTrue\n"},
        Case{"static arrays are associative keys by their elements",
             "type TXY = array [0..1] of Integer; var m : array [TXY] of String;\n"
             "var k : TXY; k[0] := 1; m[k] := 'a'; var q : TXY; q[0] := 1; PrintLn(m[q]); q[1] := 2; PrintLn(m.Length); m[q] := 'b'; PrintLn(m.Length);",
             "a\n1\n2\n"},
        Case{"an if-expression of literals takes the set or array type it is given to; without else it is empty",
             "type E = (x, y); type S = set of E;\nprocedure P(s : S); begin PrintLn(x in s); end;\n"
             "procedure Q(a : array of Integer); begin PrintLn(a.Length); end;\n"
             "P(if True then [x]); P(if False then [x]); Q(if True then [1, 2] else [3]); Q(if False then [1]);",
             "True\nFalse\n2\n0\n"},
        Case{"+ joins arrays into a new one; numbers of both kinds make Floats",
             "var a : array of Integer := [1]; var b := a + [2, 3] + a; a[0] := 9; PrintLn(b.Map(IntToStr).Join(','));\n"
             "var f := [1] + [0.5]; PrintLn(f[0] + f[1]); var s : array of String; s := s + ['x'] + s; PrintLn(s.Length);",
             "1,2,3,1\n1.5\n1\n"},
        Case{"a variant converts to Integer by value, text to Float with its own message",
             "var v : Variant := '42'; PrintLn(Integer(v) + 1); v := 2.75; PrintLn(Integer(v));\n"
             "v := 'x'; try PrintLn(Integer(v)); except on E: Exception do PrintLn(E.Message); end;\n"
             "try PrintLn(FloatToStr(v)); except on E: Exception do PrintLn(E.Message); end;",
             "43\n3\nCould not cast variant from String to Integer [line: 2, column: 23]\n"
             "\"x\" is not a valid floating point value [line: 3, column: 13]\n"}),

    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// "1 to 10 step 4" visits 1, 5 and 9, and "2 to 1" runs no iteration. With continue at 2 and break
// at 5, only 1, 3 and 4 print. The case statement maps 1 to 'a', 2 and 3 to 'b' and 4 to its else,
// giving "abbc". Iterating 'AB' into an Integer variable yields the character codes 65 and 66.
class ControlFlow : public testing::TestWithParam<Case> {};
// A finally block runs even when Exit leaves the routine. A bare raise in an except block passes
// the same exception on, so "inner" prints before its message "in". Handlers are tried in order
// and the first matching class wins, so EMine takes its own handler although an Exception handler
// follows. Division by zero raised by the engine is catchable, and its message carries column 27,
// where div stands.
TEST_P(ControlFlow, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
// A routine declared among another's statements still changes that routine's local n, from 1 to 2.
// "with" declares a, inferred as 2, and b, an Integer set to 3, for its statement only, printing
// 6. A classic "program ... begin ... end." block runs as the main code, so i = 2 prints 4.
INSTANTIATE_TEST_SUITE_P(
    Script, ControlFlow,
    testing::Values(
        Case{"for to and downto", "for var i := 1 to 3 do Print(i); for var i := 3 downto 1 do Print(i); PrintLn('');", "123321\n"},
        Case{"for with step", "for var i := 1 to 10 step 4 do Print(i); PrintLn('');", "159\n"},
        Case{"empty for range", "for var i := 2 to 1 do Print(i); PrintLn('x');", "x\n"},
        Case{"break and continue",
             "for var i := 1 to 10 do begin if i = 2 then continue; if i = 5 then break; Print(i); end; PrintLn('');",
             "134\n"},
        Case{"while and repeat", "var i := 0; while i < 3 do Inc(i); repeat Dec(i); until i = 0; PrintLn(i);", "0\n"},
        Case{"case with ranges and lists",
             "for var i := 1 to 4 do case i of 1: Print('a'); 2, 3: Print('b'); else Print('c'); end; PrintLn('');",
             "abbc\n"},
        Case{"case on strings", "var s := 'two'; case s of 'one': PrintLn(1); 'two': PrintLn(2); end;", "2\n"},
        Case{"for in array and string",
             "for var x in [3, 4] do Print(x); for var c in 'ab' do Print(c); PrintLn('');", "34ab\n"},
        Case{"for in string with an integer variable", "var c : Integer; for c in 'AB' do Print(c); PrintLn('');", "6566\n"},
        Case{"for in enumeration", "type T = (A, B, C); for var e in T do Print(Ord(e)); PrintLn('');", "012\n"},
        Case{"adding to a dynamic array with +=", "var a : array of Integer; a += 1; a += [2, 3]; PrintLn(a.Length); PrintLn(a[2]);",
             "3\n3\n"},
        Case{"a loop variable declared from an enumeration's bounds indexes arrays of it",
             "type T = (A, B, C); const N : array [T] of String = ['a', 'b', 'c'];\n"
             "for var e := Low(T) to High(T) do Print(N[e] + e.Name); PrintLn('');",
             "aAbBcC\n"},
        Case{"try finally runs on exit",
             "procedure P; begin try Exit; finally PrintLn('fin'); end; end; P;", "fin\n"},
        Case{"exceptions caught by class",
             "try raise Exception.Create('boom'); except on E: Exception do PrintLn(E.ClassName + ': ' + E.Message); end;",
             "Exception: boom\n"},
        Case{"engine errors are catchable",
             "var z := 0; try PrintLn(1 div z); except on E: Exception do PrintLn(E.Message); end;", "Division by zero [line: 1, column: 27]\n"},
        Case{"re-raise reaches the outer handler",
             "try try raise Exception.Create('in'); except PrintLn('inner'); raise; end; except on E: Exception do PrintLn(E.Message); end;",
             "inner\nin\n"},
        Case{"handler order picks the first match",
             "type EMine = class(Exception) end;\n"
             "try raise EMine.Create('m'); except on E: EMine do PrintLn('mine'); on E: Exception do PrintLn('any'); end;",
             "mine\n"},
        Case{"try except finally together",
             "try raise Exception.Create('x'); except on E: Exception do Print(E.Message); finally PrintLn('!'); end;", "x!\n"},
        Case{"routine declared among statements",
             "procedure Outer; begin var n := 1; procedure Inner; begin n += 1; end; Inner; PrintLn(n); end; Outer;", "2\n"},
        Case{"with declares scoped variables", "with a := 2, b : Integer = 3 do PrintLn(a * b);", "6\n"},
        Case{"classic program block", "program P; var i : Integer; begin i := 2; PrintLn(i * i); end.", "4\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// var and out parameters write back: x = 4 doubles to 8 and s becomes 'set'. A missing argument
// takes its default, so F(1) is 1 + 10 = 11 and F(1, 2) is 3. A nested routine changes its
// parent's local: n = 1 plus two Bumps of 5 gives 11. Exit('pos') both sets the result and leaves,
// skipping the later assignment. Fib(20) = 6765 exercises recursion.
class Routines : public testing::TestWithParam<Case> {};
// A record argument is a copy, so P setting r.v to 9 leaves x.v at 1. In the virtual method case o
// is typed TA but holds a TB, so the override runs and "inherited Name" adds 'A', giving "BA".
// "new r" on a class reference holding TB builds a TB through TA's default constructor Make with
// its default 7, printing "TB7". "new c" with an unassigned TClass raises an error the script
// catches.
TEST_P(Routines, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
// Inc1(-1) breaks the require clause v >= 0. Inc1(1) returns 1 + 2 = 3 while ensure wants old v +
// 1 = 2, so it fails with its own text "off by one". new C prints C, then B through inherited
// Create(1), then A through B's inherited Create. new C(2) uses B's Create(Integer), giving B and
// A, and new B finds A's parameterless Create. The record operators give (1 + 10, 2 + 20) * 3 =
// (33, 66), and o = nil is decided without calling Same.
INSTANTIATE_TEST_SUITE_P(
    Script, Routines,
    testing::Values(
        Case{"var and out parameters",
             "procedure P(var a : Integer; out b : String); begin a := a * 2; b := 'set'; end;\n"
             "var x := 4; var s : String; P(x, s); PrintLn(x); PrintLn(s);",
             "8\nset\n"},
        Case{"default parameters", "function F(a : Integer; b : Integer = 10) : Integer; begin Result := a + b; end;\nPrintLn(F(1)); PrintLn(F(1, 2));",
             "11\n3\n"},
        Case{"overloads by type",
             "function F(i : Integer) : String; overload; begin Result := 'int'; end;\n"
             "function F(s : String) : String; overload; begin Result := 'str'; end;\nPrintLn(F(1)); PrintLn(F('a'));",
             "int\nstr\n"},
        Case{"nested routine sees outer locals",
             "function Outer : Integer; var n : Integer; procedure Bump; begin n := n + 5; end; begin n := 1; Bump; Bump; Result := n; end;\n"
             "PrintLn(Outer);",
             "11\n"},
        Case{"recursion", "function Fib(n : Integer) : Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;\nPrintLn(Fib(20));",
             "6765\n"},
        Case{"forward declaration",
             "procedure B; forward;\nprocedure A; begin Print('a'); B; end;\nprocedure B; begin PrintLn('b'); end;\nA;", "ab\n"},
        Case{"exit with a value", "function F(x : Integer) : String; begin if x > 0 then Exit('pos'); Result := 'other'; end;\nPrintLn(F(1)); PrintLn(F(0));",
             "pos\nother\n"},
        Case{"record passed by value", "type R = record v : Integer; end;\nprocedure P(r : R); begin r.v := 9; end;\nvar x : R; x.v := 1; P(x); PrintLn(x.v);",
             "1\n"},
        Case{"open array of literals", "function Sum(a : array of Integer) : Integer; begin for var x in a do Result += x; end;\nPrintLn(Sum([1, 2, 3]));",
             "6\n"},
        Case{"function pointers", "type TF = function(i : Integer) : Integer;\nfunction Dbl(i : Integer) : Integer; begin Result := i * 2; end;\n"
                                  "var f : TF := Dbl; PrintLn(f(4));",
             "8\n"},
        Case{"classes with virtual methods",
             "type TA = class function Name : String; virtual; end;\ntype TB = class(TA) function Name : String; override; end;\n"
             "function TA.Name : String; begin Result := 'A'; end;\nfunction TB.Name : String; begin Result := 'B' + inherited Name; end;\n"
             "var o : TA := TB.Create; PrintLn(o.Name); PrintLn(o is TB); PrintLn((o as TB).ClassName);",
             "BA\nTrue\nTB\n"},
        Case{"new with a class reference and a default constructor",
             "type TA = class constructor Make(i : Integer = 7); default; end; TB = class(TA) end; TR = class of TA;\n"
             "constructor TA.Make(i : Integer); begin PrintLn(ClassName + IntToStr(i)); end;\n"
             "var r : TR := TB; new r; var o := new TA; var c : TClass; try new c; except on E: Exception do PrintLn('nil'); end;",
             "TB7\nTA7\nnil\n"},
        Case{"class operators",
             "type TBag = class Items : String; procedure Add(s : String); function Has(s : String) : Boolean;\n"
             "class operator += String uses Add; class operator in String uses Has; end;\n"
             "procedure TBag.Add(s : String); begin Items += s + ';'; end;\nfunction TBag.Has(s : String) : Boolean; begin Result := Pos(s + ';', Items) > 0; end;\n"
             "var b := TBag.Create; b += 'x'; PrintLn('x' in b); PrintLn('y' in b); PrintLn(b.Items);",
             "True\nFalse\nx;\n"},
        Case{"constructors, fields and properties",
             "type TC = class private FV : Integer; public constructor Create(v : Integer); property V : Integer read FV write FV; end;\n"
             "constructor TC.Create(v : Integer); begin FV := v; end;\nvar c := TC.Create(3); c.V := c.V + 1; PrintLn(c.V);",
             "4\n"},
        Case{"lambdas and anonymous functions",
             "var d : array of Integer := [3, 1, 2]; d.Sort(lambda (x, y) => x - y); PrintLn(d.Join(','));\n"
             "d.Sort(function (x, y : Integer) : Integer begin Result := y - x; end); PrintLn(d.Join(','));\n"
             "type TF = function (i : Integer) : Integer;\nfunction Apply(f : TF; v : Integer) : Integer; begin Result := f(v); end;\n"
             "function Add : Integer; begin Result := Apply(lambda (i : Integer) : Integer => i + 5, 10); end;\nPrintLn(Add);",
             "1,2,3\n3,2,1\n15\n"},
        Case{"a nested routine lives on its parent's frame: it is no value to keep or pass on",
             "type TF = function (i : Integer) : Integer;\nvar g : TF;\n"
             "procedure Keep(n : Integer); function Inner(i : Integer) : Integer; begin Result := i + n; end; begin g := @Inner; end;\n"
             "procedure Sorted; function Cmp(a, b : Integer) : Integer; begin Result := a - b; end;\n"
             "var d : array of Integer; begin d.Sort(Cmp); end;\nKeep(1); Sorted;",
             "Errors >>>>\nSyntax Error: Local procedure/function cannot be used as delegate [line: 3, column: 109]\n"
             "Syntax Error: Local procedure/function cannot be used as delegate [line: 5, column: 40]\nResult >>>>\n"},
        Case{"a top-level routine or a lambda taken inside a routine outlives it",
             "type TF = function (i : Integer) : Integer;\nvar g, h : TF;\n"
             "function Twice(i : Integer) : Integer; begin Result := i * 2; end;\n"
             "procedure Keep; begin g := @Twice; h := lambda (i : Integer) : Integer => g(i) + 1; end;\n"
             "Keep; PrintLn(g(4)); PrintLn(h(4));",
             "8\n9\n"},
        Case{"an external routine compiles, and calling it is a run-time error naming the call",
             "type TX = class external 'outside' procedure P; end;\nfunction F(i : Integer) : Integer; external 'f';\n"
             "try F(1); except on E: Exception do PrintLn(E.Message); end;",
             "Unhandled call to external symbol \"F\" from [line: 3, column: 5]\n"},
        Case{"contracts",
             "function Inc1(v : Integer) : Integer;\nrequire\n   v >= 0;\nbegin\n   Result := v + 2;\nensure\n   Result = old v + 1 : 'off by one';\nend;\n"
             "try Inc1(-1); except on E: Exception do PrintLn(E.Message); end;\ntry Inc1(1); except on E: Exception do PrintLn(E.Message); end;",
             "Pre-condition failed in Inc1 [line: 3, column: 4], v >= 0\nPost-condition failed in Inc1 [line: 7, column: 4], off by one\n"},
        Case{"uncaught errors list the calls they left",
             "procedure A(x : Integer); begin PrintLn(10 div x); end;\nprocedure B; begin A(0); end;\nB;",
             "Errors >>>>\nRuntime Error: Division by zero [line: 1, column: 44]\nB [line: 2, column: 20]\n [line: 3, column: 1]\nResult >>>>\n"},
        Case{"exceptions know where they were made",
             "procedure P; begin raise Exception.Create('x'); end;\ntry P; except on E: Exception do PrintLn(E.StackTrace); end;",
             "P [line: 1, column: 36]\n [line: 2, column: 5]\n"},
        Case{"a variant argument takes the Float overload before the Integer one",
             "var v : Variant = 4.5; var i := 3; PrintLn(Max(i, v)); PrintLn(Max(v, 1));\n"
             "procedure P(x : Integer); overload; begin PrintLn('int'); end;\nprocedure P(x : Variant); overload; begin PrintLn('variant'); end;\nP(v);",
             "4.5\n4.5\nvariant\n"},
        Case{"new, inherited and override see overloads declared in parents",
             "type A = class constructor Create; overload; virtual; begin PrintLn('A'); end;\n"
             "constructor Create(x : Integer); overload; virtual; begin PrintLn('A' + x.ToString); end; end;\n"
             "type B = class(A) constructor Create(x : Integer); overload; override; begin PrintLn('B'); inherited Create; end; end;\n"
             "type C = class(B) constructor Create; overload; override; begin PrintLn('C'); inherited Create(1); end; end;\n"
             "new C; new C(2); new B;",
             "C\nB\nA\nB\nA\nA\n"},
        Case{"declared operators on records, with an operand of another type, and nil left to the language",
             "type TV = record x, y : Integer; end; type TK = class end;\n"
             "function AddV(a, b : TV) : TV; begin Result.x := a.x + b.x; Result.y := a.y + b.y; end;\n"
             "function Scale(a : TV; k : Integer) : TV; begin Result.x := a.x * k; Result.y := a.y * k; end;\n"
             "function Same(a, b : TK) : Boolean; begin PrintLn('Same'); Result := True; end;\n"
             "operator + (TV, TV) : TV uses AddV; operator * (TV, Integer) : TV uses Scale; operator = (TK, TK) : Boolean uses Same;\n"
             "var a, b : TV; a.x := 1; a.y := 2; b.x := 10; b.y := 20; var c := (a + b) * 3; PrintLn(c.x); PrintLn(c.y);\n"
             "var o : TK; PrintLn(o = o); PrintLn(o = nil);",
             "33\n66\nSame\nTrue\nTrue\n"},
        Case{"a routine marked helper is a member of its first parameter's type, under its own or a given name",
             "function Twice(i : Integer; plus : Integer = 0) : Integer; helper; begin Result := i * 2 + plus; end;\n"
             "procedure Shout(s : String); helper Loud; begin PrintLn(UpperCase(s)); end;\n"
             "var n := 4; PrintLn(n.Twice); PrintLn(n.Twice(1)); PrintLn((3).Twice.Twice); 'hey'.Loud; PrintLn(Twice(5));",
             "8\n9\n12\nHEY\n10\n"}),

    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// A var parameter bound to an element or a field writes to that place, sees changes made to it through
// other names during the call, and meets a bound error once the element is gone.
class VarParameterPlaces : public testing::TestWithParam<Case> {};
TEST_P(VarParameterPlaces, Output) {
  // Bump adds 1 through its var parameter and Swp exchanges two, so each case can show the change
  // landing in the bound place: [1, 2, 3] becomes [1, 3, 3] after Bump(a[1]) and [3, 3, 1] after
  // Swp(a[0], a[2]).
  const std::string prelude =
      "type TRec = record x : Integer; arr : array of Integer; end;\n"
      "type TObj = class f : Integer; r : TRec; items : array of TRec; end;\n"
      "procedure Bump(var v : Integer); begin v := v + 1; end;\n"
      "procedure Swp(var a, b : Integer); begin var t := a; a := b; b := t; end;\n";
  // The joined std::string is a temporary, and its c_str() stays valid until the end of this full
  // expression, which covers the whole call to run.
  EXPECT_EQ(run((prelude + GetParam().source).c_str()), GetParam().expected);
}
// In "the element gone during the call", P clears a, so the write through v fails with "Upper
// bound exceeded! Index 0", printed without a position. After SetLength(1) the element exists
// again and v reads its fresh value 0. Inc(a[0], 5) turns [1, 2] into [6, 2], and Swap then gives
// 2 and 6. An associative entry bumped twice from nothing reads 2.
INSTANTIATE_TEST_SUITE_P(
    Script, VarParameterPlaces,
    testing::Values(
        Case{"dynamic array elements", "var a := [1, 2, 3]; Bump(a[1]); Swp(a[0], a[2]); PrintLn(a.Map(IntToStr).Join(','));",
             "3,3,1\n"},
        Case{"built-in Inc and Swap on elements", "var a := [1, 2]; Inc(a[0], 5); Swap(a[0], a[1]); PrintLn(a[0]); PrintLn(a[1]);",
             "2\n6\n"},
        Case{"static array element", "var s : array[1..3] of Integer; Bump(s[3]); Bump(s[3]); PrintLn(s[3]);", "2\n"},
        Case{"record field and an element of its array",
             "var r : TRec; r.arr := [10, 20]; Bump(r.x); Bump(r.arr[1]); PrintLn(r.x); PrintLn(r.arr[1]);", "1\n21\n"},
        Case{"object fields, nested record field and an element's field",
             "var o := TObj.Create; o.items.SetLength(2); Bump(o.f); Bump(o.r.x); Bump(o.items[1].x);\n"
             "PrintLn(IntToStr(o.f) + IntToStr(o.r.x) + IntToStr(o.items[1].x));",
             "111\n"},
        Case{"an object reached through a call", "var o := TObj.Create; function Get : TObj; begin Result := o; end;\nBump(Get.f); PrintLn(o.f);",
             "1\n"},
        Case{"associative array entry", "var m : array[String] of Integer; Bump(m['k']); Bump(m['k']); PrintLn(m['k']);", "2\n"},
        Case{"array of arrays", "var g : array of array of Integer; g.SetLength(2); g[1].SetLength(2); Bump(g[1][1]); PrintLn(g[1][1]);",
             "1\n"},
        Case{"a bound parameter passed on by field and element",
             "procedure Pass(var v : TRec); begin Bump(v.x); Bump(v.arr[0]); end;\n"
             "var rs : array of TRec; rs.SetLength(1); rs[0].arr := [5]; Pass(rs[0]); PrintLn(rs[0].x); PrintLn(rs[0].arr[0]);",
             "1\n6\n"},
        Case{"the callee sees a write through the array at once",
             "var a := [1]; procedure P(var v : Integer); begin v := 42; PrintLn(a[0]); a[0] := 7; PrintLn(v); end; P(a[0]);",
             "42\n7\n"},
        Case{"the element gone during the call",
             "var a : array of Integer := [1]; procedure P(var v : Integer); begin a.Clear;\n"
             "try v := 1; except on E : Exception do PrintLn(E.Message); end;\n"
             "a.SetLength(1); PrintLn(v); end; P(a[0]);",
             "Upper bound exceeded! Index 0\n0\n"},
        Case{"through a routine pointer, and out parameters",
             "type TB = procedure (var v : Integer); var p : TB := Bump; var a := [7]; p(a[0]); PrintLn(a[0]);\n"
             "procedure O(out s : String); begin s := 'set'; end; var ss : array of String; ss.SetLength(1); O(ss[0]); PrintLn(ss[0]);",
             "8\nset\n"},
        Case{"an element out of bounds fails where the argument ends",
             "var a : array of Integer;\nBump(a[2]);",
             "Errors >>>>\nRuntime Error: Upper bound exceeded! Index 2 [line: 6, column: 10]\nResult >>>>\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// Helpers: "inherited X" inside a helper is the helped type's own member; a helper's method called
// through the helper takes its subject as the first argument.
class Helpers : public testing::TestWithParam<Case> {};
// Inside a String helper, "inherited ToUpper" reaches the built-in member, so 'ab' becomes "<AB>".
// In a class helper, "inherited Name" reaches the class's own Name, giving "helped k". Called
// through the helper type itself, TKH.Twice(TK.Create, 21) and TI.Plus(40, 2) take the subject as
// first argument, and both give 42.
TEST_P(Helpers, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
// A helper for the alias TCount serves only values declared as TCount, ahead of the Integer
// helper: c.Tag is 'count' while i.Tag is 'int', though both hold 2 and sum to 4. Likewise the
// TPage helper replaces TDoc's own Kind for p only: p.Kind is 'page', d.Kind and TDoc(p).Kind stay
// 'doc', and p.Twice is 4 * 2 = 8.
INSTANTIATE_TEST_SUITE_P(
    Script, Helpers,
    testing::Values(
        Case{"inherited reaches a built-in member",
             "type TS = helper for String function ToUpper : String; begin Result := '<' + inherited ToUpper + '>'; end; end;\n"
             "PrintLn('ab'.ToUpper);",
             "<AB>\n"},
        Case{"inherited reaches the class's own method",
             "type TK = class function Name : String; begin Result := 'k'; end; end;\n"
             "type TKH = helper for TK function Name : String; begin Result := 'helped ' + inherited Name; end; end;\n"
             "PrintLn(TK.Create.Name);",
             "helped k\n"},
        Case{"a helper method called through its helper",
             "type TK = class end;\n"
             "type TKH = helper for TK function Twice(n : Integer) : Integer; begin Result := n * 2; end; end;\n"
             "type TI = helper for Integer function Plus(n : Integer) : Integer; begin Result := Self + n; end; end;\n"
             "PrintLn(TKH.Twice(TK.Create, 21)); PrintLn(TI.Plus(40, 2));",
             "42\n42\n"},
        Case{"a helper for another name of a type serves values of that name only, before the type's own",
             "type TCount = Integer;\n"
             "type TDoc = class Size : Integer; function Kind : String; begin Result := 'doc'; end; end;\n"
             "type TPage = TDoc;\n"
             "type HInt = helper for Integer function Tag : String; begin Result := 'int'; end; end;\n"
             "type HCount = helper for TCount function Tag : String; begin Result := 'count'; end; end;\n"
             "type HPage = helper for TPage function Kind : String; begin Result := 'page'; end; function Twice : Integer; begin Result := Size * 2; end; end;\n"
             "var c : TCount := 2; var i : Integer := c;\n"
             "var p : TPage := TDoc.Create; p.Size := 4; var d : TDoc := p;\n"
             "PrintLn(c.Tag + ' ' + i.Tag + ' ' + IntToStr(c + i));\n"
             "PrintLn(p.Kind + ' ' + d.Kind + ' ' + IntToStr(p.Twice) + ' ' + TDoc(p).Kind);\n",
             "count int 4\npage doc 8 doc\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// Copy and Pos count characters from 1: Copy('hello', 2, 3) is "ell", Copy('hello', 4) runs to the
// end, "lo", and PosEx starting at 4 finds the second 'l' at 4. Bad bounds give text rather than
// errors: Copy('abc', 0, 2) yields "a", and a start past the end or a negative count yields an
// empty string.
class Strings : public testing::TestWithParam<Case> {};
// Delete(s, 2, 2) removes "el" from 'hello', leaving "hlo", and Insert('XY', s, 2) places the text
// before the second character, "hXYlo". StrSplit keeps empty parts, so 'a,b,,c' has 4 parts and
// joins back as "a;b;;c". Reading s[4] of 'abc' is a run-time error at the bracket, column 26.
TEST_P(Strings, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
// IntToHex(255, 4) pads to "00FF", and StrToIntDef('x', 7) falls back to 7. In the method forms,
// 'q'.ToIntegerDef(4) falls back to 4 and '9' gives 9, summing to 13; '1f' is 31 in hex, and '110'
// is 6 in binary, plus 1 is 7. SetLength shortens 'abcdef' to "ab" and can lengthen it again to 4.
// A failed conversion raises EConvertError naming the text, a digit 2 included for BinToInt.
INSTANTIATE_TEST_SUITE_P(
    Script, Strings,
    testing::Values(
        Case{"copy and pos", "PrintLn(Copy('hello', 2, 3)); PrintLn(Copy('hello', 4)); PrintLn(Pos('l', 'hello')); PrintLn(PosEx('l', 'hello', 4));",
             "ell\nlo\n3\n4\n"},
        Case{"copy forgives bad bounds", "PrintLn(Copy('abc', 0, 2) + '|' + Copy('abc', 5, 1) + '|' + Copy('abc', 2, -1) + '|');", "a|||\n"},
        Case{"delete and insert", "var s := 'hello'; Delete(s, 2, 2); PrintLn(s); Insert('XY', s, 2); PrintLn(s);", "hlo\nhXYlo\n"},
        Case{"trim and case", "PrintLn('[' + Trim('  a b  ') + ']'); PrintLn(UpperCase('abc')); PrintLn('ABC'.ToLower); PrintLn(SameText('a', 'A'));",
             "[a b]\nABC\nabc\nTrue\n"},
        Case{"replace split join",
             "PrintLn(StringReplace('a-b-c', '-', '+')); var p := StrSplit('a,b,,c', ','); PrintLn(p.Length); PrintLn(StrJoin(p, ';'));",
             "a+b+c\n4\na;b;;c\n"},
        Case{"begins ends contains", "PrintLn(StrBeginsWith('banana', 'ban')); PrintLn(StrEndsWith('banana', 'nan')); PrintLn(StrContains('banana', 'nan'));",
             "True\nFalse\nTrue\n"},
        Case{"conversions",
             "PrintLn(IntToHex(255, 4)); PrintLn(StrToIntDef('x', 7)); PrintLn(StrToInt('-12')); PrintLn(FloatToStr(0.5)); PrintLn(StrToFloat('2.5') * 2); PrintLn(BoolToStr(False));",
             "00FF\n7\n-12\n0.5\n5\nFalse\n"},
        Case{"quoting and repetition", "PrintLn(QuotedStr('it''s')); PrintLn(StringOfChar('*', 3)); PrintLn(LeftStr('hello', 2) + RightStr('hello', 2));",
             "'it''s'\n***\nhelo\n"},
        Case{"indexing is one-based", "var s := 'abc'; PrintLn(s[1]); s[2] := 'X'; PrintLn(s); PrintLn(s.Length);", "a\naXc\n3\n"},
        Case{"string index out of range",
             "var s := 'abc'; PrintLn(s[4]);",
             "Errors >>>>\nRuntime Error: Upper bound exceeded! Index 4 [line: 1, column: 26]\nResult >>>>\n"},
        Case{"appends", "var s := ''; for var i := 1 to 5 do s := s + IntToStr(i); s += '!'; PrintLn(s);", "12345!\n"},
        Case{"bad number conversion is an error",
             "var s := 'abc';\ntry StrToInt(s); except on E: EConvertError do PrintLn(E.Message); end;",
             "\"abc\" is not a valid integer value [line: 2, column: 5]\n"},
        Case{"method forms of the conversion and comparison functions",
             "PrintLn('q'.ToIntegerDef(4) + '9'.ToIntegerDef(0)); PrintLn('z'.ToFloatDef(0.25));\n"
             "PrintLn('True'.ToBoolean); PrintLn('Abc'.EqualsText('aBC')); PrintLn('b'.CompareTo('a') > 0);\n"
             "PrintLn('1f'.HexToInteger); PrintLn('110'.BinToInteger + BinToInt('1'));\n"
             "PrintLn('<x>'.ReplaceMacros(['x', 'y'], '<', '>'));",
             "13\n0.25\nTrue\nTrue\nTrue\n31\n7\ny\n"},
        Case{"a string sets its own length",
             "var s := 'abcdef'; s.SetLength(2); PrintLn(s + '|' + IntToStr(s.Length)); s.SetLength(4); PrintLn(s.Length);",
             "ab|2\n4\n"},
        Case{"a digit that is not binary is a conversion error",
             "try PrintLn(BinToInt('102')); except on E: EConvertError do PrintLn(E.Message); end;",
             "'102' is not a valid binary value [line: 1, column: 13]\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

class FormatFn : public testing::TestWithParam<Case> {};
// Fixed decimals round halves away from zero: 0.125 gives "0.13", -0.5 gives "-1", 9.95 gives
// "10.0", and %.2n of 999.995 carries into "1,000.00" with a thousands separator. A value rounding
// to negative zero prints "0.00". %1:s picks the argument at index 1 first, and %*d takes the
// width 4 from the argument list before printing 7 as "   7".
TEST_P(FormatFn, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
// A %d given a String raises an exception of class EDelphi that the script can catch. '#,##0.00'
// groups thousands and keeps two decimals, so 1234.5 gives "1,234.50", and '000' pads 7 to "007".
// %e of 1234.5 prints "1.23450000000000E+003", %x prints 255 as "FF", and %% prints one percent
// sign.
INSTANTIATE_TEST_SUITE_P(
    Script, FormatFn,
    testing::Values(
        Case{"integers", "PrintLn(Format('[%d|%5d|%-5d|%.3d]', [42, 42, 42, 7]));", "[42|   42|42   |007]\n"},
        Case{"floats", "PrintLn(Format('%.2f|%f|%8.3f|%.0f', [3.14159, 2.5, 1.0, 2.5]));", "3.14|2.50|   1.000|3\n"},
        Case{"fixed decimals round a half away from zero, as FormatFloat does",
             "PrintLn(Format('%.2f|%.0f|%.1f|%.2n|%.0f', [0.125, -0.5, 9.95, 999.995, 1e20]));",
             "0.13|-1|10.0|1,000.00|100000000000000000000\n"},
        Case{"negative zero prints as zero", "PrintLn(Format('%.2f', [-0.001]));", "0.00\n"},
        Case{"strings and hex", "PrintLn(Format('%s=%x %%', ['k', 255]));", "k=FF %\n"},
        Case{"exponent and number", "PrintLn(Format('%e', [1234.5])); PrintLn(Format('%n', [1234567.891]));",
             "1.23450000000000E+003\n1,234,567.89\n"},
        Case{"index and star", "PrintLn(Format('%1:s %0:s', ['a', 'b'])); PrintLn(Format('%*d', [4, 7]));", "b a\n   7\n"},
        Case{"mismatch is a catchable error",
             "try Format('%d', ['x']); except on E: Exception do PrintLn(E.ClassName); end;", "EDelphi\n"},
        Case{"format float patterns", "PrintLn(FormatFloat('#,##0.00', 1234.5)); PrintLn(FormatFloat('000', 7));", "1,234.50\n007\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

class Errors : public testing::TestWithParam<Case> {};
// Nested parentheses produce "Expression nested too deeply" at column 108, early in the line, so
// the parser stops at a depth limit instead of descending through every level. A method declared
// but never implemented is reported at its declaration, column 26. An empty THEN block is only a
// hint: the script still runs and, since the condition is True, takes the empty branch and prints
// nothing.
TEST_P(Errors, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
// Writing a property of a nil object fails before the right side is evaluated, so V never prints
// "computed". A routine value whose result is a procedure, called as a statement, calls that
// procedure too, so fs[0]() and Get() each print "got" then "Hello". A nil routine pointer fails
// at column 4, just after its name. A Variant 'x' used as an index or inserted element fails
// without a position, while Round(v) reports column 13.
INSTANTIATE_TEST_SUITE_P(
    Script, Errors,
    testing::Values(
        Case{"unknown name", "var a := 1;\nPrintLn(b);", "Errors >>>>\nSyntax Error: Unknown name \"b\" [line: 2, column: 9]\nResult >>>>\n"},
        Case{"missing semicolon", "var a := 1\nPrintLn(a);", "Errors >>>>\nSyntax Error: \";\" expected [line: 2, column: 1]\nResult >>>>\n"},
        Case{"type mismatch", "var i : Integer;\ni := 'x';",
             "Errors >>>>\nSyntax Error: Incompatible types: Cannot assign \"String\" to \"Integer\" [line: 2, column: 6]\nResult >>>>\n"},
        Case{"wrong argument count", "procedure P(a : Integer); begin end;\nP(1, 2);",
             "Errors >>>>\nSyntax Error: Too many arguments [line: 2, column: 1]\nResult >>>>\n"},
        Case{"division by zero with position", "var a := 0;\n\na := 1 div a;\nPrintLn(a);",
             "Errors >>>>\nRuntime Error: Division by zero [line: 3, column: 8]\nResult >>>>\n"},
        Case{"output before the error is kept", "PrintLn('before');\nvar a : array of Integer;\nPrintLn(a[0]);",
             "Errors >>>>\nRuntime Error: Upper bound exceeded! Index 0 [line: 3, column: 12]\nResult >>>>\nbefore\n"},
        Case{"uncaught user exception", "PrintLn('x');\nraise Exception.Create('boom');",
             "Errors >>>>\nRuntime Error: User defined exception: boom [line: 2, column: 31]\nResult >>>>\nx\n"},
        Case{"nil object", "type T = class F : Integer; end;\nvar o : T;\nPrintLn(o.F);",
             "Errors >>>>\nRuntime Error: Object not instantiated [line: 3, column: 11]\nResult >>>>\n"},
        Case{"deep nesting is refused, not a crash",
             "PrintLn(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1)))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))));",
             "Errors >>>>\nSyntax Error: Expression nested too deeply [line: 1, column: 108]\nResult >>>>\n"},
        Case{"method without implementation", "type T = class procedure X; end;\nvar o := T.Create; o.X;",
             "Errors >>>>\nSyntax Error: Method \"X\" of class \"T\" not implemented [line: 1, column: 26]\nResult >>>>\n"},
        Case{"hint for an empty then", "if True then else PrintLn(1);",
             "Errors >>>>\nHint: Empty THEN block [line: 1, column: 14]\nResult >>>>\n"},
        Case{"a nil object's property write fails before its value is computed",
             "type T = class F : Integer; property P : Integer read F write F; end;\n"
             "function V : Integer; begin PrintLn('computed'); end;\nvar o : T;\no.P := V;",
             "Errors >>>>\nRuntime Error: Object not instantiated [line: 4, column: 3]\nResult >>>>\n"},
        Case{"a routine value that gives a procedure, called as a statement, calls that procedure too",
             "procedure Hello; begin PrintLn('Hello'); end;\nfunction Get : procedure; begin PrintLn('got'); Result := Hello; end;\n"
             "var fs : array of function : procedure; fs.Add(Get); fs[0](); Get();",
             "got\nHello\ngot\nHello\n"},
        Case{"a nil routine pointer called as a statement fails where its arguments would begin",
             "type TP = procedure; var p : TP;\n  p;",
             "Errors >>>>\nRuntime Error: Function pointer is nil [line: 2, column: 4]\nResult >>>>\n"},
        Case{"a variant index or array element that does not convert says so without a place",
             "var a : array of Float; a.SetLength(1); var v : Variant := 'x';\n"
             "try a[v] := 1; except on E : Exception do PrintLn(E.Message); end;\n"
             "try a.Insert(0, v); except on E : Exception do PrintLn(E.Message); end;\n"
             "try PrintLn(Round(v)); except on E : Exception do PrintLn(E.Message); end;",
             "Could not cast variant from String to Integer\n\"x\" is not a valid floating point value\n"
             "\"x\" is not a valid floating point value [line: 4, column: 13]\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// JSON held by variants: scalars become plain values, arrays/objects/null print as JSON.
class JsonVariants : public testing::TestWithParam<Case> {};
// JSON.Parse gives plain values for scalars, so JSON.Parse('12') + 1 is 13, while arrays and
// objects print back as compact JSON, "[1,[2,3],\"x\"]" and "{\"b\":true}". Arrays index from 0,
// so v[1][1] is 3, and an absent index or member, v[3] or v.zz, gives a clear variant rather than
// an error. A JSON null prints "null", a Variant set to Null prints "Null", and a nil interface in
// a Variant prints "nil".
TEST_P(JsonVariants, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
// Parse error positions count characters from 1: '[1,' ends after three characters, so its end is
// met at position 4, and in '1 2' the stray 2 is at position 3. Both are run-time errors located
// at the JSON call, and output printed before them stays.
INSTANTIATE_TEST_SUITE_P(
    Script, JsonVariants,
    testing::Values(
        Case{"scalars", "PrintLn(JSON.Parse('12') + 1); PrintLn(JSON.Parse('\"a\\u00e9\"')); PrintLn(JSON.Parse('2.5'));",
             "13\na\u00e9\n2.5\n"},
        Case{"arrays index from zero, absent is clear",
             "var v := JSON.Parse('[1,[2,3],\"x\"]'); PrintLn(v); PrintLn(v[1][1]); PrintLn(VarIsClear(v[3])); PrintLn(VarIsArray(v));",
             "[1,[2,3],\"x\"]\n3\nTrue\nTrue\n"},
        Case{"objects by member and by name",
             "var v := JSON.Parse(' { \"a\" : {\"b\": true}, \"n\": null } '); PrintLn(v.a.b); PrintLn(v['a']); PrintLn(v.n); "
             "PrintLn(VarIsClear(v.zz)); PrintLn(VarIsArray(v));",
             "True\n{\"b\":true}\nnull\nTrue\nFalse\n"},
        Case{"Null prints by name", "var v : Variant := Null; PrintLn(v); PrintLn(VarToStr(v) = '');", "Null\nTrue\n"},
        Case{"interface in a variant", "type T = class (IInterface) end; var i : IInterface; PrintLn(Variant(i)); i := new T; var v : Variant := i; PrintLn(v);",
             "nil\nTInterfaceSymbol\n"},
        Case{"malformed text is a run-time error", "PrintLn('a'); var v := JSON.Parse('[1,');",
             "Errors >>>>\nRuntime Error: Unexpected end of JSON at position 4 [line: 1, column: 24]\nResult >>>>\na\n"},
        Case{"trailing text is refused", "var v := JSON.Parse('1 2');",
             "Errors >>>>\nRuntime Error: Unexpected text after JSON at position 3 [line: 1, column: 10]\nResult >>>>\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// Inputs that once crashed the engine (found by the fuzz target).
class FuzzFindings : public testing::TestWithParam<Case> {};
// Writing to a field of a temporary object or to an element of a temporary array compiles and runs
// without error, and only 3 and 2 are printed. A callee that grows the array to 100000 elements
// while holding a var reference to a[0] still stores 7 there. A loop from 9223372036854775806 to
// 9223372036854775807 runs two times and ends without wrapping past the top.
TEST_P(FuzzFindings, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
// A million linked objects and a million nested arrays must be released with the run still
// reaching "built" and "deep". A constant needing DeleteFile is refused as not constant, while
// Length('abc') * 2 folds to 6, the High of array [0..6]. A Format width of 2000000000 yields a
// text of length 10000. Reopened partial classes keep virtual methods and fields apart: the
// override of A gives 3 and B keeps its 7.
INSTANTIATE_TEST_SUITE_P(
    Script, FuzzFindings,
    testing::Values(
        Case{"field of a temporary object",
             "type T = class F : Integer := 3; end;\nPrintLn(T.Create.F); T.Create.F := 4;", "3\n"},
        Case{"element of a temporary array",
             "function A : array of Integer; begin Result := [1, 2]; end;\nPrintLn(A[1]); A[0] := 5;", "2\n"},
        Case{"var argument that the callee resizes",
             "var a : array of Integer; a.SetLength(1);\n"
             "procedure P(var x : Integer); begin a.SetLength(100000); x := 7; end;\nP(a[0]); PrintLn(a[0]);",
             "7\n"},
        Case{"record that contains itself", "type R = record x : R; end;",
             "Errors >>>>\nSyntax Error: Record type \"R\" is not fully defined [line: 1, column: 22]\nResult >>>>\n"},
        Case{"array bound that is not an integer", "type A = array [0..'x'] of Integer;",
             "Errors >>>>\nSyntax Error: Bound isn't of an ordinal type [line: 1, column: 19]\nResult >>>>\n"},
        Case{"float text of NaN with digits", "PrintLn(FloatToStr(0/0 * 1.0, 3));", "NAN\n"},
        Case{"for loop at the ends of the integer range",
             "var n := 0; for var i := 9223372036854775806 to 9223372036854775807 do Inc(n); PrintLn(n);", "2\n"},
        Case{"a million linked objects are freed without recursion",
             "type TNode = class Next : TNode; end;\nvar head : TNode;\n"
             "for var i := 1 to 1000000 do begin var n := TNode.Create; n.Next := head; head := n; end; PrintLn('built');",
             "built\n"},
        Case{"a million nested arrays are freed without recursion",
             "var root : array of Variant; var cur := root;\n"
             "for var i := 1 to 1000000 do begin var b : array of Variant; cur.Add(b); cur := b; end; PrintLn('deep');",
             "deep\n"},
        Case{"constants never run calls with side effects while compiling",
             "const X = DeleteFile('/nonexistent-vireldo-file'); PrintLn(X);",
             "Errors >>>>\nSyntax Error: Constant expression expected [line: 1, column: 11]\nResult >>>>\n"},
        Case{"constants fold pure calls", "const Y = Length('abc') * 2;\ntype TA = array [0..Y] of Integer; var a : TA; PrintLn(a.High);",
             "6\n"},
        Case{"partial class reopened after being derived from",
             "type TBase = partial class end;\ntype TSub = class(TBase) function A : Integer; virtual; end;\n"
             "type TBase = partial class function B : Integer; virtual; end;\n"
             "type TSubSub = class(TSub) function A : Integer; override; end;\n"
             "function TSub.A : Integer; begin Result := 1; end;\nfunction TBase.B : Integer; begin Result := 2; end;\n"
             "function TSubSub.A : Integer; begin Result := 3; end;\n"
             "var o : TSub := TSubSub.Create; PrintLn(o.A); PrintLn(o.B);",
             "3\n2\n"},
        Case{"fields added to a partial class after it was derived from keep every field apart",
             "type TBase = partial class A : Integer; end;\n"
             "type TSub = class(TBase) S : String = 'sub'; function Get : String; begin Result := S + IntToStr(A); end; end;\n"
             "type TBase = partial class B : Integer = 7; end;\ntype TSubSub = class(TSub) C : Integer; end;\n"
             "var o := new TSubSub; o.A := 1; o.C := 3; PrintLn(o.Get); PrintLn(o.B); PrintLn(o.C); PrintLn(TBase.Create.B);",
             "sub1\n7\n3\n7\n"},
        Case{"huge format width", "PrintLn(Length(Format('%*d', [2000000000, 1])));", "10000\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// {$IF} decided where the compiler meets it: Declared and Defined, constants, nested blocks and messages.
class ConditionalCompilation : public testing::TestWithParam<Case> {};
// Declared('Limit') is false before "const Limit = 5" and true after it, so only "late" prints.
// Declared also accepts a member as 'TRec.Field' and a unit-qualified name such as 'Internal.Sin'.
// Defined takes a quoted or a bare name, and B, never defined, is false under either.
TEST_P(ConditionalCompilation, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
// A branch not taken is skipped whole, nested {$IF} and {$ERROR} included, so "Missing" and both
// error texts never count. A {$WARNING} in the branch taken is reported, and the script still
// runs. A condition naming a variable is refused as not constant. In statements, Defined(v) for a
// Variant is False while v is unassigned and True after v := 0.
INSTANTIATE_TEST_SUITE_P(
    Script, ConditionalCompilation,
    testing::Values(
        Case{"declared before and after its declaration",
             "{$IF Declared('Limit')}PrintLn('early');{$ENDIF}\nconst Limit = 5;\n{$IF Declared('Limit')}PrintLn('late');{$ELSE}PrintLn('bug');{$ENDIF}",
             "late\n"},
        Case{"declared members, units and missing names",
             "type TRec = record Field : Integer; end;\n{$IF Declared('TRec.Field')}Print('a');{$ENDIF}{$IF Declared('TRec.Nope')}Print('b');{$ENDIF}\n{$IF Declared('Internal.Sin')}Print('c');{$ENDIF}{$IF not Declared('Nope')}Print('d');{$ENDIF}PrintLn('');",
             "acd\n"},
        Case{"defined with quoted and bare names, combined",
             "{$DEFINE A}{$IF Defined('A') and not Defined(B)}Print(1);{$ENDIF}{$IF Defined(A) or Defined('B')}Print(2);{$ENDIF}{$IF Defined('B')}Print(3);{$ELSE}Print(4);{$ENDIF}PrintLn('');",
             "124\n"},
        Case{"constant expressions with else",
             "const Level = 101;\n{$IF Level >= 100}Print('hi');{$ELSE}Print('lo');{$ENDIF}{$IF Level < 100}Print('bug');{$ELSE}Print('!');{$ENDIF}PrintLn('');",
             "hi!\n"},
        Case{"a branch not taken is never compiled, nested blocks included",
             "{$IF Declared('Missing')}\n{$IF Missing > 1}Nonsense;{$ELSE}{$ERROR 'not here'}{$ENDIF}\n{$ERROR 'nor here'}\n{$ELSE}PrintLn('taken');{$ENDIF}",
             "taken\n"},
        Case{"a message in the branch taken is reported",
             "const X = 1;\n{$IF Declared('X')}{$WARNING 'careful'}{$ENDIF}PrintLn('ok');",
             "Errors >>>>\nWarning: careful [line: 2, column: 22]\nResult >>>>\nok\n"},
        Case{"a condition that is not constant",
             "var v := 1;\n{$IF v > 0}PrintLn('x');{$ENDIF}",
             "Errors >>>>\nSyntax Error: Constant expression expected [line: 2, column: 3]\nResult >>>>\n"},
        Case{"declared and defined in statements",
             "{$DEFINE LATE}PrintLn(Declared('PrintLn')); PrintLn(Declared('Nope.Nope')); PrintLn(ConditionalDefined('LATE')); PrintLn(ConditionalDefined('Other'));\nvar v : Variant; Print(Defined(v)); v := 0; PrintLn(Defined(v));",
             "True\nFalse\nTrue\nFalse\nFalseTrue\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// Integer arithmetic, comparisons and loops take shortcuts; they must agree with the general path.
class IntegerShortcuts : public testing::TestWithParam<Case> {};
// Operands are evaluated left to right: F(1) + F(2) * F(3) - F(4) prints 1234 before its value 1 +
// 6 - 4 = 3, and F(2) < F(1) prints 21 before choosing ' ge'. When F(2) raises, s keeps 0 because
// the assignment never happens. After "for i := 10 downto 1" i holds 1, after a break at 4 k holds
// 4, and F returns 8, the first value whose square, 64, exceeds 50.
TEST_P(IntegerShortcuts, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
// Stepped loops near the Integer ends stop without overflow: High - 5, High - 3 and High - 1 give
// 3 iterations, and Low + 5 then Low + 2 give 2. Bounds are read once, so n growing from 3 to 6
// leaves 3 iterations. Chr($1F600), a surrogate pair in UTF-16, compares below Chr($FFFF). The
// stable sort keeps b2 before b1. The record keys i * 7 mod 5 are 2, 4, 1, 3, sorting to 4321,
// then 1234 once up is set.
INSTANTIATE_TEST_SUITE_P(
    Script, IntegerShortcuts,
    testing::Values(
        Case{"integer calls in arithmetic run left to right",
             "function F(x : Integer) : Integer; begin Print(x); Result := x; end;\n"
             "PrintLn(' ' + IntToStr(F(1) + F(2) * F(3) - F(4)));",
             "1234 3\n"},
        Case{"integer calls compared run left to right",
             "function F(x : Integer) : Integer; begin Print(x); Result := x; end;\n"
             "if F(2) < F(1) then PrintLn(' lt') else PrintLn(' ge');",
             "21 ge\n"},
        Case{"an integer call as an argument and as a condition",
             "function Sq(x : Integer) : Integer; begin Result := x * x; end;\n"
             "function Add(a, b : Integer) : Integer; begin Result := a + b; end;\n"
             "PrintLn(Add(Sq(3), Sq(4))); if Sq(2) = 4 then PrintLn('four');",
             "25\nfour\n"},
        Case{"an integer function that raises stops the sum",
             "function F(x : Integer) : Integer; begin if x > 1 then raise Exception.Create('big'); Result := x; end;\n"
             "var s := 0; try s := F(1) + F(2); except on E: Exception do PrintLn(E.Message); end; PrintLn(s);",
             "big\n0\n"},
        Case{"loops summing into locals and globals",
             "var g := 0;\nprocedure P; var i, s : Integer; begin for i := 1 to 10 do s := s + i; for i := 10 downto 1 do g := g - i; "
             "PrintLn(s); PrintLn(g); PrintLn(i); end; P;",
             "55\n-55\n1\n"},
        Case{"loops with steps near the ends of the range",
             "var n := 0; for var i := High(Integer) - 5 to High(Integer) step 2 do n := n + 1; PrintLn(n);\n"
             "n := 0; for var i := Low(Integer) + 5 downto Low(Integer) step 3 do n := n + 1; PrintLn(n);",
             "3\n2\n"},
        Case{"a loop variable read after break and exit",
             "function F : Integer; begin for Result := 1 to 100 do if Result * Result > 50 then Exit; end;\n"
             "var k : Integer; for k := 1 to 10 do if k = 4 then break; PrintLn(k); PrintLn(F);",
             "4\n8\n"},
        Case{"loop bounds are evaluated once",
             "var n := 3; var c := 0; for var i := 1 to n do begin n := n + 1; c := c + 1; end; PrintLn(c); PrintLn(n);",
             "3\n6\n"},
        Case{"strings compare by UTF-16 code units",
             "PrintLn(Chr($1F600) < Chr($FFFF)); PrintLn('abc' < 'abd'); PrintLn('ab' < 'abc'); PrintLn('b' > 'abc');\n"
             "var a := 'é'; var b := 'z'; PrintLn(a > b); PrintLn(a = 'é');",
             "True\nTrue\nTrue\nTrue\nTrue\nTrue\n"},
        Case{"sorting with a comparer is stable and sees the array as it was",
             "var a : array of String := ['b2', 'a1', 'b1', 'a2', 'c'];\n"
             "function ByFirst(x, y : String) : Integer; begin Result := Ord(x[1]) - Ord(y[1]); if a.Length <> 5 then Result := 0; end;\n"
             "a.Sort(ByFirst); PrintLn(a.Join(','));",
             "a1,a2,b2,b1,c\n"},
        Case{"sorting records with a comparer that reads a flag the caller sets",
             "type R = record k : Integer; end;\n"
             "var up := False;\n"
             "function Cmp(x, y : R) : Integer; begin x.k := -x.k; Result := y.k + x.k; if up then Result := -Result; end;\n"
             "procedure P;\n"
             "begin var a : array of R; for var i := 1 to 4 do begin var r : R; r.k := i * 7 mod 5; a.Add(r); end;\n"
             "  a.Sort(Cmp); for var r in a do Print(r.k); up := True; a.Sort(Cmp); for var r in a do Print(r.k); PrintLn(''); end;\nP;",
             "43211234\n"},
        Case{"a comparer that resizes the array ends the sort with an error",
             "var a : array of Integer := [3, 1, 2];\nfunction C(x, y : Integer) : Integer; begin a.Add(0); Result := x - y; end;\n"
             "try a.Sort(C); except on E: Exception do PrintLn(E.Message); end; PrintLn(a.Length);",
             "Array changed while sorting [line: 3, column: 7]\n4\n"},
        Case{"a comparer that raises ends the sort with its error",
             "function C(x, y : Integer) : Integer; begin raise Exception.Create('no'); end;\n"
             "var a := [2, 1]; try a.Sort(C); except on E: Exception do PrintLn(E.Message); end;",
             "no\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// An object goes when its last reference goes, interface or class: its destructor runs then.
class ObjectLifetime : public testing::TestWithParam<Case> {};
// Each case has the macro's declarations prepended. References held as TThing and as IThing are
// both counted, and the destructor runs when the last one is cleared: with i and j sharing 'a',
// clearing i prints nothing and clearing j prints "destroy a". An interface local is released when
// its routine ends, while one returned from a function lives on in the caller.
TEST_P(ObjectLifetime, Output) { EXPECT_EQ(run(GetParam().source), GetParam().expected); }
// A macro lets adjacent string literals join with each case's source at compile time.
#define LIFETIME_TYPES                                                                                     \
  "type IThing = interface procedure Hello; end;\n"                                                       \
  "type TThing = class(TObject, IThing) Name : String; constructor Create(n : String); begin Name := n; end;\n" \
  "  procedure Hello; begin PrintLn('hello ' + Name); end;\n"                                             \
  "  destructor Destroy; override; begin PrintLn('destroy ' + Name); inherited; end; end;\n"
// Free runs the destructor at the call, and clearing the remaining references later does not run
// it again. Assigning a new object to o destroys 'f' at that assignment. Clearing an array
// destroys its objects in element order. A global still holding an object is destroyed after the
// last output "end". A destructor that raises is caught like any error and not repeated. Two
// objects holding each other are not destroyed, so their destructors print nothing.
INSTANTIATE_TEST_SUITE_P(
    Script, ObjectLifetime,
    testing::Values(
        Case{"the last interface reference cleared",
             LIFETIME_TYPES "var i : IThing := TThing.Create('a'); var j := i; i.Hello; i := nil; PrintLn('-'); j := nil; PrintLn('end');",
             "hello a\n-\ndestroy a\nend\n"},
        Case{"an interface local at the end of its routine",
             LIFETIME_TYPES "procedure P; var i : IThing; begin i := TThing.Create('b'); i.Hello; end;\nP; PrintLn('end');",
             "hello b\ndestroy b\nend\n"},
        Case{"an interface returned from a function lives on",
             LIFETIME_TYPES "function Make : IThing; begin Result := TThing.Create('c'); end;\n"
                            "var i := Make; PrintLn('got'); i.Hello; i := nil; PrintLn('end');",
             "got\nhello c\ndestroy c\nend\n"},
        Case{"object and interface references both count",
             LIFETIME_TYPES "var o := TThing.Create('d'); var i : IThing := o; o := nil; PrintLn('-'); i := nil; PrintLn('end');",
             "-\ndestroy d\nend\n"},
        Case{"freed by hand, the destructor runs once",
             LIFETIME_TYPES "var o := TThing.Create('e'); var i : IThing := o; o.Free; PrintLn('-'); i := nil; o := nil; PrintLn('end');",
             "destroy e\n-\nend\n"},
        Case{"a replaced object goes before the new one is stored",
             LIFETIME_TYPES "var o := TThing.Create('f'); o := TThing.Create('g'); PrintLn(o.Name); o := nil; PrintLn('end');",
             "destroy f\ng\ndestroy g\nend\n"},
        Case{"objects of an array go in order when it is cleared",
             LIFETIME_TYPES "var a : array of IThing; a.Add(TThing.Create('h')); a.Add(TThing.Create('i')); a.Clear; PrintLn('end');",
             "destroy h\ndestroy i\nend\n"},
        Case{"a global still holding an object at the end",
             LIFETIME_TYPES "var keep : IThing := TThing.Create('j'); PrintLn('end');", "end\ndestroy j\n"},
        Case{"a raising destructor is caught like any error and not run again",
             "type T = class destructor Destroy; override; begin PrintLn('d'); raise Exception.Create('bad'); end; end;\n"
             "var o := T.Create; try o := nil; except on E: Exception do PrintLn(E.Message); end; PrintLn('end');",
             "d\nbad\nend\n"},
        Case{"objects holding each other stay until the run ends, without destructors",
             "type T = class Other : T; destructor Destroy; override; begin PrintLn('d'); end; end;\n"
             "var a := T.Create; var b := T.Create; a.Other := b; b.Other := a; a := nil; b := nil; PrintLn('end');",
             "end\n"}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });
#undef LIFETIME_TYPES

TEST(ScriptPedanticHints, OnlyWhenAsked) {
  // The script runs and prints 1 either way; only with pedantic set to true does it also report a
  // Hint that "abc" differs in case from its declaration "Abc".
  const char* src = "var Abc := 1;\nPrintLn(abc);";
  EXPECT_EQ(lf(vscript::suiteOutput(src, false)), "1\n");
  EXPECT_EQ(lf(vscript::suiteOutput(src, true)),
            "Errors >>>>\nHint: \"abc\" does not match case of declaration (\"Abc\") [line: 2, column: 9]\nResult >>>>\n1\n");
}

// F(10000000) needs ten million nested calls, below the limit of 100000000 set here, so the call
// count cannot stop it. The run must instead end through the stack guard with "Stack overflow",
// returned as a failed RunResult while the test process goes on.
TEST(ScriptRuns, DeepRecursionHitsTheStackGuardNotTheStack) {
  vscript::ScriptEngine engine;
  auto prog = engine.compile(
      "function F(n : Integer) : Integer; begin if n = 0 then Result := 0 else Result := 1 + F(n - 1) + Length(IntToStr(n)) * 0; end;\n"
      "PrintLn(F(10000000));");
  ASSERT_FALSE(prog->hasErrors()) << prog->messages().asText();
  vscript::RunOptions o;
  o.maxRecursion = 100000000;  // only the stack guard can stop it
  vscript::RunResult r = prog->run(o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.messages.items().front().text, "Stack overflow");
}

// Each row repeats its opening text 5000 times between prefix and suffix and then closes as many
// times, for example "PrintLn(" followed by 5000 "-" and "1);". Every row must compile with
// errors, whether blocks, ifs, array or record types, array literals or unary minus. A fresh
// engine per row keeps the rows independent.
TEST(ScriptRuns, DeeplyNestedSourceIsRefused) {
  struct Row {
    std::string prefix, open, close, suffix;
  } rows[] = {{"", "begin ", " end", ""},
              {"", "if True then begin ", " end", ""},
              {"type T = ", "array of ", "", "Integer;"},
              {"type T = ", "record a : ", " end;", "Integer;"},
              {"PrintLn(", "[", "]", ");"},
              {"PrintLn(", "-", "", "1);"}};
  for (const Row& row : rows) {
    std::string src = row.prefix;
    for (int i = 0; i < 5000; ++i) src += row.open;
    src += row.suffix;
    for (int i = 0; i < 5000; ++i) src += row.close;
    vscript::ScriptEngine engine;
    auto prog = engine.compile(src);
    EXPECT_TRUE(prog->hasErrors()) << row.open;
  }
}

TEST(ScriptRuns, DeepRecursionIsAScriptErrorWithAShortTrace) {
  vscript::ScriptEngine engine;
  auto prog = engine.compile("procedure R; begin R; end; R;");
  vscript::RunResult r = prog->run();
  ASSERT_FALSE(r.ok());
  const vscript::Message& m = r.messages.items().front();
  EXPECT_EQ(m.text, "Maximal recursion exceeded (1024 calls)");
  EXPECT_EQ(m.line, 1);
  EXPECT_EQ(m.col, 20);
  ASSERT_EQ(m.trace.size(), 33u);
  EXPECT_EQ(m.trace.front(), "R [line: 1, column: 20]");
  EXPECT_EQ(m.trace.back(), "...");
}

TEST(ScriptRuns, StepBudgetEndsEndlessLoops) {
  vscript::ScriptEngine engine;
  // An endless loop ends through the step budget: after 10000 steps the run fails with "Step
  // budget exceeded" instead of hanging.
  auto prog = engine.compile("while True do ;");
  ASSERT_FALSE(prog->hasErrors());
  vscript::RunOptions o;
  o.stepBudget = 10000;
  vscript::RunResult r = prog->run(o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.messages.items().front().text, "Step budget exceeded");
}

}  // namespace
