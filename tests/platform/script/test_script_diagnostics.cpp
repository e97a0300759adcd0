// Compile diagnostics: a table of {script, the compiler's messages} as the rejecting suite folders
// see them (compiled only, pedantic hints on, one message per line).
#include <gtest/gtest.h>

#include <string>

#include "ScriptCaseTable.h"
#include "ScriptSuite.h"

namespace {

using namespace scriptcases;

// Each Case holds a title, a script and the exact text expected back, one message per line, and an
// empty text means the script must give no message. A visibility error sits at the member name
// after the dot: "o.F := 2;" puts F at column 3. In "procedure TB.P; begin F := 1; G := 2; end;"
// only the private G, at column 31, is refused, because F is protected and TB descends from TA.
// The unit case expects nothing even though TB reads TA's protected F through X. A private class
// constant reached through its class gets the "no accessible member" wording, not "not visible".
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
                ""},
           Case{"a record constant naming a private field",
                "type TR = record\n  private\n    F : Integer;\n  public\n    G : Integer;\nend;\nconst c : TR = (F : 1; G : 2);",
                "Syntax Error: Member symbol \"F\" is not visible from this scope [line: 7, column: 17]\n"},
           Case{"private class constant named through the class",
                "type T = class private const C = 1; end;\nPrintLn(T.C);",
                "Syntax Error: There is no accessible member with name \"C\" for type class of T [line: 2, column: 11]\n"});

// The message names the type that the lookup ran on. That is TK for an object, TR for a record and
// "class of TK" when the name is taken through the class itself. It is "array of String" for an
// array, "Integer" for a variable set to 5, and "void" for the parameterless procedure P. The
// column is the member name's first letter: "PrintLn(r.Nope);" puts Nope at 11, and "TK.Nope;"
// puts it at 4. A protected class variable written as T.V from the main program gets the same "no
// accessible member" text. An inherited call to a missing method is placed at its name, column 32.
CASE_TABLE(MemberLookup,
           Case{"unknown member of an object, a record and a class",
                "type TK = class X : Integer; end;\ntype TR = record Y : Integer; end;\n"
                "var k := TK.Create; var r : TR;\nk.Nope := 1;\nPrintLn(r.Nope);\nTK.Nope;",
                "Syntax Error: There is no accessible member with name \"Nope\" for type TK [line: 4, column: 3]\n"
                "Syntax Error: There is no accessible member with name \"Nope\" for type TR [line: 5, column: 11]\n"
                "Syntax Error: There is no accessible member with name \"Nope\" for type class of TK [line: 6, column: 4]\n"},
           Case{"unknown member of arrays, numbers and nothing",
                "procedure P; begin end;\nvar a : array of String; var n := 5;\n"
                "a.Frobnicate;\nPrintLn(n.Frobnicate);\nP.Frobnicate;",
                "Syntax Error: There is no accessible member with name \"Frobnicate\" for type array of String [line: 3, column: 3]\n"
                "Syntax Error: There is no accessible member with name \"Frobnicate\" for type Integer [line: 4, column: 11]\n"
                "Syntax Error: There is no accessible member with name \"Frobnicate\" for type void [line: 5, column: 3]\n"},
           Case{"a protected class variable written through the class",
                "type T = class protected class var V : Integer; end;\nT.V := 3;",
                "Syntax Error: There is no accessible member with name \"V\" for type class of T [line: 2, column: 3]\n"},
           Case{"inherited names a method the ancestors lack",
                "type T = class procedure P; end;\nprocedure T.P; begin inherited Missing; end;",
                "Syntax Error: Method \"Missing\" not found in ancestor class [line: 2, column: 32]\n"});

CASE_TABLE(PropertyAccess,
           Case{"reading a property that only writes, and one with no accessor yet",
                "type T = class\n  F : Integer;\n  property W : Integer write F;\n  property Twice : Integer read (Twice + 1);\nend;\n"
                "var o := T.Create;\no.W := 4;\nPrintLn(o.W);",
                "Syntax Error: Property cannot be read-accessed [line: 4, column: 34]\n"
                "Syntax Error: Cannot read a write only property [line: 8, column: 11]\n"},
           Case{"writing a property that only reads",
                "type T = class\n  F : Integer;\n  property R : Integer read F;\nend;\nvar o := T.Create;\no.R := 'x';\no.R += 2;",
                "Syntax Error: Cannot set a value for a read-only property [line: 6, column: 3]\n"
                "Syntax Error: Unexpected \"String Literal\" [line: 6, column: 8]\n"
                "Syntax Error: Cannot use combined assignment on property [line: 7, column: 5]\n"},
           Case{"accessors that cannot serve",
                "type TB = class private H : Integer; end;\n"
                "type T = class(TB)\n  const K = 3;\n  property A : Integer write K;\n  property B : Integer read H;\n"
                "  property C : Integer read Nowhere;\nend;",
                "Syntax Error: Constant \"K\" cannot be written to [line: 4, column: 30]\n"
                "Syntax Error: Field/method \"H\" not found [line: 5, column: 29]\n"
                "Syntax Error: Field/method \"Nowhere\" not found [line: 6, column: 29]\n"},
           Case{"write expressions that do nothing",
                "type T = class\n  F : Integer;\n  const K = 1;\n  property R : Integer read F;\n"
                "  property A : Integer write (R);\n  property B : Integer write (K);\n  property C : Integer write ();\n"
                "  property D : Integer write ((F));\n  property E : Integer write (Print(Value));\nend;",
                "Syntax Error: Cannot set a value for a read-only property [line: 5, column: 31]\n"
                "Warning: Property writer does nothing [line: 5, column: 30]\n"
                "Hint: Constant Instruction - has no effect [line: 6, column: 31]\n"
                "Warning: Property writer does nothing [line: 6, column: 30]\n"
                "Warning: Property writer does nothing [line: 7, column: 30]\n"},
           Case{"unclosed accessor expressions go on with the next part",
                "type T = class\n  F : Integer;\n  property A : Integer read (F + 1 write F;\n  property B : Integer read (F) write (F - 1);\nend;",
                "Syntax Error: \")\" expected [line: 3, column: 36]\n"
                "Syntax Error: \")\" expected [line: 4, column: 42]\n"
                "Syntax Error: \";\" expected [line: 4, column: 42]\n"
                "Syntax Error: Name expected [line: 4, column: 42]\n"},
           Case{"interfaces and external classes",
                "type I = interface\n  property P : Integer;\nend;\n"
                "type E = class external\n  F : Integer;\n  property P : Integer read (F);\n  property Q : Integer;\nend;",
                "Syntax Error: Neither \"read\" nor \"write\" directive found [line: 2, column: 23]\n"
                "Syntax Error: Anonymous methods not allowed here [line: 6, column: 29]\n"});

// Every mismatch between the helper's kind and the helped type is placed at the word "for", not at
// the type. "type H1 = record helper for TK" puts it at column 25, and "type H4 = helper for TP"
// at column 18. H5, an interface helper for an interface, is accepted, so the last script line
// adds nothing. Using a helper as the type of a variable or parameter is refused at the helper's
// name, columns 9 and 17. Inside a helper, a "public" section at the start is only hinted as
// redundant, "protected" is refused outright, and the second constant A is refused at its name,
// column 9.
CASE_TABLE(HelperDeclarations,
           Case{"the helper's kind must fit the helped type",
                "type TK = class end;\ntype IK = interface end;\ntype TP = procedure;\n"
                "type H1 = record helper for TK end;\ntype H2 = interface helper for TK end;\n"
                "type H3 = class helper for String end;\ntype H4 = helper for TP end;\ntype H5 = interface helper for IK end;",
                "Syntax Error: Record type expected [line: 4, column: 25]\n"
                "Syntax Error: Interface expected [line: 5, column: 28]\n"
                "Syntax Error: Class reference expected [line: 6, column: 24]\n"
                "Syntax Error: Helpers not allowed for delegates or function pointers [line: 7, column: 18]\n"},
           Case{"a helper is no type of values",
                "type H = helper for Integer end;\nvar x : H;\nprocedure P(a : H); begin end;",
                "Syntax Error: H is not a Type [line: 2, column: 9]\nSyntax Error: H is not a Type [line: 3, column: 17]\n"},
           Case{"helper members: public by default, no protected, no name twice",
                "type H = helper for Integer\n  public\n  protected\n  const A = 1;\n  const A = 2;\nend;",
                "Hint: Redundant specifier, visibility is already \"public\" [line: 2, column: 3]\n"
                "Syntax Error: Helpers do not supported \"protected\" visibility specifier [line: 3, column: 3]\n"
                "Syntax Error: Name \"A\" already exists [line: 5, column: 9]\n"});

// The duplicate message names the kind of the first declaration (field X, property P, class const
// C, class variable V) and stands at the second name. That is X at column 13 after "procedure",
// and the field P at column 3. V, declared again as a function with no body, also draws "not
// implemented" at the same place, while procedure X with an inline body does not. A second M
// without overload is only a hint. The record left open reports the repeated a at column 9 and
// then "END expected" at its last ";", column 20. In TS, Missing is unknown and F is a field. P,
// declared in TB with no visibility section, may not move to protected.
CASE_TABLE(MemberDeclarations,
           Case{"a name taken by another member is named by what it already is",
                "type T = class\n  X : Integer;\n  property P : Integer read X;\n  class const C = 1;\n  class var V : Integer;\n"
                "  procedure X; begin end;\n  P : String;\n  property C : Integer;\n  function V : Integer;\nend;",
                "Syntax Error: There is already a field with name \"X\" [line: 6, column: 13]\n"
                "Syntax Error: There is already a property with name \"P\" [line: 7, column: 3]\n"
                "Syntax Error: There is already a class const with name \"C\" [line: 8, column: 12]\n"
                "Syntax Error: There is already a class variable with name \"V\" [line: 9, column: 12]\n"
                "Syntax Error: Method \"V\" of class \"T\" not implemented [line: 9, column: 12]\n"},
           Case{"a method declared twice without overload",
                "type T = class\n  procedure M; begin end;\n  procedure M; begin end;\nend;",
                "Hint: Overloaded method \"M\" should be marked with the \"overload\" directive [line: 3, column: 13]\n"},
           Case{"a record's fields once each, the record closed",
                "type R = record\n  a, b, a : Integer;\n",
                "Syntax Error: There is already a field with name \"a\" [line: 2, column: 9]\n"
                "Syntax Error: END expected [line: 2, column: 20]\n"},
           Case{"a property brought forward from the parent",
                "type TB = class\n  F : Integer;\n  property P : Integer read F;\nend;\n"
                "type TS = class(TB)\n  protected\n    property Missing;\n    property F;\n    property P;\nend;",
                "Syntax Error: There is no accessible member with name \"Missing\" for type TS [line: 7, column: 14]\n"
                "Syntax Error: \"F\" is not a property [line: 8, column: 14]\n"
                "Syntax Error: Cannot demote property visibility [line: 9, column: 14]\n"},
           Case{"a property with neither type nor accessor",
                "type T = class\n  property P oops;\nend;",
                "Syntax Error: Colon \":\" expected [line: 2, column: 14]\n"});

CASE_TABLE(MethodDirectives,
           Case{"override needs a virtual method above it, reintroduce one to hide",
                "type TA = class\n  procedure V; virtual;\n  procedure S;\nend;\n"
                "type TB = class(TA)\n  procedure S; override;\n  procedure N; override;\n  procedure V; reintroduce;\nend;\n"
                "type TC = class(TB)\n  procedure V; reintroduce;\nend;\n"
                "procedure TA.V; begin end;\nprocedure TA.S; begin end;\nprocedure TB.V; begin end;\nprocedure TC.V; begin end;",
                "Syntax Error: Inherited method \"S\" isn't virtual. \"override\" not applicable [line: 6, column: 13]\n"
                "Syntax Error: No method \"N\" found in class: \"override\" not applicable [line: 7, column: 13]\n"
                "Syntax Error: Method \"V\" isn't overlapping a virtual method [line: 11, column: 13]\n"
                "Syntax Error: Method \"S\" of class \"TB\" not implemented [line: 6, column: 13]\n"
                "Syntax Error: Method \"N\" of class \"TB\" not implemented [line: 7, column: 13]\n"},
           Case{"final seals an override",
                "type TA = class\n  procedure V; virtual; abstract;\n  procedure P; final;\nend;\n"
                "type TB = class(TA)\n  procedure V; override; final;\nend;\n"
                "type TC = class(TB)\n  procedure V; override;\nend;",
                "Syntax Error: Cannot mark \"final\" without overriding [line: 3, column: 16]\n"
                "Syntax Error: Method \"V\" marked as final. \"override\" not applicable [line: 9, column: 16]\n"
                "Syntax Error: Method \"P\" of class \"TA\" not implemented [line: 3, column: 13]\n"
                "Syntax Error: Method \"V\" of class \"TB\" not implemented [line: 6, column: 13]\n"
                "Syntax Error: Method \"V\" of class \"TC\" not implemented [line: 9, column: 13]\n"},
           Case{"static is for class methods that are not virtual",
                "type T = class\n  class procedure A; static; begin end;\n  procedure B; static; begin end;\n"
                "  constructor C; static; begin end;\n  class procedure D; virtual; static; begin end;\nend;",
                "Syntax Error: Only non-virtual class methods can be marked as static [line: 3, column: 16]\n"
                "Syntax Error: Only non-virtual class methods can be marked as static [line: 4, column: 18]\n"
                "Syntax Error: Only non-virtual class methods can be marked as static [line: 5, column: 31]\n"},
           Case{"one default constructor per class",
                "type T = class\n  constructor A; default; begin end;\n  constructor B; default; begin end;\n"
                "  procedure P; default; begin end;\nend;\n"
                "type TS = class(T)\n  constructor C; default; begin end;\nend;",
                "Syntax Error: Class \"T\" already has \"A\" as default constructor [line: 3, column: 18]\n"
                "Syntax Error: Only a constructor can be marked as default [line: 4, column: 16]\n"},
           Case{"a plain routine is not virtual",
                "procedure P; virtual;\nbegin\nend;",
                "Syntax Error: BEGIN expected [line: 1, column: 14]\n"},
           Case{"a helper's method called through the helper wants its subject",
                "type H = helper for Integer\n  function Twice : Integer; begin Result := Self * 2; end;\nend;\n"
                "PrintLn(H.Twice(4));\nH.Twice;",
                "Syntax Error: More arguments expected [line: 5, column: 3]\n"});

// Errors for "is", "as" and "implements" stand at the operator: "b := n is TObject;" puts "is" at
// column 8, and "if o implements TObject" puts "implements" at column 6. An error for "new" stands
// instead at the operand, column 14 in "var a := new 'text';". With too many arguments it stands
// at the class name, and an unclosed "new (" is placed at its bracket. Among class casts, TC(a) to
// a descendant and TA(o) from TObject are accepted, but TA(b) between the unrelated TA and TB is
// not. A cast of 3 + 4 is placed at the "+", column 11, not at the first operand.
CASE_TABLE(ClassOperands,
           Case{"is and as want an object and a class reference",
                "var n : Integer; var o : TObject; var b : Boolean;\n"
                "b := n is TObject;\nb := o is n;\no := o as n;",
                "Syntax Error: Object expected [line: 2, column: 8]\n"
                "Syntax Error: Class reference expected [line: 3, column: 8]\n"
                "Syntax Error: Class reference expected [line: 4, column: 8]\n"},
           Case{"implements wants an object and an interface",
                "type IK = interface end;\nvar o : TObject;\n"
                "if 'text' implements IK then PrintLn(1);\nif o implements TObject then PrintLn(2);",
                "Syntax Error: Object expected [line: 3, column: 11]\n"
                "Syntax Error: Interface expected [line: 4, column: 6]\n"},
           Case{"new takes a class or a class reference",
                "var n := 3;\nvar a := new 'text';\nvar b := new n;\nvar c := new TObject(1, 2);",
                "Syntax Error: Class reference expected [line: 2, column: 14]\n"
                "Syntax Error: Class reference expected [line: 3, column: 14]\n"
                "Syntax Error: Too many arguments [line: 4, column: 14]\n"},
           Case{"new with an unclosed bracket", "var a := new (TObject;",
                "Syntax Error: \")\" expected [line: 1, column: 14]\n"},
           Case{"a class cast takes objects of its own line of classes only",
                "type TA = class end;\ntype TB = class end;\ntype TC = class(TA) end;\n"
                "var a : TA; var b : TB; var o : TObject;\n"
                "o := TA(b);\no := TC(a);\na := TA(o);\no := TA(TC(a));\no := TB('b');\no := TA(3 + 4);",
                "Syntax Error: Incompatible types: \"TB\" and \"TA\" [line: 5, column: 9]\n"
                "Syntax Error: Incompatible types: \"String\" and \"TB\" [line: 9, column: 9]\n"
                "Syntax Error: Incompatible types: \"Integer\" and \"TA\" [line: 10, column: 11]\n"});

CASE_TABLE(ClassContext,
           Case{"a class's own declarations have no object",
                "type T = class\n  F : Integer;\n  procedure M; begin end;\n  class var V : Integer := F;\n"
                "  class var P := @M;\n  function G : Integer; begin Result := 1; end;\n"
                "  class property Q : Integer read (G);\nend;",
                "Syntax Error: Object reference needed to read/write an object field [line: 4, column: 28]\n"
                "Syntax Error: Class method or constructor expected [line: 5, column: 19]\n"
                "Syntax Error: Class method or constructor expected [line: 7, column: 36]\n"},
           Case{"an overload that is a class method may be called from one",
                "type T = class\n  procedure M(i : Integer); overload; begin end;\n"
                "  class procedure M(s : String); overload; begin end;\n  class procedure C; begin M('x'); end;\nend;",
                ""},
           Case{"an abstract method has no body",
                "type T = class\n  procedure A; virtual; abstract; begin end;\n  procedure B; virtual; abstract;\nend;\n"
                "procedure T.B; begin end;",
                "Syntax Error: \"T.A\" is declared \"abstract\", no implementation allowed [line: 2, column: 13]\n"
                "Syntax Error: \"T.B\" is declared \"abstract\", no implementation allowed [line: 5, column: 13]\n"},
           Case{"a name declared again is told what it was first",
                "type T = partial class\n  F : Integer;\nend;\ntype T = partial class\n  property F : Integer read F;\nend;\n"
                "type T = partial class\n  F : String;\nend;",
                "Syntax Error: There is already a field with name \"F\" [line: 5, column: 12]\n"
                "Syntax Error: There is already a field with name \"F\" [line: 8, column: 3]\n"});

// Indexing an object with no default property is placed at the "[". That is column 11 in "var x :=
// o[2];" and column 21 after "o.ClassType", where the class named is TClass. A bare "o.P;" is
// refused, while the bare field "o.F;" on the next line adds no message. Empty brackets after a
// property give "Not a method" at the "(". After a property marked reintroduce they give only a
// hint, and "o.P(;" adds ")" expected at the ";", column 13. A parent with an unknown name gives
// one message at that name, column 16, and o.ClassName still compiles.
CASE_TABLE(PropertyUse,
           Case{"an index on an object with no default property",
                "type T = class end;\nvar o := T.Create;\nvar x := o[2];\nvar c := o.ClassType[1];",
                "Syntax Error: Class \"T\" has no default property [line: 3, column: 11]\n"
                "Syntax Error: Class \"TClass\" has no default property [line: 4, column: 21]\n"},
           Case{"a property standing alone is no statement",
                "type T = class\n  F : Integer;\n  property P : Integer read F;\nend;\nvar o := T.Create;\no.P;\no.F;",
                "Syntax Error: Invalid Instruction - function or assignment expected [line: 6, column: 3]\n"},
           Case{"brackets after a property",
                "type T = class\n  F : Integer;\n  property P : Integer read F;\nend;\nvar o := T.Create;\nPrintLn(o.P());",
                "Syntax Error: Not a method [line: 6, column: 12]\n"},
           Case{"brackets after a property that replaced a method",
                "type T = class\n  F : Integer;\n  property P : Integer read F reintroduce;\nend;\nvar o := T.Create;\n"
                "PrintLn(o.P());\nPrintLn(o.P(;",
                "Hint: Property \"P\" reintroduced a method, you should remove empty brackets () [line: 6, column: 12]\n"
                "Hint: Property \"P\" reintroduced a method, you should remove empty brackets () [line: 7, column: 12]\n"
                "Syntax Error: \")\" expected [line: 7, column: 13]\n"},
           Case{"a class whose parent is unknown still comes from TObject",
                "type T = class(TNowhere) end;\nvar o := T.Create;\nPrintLn(o.ClassName);",
                "Syntax Error: Unknown name \"TNowhere\" [line: 1, column: 16]\n"});

// In the static TS, the instance method P is refused at its name, and TD inherits the rule for G.
// "var s : TS;" is placed at its colon, column 7. TS.Create is placed at Create, column 4. "var t
// := new TS;" gives the instantiation message at TS (column 14) before the one at ":=" (column 7),
// and the "not implemented" messages for P and G come last. Calling an abstract class method
// through its class gives "Error:", not "Syntax Error:". Only the constructor may set the readonly
// F: the writer F is refused at column 37, and M's assignment at its ":=", column 24. A repeated
// interface is placed at the second I, column 28.
CASE_TABLE(ClassKinds,
           Case{"a static class has class members only and makes no objects",
                "type TS = static class\n  class function F : Integer; begin Result := 1; end;\n  procedure P;\nend;\n"
                "type TD = class(TS)\n  function G : Integer;\nend;\n"
                "var s : TS;\nTS.Create;\nvar t := new TS;",
                "Syntax Error: Class \"TS\" is static, no instances allowed [line: 3, column: 13]\n"
                "Syntax Error: Class \"TD\" is static, no instances allowed [line: 6, column: 12]\n"
                "Syntax Error: Class \"TS\" is static, no instances allowed [line: 8, column: 7]\n"
                "Syntax Error: Class \"TS\" is static, instantiation not allowed [line: 9, column: 4]\n"
                "Syntax Error: Class \"TS\" is static, instantiation not allowed [line: 10, column: 14]\n"
                "Syntax Error: Class \"TS\" is static, no instances allowed [line: 10, column: 7]\n"
                "Syntax Error: Method \"P\" of class \"TS\" not implemented [line: 3, column: 13]\n"
                "Syntax Error: Method \"G\" of class \"TD\" not implemented [line: 6, column: 12]\n"},
           Case{"an abstract class method called through its class",
                "type T = class\n  class procedure V; virtual; abstract;\nend;\nT.V;",
                "Error: Trying to use an abstract class [line: 4, column: 3]\n"},
           Case{"readonly fields are written by constructors only",
                "type T = class\n  F : Integer; readonly;\n  property P : Integer read F write F;\n"
                "  constructor Create; begin F := 1; end;\n  procedure M; begin F := 2; end;\nend;",
                "Syntax Error: Field \"F\" is readonly [line: 3, column: 37]\n"
                "Syntax Error: Cannot assign a value to the left-side argument [line: 5, column: 24]\n"},
           Case{"an interface named twice, record fields after methods",
                "type I = interface end;\ntype T = class(TObject, I, I) end;\n"
                "type R = record\n  A : Integer;\n  procedure M; begin end;\n  B : Integer;\nend;",
                "Syntax Error: Interface \"I\" already implemented [line: 2, column: 28]\n"
                "Syntax Error: Record fields must be declared before record methods [line: 6, column: 3]\n"});

// A second "+=" for String is refused at the repeated type name, column 21. Leaving the type out
// gives "Type expected" at "uses", column 21, followed by a parameter mismatch at A, column 26,
// because A takes a String that the operator no longer names. A type name where the operator
// should stand is refused at that name, column 18, and no later message about A follows. Comparing
// the class reference variable c with the object o is placed at the "=", column 6. This case and
// the third show that errors about an operator are placed at the operator token.
CASE_TABLE(ClassOperators,
           Case{"one class operator per operator and type",
                "type T = class\n  procedure A(s : String); begin end;\n  procedure B(s : String); begin end;\n"
                "  class operator += String uses A;\n  class operator += String uses B;\nend;",
                "Syntax Error: Class operator already defined for type \"String\" [line: 5, column: 21]\n"},
           Case{"a class operator without its type",
                "type T = class\n  procedure A(s : String); begin end;\n  class operator += uses A;\nend;",
                "Syntax Error: Type expected [line: 3, column: 21]\n"
                "Syntax Error: Method \"A\" has an incompatible parameter type [line: 3, column: 26]\n"},
           Case{"a class operator that is no operator",
                "type T = class\n  procedure A(s : String); begin end;\n  class operator String uses A;\nend;",
                "Syntax Error: Overloadable operator expected [line: 3, column: 18]\n"},
           Case{"a class reference compared with an object",
                "type TC = class of TObject;\nvar c : TC; var o : TObject;\nif c = o then PrintLn(1);",
                "Syntax Error: Class reference expected [line: 3, column: 6]\n"});

// Assigning a String to a property whose setter S takes an Integer is reported as argument 0 of S,
// at the property name, column 3. Writing the instance property P through the class T draws two
// messages at that same place: one says the writer should be static, the other asks for a class
// method. A default of 'x' on an Integer property is placed at the word default, column 31. Q,
// with default 3 and a description, compiles with no message. "description;" with no text gives
// "String expected" at the ";", column 42.
CASE_TABLE(PropertySetters,
           Case{"a value a setter does not take",
                "type T = class\n  procedure S(v : Integer); begin end;\n  property P : Integer write S;\nend;\n"
                "var o := T.Create;\no.P := 'x';",
                "Syntax Error: Argument 0 expects type \"Integer\" instead of \"String\" [line: 6, column: 3]\n"},
           Case{"an object's setter through the class",
                "type T = class\n  procedure S(v : Integer); begin end;\n  property P : Integer write S;\nend;\nT.P := 1;",
                "Syntax Error: Write access of property should be a static method [line: 5, column: 3]\n"
                "Syntax Error: Class method or constructor expected [line: 5, column: 3]\n"},
           Case{"a default value and a description",
                "type T = class\n  F : Integer;\n  property P : Integer read F default 'x';\n"
                "  property Q : Integer read F default 3 description 'the count';\n  property R : Integer read F description;\nend;",
                "Syntax Error: Incompatible types: \"Integer\" and \"String\" [line: 3, column: 31]\n"
                "Syntax Error: String expected [line: 5, column: 42]\n"});

// B is read by the public property P, and N is called from Q, so only A and M count as unused. M
// is listed even though its body exists, because nothing calls it. The hint that private virtual M
// cannot be overridden stands at "virtual", column 18, and comes before both unused hints. Those
// hints point at the names: A at column 5 and M at column 15. An array property read through the
// field F wants a function, placed at F, column 42. An index given by the variable n is refused at
// "read", column 32, the word after it.
CASE_TABLE(PrivateMembers,
           Case{"private members nothing uses",
                "type T = class\n  private\n    A : Integer;\n    B : Integer;\n    procedure M; virtual;\n    procedure N;\n"
                "  public\n    property P : Integer read B;\n    procedure Q;\nend;\n"
                "procedure T.M; begin end;\nprocedure T.N; begin end;\nprocedure T.Q; begin N; end;",
                "Hint: Private virtual methods cannot be overridden [line: 5, column: 18]\n"
                "Hint: Private field \"A\" declared but never used [line: 3, column: 5]\n"
                "Hint: Private method \"M\" declared but never used [line: 5, column: 15]\n"},
           Case{"array properties read through functions, index values are constants",
                "var n : Integer;\ntype T = class\n  F : Integer;\n  function G(i : Integer) : Integer; begin Result := i; end;\n"
                "  property A[i : Integer] : Integer read F;\n  property B : Integer index n read G;\nend;",
                "Syntax Error: Function expected [line: 5, column: 42]\n"
                "Syntax Error: Constant expression expected [line: 6, column: 32]\n"});

CASE_TABLE(PartialClasses,
           Case{"every part of a partial class says the same modifiers",
                "type T = partial class end;\ntype T = class abstract partial end;\ntype T = partial class end;\n"
                "type U = class sealed partial end;\ntype U = class sealed partial end;",
                "Syntax Error: Modifiers do not match previous \"partial\" declaration of class [line: 2, column: 25]\n"},
           Case{"a part that turns external keeps a parent that is not",
                "type T = partial class end;\ntype T = class external partial\nend;",
                "Syntax Error: Modifiers do not match previous \"partial\" declaration of class [line: 2, column: 25]\n"
                "Syntax Error: External classes must inherit from an external class or Object [line: 3, column: 1]\n"});

// The call Put(a, a) inside the one-argument Put finds no matching version, and the message stands
// at the call, column 47. The two-argument Put is declared on the next line, after the body that
// calls it, so at this point only the one-argument version is known.
CASE_TABLE(OverloadedMethods,
           Case{"a method marked overload called before its other versions are declared",
                "type H = helper for String\n  procedure Put(a : Integer); overload; begin Put(a, a); end;\n"
                "  procedure Put(a, b : Integer); overload; begin end;\nend;",
                "Syntax Error: There is no overloaded version of \"Put\" that can be called with these arguments "
                "[line: 2, column: 47]\n"});

CASE_TABLE(MethodPlacement,
           Case{"a class operator's method must exist",
                "type T = class\n  class operator += Integer uses Nothing;\n  class operator + Integer uses Nothing;\nend;",
                "Syntax Error: Procedure expected [line: 2, column: 34]\n"
                "Syntax Error: Function expected [line: 3, column: 33]\n"},
           Case{"no overloads below an external class",
                "type TE = class external end;\ntype TS = class(TE)\n  procedure P; overload; begin end;\nend;",
                "Syntax Error: Overload not allowed [line: 3, column: 3]\n"},
           Case{"a method is implemented at the top level only",
                "type T = class\n  procedure A;\n  procedure B;\nend;\n"
                "procedure T.A;\nbegin\n  procedure T.B;\n  begin\n  end;\nend;",
                "Syntax Error: Unexpected method implementation [line: 7, column: 3]\n"});

// Marking a method of a non-external class external is placed at "external", column 16. The method
// then also counts as not implemented, at its name, column 13. Q in the external class TE is
// accepted. "forward" after an external routine is only a hint, at "forward", column 28. External
// property errors stand at the word property: B takes a parameter but has no result type (column
// 36), and C takes two parameters, more than one (column 48). D, with no parameter and a result
// type, is accepted.
CASE_TABLE(ExternalDeclarations,
           Case{"external methods belong to external classes",
                "type T = class\n  procedure P; external 'p';\nend;\n"
                "type TE = class external\n  procedure Q; external 'q';\nend;",
                "Syntax Error: \"T.P\" is not external [line: 2, column: 16]\n"
                "Syntax Error: Method \"P\" of class \"T\" not implemented [line: 2, column: 13]\n"},
           Case{"forward after external, external properties",
                "procedure A; external 'a'; forward;\nprocedure B(x : Integer); external property;\n"
                "function C(x, y : Integer) : Integer; external property;\nfunction D : Integer; external property;",
                "Hint: \"forward\" is meaningless for external functions [line: 1, column: 28]\n"
                "Syntax Error: External properties require a type [line: 2, column: 36]\n"
                "Syntax Error: External properties can only have zero or one argument [line: 3, column: 48]\n"});

// The body "procedure T.M;" for "class method M" gives two messages. The one at M, column 13, is
// for the missing "class"; the one at the ";", column 14, is for the wrong keyword. "function
// T.F();" gives both of its messages at its ";", column 15: F was declared a function with Integer
// and the body states no result type. The empty brackets draw no message of their own. A nested
// record type R declared twice inside T is refused at the second R, column 8.
CASE_TABLE(MethodImplementations,
           Case{"an implementation repeats how its method was declared",
                "type T = class\n  class method M;\n  function F : Integer;\nend;\n"
                "procedure T.M;\nbegin\nend;\nfunction T.F();\nbegin\n  Result := 1;\nend;",
                "Syntax Error: Declaration should start with \"class\" [line: 5, column: 13]\n"
                "Syntax Error: Declaration should be \"method\" [line: 5, column: 14]\n"
                "Syntax Error: Function type expected [line: 8, column: 15]\n"
                "Syntax Error: Result type should be \"Integer\" [line: 8, column: 15]\n"},
           Case{"a record type declared twice in one scope",
                "type T = class\n  type R = record A : Integer; end;\n  type R = record B : Integer; end;\nend;",
                "Syntax Error: Name \"R\" already exists [line: 3, column: 8]\n"});

CASE_TABLE(ForwardDeclarations,
           Case{"a body differing from its forward declaration is still its body",
                "function Area(w : Integer) : Integer; forward;\nprocedure Log(n : Integer); forward;\n"
                "procedure Area(var w : Integer); begin Result := w; end;\nfunction Log(const size : Integer) : Integer; begin end;",
                "Syntax Error: Declaration should be \"function\" [line: 3, column: 34]\n"
                "Syntax Error: Result type should be \"Integer\" [line: 3, column: 34]\n"
                "Syntax Error: Parameter 0 (w) - Value-parameter expected [line: 3, column: 34]\n"
                "Syntax Error: Declaration should be \"procedure\" [line: 4, column: 47]\n"
                "Syntax Error: Parameter 0 (n) - Value-parameter expected [line: 4, column: 47]\n"
                "Syntax Error: Parameter 0 - Name \"n\" expected [line: 4, column: 47]\n"},
           Case{"parameter counts and defaults against the forward declaration",
                "procedure Show; forward;\nprocedure Pad(n : Integer = 2); forward;\nprocedure Cut(n : Integer); forward;\n"
                "procedure Show(x : String); begin end;\nprocedure Pad(n : Integer); begin end;\n"
                "procedure Cut(n : Integer = 5);\nbegin end;",
                "Syntax Error: Expected 0 parameters (instead of 1) [line: 4, column: 29]\n"
                "Syntax Error: Parameter 0 (n) - default value at implementation does not match declaration or forward "
                "[line: 6, column: 32]\n"},
           Case{"a method's implementation says its declared default or none",
                "type T = class procedure P(a : Integer = 1); procedure Q(a : Integer = 1); end;\n"
                "procedure T.P(a : Integer = 2); begin end;\nprocedure T.Q(a : Integer); begin end;",
                "Syntax Error: Parameter 0 (a) - default value at implementation does not match declaration or forward "
                "[line: 2, column: 31]\n"},
           Case{"a routine declared forward twice",
                "procedure Go; forward;\nprocedure Go; forward;\nprocedure Go; begin end;",
                "Syntax Error: There is already a forward declaration of this function [line: 2, column: 15]\n"},
           Case{"defaults: none for references, and none missing after the first",
                "procedure A(var x : Integer = 1; const y : String = ''); begin end;\n"
                "procedure B(x : Integer = 1; y : String); begin end;\ntype TP = procedure(a : Integer = 0; b : Float);",
                "Syntax Error: var parameter cannot have a default value [line: 1, column: 29]\n"
                "Syntax Error: const parameter cannot have a default value [line: 1, column: 51]\n"
                "Syntax Error: Default value required [line: 2, column: 40]\n"
                "Syntax Error: Default value required [line: 3, column: 47]\n"});

CASE_TABLE(OpenArraysOfConst,
           Case{"an array of const is a parameter's or a named type's, and has no bounds",
                "type TValues = array of const;\nprocedure Show(const v : array of const); begin end;\n"
                "procedure Fix(const v : array [0..1] of const); begin end;\nvar x : array of const;\n"
                "function Make : array of const; begin end;\nShow([1, 'a']);",
                "Syntax Error: No indices expected for open array [line: 3, column: 41]\n"
                "Syntax Error: Type expected [line: 4, column: 18]\n"
                "Syntax Error: Type expected [line: 5, column: 26]\n"
                "Hint: Result is never used [line: 5, column: 39]\n"});

CASE_TABLE(ExitValues,
           Case{"exit with a call that gives nothing, and with empty parentheses",
                "function F : Integer;\nbegin\n  Exit PrintLn('x');\nend;\nfunction G : String;\nbegin\n  Exit();\nend;\n"
                "procedure P;\nbegin\n  Exit();\nend;",
                "Syntax Error: Invalid Exit argument [line: 3, column: 8]\n"
                "Syntax Error: Expression expected [line: 7, column: 8]\n"},
           Case{"unreachable code is said before what is wrong in it",
                "var i : Integer;\nraise Exception.Create('x');\ni := 'a';",
                "Warning: Unreachable code [line: 3, column: 1]\n"
                "Syntax Error: Incompatible types: Cannot assign \"String\" to \"Integer\" [line: 3, column: 6]\n"});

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

// "while 'x'" is placed at while, column 1, but "repeat until 1" at until, column 8. The empty FOR
// hint stands at the ";" that takes the body's place, column 20. Assigning to the loop variable is
// flagged at i for "i := 2" (column 26) and at the ":=" of the inner loop over i (column 40).
// For-in mismatches stand at "in", column 7. "for f in Integer" also gets the empty-loop hint at
// column 21, while the loop over 'ab' draws no message. With TO missing, the parser reports at 10
// and then "DO expected" at the ";". A string step is refused at the string, column 26.
CASE_TABLE(Loops,
           Case{"conditions must be Boolean", "while 'x' do ;\nrepeat until 1;",
                "Syntax Error: Boolean expected [line: 1, column: 1]\nSyntax Error: Boolean expected [line: 2, column: 8]\n"},
           Case{"empty loops and writes to the loop variable",
                "var i : Integer;\nfor i := 1 to 3 do ;\nfor i := 1 to 3 do begin i := 2; for i := 1 to 2 do PrintLn(i); end;",
                "Hint: Empty FOR loop [line: 2, column: 20]\n"
                "Warning: Assignment to FOR-Loop variable [line: 3, column: 26]\n"
                "Warning: Assignment to FOR-Loop variable [line: 3, column: 40]\n"},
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

// In the class function C, both P (a property read from a field) and F itself need an object,
// placed at P (column 13) and F (column 17). Through the class, T.P, read from a field, gives one
// message at P, column 12. T.Q, read through the instance function G, gives two at Q, column 8:
// one says the reader should be static, the other asks for a class method. So a property read from
// a field and one read through a method are reported differently.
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
                "Syntax Error: There is already a property with name \"P\" [line: 1, column: 67]\n"},
           Case{"sets of what cannot be counted", "type TS = set of String;",
                "Syntax Error: Enumeration expected [line: 1, column: 15]\n"},
           Case{"numbers too large for their type",
                "var i := $1FFFFFFFFFFFFFFFF;\nvar f := 1e999;",
                "Syntax Error: Invalid integer constant \"$1FFFFFFFFFFFFFFFF\"\n"
                "Syntax Error: Invalid floating point constant \"1e999\" [line: 2, column: 10]\n"},
           Case{"an empty else", "var b := True;\nif b then PrintLn(1) else;",
                "Hint: Empty ELSE block [line: 2, column: 26]\n"});

// A directive's column is that of the first letter after "{$", so the second {$else}, the extra
// {$POP} and {$Nothing} all sit at column 3. A directive inside a false {$ifdef X} block is not
// checked, and {$region}/{$endregion} is accepted. The unknown name is reported in capitals,
// "NOTHING". A resourcestring given 12 is refused at its ";", column 22. An if-expression on 'x'
// is refused at "if", column 10.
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

CASE_TABLE(SyntaxStops,
           Case{"a lexer error past the point where the compile stopped is never met",
                "var x := 1 +;\nvar s := 'open", "Syntax Error: Expression expected [line: 1, column: 13]\n"},
           Case{"a lexer error met before the parser's own", "var s := 'open",
                "Syntax Error: Unterminated string [line: 1, column: 10]\n"},
           Case{"the end of the text stands where its last token starts", "var v : Integer :=",
                "Syntax Error: Expression expected [line: 1, column: 17]\n"},
           Case{"a missing name, then what follows it at the same place", "type T = class(",
                "Syntax Error: Name expected [line: 1, column: 15]\nSyntax Error: \")\" expected [line: 1, column: 15]\n"},
           Case{"what is not a class name in a class's ancestors and references",
                "type T = class(TObject, nil) end;\ntype C = class of Dummy;\ntype D = class of ;",
                "Syntax Error: Name expected [line: 1, column: 25]\nSyntax Error: Unknown name \"Dummy\" [line: 2, column: 19]\n"
                "Syntax Error: Name expected [line: 3, column: 19]\nSyntax Error: \";\" expected [line: 3, column: 19]\n"},
           Case{"a constant's missing name ends the compile", "const = 1;\nvar i := 'x' + 1;",
                "Syntax Error: Name expected [line: 1, column: 7]\n"},
           Case{"a type in an expression is a cast", "type TE = (a, b);\nvar e := TE;",
                "Syntax Error: \"(\" expected [line: 2, column: 12]\n"},
           Case{"a routine of no parameters closes its brackets", "procedure P; begin end;\nP(1);",
                "Syntax Error: \")\" expected [line: 2, column: 3]\n"},
           Case{"a record constant is written in brackets", "type TR = record x : Integer; end;\nconst c : TR = 1;",
                "Syntax Error: \"(\" expected [line: 2, column: 16]\n"},
           Case{"a FOR without its assignment", "var i : Integer;\nfor i 1 to 2 do;",
                "Syntax Error: \":=\" expected [line: 2, column: 7]\n"},
           Case{"a case branch with a value for a statement", "var i : Integer;\ncase i of 1 : 2 end;",
                "Syntax Error: \";\" expected [line: 2, column: 15]\n"},
           Case{"letters right after a number's digits", "var i := 12;\ni := 34xy;",
                "Syntax Error: Number, point or exponent expected (found \"x\") [line: 2, column: 8]\n"},
           Case{"a binary or hexadecimal number without its digits", "var i := 0b2;", 
                "Syntax Error: Binary digit expected (found \"2\") [line: 1, column: 12]\n"},
           Case{"a hexadecimal number without its digits", "var i := 0xZ1;",
                "Syntax Error: Hexadecimal digit expected (found \"Z\") [line: 1, column: 12]\n"},
           Case{"a triple-quoted text with text after its opening quotes closes on its line",
                "var a := ''' one ''';\nvar b := ''' two\n''';\nvar c := 1 + 'x';",
                "Syntax Error: Incorrect triple apostrophe string [line: 2, column: 10]\n"},
           Case{"a triple-quoted text's lines start no further left than its closing quotes",
                "var s := '''\n  in\n x\n  ''';\nvar c := 1 + 'x';",
                "Syntax Error: Incorrect triple apostrophe string indentation [line: 1, column: 10]\n"},
           Case{"a double-quoted text open to the end of the text", "var i := 1;\nvar s := \"one\ntwo\n",
                "Syntax Error: End of string constant not found (end of file) [line: 5, column: 1]\n"},
           Case{"a lone ampersand is no name", "var & := 1;\nvar j := 'x' + 1;",
                "Syntax Error: Name expected [line: 1, column: 5]\n"},
           Case{"a dot followed by no name ends the compile", "var s := 'ab';\nvar n := s.;\nn := 'x' * 2;",
                "Syntax Error: Name expected [line: 2, column: 12]\n"});

CASE_TABLE(Instructions,
           Case{"values that are computed and dropped",
                "'abc';\nvar s := 'x';\ns;",
                "Hint: Constant Instruction - has no effect [line: 1, column: 1]\n"
                "Syntax Error: Invalid Instruction - function or assignment expected [line: 3, column: 1]\n"},
           Case{"constants are known while compiling",
                "var v := 1;\nconst c = v + 1;\ntype TE = (x = v, y = 1.5);\nvar w := 'a';\nresourcestring r = w;",
                "Syntax Error: Constant expression expected [line: 2, column: 11]\n"
                "Syntax Error: Constant expression expected [line: 3, column: 17]\n"
                "Syntax Error: Integer expression expected [line: 3, column: 26]\n"
                "Syntax Error: Constant expression expected [line: 5, column: 21]\n"},
           Case{"a bare raise re-raises only inside an except block",
                "try except raise; end;\nprocedure P; begin raise; end;",
                "Syntax Error: Expression expected [line: 2, column: 25]\n"},
           Case{"a procedure as a case selector", "procedure P; begin end;\ncase P of 1 : ; end;",
                "Syntax Error: Expression expected [line: 2, column: 8]\n"},
           Case{"an unknown name in an expression ends the compile",
                "var i := 1 + nothing;\nvar s : String := 1;",
                "Syntax Error: Unknown name \"nothing\" [line: 1, column: 14]\n"},
           Case{"what an anonymous routine may not reach",
                "var g : Integer;\nvar p : procedure (s : String);\nprocedure Q(a : Integer);\nvar l := 1;\n"
                "begin\n  var f : function : Integer := lambda => l + a;\n  p := lambda (s) => PrintLn(s);\nend;\n"
                "var h := lambda => g;\nvar k : procedure := lambda Inc(g) end;\n",
                "Syntax Error: Symbol \"l\" cannot be captured [line: 6, column: 43]\n"
                "Syntax Error: Symbol \"a\" cannot be captured [line: 6, column: 47]\n"
                "Syntax Error: Unexpected \"=>\" for a lambda statement [line: 7, column: 22]\n"
                "Syntax Error: Symbol \"g\" cannot be captured [line: 10, column: 33]\n"},
           Case{"a lambda's statements run to its end", "var p : procedure;\np := lambda begin PrintLn(1) end;\np;",
                "Syntax Error: End of block expected [line: 3, column: 2]\n"},
           Case{"what stands where a block should close",
                "procedure P;\nbegin\n  while True do begin\n    P\n    begin\n  end;\nend;",
                "Syntax Error: \"end\" expected but \"begin\" found [line: 5, column: 5]\n"},
           Case{"a routine's body ends with ensure or end", "procedure P;\nbegin\n  P\n  P;\nend;",
                "Syntax Error: \"ensure\" or \"end\" expected but identifier found [line: 4, column: 3]\n"},
           Case{"an else inside a repeat", "repeat\n  else\nuntil True;",
                "Syntax Error: \"until\" expected but \"else\" found [line: 2, column: 3]\n"},
           Case{"the text ends inside a block", "var i : Integer;\nbegin\n  i := 1;",
                "Syntax Error: End of block expected [line: 3, column: 9]\n"},
           Case{"the text ends where a statement should be", "var i : Integer;\nfor i := 1 to 2 do",
                "Syntax Error: End of block expected [line: 2, column: 17]\n"},
           Case{"contracts known while compiling", "procedure P(i : Integer);\nrequire\n  i > 0;\n  1 = 1;\nbegin\nend;",
                "Warning: Constant condition [line: 4, column: 3]\n"},
           Case{"a contract that does not end where it should", "procedure P;\nrequire\n  True : 'x');\nbegin\nend;",
                "Warning: Constant condition [line: 3, column: 3]\nSyntax Error: \";\" expected [line: 3, column: 13]\n"},
           Case{"class before something that is no method", "type T = class\n  class X : Integer;\nend;",
                "Syntax Error: PROCEDURE or FUNCTION expected [line: 2, column: 9]\n"},
           Case{"an external name that is no string", "procedure P; external 12;",
                "Syntax Error: String expected [line: 1, column: 23]\n"},
           Case{"a class or interface declared in a parameter", "procedure P(a : class);\nbegin end;",
                "Syntax Error: Type expected [line: 1, column: 22]\n"},
           Case{"a variable with neither type nor value", "var s;",
                "Syntax Error: Colon \":\" expected [line: 1, column: 6]\n"},
           Case{"directives missing what they take", "{$HINT }\n{$HINTS}\n{$R 12}\nvar i := 1;",
                "Syntax Error: String expected [line: 1, column: 8]\nSyntax Error: ON/OFF expected [line: 2, column: 8]\n"
                "Syntax Error: String expected [line: 3, column: 5]\n"},
           Case{"a fatal directive ends the text", "{$FATAL 'stop here'}\nvar s := 'never read",
                "Compile Error: stop here [line: 1, column: 3]\n"},
           Case{"an unclosed directive wants its brace after its last word", "var i := 1;\n{$ifdef some thing",
                "Syntax Error: \"}\" expected [line: 2, column: 14]\n"},
           Case{"an open block read to the end of the text is reported at its opening directive",
                "{$ifdef A}\n{$else}\nvar i := 1;",
                "Syntax Error: Unbalanced conditional directive [line: 1, column: 3]\n"},
           Case{"an open block skipped to the end: at its else, or at the name tested when text was skipped",
                "{$ifndef Q}\n{$else}", "Syntax Error: Unbalanced conditional directive [line: 2, column: 3]\n"},
           Case{"an open block skipped over text to the end", "var k := 0;\n{$ifdef  Missing}\nk := 1;",
                "Syntax Error: Unbalanced conditional directive [line: 2, column: 10]\n"},
           Case{"conditions that test no name or no truth value are read as taken",
                "{$ifdef 12}\nvar a := 1;\n{$endif}\n{$define 'x'}\n{$IF 7.5}\nvar b := a;\n{$endif}\nb := '';",
                "Syntax Error: Name expected [line: 1, column: 9]\nSyntax Error: Name expected [line: 4, column: 10]\n"
                "Syntax Error: Boolean expected [line: 5, column: 3]\n"
                "Syntax Error: Incompatible types: Cannot assign \"String\" to \"Integer\" [line: 8, column: 6]\n"},
           Case{"an unclosed directive of an unknown name", "var i := 1;\n{$Whatever i",
                "Syntax Error: Compiler switch \"WHATEVER\" unknown [line: 2, column: 3]\n"},
           Case{"hint levels", "procedure Test; begin end;\n{$HINTS OFF}\ntest;\n{$HINTS NORMAL}\ntest;\n{$HINTS PEDANTIC}\ntest;",
                "Hint: \"test\" does not match case of declaration (\"Test\") [line: 7, column: 1]\n"},
           Case{"an except handler names its variable and class", "try except on E do ; end;",
                "Syntax Error: Colon \":\" expected [line: 1, column: 17]\n"},
           Case{"a parameter whose type stands before its name", "procedure P(const Integer v);\nbegin end;",
                "Syntax Error: Colon \":\" expected [line: 1, column: 27]\n"},
           Case{"several variables take no type from a value", "var i, j = 1;",
                "Syntax Error: Colon \":\" expected [line: 1, column: 10]\n"},
           Case{"the text ends inside a class", "type T = class\n  F : Integer;",
                "Syntax Error: Name expected [line: 2, column: 14]\n"},
           Case{"sets: a missing of, Include's two arguments, elements and casts out of range",
                "type TE = (a, b);\ntype TS = set of TE;\nvar s : TS;\ns := s + [TE(5)];\nInclude(s);",
                "Syntax Error: Element is out of set bounds [line: 4, column: 11]\nSyntax Error: \",\" expected [line: 5, column: 10]\n"},
           Case{"a set with too many elements for an integer", "type TE = (x = 1, y = 40);\ntype TS = set of TE;\nvar s : TS;\n"
                "var i := Integer(s);\nvar j : Integer;\nInclude(j, 1);\ntype TW = set TE;",
                "Syntax Error: Set has too many elements for cast to integer [line: 4, column: 18]\n"
                "Syntax Error: Set expected [line: 6, column: 9]\nSyntax Error: OF expected [line: 7, column: 15]\n"},
           Case{"a key of the wrong type looked for in an associative array",
                "var m : array [String] of Boolean;\nvar b := 1 in m;\nm.Delete(2);",
                "Syntax Error: Incompatible types: \"Integer\" and \"String\" [line: 2, column: 12]\n"
                "Syntax Error: Incompatible parameter types - \"Boolean\" expected (instead of \"Integer\") [line: 3, column: 10]\n"},
           Case{"a range's dots are met at the second one", "var i : Integer;\nvar a : array [1..i] of Integer;",
                "Syntax Error: Bound isn't a constant expression [line: 2, column: 18]\n"},
           Case{"names said twice in an enumeration or a parameter list",
                "type TE = (a, b, a);\nprocedure P(x, y, x : Integer; y : String);\nbegin end;",
                "Syntax Error: Name \"a\" already exists [line: 1, column: 18]\n"
                "Syntax Error: Name \"x\" already exists [line: 2, column: 19]\n"
                "Syntax Error: Name \"y\" already exists [line: 2, column: 32]\n"},
           Case{"ranges that run backwards", "var i := 1;\ncase i of\n  5..1 : ;\nend;\nif i in [3..1] then i := 2;",
                "Hint: Case range condition lower bound is greater than higher bound [line: 3, column: 3]\n"
                "Hint: Case range condition lower bound is greater than higher bound [line: 5, column: 10]\n"},
           Case{"code after what never lets the flow through",
                "procedure A(i : Integer);\nbegin\n  if i > 0 then exit else raise Exception.Create('x');\n  PrintLn(i);\nend;\n"
                "procedure B;\nbegin\n  while True do PrintLn(1);\n  PrintLn(2);\nend;\n"
                "procedure C;\nbegin\n  repeat exit; until False;\n  PrintLn(3);\nend;",
                "Warning: Unreachable code [line: 4, column: 3]\nWarning: Infinite loop [line: 8, column: 3]\n"
                "Warning: Unreachable code [line: 14, column: 3]\n"},
           Case{"code no flow reaches inside a block is placed where its expression stands",
                "var i := 0;\nprocedure P;\nbegin\n  while i < 3 do begin\n    Inc(i);\n    break;\n    i += 2;\n  end;\n"
                "  repeat\n    exit;\n    PrintLn(i);\n  until i > 5;\nend;\nP;",
                "Warning: Unreachable code [line: 7, column: 7]\nWarning: Unreachable code [line: 11, column: 12]\n"},
           Case{"loops that never end, and those a nested loop's exit leaves",
                "procedure A;\nbegin\n  repeat PrintLn(1); until False;\n  while True do begin\n    repeat exit; until False;\n  end;\nend;\n"
                "procedure B;\nbegin\n  while True do ;\n  PrintLn(2);\nend;",
                "Warning: Infinite loop [line: 3, column: 22]\nWarning: Infinite loop [line: 10, column: 3]\n"},
           Case{"what may not leave a finally block directly",
                "procedure F;\nbegin\n  while True do\n    try\n    finally\n      for var k := 1 to 2 do break;\n      continue;\n"
                "    end;\n  try finally exit; end;\nend;\nbreak;",
                "Syntax Error: Direct \"Break\" or \"Continue\" not allowed in \"Finally\" block [line: 7, column: 7]\n"
                "Warning: Infinite loop [line: 3, column: 3]\n"
                "Syntax Error: \"Exit\" not allowed in \"Finally\" block [line: 9, column: 15]\n"
                "Syntax Error: \"Break\" outside of loop [line: 11, column: 1]\n"},
           Case{"what a FOR loop counts with",
                "var g : Integer;\nvar s : String;\nprocedure P;\nbegin\n  for g := 1 to 2 do PrintLn(g);\nend;\n"
                "for s := 1 to 2 do ;\nfor PrintLn := 1 to 2 do ;\nfor g := 1 to 3 do\n  for g := 1 to 2 do PrintLn(g);",
                "Syntax Error: For loop control variable must be simple local variable [line: 5, column: 9]\n"
                "Syntax Error: Integer expected [line: 7, column: 7]\n"
                "Syntax Error: Variable expected [line: 8, column: 13]\n"
                "Warning: Assignment to FOR-Loop variable [line: 10, column: 9]\n"},
           Case{"exit with a value from a procedure", "procedure P;\nbegin\n  exit 5;\nend;",
                "Syntax Error: No result required [line: 3, column: 8]\n"},
           Case{"words that close what was never opened", "var i := 1;\nif i > 0 then i := 2;\nelse i := 3;",
                "Syntax Error: Unexpected \"else\" [line: 3, column: 1]\n"},
           Case{"an end the program never opened", "var i := 1;\nend.",
                "Syntax Error: Unexpected END [line: 2, column: 1]\n"},
           Case{"a name assigned to itself, while the program has no errors",
                "type TC = class\n  V : Integer;\n  procedure M;\nend;\nprocedure TC.M;\nbegin\n  V := V;\nend;\n"
                "var k := 1;\nk := k;\nk := 'x';\nk := k;",
                "Hint: Assigning TC.V to itself [line: 7, column: 5]\nHint: Assigning k to itself [line: 10, column: 3]\n"
                "Syntax Error: Incompatible types: Cannot assign \"String\" to \"Integer\" [line: 11, column: 6]\n"},
           Case{"an object passed by reference and never replaced",
                "procedure A(var o : TObject; var n : Integer);\nbegin\nend;\n"
                "procedure B(var o : TObject);\nbegin\n  o := nil;\nend;\n"
                "procedure C(var o : TObject);\n  procedure Inner;\n  begin\n    B(o);\n  end;\nbegin\n  Inner;\nend;",
                "Hint: \"o\" parameter is a reference type passed as VAR, but never written to [line: 1, column: 17]\n"},
           Case{"a method declared without its name is still unwritten", "type T = class\n  procedure (i : Integer);\nend;",
                "Syntax Error: Name expected [line: 2, column: 13]\n"
                "Syntax Error: Method \"\" of class \"T\" not implemented [line: 2, column: 13]\n"},
           Case{"a routine is no constant", "type TP = procedure;\nprocedure G;\nbegin\nend;\n"
                "const c : TP = G;",
                "Syntax Error: Invalid const type \"procedure TP\" [line: 5, column: 11]\n"},
           Case{"flags enumerations: their own values only, one bit each",
                "type TF = flags (a, b = 4, c);\ntype TG = enum x, y);",
                "Syntax Error: Flags enumerations cannot have user values [line: 1, column: 23]\n"
                "Syntax Error: \"(\" expected [line: 2, column: 16]\n"},
           Case{"a declaration's missing semicolon before the next one", "var a := 1\nvar b := 'x'\nPrintLn(a)",
                "Syntax Error: \";\" expected [line: 2, column: 1]\nSyntax Error: \";\" expected [line: 3, column: 1]\n"},
           Case{"an unclosed condition with no expression", "var i := 1;\n{$IF ) then",
                "Syntax Error: Expression expected [line: 2, column: 6]\n"},
           Case{"legacy modifiers of routine types",
                "type A = procedure of object;\ntype B = reference to function : Integer;\ntype C = function : Integer of ;\n"
                "type D = reference;",
                "Hint: OF OBJECT modifier is legacy and ignored [line: 1, column: 23]\n"
                "Hint: REFERENCE TO modifier is legacy and ignored [line: 2, column: 20]\n"
                "Syntax Error: OF OBJECT expected [line: 3, column: 32]\n"
                "Syntax Error: TO expected [line: 4, column: 19]\n"
                "Syntax Error: PROCEDURE or FUNCTION expected [line: 4, column: 19]\n"
                "Syntax Error: Function type expected [line: 4, column: 19]\n"},
           Case{"routines declared without their names",
                "procedure (i : Integer);\nbegin\nend;\ntype T = class\n  function : String;\nend;\n"
                "function T.: String;\nbegin\n  Result := 'x';\nend;",
                "Syntax Error: Name expected [line: 1, column: 11]\nSyntax Error: Name expected [line: 5, column: 12]\n"
                "Syntax Error: Name expected [line: 7, column: 12]\n"},
           Case{"a routine header without its semicolon before the body",
                "procedure P\nbegin\nend;\nfunction F : Integer\nvar k : Integer;\nbegin\n  k := 1;\n  Result := k;\nend;",
                "Warning: \";\" expected [line: 2, column: 1]\nWarning: \";\" expected [line: 5, column: 1]\n"},
           Case{"a library function's result computed from constants and dropped",
                "IntToStr(5);\nUpperCase('a');\nvar s := 'b';\nUpperCase(s);\nPrintLn(s);",
                "Hint: Constant Instruction - has no effect [line: 1, column: 1]\n"
                "Hint: Constant Instruction - has no effect [line: 2, column: 1]\n"},
           Case{"a routine's declarations run to its begin",
                "procedure P;\nvar\n  a := 1;\n  b : String;\n  a : Float;\n  b := 'x';\nbegin\n  PrintLn(a);\n  PrintLn(b);\nend;",
                "Syntax Error: Name \"a\" already exists [line: 5, column: 3]\n"
                "Syntax Error: Name \"b\" already exists [line: 6, column: 3]\n"
                "Hint: Variable \"a\" declared but not used [line: 5, column: 3]\n"},
           Case{"a unit ends with a dot", "unit U\ninterface\nimplementation\nend;",
                "Syntax Error: \";\" expected [line: 2, column: 1]\nSyntax Error: Dot \".\" expected [line: 4, column: 4]\n"},
           Case{"names of the built-in units", "var x := Internal.Sqr(2) + System.Sqr(3);\nvar o : System.TObject;\nSystem.Nope;",
                "Syntax Error: Unknown name \"System.Nope\" [line: 3, column: 8]\n"},
           Case{"a unit name alone", "type T = Internal;",
                "Syntax Error: Dot \".\" expected [line: 1, column: 18]\n"},
           Case{"a unit name followed by no name", "var i := 1;\nInternal.(i);",
                "Syntax Error: Name expected [line: 2, column: 10]\n"},
           Case{"units used twice", "unit U;\ninterface\nuses System, Internal, System;\nimplementation\nuses Internal;\nend.",
                "Hint: Unit \"System\" redeclared [line: 3, column: 24]\n"
                "Hint: Unit \"Internal\" already declared in interface section [line: 5, column: 6]\n"},
           Case{"what a unit's interface may not hold and its one initialization",
                "unit U;\ninterface\ntype TR = record\n  F : Integer;\n  procedure P; begin end;\n  procedure Q;\nend;\n"
                "procedure TR.Q; begin end;\nimplementation\ninitialization\nfinalization\ninitialization\nend.",
                "Syntax Error: Unexpected implementation in interface section [line: 5, column: 16]\n"
                "Syntax Error: Unexpected implementation in interface section [line: 8, column: 15]\n"
                "Syntax Error: \"finalization\" or \"end\" expected but \"initialization\" found [line: 12, column: 1]\n"},
           Case{"a section keyword ends a list of constants", "resourcestring\n  a = 'x';\nresourcestring = 'y';",
                "Syntax Error: Name expected [line: 3, column: 16]\n"},
           Case{"a block where a case's else takes a list", "var i := 1;\ncase i of\n  1 : i := 2;\nelse\n  begin i := 3; end;\nend;",
                "Hint: Redundant \"begin\" in clause of a case..of [line: 5, column: 3]\n"},
           Case{"an export directive with something after it", "procedure P; export Q;\nbegin end;",
                "Syntax Error: \";\" expected [line: 1, column: 21]\nSyntax Error: BEGIN expected [line: 1, column: 21]\n"});

// A flags enumeration has one bit of a signed 64-bit integer per element: 63 fit, the 64th does not.
TEST(FlagsEnumeration, SixtyThreeElementsFitTheSixtyFourthOverflows) {
  // Builds a script that declares the flags type TF with elements e0 to e(count-1), then reads the
  // last element and prints its Ord, so a compile with no messages shows the highest element can
  // be used. For example, source(3) gives "type TF = flags (e0, e1, e2);\nvar v :=
  // TF.e2;\nPrintLn(Ord(v));". count must be at least 1, since the variable line names element
  // count - 1.
  auto source = [](int count) {
    std::string s = "type TF = flags (";
    // Only the first element goes without the ", " separator: k = 0 adds "e0", and k = 1 adds ",
    // e1". The const char* chosen by the conditional is joined to a std::string, so the sum is a
    // std::string. With their separators, e0 to e9 take four characters each and e10 onward take
    // five.
    for (int k = 0; k < count; ++k) s += (k ? ", e" : "e") + std::to_string(k);
    return s + ");\nvar v := TF.e" + std::to_string(count - 1) + ";\nPrintLn(Ord(v));";
  };
  // Sixty-three elements are expected to compile with no message at all, including the read of e62
  // and its Ord.
  EXPECT_EQ(messages(source(63).c_str()), "");
  // The text is kept so that the column of the 64th element is found in exactly the script that is
  // compiled.
  const std::string text = source(64);
  const std::string col = std::to_string(text.find("e63") + 1);
  EXPECT_EQ(messages(text.c_str()), "Syntax Error: Enumeration element overflow [line: 1, column: " + col + "]\n");
}

}  // namespace
