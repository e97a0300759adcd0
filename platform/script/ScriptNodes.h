// Concrete expression and statement nodes; the interpreter gives each its eval or exec.
#pragma once

#include <string>
#include <vector>

#include "ScriptTree.h"

namespace vscript {

struct ConstExpr final : Expr {
  Value v;
  Value eval(Ctx& c) override;
  int64_t evalInt(Ctx&) override { return v.i; }
  Value* ref(Ctx&) override { return &v; }
  bool isConstant() const override { return true; }
};

// The cell a var parameter bound to an element or field stands for, found again from its container
// at each use (see bindPlace); a bound error when the element is gone. Kept out of line so that
// reading a variable stays a leaf.
[[gnu::noinline]] Value* placeRef(const Value& place, const Node* at);

// A variable slot: global (level 0) or in the frame of the routine at `level`.
struct VarExpr final : Expr {
  int slot = 0;
  int level = 0;
  bool readOnly = false;
  Value eval(Ctx& c) override;
  int64_t evalInt(Ctx& c) override { return slotRef(c)->i; }
  Value* ref(Ctx& c) override { return slotRef(c); }
  void assign(Ctx& c, Value v) override;
  bool isLValue() const override { return !readOnly; }
  // The variable's cell (through a var parameter's reference); globals and the running frame inline.
  Value* slotRef(Ctx& c) {
    Value* p = cell(c);
    if (p->t != VT::Ref) return p;
    return p->h ? placeRef(*p, this) : p->ref;
  }
  // The slot itself: a var parameter's slot holds its reference.
  Value* cell(Ctx& c) {
    if (level == 0 && c.globals) return &c.globals[slot];
    if (level != 0 && c.frame && c.frame->level == level) return &c.frame->vars[slot];
    return outerRef(c);
  }

 private:
  Value* outerRef(Ctx& c);  // a parent routine's frame, or an error
};

// A lazy parameter read: runs the caller's argument expression again, in the caller's frame.
struct LazyParamExpr : Expr {
  int slot = 0;
  int level = 0;
  Value eval(Ctx& c) override;
};

// The argument expression of a lazy parameter, with the frame to evaluate it in.
Value makeLazy(Ctx& c, Expr* e);

struct IntToFloatExpr : Expr {
  Expr* e = nullptr;
  Value eval(Ctx& c) override;
};

enum class Op : uint8_t {
  Add,
  Sub,
  Mul,
  FDiv,
  IDiv,
  Mod,
  And,
  Or,
  Xor,
  Shl,
  Shr,
  Sar,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  Implies,
  Coalesce,
  Neg,
  Not,
  StrictEq  // "===": same kind of value and equal
};

struct UnaryExpr : Expr {
  Op op = Op::Neg;
  Expr* e = nullptr;
  Value eval(Ctx& c) override;
  int64_t evalInt(Ctx& c) override;
};

struct BinaryExpr : Expr {
  // How an integer operand is read: through its node, as a constant, or straight from its variable.
  enum class Fetch : uint8_t { Node, Const, Var };
  Op op = Op::Add;
  Expr* l = nullptr;
  Expr* r = nullptr;
  Fetch lf = Fetch::Node, rf = Fetch::Node;
  bool strCompare = false;  // a comparison of two strings read in place (the left one a variable or constant)
  void setFetch();  // after l and r are final
  Value eval(Ctx& c) override;
  int64_t evalInt(Ctx& c) override;
  bool evalBool(Ctx& c) override;
};

struct InSetExpr : Expr {
  Expr* v = nullptr;
  std::vector<std::pair<Expr*, Expr*>> ranges;  // second may be null
  Value eval(Ctx& c) override;
};

struct InCollectionExpr : Expr {
  Expr* v = nullptr;
  Expr* coll = nullptr;  // string (substring test) or array (element test)
  Value eval(Ctx& c) override;
};

struct IsExpr : Expr {
  Expr* obj = nullptr;
  Expr* clsExpr = nullptr;  // class reference expression
  bool named = false;       // "implements": the class (or a parent) names the interface itself
  Value eval(Ctx& c) override;
};

struct AsExpr : Expr {
  Expr* obj = nullptr;
  StructInfo* cls = nullptr;
  bool fromInterface = false;  // the value's static type is an interface
  Value eval(Ctx& c) override;
};

struct IndexExpr : Expr {
  Expr* base = nullptr;
  Expr* index = nullptr;
  bool isString = false;
  bool isAssoc = false;
  int argEndLine = 0, argEndCol = 0;  // an argument: where it ends (a var parameter's binding is checked there)
  Value eval(Ctx& c) override;
  Value* ref(Ctx& c) override;
  void assign(Ctx& c, Value v) override;
  bool isLValue() const override { return true; }
};

struct FieldExpr : Expr {
  Expr* base = nullptr;
  int index = 0;
  bool isObject = false;
  bool readOnly = false;  // a "readonly" field: written only by its class's constructors
  Value eval(Ctx& c) override;
  Value* ref(Ctx& c) override;
  void assign(Ctx& c, Value v) override;
  bool isLValue() const override { return true; }
};

struct CallExpr : Expr {
  Routine* r = nullptr;
  std::vector<Expr*> args;
  Expr* self = nullptr;       // methods: the object or class reference
  bool virtualCall = false;
  bool selfIsClass = false;   // class methods called on a class reference
  bool construct = false;     // allocate a new object of the class in self (or `cls`)
  bool valueArgs = false;     // every argument goes by value or const: the direct call path can take it
  bool intArgs = false;       // ... and every one is integer arithmetic into an Integer parameter
  StructInfo* cls = nullptr;
  Value eval(Ctx& c) override;
  int64_t evalInt(Ctx& c) override;

 private:
  bool direct(Ctx& c);
  template <bool AsInt>
  auto callDirect(Ctx& c);
};

struct FuncPtrCallExpr : Expr {
  Expr* fn = nullptr;
  std::vector<Expr*> args;
  Routine* sig = nullptr;
  Value eval(Ctx& c) override;
};

struct FuncRefExpr : Expr {
  Routine* r = nullptr;
  Expr* self = nullptr;
  Value eval(Ctx& c) override;
};

struct ArrayLiteralExpr : Expr {
  std::vector<Expr*> elems;
  std::vector<Expr*> rangeEnds;  // "[a..b]" items: the b of each element (null for single ones)
  bool isStatic = false;
  int64_t low = 0;
  Value eval(Ctx& c) override;
};

// "a + b" on arrays: a new dynamic array of both sides' elements.
struct ArrayConcatExpr : Expr {
  Expr* l = nullptr;
  Expr* r = nullptr;
  Value eval(Ctx& c) override;
};

struct RecordLiteralExpr : Expr {
  StructInfo* info = nullptr;
  std::vector<std::pair<int, Expr*>> fields;
  Value eval(Ctx& c) override;
};

struct NewArrayExpr : Expr {
  const Type* elemType = nullptr;
  std::vector<Expr*> dims;
  Value eval(Ctx& c) override;
};

enum class ArrOp : uint8_t {
  Length, High, Low, Add, Push, Pop, Peek, IndexOf, Contains, Delete, Insert, Join, Reverse, Sort, SetLength,
  Clear, Copy, Remove, Swap, Map, Filter, ForEach, Move, Offset, Multiply, Min, Max, Pack, Reciprocal, MultiplyAdd,
  OffsetScaled, Dedup, Keys
};

struct ArrayMethodExpr : Expr {
  ArrOp op = ArrOp::Length;
  Expr* arr = nullptr;
  std::vector<Expr*> args;
  Value eval(Ctx& c) override;
};

struct IfExpr : Expr {
  Expr* cond = nullptr;
  Expr* a = nullptr;
  Expr* b = nullptr;
  Value eval(Ctx& c) override;
};

enum class CastKind : uint8_t { ToInt, ToFloat, ToStr, ToBool, ToVariant, ToEnum, ToClass, ToSet, None };

struct CastExpr : Expr {
  CastKind kind = CastKind::None;
  Expr* e = nullptr;
  bool showNull = false;  // Print's text: a Null variant reads "Null"
  bool bareError = false;  // a failed conversion's message names no place (an array method's argument)
  StructInfo* cls = nullptr;
  Value eval(Ctx& c) override;

 private:
  Value convert(Value v);
};

struct ClassRefExpr : Expr {
  StructInfo* cls = nullptr;
  Value eval(Ctx& c) override;
};

struct PropertyExpr : Expr {
  Expr* obj = nullptr;  // object, record or class reference (null inside methods: Self)
  PropertyInfo* prop = nullptr;
  std::vector<Expr*> index;
  Value eval(Ctx& c) override;
  void assign(Ctx& c, Value v) override;
  bool isLValue() const override { return prop->writeField || prop->writeMethod; }

 private:
  // Calls a read or write accessor on the object with the index arguments (and, for a write, the
  // value) in Args, dispatching virtual and class methods as the object's class says.
  Value callAccessor(Ctx& c, Routine* r, std::vector<Value>& Args);
};

struct ExceptObjectExpr : Expr {
  Value eval(Ctx& c) override;
};

// The name of an enumeration value ("?" for a value without one).
struct EnumNameExpr : Expr {
  Expr* e = nullptr;
  std::vector<std::pair<int64_t, std::string>> names;
  std::string unknown = "?";
  Value eval(Ctx& c) override;
};

// T.ByName(text): the value of enumeration T's element of that name (plain or "T.Name", any case);
// 0 when it has none.
struct EnumByNameExpr : Expr {
  Expr* e = nullptr;
  std::string typeName;                                // lower case
  std::vector<std::pair<std::string, int64_t>> values;  // lower-case names
  Value eval(Ctx& c) override;
};

// JSON.Parse(text): a variant holding the parsed value.
struct JsonParseExpr : Expr {
  Expr* text = nullptr;
  Value eval(Ctx& c) override;
};

// v.name on a variant: a member of a JSON object, Unassigned when absent.
struct JsonMemberExpr : Expr {
  Expr* base = nullptr;
  std::string name;
  Value eval(Ctx& c) override;
};

enum class SetOp : uint8_t { Literal, Union, Diff, Inter, Eq, Ne, Le, Ge, In, Include, Exclude };

// Sets of ordinals: bit arrays (see Type::defaultValue) combined, compared and tested.
struct SetExpr : Expr {
  SetOp op = SetOp::Literal;
  Expr* l = nullptr;  // the set (Include/Exclude: the set variable)
  Expr* r = nullptr;  // the other set, or the element
  std::vector<std::pair<Expr*, Expr*>> ranges;  // literal items
  const Type* setType = nullptr;
  Value eval(Ctx& c) override;
};

// Statements

struct ExprStmt : Stmt {
  Expr* e = nullptr;
  Flow exec(Ctx& c) override;
};

struct AssignStmt : Stmt {
  Expr* target = nullptr;
  Expr* value = nullptr;
  Flow exec(Ctx& c) override;
};

// An assignment to a property of an object held in a variable: a nil object fails before the value is
// computed, as the write (a field, or a virtual setter) needs the object first.
struct PropertyAssignStmt final : AssignStmt {
  Flow exec(Ctx& c) override;
};

// "v := a op b" on integer variables and constants (op: +, -, *): no values built, no virtual calls
// for the operands. Operands are variable slots (level, slot) or constants.
struct IntAssignStmt final : Stmt {
  struct Operand {
    bool isConst = false;
    int64_t k = 0;
    int level = 0, slot = 0;
  };
  int level = 0, slot = 0;  // the target
  Operand a, b;
  Op op = Op::Add;
  Flow exec(Ctx& c) override;
};

struct CompoundAssignStmt : Stmt {
  Expr* target = nullptr;
  Expr* value = nullptr;
  Op op = Op::Add;
  Flow exec(Ctx& c) override;
};

struct BlockStmt : Stmt {
  std::vector<Stmt*> body;
  Flow exec(Ctx& c) override;
};

struct IfStmt : Stmt {
  Expr* cond = nullptr;
  Stmt* then = nullptr;
  Stmt* els = nullptr;
  Flow exec(Ctx& c) override;
};

struct WhileStmt : Stmt {
  Expr* cond = nullptr;
  Stmt* body = nullptr;
  Flow exec(Ctx& c) override;
};

struct RepeatStmt : Stmt {
  Expr* cond = nullptr;
  Stmt* body = nullptr;
  Flow exec(Ctx& c) override;
};

struct ForStmt : Stmt {
  Expr* var = nullptr;
  Expr* from = nullptr;
  Expr* to = nullptr;
  Expr* step = nullptr;
  bool down = false;
  Stmt* body = nullptr;
  Flow exec(Ctx& c) override;
};

struct ForInStmt : Stmt {
  Expr* var = nullptr;
  Expr* coll = nullptr;
  int mode = 0;  // 0 array, 1 string chars, 2 enum range (low..high), 3 set literal values
  int64_t low = 0, high = -1;
  Expr* step = nullptr;
  Stmt* body = nullptr;
  Flow exec(Ctx& c) override;
};

struct CaseBranch {
  std::vector<std::pair<Expr*, Expr*>> ranges;
  Stmt* body = nullptr;
};

struct CaseStmt : Stmt {
  Expr* sel = nullptr;
  std::vector<CaseBranch> branches;
  Stmt* els = nullptr;
  Flow exec(Ctx& c) override;
};

struct ExceptHandler {
  StructInfo* cls = nullptr;  // null: catch-all
  VarExpr* var = nullptr;
  Stmt* body = nullptr;
};

struct TryExceptStmt : Stmt {
  Stmt* body = nullptr;
  std::vector<ExceptHandler> handlers;
  Stmt* els = nullptr;     // bare except body or else part
  bool bare = false;       // "except ... end" without "on"
  Flow exec(Ctx& c) override;
};

struct TryFinallyStmt : Stmt {
  Stmt* body = nullptr;
  Stmt* fin = nullptr;
  Flow exec(Ctx& c) override;
};

struct RaiseStmt : Stmt {
  Expr* e = nullptr;
  Flow exec(Ctx& c) override;
};

struct FlowStmt : Stmt {
  Flow flow = Flow::Break;
  Expr* value = nullptr;  // Exit(value)
  Expr* result = nullptr;  // where the value goes
  Flow exec(Ctx& c) override;
};

struct InitStmt : Stmt {
  Expr* var = nullptr;
  const Type* t = nullptr;
  Flow exec(Ctx& c) override;
};

// A require/ensure condition of a routine.
struct ContractStmt : Stmt {
  Expr* cond = nullptr;
  Expr* msg = nullptr;     // custom text, else the condition's source
  std::string text;
  std::string routine;
  bool post = false;
  Flow exec(Ctx& c) override;
};

struct AssertStmt : Stmt {
  Expr* cond = nullptr;
  Expr* msg = nullptr;
  Flow exec(Ctx& c) override;
};

}  // namespace vscript

namespace vscript {

// A statement used where the grammar has a call (Inc, Dec, Swap).
struct StmtExpr : Expr {
  Stmt* s = nullptr;
  Expr* after = nullptr;  // value of the expression once the statement ran
  Value eval(Ctx& c) override {
    s->exec(c);
    return after ? after->eval(c) : Value();
  }
};

}  // namespace vscript
