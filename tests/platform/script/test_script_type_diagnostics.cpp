// Compile diagnostics about types, calls and classes: a table of {script, the compiler's messages}
// as the rejecting suite folders see them (compiled only, pedantic hints on, one message per line).
#include <gtest/gtest.h>

#include <string>

#include "ScriptCaseTable.h"
#include "ScriptSuite.h"

namespace {

using namespace scriptcases;

CASE_TABLE(ArrayTypes,
           Case{"a literal keeps its own type when its elements do not fit",
                "var a : array of Integer;\na := [1.5];\na := [1, 2];",
                "Syntax Error: Incompatible types: Cannot assign \"array [0..0] of Float\" to \"array of Integer\" "
                "[line: 2, column: 3]\n"},
           Case{"a literal of the wrong size for a static array variable",
                "var a : array [1..3] of Integer;\na := [1, 2];",
                "Syntax Error: Incompatible types: Cannot assign \"array [0..1] of Integer\" to \"array [1..3] of Integer\" "
                "[line: 2, column: 6]\n"},
           Case{"a constant in brackets of the wrong size",
                "const a : array [0..1] of Integer = (1, 2, 3);",
                "Syntax Error: Incompatible types: \"array [0..1] of Integer\" and \"array [0..2] of Integer\" "
                "[line: 1, column: 37]\n"},
           Case{"integers joined with floats give floats",
                "var ai : array of Integer;\nvar af : array of Float;\naf := ai + [1.5];\nai := ai + af;",
                "Syntax Error: Incompatible types: Cannot assign \"array of Float\" to \"array of Integer\" "
                "[line: 4, column: 10]\n"},
           Case{"an anonymous record and a procedure's missing value are named",
                "var r : array of record A : Integer; end;\nr.Add(1);\nvar o : array of TObject;\no.Add(PrintLn('x'));",
                "Syntax Error: Incompatible parameter types - \"anonymous record\" expected (instead of \"Integer\") "
                "[line: 2, column: 7]\n"
                "Syntax Error: Incompatible parameter types - \"TObject\" expected (instead of \"void\") [line: 4, column: 7]\n"});

CASE_TABLE(Operands,
           Case{"arithmetic wants numbers; + also joins strings",
                "var v : Variant;\nv := '1' + 1;\nv := '1' + v;\nv := v * 'x';\nv := 2 shl 1.5;",
                "Syntax Error: Invalid Operands [line: 2, column: 10]\nSyntax Error: Invalid Operands [line: 4, column: 8]\n"
                "Syntax Error: Invalid Operands [line: 5, column: 8]\n"},
           Case{"a procedure has no value to operate on",
                "procedure P; begin end;\nvar i := 1 + P;",
                "Syntax Error: Incompatible operands [line: 2, column: 12]\n"},
           Case{"objects and arrays in comparisons",
                "var a, b : array of String;\nvar o : TObject;\nvar i : Integer;\n"
                "PrintLn(a <= b);\nPrintLn(o = i);\nPrintLn(o < o);",
                "Syntax Error: Invalid Operands [line: 4, column: 11]\nSyntax Error: Object expected [line: 5, column: 11]\n"
                "Syntax Error: Invalid Operands [line: 6, column: 11]\n"},
           Case{"signs want numbers, pointed at the operand",
                "var s : String;\nvar i := -s;\nvar j := + 'x';",
                "Syntax Error: Numerical operand expected [line: 2, column: 11]\n"
                "Syntax Error: Numerical operand expected [line: 3, column: 12]\n"});

// Only direct creation of TA, which is abstract, and of TB, which has an abstract method, is
// reported, each at column 4, where Create starts. TC overrides P and creates fine. Creating
// through c, a class of TB holding TC, draws no message.
CASE_TABLE(Classes,
           Case{"instances of abstract classes",
                "type TA = class abstract end;\ntype TB = class procedure P; virtual; abstract; end;\n"
                "type TC = class(TB) procedure P; override; end;\nprocedure TC.P; begin end;\n"
                "TA.Create;\nTB.Create;\nTC.Create;\nvar c : class of TB := TC;\nc.Create;",
                "Error: Trying to create an instance of an abstract class [line: 5, column: 4]\n"
                "Error: Trying to create an instance of an abstract class [line: 6, column: 4]\n"});

CASE_TABLE(Interfaces,
           Case{"a class must name the interface itself",
                "type IA = interface end;\ntype IB = interface(IA) end;\ntype TB = class(TObject, IB) end;\n"
                "var b := TB.Create;\nvar a : IA;\na := b;\nvar i : IB := b;\nvar o : TObject;\no := i;",
                "Syntax Error: Class \"TB\" does not implement interface \"IA\" [line: 6, column: 3]\n"
                "Syntax Error: Incompatible types: Cannot assign \"IB\" to \"TObject\" [line: 9, column: 6]\n"},
           Case{"an interface declared forward and never completed",
                "type I = interface;\ntype J = interface(I) end;",
                "Syntax Error: Interface \"I\" isn't defined completely [line: 2, column: 20]\n"
                "Syntax Error: Interface \"I\" isn't defined completely [line: 1, column: 19]\n"},
           Case{"property accessors must fit the property",
                "type I = interface\n function G : String;\n procedure S(v : String);\n"
                " property P : Integer read G write S;\n property Q : String read S write G;\nend;",
                "Syntax Error: Field/method \"G\" has an incompatible type [line: 4, column: 28]\n"
                "Syntax Error: Method \"S\" has incompatible parameters [line: 4, column: 36]\n"
                "Syntax Error: Field/method \"S\" has an incompatible type [line: 5, column: 27]\n"
                "Syntax Error: Procedure expected [line: 5, column: 35]\n"},
           Case{"a GUID is a string; the parent of an interface is one",
                "type I = interface(TObject) end;\ntype J = interface [12] end;",
                "Syntax Error: \"TObject\" is not an interface [line: 1, column: 20]\n"
                "Syntax Error: String expected [line: 2, column: 21]\n"});

CASE_TABLE(OverloadDeclarations,
           Case{"an overload must say so, and differ from the earlier ones",
                "procedure P; overload; begin end;\nprocedure P(a : Integer = 0); overload; begin end;\n"
                "procedure P(s : String); begin end;\nprocedure P; overload;\nbegin end;",
                "Syntax Error: Overload of \"P\" will be ambiguous with a previously declared version [line: 2, column: 1]\n"
                "Syntax Error: Overloaded procedure \"P\" must be marked with the \"overload\" directive [line: 3, column: 1]\n"
                "Syntax Error: Overload of \"P\" will be ambiguous with a previously declared version [line: 4, column: 1]\n"
                "Syntax Error: There is already a method with name \"P\" [line: 5, column: 1]\n"},
           Case{"a result alone does not tell overloads apart",
                "procedure P(s : String); overload; begin end;\nfunction P(s : String) : Integer; overload; begin Result := 1; end;",
                "Syntax Error: Overload of \"P\" will be ambiguous with a previously declared version [line: 2, column: 1]\n"},
           Case{"overloaded methods of one class",
                "type T = class\n procedure M(a : Integer); overload;\n procedure M(a : Integer; b : Integer = 0); overload;\n"
                " procedure M(s : String); overload;\nend;\n"
                "procedure T.M(a : Integer); begin end;\nprocedure T.M(a : Integer; b : Integer = 0); begin end;\n"
                "procedure T.M(s : String); begin end;",
                "Syntax Error: Overload of \"M\" will be ambiguous with a previously declared version [line: 3, column: 2]\n"},
           Case{"overloaded forward routines never written are named last one first",
                "procedure A; forward;\nprocedure P(i : Integer); overload; forward;\nprocedure P(s : String); overload; forward;",
                "Syntax Error: The function \"A\" was forward declared but not implemented [line: 1, column: 11]\n"
                "Syntax Error: The function \"P\" was forward declared but not implemented [line: 3, column: 11]\n"
                "Syntax Error: The function \"P\" was forward declared but not implemented [line: 2, column: 11]\n"});

// Unlike most messages, the type name here is not quoted, and the column is the member name's
// start. For example, 11 in "PrintLn(p.Y);" and 9 in "Nothing.Size;". A procedure's missing value
// is named void. A set goes by its declared name TDays. A class used by name is "class of TThing".
CASE_TABLE(MissingMembers,
           Case{"a member no type has is named with the type it was looked up in",
                "type TPoint = record X : Integer; end;\nvar p : TPoint;\nPrintLn(p.Y);\n"
                "var d : array of String;\nd.Shuffle;\nvar k := 3;\nk.Frobnicate;",
                "Syntax Error: There is no accessible member with name \"Y\" for type TPoint [line: 3, column: 11]\n"
                "Syntax Error: There is no accessible member with name \"Shuffle\" for type array of String [line: 5, column: 3]\n"
                "Syntax Error: There is no accessible member with name \"Frobnicate\" for type Integer [line: 7, column: 3]\n"},
           Case{"a procedure's missing value, a set and a class itself",
                "procedure Nothing; begin end;\nNothing.Size;\ntype TDays = set of (Mon, Tue);\nvar s : TDays;\n"
                "s.Wipe();\ntype TThing = class end;\nTThing.Count;",
                "Syntax Error: There is no accessible member with name \"Size\" for type void [line: 2, column: 9]\n"
                "Syntax Error: There is no accessible member with name \"Wipe\" for type TDays [line: 5, column: 3]\n"
                "Syntax Error: There is no accessible member with name \"Count\" for type class of TThing [line: 7, column: 8]\n"});

// Column 53 is where overload starts after the routine type. In "  procedure Draw; virtual;
// overload;" column 28 is also overload, which draws "Name expected" rather than being read as a
// directive. TB's Run, lacking overload, hides TA's Float version, so c.Run('a') and c.Run pass
// and c.Run(1.5) fails at column 3. Show's own call Put(1) passes, but p.Put(2) outside finds only
// the public String version. Print(Tick) names the argument's expected type without an "instead
// of" part, pointed at Tick (column 7).
CASE_TABLE(OverloadChoice,
           Case{"a routine type cannot be overloaded",
                "type TCompare = function(a, b : Integer) : Integer; overload;",
                "Syntax Error: Unexpected \"overload\" [line: 1, column: 53]\n"},
           Case{"in a class, overload stands before virtual",
                "type TShape = class\n  procedure Draw; virtual; overload;\n  procedure Move;\nend;",
                "Syntax Error: Name expected [line: 2, column: 28]\n"},
           Case{"a method without overload hides its parent's of that name",
                "type TA = class procedure Run(x : Float); end;\ntype TB = class(TA) procedure Run; end;\n"
                "type TC = class(TB) procedure Run(s : String); overload; end;\n"
                "procedure TA.Run(x : Float); begin end;\nprocedure TB.Run; begin end;\n"
                "procedure TC.Run(s : String); begin end;\n"
                "var c := TC.Create;\nc.Run('a');\nc.Run;\nc.Run(1.5);",
                "Syntax Error: There is no overloaded version of \"Run\" that can be called with these arguments "
                "[line: 10, column: 3]\n"},
           Case{"overloads keep their own visibility: the hidden ones are no candidates",
                "type TPrinter = class\n  private\n    procedure Put(n : Integer); overload; begin end;\n"
                "  public\n    procedure Put(s : String); overload; begin end;\n    procedure Show; begin Put(1); end;\nend;\n"
                "var p := new TPrinter;\np.Put('a');\np.Put(2);",
                "Syntax Error: There is no overloaded version of \"Put\" that can be called with these arguments "
                "[line: 10, column: 3]\n"},
           Case{"a procedure or a routine is no value for a variant",
                "procedure Show(v : Variant); overload; begin end;\nprocedure Show(a, b : Integer); overload; begin end;\n"
                "procedure Tick; begin end;\nShow(Tick);\nShow(@Tick);\nShow('ok');\nPrint(Tick);",
                "Syntax Error: There is no overloaded version of \"Show\" that can be called with these arguments "
                "[line: 4, column: 1]\n"
                "Syntax Error: There is no overloaded version of \"Show\" that can be called with these arguments "
                "[line: 5, column: 1]\n"
                "Syntax Error: Argument 0 expects type \"Variant\" [line: 7, column: 7]\n"});

// Column 18 of "var o := TObject(Tick);" is Tick itself. TColour.Low is accepted. TColour.Pick(1)
// says "method" rather than "member", pointed at Pick (column 18).
CASE_TABLE(CastsAndEnumerations,
           Case{"a procedure's missing value cannot be cast",
                "procedure Tick; begin end;\nvar o := TObject(Tick);",
                "Syntax Error: Incompatible types: \"void\" and \"TObject\" [line: 2, column: 18]\n"},
           Case{"an enumeration type has no methods taking arguments",
                "type TColour = (Red, Green);\nvar c := TColour.Low;\nvar d := TColour.Pick(1);\nvar e := 1;",
                "Syntax Error: There is no accessible method with name \"Pick\" for type TColour [line: 3, column: 18]\n"});

// Most messages point at the argument's start: n at 17, TObject at 15, 2.5 at 19, k at 19 and 29,
// and the 2 of Swap(i, 2) at 9. A procedure passed to Low, or an object to Ord, reads "Invalid
// Operands" instead. Inc's string is reported at column 13, just past 'two'. Ord('A') + Ord(True)
// is accepted. A bare High is pointed at the semicolon (column 14). Swap(i) wants a comma at its
// ")" (column 7). Related classes TObject and Exception are still rejected, at column 1.
CASE_TABLE(SpecialFunctions,
           Case{"lengths and bounds of what has none",
                "var n := 7;\nvar a := Length(n);\nvar b := High(TObject);\nprocedure Q; begin end;\nvar c := Low(Q);",
                "Syntax Error: Invalid argument type [line: 2, column: 17]\n"
                "Syntax Error: Invalid argument type [line: 3, column: 15]\n"
                "Syntax Error: Invalid Operands [line: 5, column: 14]\n"},
           Case{"ordinals, references and increments",
                "var o : TObject;\nvar x := Ord(o);\nvar y := Assigned(2.5);\nvar n : Integer;\nInc(n, 'two');\n"
                "var z := Ord('A') + Ord(True);",
                "Syntax Error: Invalid Operands [line: 2, column: 14]\n"
                "Syntax Error: Invalid argument type [line: 3, column: 19]\n"
                "Syntax Error: Integer expected [line: 5, column: 13]\n"},
           Case{"a name asked about must be a string",
                "var k := 1;\nvar d := Declared(k);\nvar e := ConditionalDefined(k);",
                "Syntax Error: String expected [line: 2, column: 19]\n"
                "Syntax Error: String expected [line: 3, column: 29]\n"},
           Case{"these are always called",
                "var h := High;",
                "Syntax Error: \"(\" expected [line: 1, column: 14]\n"},
           Case{"Swap wants two variables of one type",
                "var i, j : Integer;\nvar s : String;\nSwap(i, j);\nSwap(i, 2);\nSwap(s, i);\nSwap(i);\n"
                "var p : TObject;\nvar q : Exception;\nSwap(p, q);",
                "Syntax Error: Variable expected [line: 4, column: 9]\n"
                "Syntax Error: Incompatible types: \"String\" and \"Integer\" [line: 5, column: 1]\n"
                "Syntax Error: \",\" expected [line: 6, column: 7]\n"
                "Syntax Error: Incompatible types: \"TObject\" and \"Exception\" [line: 9, column: 1]\n"},
           Case{"a string's length takes no parameters",
                "var s := 'abc';\nvar n := s.Length(1);",
                "Syntax Error: No parameters expected [line: 2, column: 19]\n"});

// Unlike the signs, not is pointed at itself: column 10 of "var a := not Q;". The in case points
// at in, column 12. Now is typed Float, so passing it for a String names both types.
CASE_TABLE(OperandWording,
           Case{"not wants a boolean or an integer; in wants a collection",
                "procedure Q; begin end;\nvar a := not Q;\nvar o : TObject;\nvar b := 2 in o;",
                "Syntax Error: Boolean or integer operand expected [line: 2, column: 10]\n"
                "Syntax Error: Incompatible operands [line: 4, column: 12]\n"},
           Case{"a date and time is a Float",
                "procedure Show(s : String); begin end;\nShow(Now);",
                "Syntax Error: Argument 0 expects type \"String\" instead of \"Float\" [line: 2, column: 6]\n"});

CASE_TABLE(Delegates,
           Case{"a nested routine is no delegate, nor is it called from a lambda",
                "type TF = function : Integer;\nvar f : TF;\nprocedure Outer;\n"
                "  function Seven : Integer; begin Result := 7; end;\n"
                "begin\n  PrintLn(Seven);\n  f := Seven;\n  f := lambda => Seven + 1;\nend;\nOuter;",
                "Syntax Error: Local procedure/function cannot be used as delegate [line: 7, column: 8]\n"
                "Syntax Error: Local procedure/function cannot be used as delegate [line: 8, column: 18]\n"},
           Case{"a routine value held by a routine's own variable is not handed on with @",
                "type TF = function : Integer;\nvar keep : TF;\nvar outer : TF;\nprocedure P;\nbegin\n"
                "  var g : TF := lambda => 3;\n  keep := @g;\n  keep := g;\nend;\nkeep := @outer;",
                "Syntax Error: Local procedure/function cannot be used as delegate [line: 7, column: 13]\n"});

CASE_TABLE(ConstantValues,
           Case{"elements of constants and of values const parameters hold stay as they are",
                "type TTriple = array [0..2] of Integer;\nconst K = [4, 5];\nK[1] := 6;\n"
                "procedure P(const t : TTriple; const d : array of Integer; const v : array of const; const s : String);\n"
                "begin\n  d[0] := 1;\n  t[0] := 1;\n  v[0] := 1;\n  s[1] := 'x';\nend;",
                "Syntax Error: Cannot assign a value to the left-side argument [line: 3, column: 6]\n"
                "Syntax Error: Cannot assign a value to the left-side argument [line: 7, column: 8]\n"
                "Syntax Error: Cannot assign a value to the left-side argument [line: 8, column: 8]\n"
                "Syntax Error: Cannot assign a value to the left-side argument [line: 9, column: 8]\n"},
           Case{"a static array takes another of its size only",
                "var a : array [1..3] of Integer;\nvar b : array [0..2] of Integer;\nvar c : array [0..1] of Integer;\n"
                "var d : array of Integer;\na := b;\na := c;\na := d;",
                "Syntax Error: Incompatible types: Cannot assign \"array [0..1] of Integer\" to \"array [1..3] of Integer\" "
                "[line: 6, column: 3]\n"
                "Syntax Error: Incompatible types: Cannot assign \"array of Integer\" to \"array [1..3] of Integer\" "
                "[line: 7, column: 3]\n"},
           Case{"a dynamic array type declared by name goes by it",
                "type TNumbers = array of Integer;\nprocedure Sum(n : TNumbers); begin end;\nvar s : array of String;\nSum(s);\n"
                "var n : TNumbers := [1, 2];\nSum(n);",
                "Syntax Error: Argument 0 expects type \"TNumbers\" instead of \"array of String\" [line: 4, column: 5]\n"},
           Case{"array of const takes values in brackets, not a dynamic array",
                "procedure Log(const items : array of const); begin end;\nvar v : array of Variant;\nLog([1, 'a']);\nLog(v);",
                "Syntax Error: Argument 0 expects type \"array of const\" instead of \"array of Variant\" "
                "[line: 4, column: 5]\n"});

CASE_TABLE(Indices,
           Case{"a static array is indexed by its index's type, within its bounds",
                "type TSuit = (Hearts, Spades, Clubs);\nvar n : array [2..4] of Integer;\n"
                "var f : array [Boolean] of String;\nvar s : array [TSuit] of Float;\n"
                "n[3] := 1;\nn['3'] := 1;\nn[Hearts] := 1;\nn[1] := 1;\nn[9] := 1;\n"
                "f[True] := 'y';\nf[0] := 'n';\ns[Spades] := 1;\ns[1] := 2;",
                "Syntax Error: Array index expected \"Integer\" but got \"String\" [line: 6, column: 3]\n"
                "Syntax Error: Array index expected \"Integer\" but got \"TSuit\" [line: 7, column: 3]\n"
                "Syntax Error: Lower bound exceeded! Index 1 [line: 8, column: 4]\n"
                "Syntax Error: Upper bound exceeded! Index 9 [line: 9, column: 4]\n"
                "Syntax Error: Array index expected \"Boolean\" but got \"Integer\" [line: 11, column: 3]\n"
                "Syntax Error: Array index expected \"TSuit\" but got \"Integer\" [line: 13, column: 3]\n"},
           Case{"a call no overload fits gives no index",
                "procedure Pick(i : Integer); overload; begin end;\nprocedure Pick(s : String); overload; begin end;\n"
                "var t : array [0..2] of Integer;\nt[Pick(1.5)] := 1;",
                "Syntax Error: There is no overloaded version of \"Pick\" that can be called with these arguments "
                "[line: 4, column: 3]\n"
                "Syntax Error: Array index expected \"Integer\" but got \"Any Type\" [line: 4, column: 3]\n"},
           Case{"an element that is no array takes no further index",
                "var g : array of array of Integer;\nvar h : array [0..1] of Integer;\ng[0, 1] := 1;\ng[0, 1, 2] := 1;\nh[0, 1] := 1;",
                "Syntax Error: Too many indices [line: 4, column: 7]\n"
                "Syntax Error: Too many indices [line: 5, column: 4]\n"},
           Case{"indices left open: the statement goes on with the array itself, which takes no single value",
                "var v : array of Integer;\nv[0 := 7;\nvar w : array of Integer := 5;",
                "Syntax Error: \"]\" expected [line: 2, column: 5]\n"
                "Syntax Error: Incompatible types: Cannot assign \"Integer\" to \"array of Integer\" [line: 2, column: 5]\n"
                "Syntax Error: Incompatible types: Cannot assign \"Integer\" to \"array of Integer\" [line: 3, column: 7]\n"},
           Case{"a string is indexed by an integer",
                "var s := 'abc';\nvar c := s['b'];",
                "Syntax Error: Integer expression expected [line: 2, column: 15]\n"});

// i := -s draws only the sign's message, pointed at s (column 7), and -v on a Variant passes.
// Integer with Float in an if expression passes. String with Integer, or nil with Integer, is
// reported at the if (column 10). A procedure value in else gives "Expression expected" just past
// p (column 28), then the := (column 7). Inference failures point at := (column 7) for the
// variable, and just past nil (column 14) for the field. Column 26 is TAction, the lazy
// parameter's type.
CASE_TABLE(ValuesAndInference,
           Case{"a sign before what is no number is said once",
                "var s := 'x';\nvar i : Integer;\ni := -s;\nvar v : Variant;\nv := -v;",
                "Syntax Error: Numerical operand expected [line: 3, column: 7]\n"},
           Case{"the two values of an if expression go together",
                "var b := True;\nvar x := if b then 1 else 2.5;\nvar y := if b then 'a' else 3;\n"
                "var z := if b then nil else 4;",
                "Syntax Error: Invalid argument combination [line: 3, column: 10]\n"
                "Syntax Error: Invalid argument combination [line: 4, column: 10]\n"},
           Case{"a procedure in an if expression gives no value",
                "var p : procedure;\nvar b := True;\nvar w := if b then 5 else p;",
                "Syntax Error: Expression expected [line: 3, column: 28]\n"
                "Syntax Error: Assignment's right-side-argument has no return type [line: 3, column: 7]\n"},
           Case{"nil names no type to take",
                "var n := nil;\ntype TBox = class\n  Item := nil;\nend;",
                "Syntax Error: Type could not be inferenced [line: 1, column: 7]\n"
                "Syntax Error: Type could not be inferenced [line: 3, column: 14]\n"},
           Case{"a lazy parameter is no routine value",
                "type TAction = procedure;\nprocedure Later(lazy a : TAction); begin end;",
                "Syntax Error: Lazy parameter cannot be a function pointer [line: 2, column: 26]\n"});

CASE_TABLE(VarParameters,
           Case{"a var parameter takes a variable, not a value, a constant or a lazy parameter",
                "procedure Bump(var count : Integer); begin end;\nfunction Two : Integer; begin Result := 2; end;\n"
                "const Limit : Integer = 9;\nvar n : Integer;\nBump(n);\nBump(3);\nBump(Two);\nBump(Limit);\n"
                "procedure Later(lazy x : Integer);\nbegin\n  Bump(x);\n  Inc(x);\n  x := 1;\nend;\nInc(Limit);",
                "Syntax Error: Argument 0 (count) cannot be passed as Var-parameter [line: 6, column: 6]\n"
                "Syntax Error: Argument 0 (count) cannot be passed as Var-parameter [line: 7, column: 6]\n"
                "Syntax Error: Argument 0 (count) cannot be passed as Var-parameter [line: 8, column: 6]\n"
                "Syntax Error: Argument 0 (count) cannot be passed as Var-parameter [line: 11, column: 8]\n"
                "Syntax Error: Argument 0 (a) cannot be passed as Var-parameter [line: 12, column: 7]\n"
                "Syntax Error: Cannot assign a value to the left-side argument [line: 13, column: 3]\n"
                "Syntax Error: Argument 0 (a) cannot be passed as Var-parameter [line: 15, column: 5]\n"},
           Case{"a parameter list wants a name after its mode",
                "procedure P(const var a : Integer); begin end;\nP(1);",
                "Syntax Error: Name expected [line: 1, column: 19]\n"});

// The type name's column is reported: 9, after "var a : ". With type Float, 2.0 passes and 2 fails
// at column 7, so Integer is not widened. In the overloads Put(1) matches neither strict version
// and is reported at column 1.
CASE_TABLE(TypeNames,
           Case{"a routine or a variable is no type",
                "function Make : Integer; begin Result := 1; end;\nvar k := 0;\nvar a : Make;\nvar b : k;",
                "Syntax Error: Make is not a Type [line: 3, column: 9]\n"
                "Syntax Error: k is not a Type [line: 4, column: 9]\n"},
           Case{"a strict parameter takes its very type, in overloads too",
                "procedure Scale(f : type Float); begin end;\nScale(2.0);\nScale(2);\n"
                "procedure Put(v : type Float); overload; begin end;\nprocedure Put(v : type String); overload; begin end;\n"
                "Put(1.5);\nPut('a');\nPut(1);",
                "Syntax Error: Argument 0 expects type \"Float\" instead of \"Integer\" [line: 3, column: 7]\n"
                "Syntax Error: There is no overloaded version of \"Put\" that can be called with these arguments "
                "[line: 8, column: 1]\n"});

CASE_TABLE(Membership,
           Case{"the values listed after in go with the value looked for",
                "var k := 4;\nvar w := 'x';\nif k in [1..3, 7.5] then ;\nif w in [1, 'y'] then ;\nif k in ['a'..'c'] then ;",
                "Hint: Empty THEN block [line: 3, column: 26]\n"
                "Syntax Error: Incompatible types: \"String\" and \"Integer\" [line: 4, column: 10]\n"
                "Hint: Empty THEN block [line: 4, column: 23]\n"
                "Syntax Error: Incompatible types: \"Integer\" and \"String\" [line: 5, column: 10]\n"
                "Hint: Empty THEN block [line: 5, column: 25]\n"},
           Case{"a value looked for in an array must be one it could hold",
                "type TPet = class end;\nvar pets : array of TPet;\nvar counts : array of Float;\nvar o : TObject;\n"
                "var b := 2 in counts;\nvar c := o in pets;\nvar d := 2.5 in [1, 2];",
                "Syntax Error: Incompatible types: \"TObject\" and \"TPet\" [line: 6, column: 12]\n"},
           Case{"in wants a collection or an object with an in operator",
                "var n := 1;\nvar o : TObject;\nvar b := n in (n = 1);\nvar c := n in o;",
                "Syntax Error: Object expected [line: 3, column: 12]\n"
                "Syntax Error: Incompatible operands [line: 4, column: 12]\n"});

// Both messages carry column 6; in "s := f;" that is f itself.
CASE_TABLE(Assignments,
           Case{"a value that does not fit is pointed at itself",
                "var s : String;\nvar f : Float;\ns := f;\nvar a : array of String;\nSetLength(a, 1);\na[0] := 1.5;",
                "Syntax Error: Incompatible types: Cannot assign \"Float\" to \"String\" [line: 3, column: 6]\n"
                "Syntax Error: Incompatible types: Cannot assign \"Float\" to \"String\" [line: 6, column: 6]\n"});

// One enumeration's value is no value of another, in every place a value goes.
CASE_TABLE(EnumerationsAreDistinct,
           Case{"assignment, argument, result, element, field, property and initial value",
                "type TFruit = (Apple, Pear);\ntype TColour = (Red, Green);\nvar c : TColour;\nc := Pear;\n"
                "procedure Paint(colour : TColour); begin end;\nPaint(Apple);\n"
                "function Pick : TColour; begin Result := Apple; end;\n"
                "var list : array of TColour;\nlist.Add(Pear);\nvar fixed : array [0..1] of TColour;\nfixed[0] := Apple;\n"
                "type TRec = record Colour : TColour; end;\nvar r : TRec;\nr.Colour := Pear;\n"
                "type TBox = class FColour : TColour; property Colour : TColour read FColour write FColour; end;\n"
                "TBox.Create.Colour := Apple;\nvar d : TColour := Pear;",
                "Syntax Error: Incompatible types: Cannot assign \"TFruit\" to \"TColour\" [line: 4, column: 3]\n"
                "Syntax Error: Argument 0 expects type \"TColour\" instead of \"TFruit\" [line: 6, column: 7]\n"
                "Syntax Error: Incompatible types: Cannot assign \"TFruit\" to \"TColour\" [line: 7, column: 39]\n"
                "Syntax Error: Incompatible parameter types - \"TColour\" expected (instead of \"TFruit\") [line: 9, column: 10]\n"
                "Syntax Error: Incompatible types: Cannot assign \"TFruit\" to \"TColour\" [line: 11, column: 10]\n"
                "Syntax Error: Incompatible types: Cannot assign \"TFruit\" to \"TColour\" [line: 14, column: 10]\n"
                "Syntax Error: Incompatible types: Cannot assign \"TFruit\" to \"TColour\" [line: 16, column: 20]\n"
                "Syntax Error: Incompatible types: Cannot assign \"TFruit\" to \"TColour\" [line: 17, column: 7]\n"},
           Case{"another name for the enumeration is the same type",
                "type TColour = (Red, Green);\ntype TShade = TColour;\nvar s : TShade := Green;\n"
                "procedure Paint(colour : TColour); begin end;\nPaint(s);\nvar c : TColour := s;\nPaint(c);",
                ""});

// A class reference is no value a variant holds, wherever it is put.
CASE_TABLE(ClassReferencesInVariants,
           Case{"assignment and initial value, as for arguments",
                "type TThing = class end;\nvar v : Variant;\nv := TThing;\nvar w : Variant := TObject;\n"
                "procedure Keep(x : Variant); begin end;\nKeep(TThing);\nv := TThing.Create;",
                "Syntax Error: Incompatible types: Cannot assign \"class of TThing\" to \"Variant\" [line: 3, column: 3]\n"
                "Syntax Error: Incompatible types: Cannot assign \"class of TObject\" to \"Variant\" [line: 4, column: 7]\n"
                "Syntax Error: Argument 0 expects type \"Variant\" instead of \"class of TThing\" [line: 6, column: 6]\n"});

CASE_TABLE(Coalescing,
           Case{"the two sides of ?? go together",
                "var s : String;\nvar v : Variant;\nvar p : procedure;\nvar a := s ?? 5;\nvar b := v ?? TObject;\n"
                "var c := p ?? 'x';\nvar d := s ?? 'y';\nvar e := v ?? 2;",
                "Syntax Error: Incompatible types: \"String\" and \"Integer\" [line: 4, column: 12]\n"
                "Syntax Error: Incompatible types: \"Variant\" and \"class of TObject\" [line: 5, column: 12]\n"
                "Syntax Error: Incompatible operands [line: 6, column: 12]\n"},
           Case{"objects coalesce to the class both derive from; arrays to the left side's",
                "type TShape = class end;\ntype TBox = class(TShape) end;\ntype TDisc = class(TShape) end;\n"
                "var x : TBox;\nvar y : TDisc;\nvar z : TShape := x ?? y;\nx := x ?? y;\n"
                "var shapes : array of TShape;\nvar boxes : array of TBox;\nvar m := shapes ?? boxes;\nvar n := boxes ?? shapes;",
                "Syntax Error: Incompatible types: Cannot assign \"TShape\" to \"TBox\" [line: 7, column: 8]\n"
                "Syntax Error: Incompatible types: \"array of TBox\" and \"array of TShape\" [line: 11, column: 16]\n"},
           Case{"a class reference is no value to print",
                "PrintLn(TObject);",
                "Syntax Error: Argument 0 expects type \"Variant\" instead of \"class of TObject\" [line: 1, column: 9]\n"});

CASE_TABLE(ArrayMethods,
           Case{"a static array keeps its size; its bounds are constants",
                "var grid : array [1..4] of Integer;\ngrid.High;\ngrid.Add(5);\ngrid.Remove(1);\nvar n := grid.Length;",
                "Hint: Constant Instruction - has no effect [line: 2, column: 1]\n"
                "Syntax Error: Array method \"Add\" is restricted to dynamic arrays [line: 3, column: 6]\n"
                "Syntax Error: Array method \"Remove\" is restricted to dynamic arrays [line: 4, column: 6]\n"},
           Case{"an array type names its bounds, not its elements' methods",
                "type TNames = array of String;\ntype TPair = array [0..1] of String;\nvar a := TNames.Low;\n"
                "var b := TPair.High;\nvar c := TNames.High;\nTNames.Add('x');\nTPair.Add('y');",
                "Syntax Error: Array instance expected [line: 5, column: 17]\n"
                "Syntax Error: Array instance expected [line: 6, column: 8]\n"
                "Syntax Error: Array method \"Add\" is restricted to dynamic arrays [line: 7, column: 7]\n"},
           Case{"where to look from is judged with the item looked for",
                "var words : array of String;\nvar i := words.IndexOf('a', 'b');",
                "Syntax Error: Integer expression expected [line: 2, column: 24]\n"});

// s += n draws two messages: "Incompatible operands" at the += (column 3), then "Cannot assign" at
// n (column 6). A dynamic array takes an Integer or a literal of Integers. A String draws Add's
// parameter message, and Print's missing value draws "no return type", both at column 3. n *= 2
// passes. For floats the column is the compound operator: 3, 9 for "r.Count -=", 6 for "a[0] *="
// and 8 for "m['x'] +=". Clear's missing value is pointed just past Clear: column 13, and 16 at
// the ")".
CASE_TABLE(CompoundAssignments,
           Case{"a string only joins text; an object needs an operator",
                "var s : String;\nvar n : Integer;\nvar o : TObject;\ns += 'ok';\ns += n;\ns *= 'x';\no += n;",
                "Syntax Error: Incompatible operands [line: 5, column: 3]\n"
                "Syntax Error: Incompatible types: Cannot assign \"Integer\" to \"String\" [line: 5, column: 6]\n"
                "Syntax Error: Incompatible operands [line: 6, column: 3]\n"
                "Syntax Error: Incompatible operands [line: 7, column: 3]\n"},
           Case{"adding to a dynamic array adds an element or another array's elements",
                "var a : array of Integer;\na += 1;\na += [2, 3];\na += 'four';\na += Print('');",
                "Syntax Error: Incompatible parameter types - \"Integer\" expected (instead of \"String\") [line: 4, column: 3]\n"
                "Syntax Error: Assignment's right-side-argument has no return type [line: 5, column: 3]\n"},
           Case{"what an integer is given must fit it, wherever the integer is",
                "var n : Integer;\nn += 1.5;\nn *= 2;\nvar r : record Count : Integer; end;\nr.Count -= 0.5;\n"
                "var a : array of Integer;\nSetLength(a, 1);\na[0] *= 1.5;\nvar m : array [String] of Integer;\nm['x'] += 1.5;",
                "Syntax Error: Incompatible types: Cannot assign \"Float\" to \"Integer\" [line: 2, column: 3]\n"
                "Syntax Error: Incompatible types: Cannot assign \"Float\" to \"Integer\" [line: 5, column: 9]\n"
                "Syntax Error: Incompatible types: Cannot assign \"Float\" to \"Integer\" [line: 8, column: 6]\n"
                "Syntax Error: Incompatible types: Cannot assign \"Float\" to \"Integer\" [line: 10, column: 8]\n"},
           Case{"an array method that gives nothing is no value to assign",
                "var a : array of Integer;\nvar n : Integer;\nn := a.Clear;",
                "Syntax Error: Expression expected [line: 3, column: 13]\n"},
           Case{"an array method that gives nothing is no value to print",
                "var a : array of Integer;\nPrintLn(a.Clear);",
                "Syntax Error: Expression expected [line: 2, column: 16]\n"});

// @Half passes, while @n is pointed at its @ (column 10) and @@Half at the second @ (column 11). f
// takes its form from @Count, so @Name is refused at column 6, with both routine forms spelled
// out. Calling the type TTask is reported at column 1, and passing it to Add at column 10, TTask's
// start. Column 16 is the "[" after not.
CASE_TABLE(RoutineValues,
           Case{"@ takes a routine, not a value nor another @",
                "function Half(x : Float) : Float; begin Result := x / 2; end;\nvar n := 3;\n"
                "var f := @Half;\nvar g := @n;\nvar h := @@Half;",
                "Syntax Error: unexpected \"@\" [line: 4, column: 10]\n"
                "Syntax Error: unexpected \"@\" [line: 5, column: 11]\n"},
           Case{"a routine value takes one of its own form",
                "function Count : Integer; begin Result := 1; end;\nfunction Name : String; begin Result := 'n'; end;\n"
                "var f := @Count;\nf := @Name;\nf := @Count;",
                "Syntax Error: Incompatible types: \"function Count: Integer\" and \"function Name: String\" [line: 4, column: 6]\n"},
           Case{"a routine type is no routine to call or take",
                "type TTask = procedure;\nTTask();\nvar list : array of TTask;\nlist.Add(TTask);",
                "Syntax Error: Function expected [line: 2, column: 1]\n"
                "Syntax Error: Function expected [line: 4, column: 10]\n"},
           Case{"not between two operands reads only as not in",
                "var b := 2 not [1, 2];",
                "Syntax Error: IN expected [line: 1, column: 16]\n"});

// Each bound is judged on its own, so the string range draws two messages, one per bound. 1 shl 40
// is 1099511627776, so the range would hold 1099511627777 elements; it is reported at column 24,
// the closing bracket. A mix of a range and a single value, as in [1..3, 7], is accepted.
CASE_TABLE(ArrayRanges,
           Case{"an array's ranges are of constant ordinals, not too many",
                "var k := 2;\nvar a : array of Integer;\na := [1..k];\na := [k..5];\nvar s := ['ab'..'zz'];\n"
                "var big := [0..1 shl 40];\nvar ok := [1..3, 7];",
                "Syntax Error: Constant expression expected [line: 3, column: 11]\n"
                "Syntax Error: Constant expression expected [line: 4, column: 9]\n"
                "Syntax Error: Ordinal expression expected [line: 5, column: 16]\n"
                "Syntax Error: Ordinal expression expected [line: 5, column: 21]\n"
                "Syntax Error: Range is too large [line: 6, column: 24]\n"});

CASE_TABLE(ForwardsAndArguments,
           Case{"a function written under an overloaded procedure's forward declaration is another routine",
                "procedure Greet(s : String); overload; forward;\nfunction Greet(s : String) : String;\nbegin\n  Result := s;\nend;",
                "Syntax Error: Overloaded procedure \"Greet\" must be marked with the \"overload\" directive [line: 2, column: 1]\n"
                "Syntax Error: The function \"Greet\" was forward declared but not implemented [line: 1, column: 11]\n"},
           Case{"an argument that does not fit is pointed at where it starts",
                "type TJob = procedure;\nprocedure Run(var j : TJob); begin end;\nvar job : TJob;\nRun(job());\n"
                "procedure Take(i : Integer); begin end;\nvar s := 'a';\nTake(s + 'b');",
                "Syntax Error: Argument 0 expects type \"procedure TJob\" [line: 4, column: 5]\n"
                "Syntax Error: Argument 0 expects type \"Integer\" instead of \"String\" [line: 7, column: 6]\n"});

}  // namespace
