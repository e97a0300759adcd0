// The resolved program tree: types, symbols, routines and the nodes the interpreter walks.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScriptValue.h"

namespace vscript {

struct Ctx;
struct Expr;
struct Stmt;

enum class TK : uint8_t { Void, Integer, Float, String, Boolean, Variant, DynArray, StaticArray, Record, Class, ClassRef, Enum, Set, FuncPtr, Nil, Assoc };

struct Type {
  TK kind = TK::Void;
  std::string name;
  const Type* elem = nullptr;
  const Type* key = nullptr;  // associative arrays
  int64_t low = 0, high = -1;
  StructInfo* info = nullptr;
  std::vector<std::pair<std::string, int64_t>> enumValues;
  Routine* sig = nullptr;
  bool isChar = false;
  bool isOpen = false;  // open-array parameter type
  bool isConstArray = false;  // array of const
  const Type* index = nullptr;  // static arrays: the ordinal type of the index (Integer, Boolean, an enumeration)
  // "type TMyInt = Integer;": the type another name was given to. The alias behaves as that type
  // everywhere but in the choice of helpers, which may be written for the alias alone.
  const Type* aliasOf = nullptr;
  // The value a fresh variable of this type holds.
  Value defaultValue() const;
  bool isOrdinal() const { return kind == TK::Integer || kind == TK::Enum || kind == TK::Boolean || isChar; }
  bool isNumeric() const { return kind == TK::Integer || kind == TK::Float; }
  std::string displayName() const;
};

enum class ParamMode : uint8_t { Value, Const, Var, Out, Lazy };

struct Param {
  std::string name;
  const Type* type = nullptr;
  ParamMode mode = ParamMode::Value;
  Expr* defaultValue = nullptr;
  bool strict = false;  // "v : type Float": only a value of that very type, never one converted to it
};

struct NativeArgs;
using NativeFn = void (*)(NativeArgs& a);

struct HostFunction;

struct Routine {
  std::string name;
  std::vector<Param> params;
  const Type* result = nullptr;  // nullptr for procedures
  StructInfo* owner = nullptr;
  bool isMethod = false, isClassMethod = false, isConstructor = false, isDestructor = false;
  bool isVirtual = false, isAbstract = false, isOverride = false, isStatic = false, isOverload = false;
  bool defined = false, isForward = false, isReintroduce = false, isFinal = false;
  bool isPrivate = false;  // declared in a class's private section (overloads may differ)
  bool saysMethod = false;  // declared with "method" rather than "procedure"/"function"
  bool isProtected = false;  // declared in a protected section
  int vIndex = -1;
  int level = 1;
  int frameSize = 0;
  int resultSlot = -1, selfSlot = -1;
  std::vector<int> paramSlots;
  std::vector<std::pair<int, const Type*>> localInits;  // slots that need a default value on entry
  Stmt* body = nullptr;
  NativeFn native = nullptr;
  HostFunction* host = nullptr;
  int line = 0, col = 0;
  std::string deprecated;
  bool isDeprecated = false;
  Routine* implementationOf = nullptr;
  bool nilSelfOk = false;
  bool isDefault = false;  // the constructor "new" calls
  Routine* parent = nullptr;  // lexical parent of a nested routine
  bool usesOuter = false;     // a nested routine that reaches its parents' frames
  Stmt* pre = nullptr;        // "require" checks (and "old" captures), run before the body
  Stmt* post = nullptr;       // "ensure" checks, run after it
  bool used = false;
  int minArgs() const {
    int n = 0;
    for (const Param& p : params)
      if (!p.defaultValue) ++n;
    return n;
  }
};

struct FieldInfo {
  std::string name;
  const Type* type = nullptr;
  int index = 0;
  Expr* init = nullptr;
  bool isClassVar = false;
  int globalSlot = -1;
  bool readOnly = false;
  bool hasConstInit = false;  // records: the initial value, folded at compile time
  Value constInit;
  bool used = false;  // read or written somewhere (a private field never used is hinted at)
  int line = 0, col = 0;
};

struct PropertyInfo {
  std::string name;
  const Type* type = nullptr;
  FieldInfo* readField = nullptr;
  Routine* readMethod = nullptr;
  FieldInfo* writeField = nullptr;
  Routine* writeMethod = nullptr;
  std::vector<Param> indexParams;
  Expr* indexValue = nullptr;
  bool isDefault = false;
  bool isClass = false;
  bool reintroduced = false;  // "reintroduce": it stands where a method of that name was
};

struct ClassConst {
  std::string name;
  const Type* type = nullptr;
  Value value;
};

struct StructInfo;
struct Scope;

struct Member {
  enum Kind { Field, Method, Property, Const } kind = Field;
  // private: the class's own code; protected: also its descendants'; public and published: anyone's
  enum class Visibility : uint8_t { Public, Protected, Private } visibility = Visibility::Public;
  const StructInfo* owner = nullptr;
  FieldInfo* field = nullptr;
  std::vector<Routine*> methods;
  PropertyInfo* prop = nullptr;
  ClassConst* cnst = nullptr;
  std::string declaredName;
};

// "class operator += String uses Append": an operator on objects mapped to a method.
struct ClassOperator {
  std::string op;  // "+=", "+", "in", ...
  const Type* operand = nullptr;
  Routine* method = nullptr;
};

// A record or class: its fields (parents first), members and virtual table.
struct StructInfo {
  std::vector<ClassOperator> operators;
  std::string name;
  bool isClass = false;
  StructInfo* parent = nullptr;
  Type* type = nullptr;
  Type* metaType = nullptr;
  std::vector<FieldInfo*> fields;
  std::map<std::string, Member> members;
  std::vector<Routine*> vtable;
  bool isAbstract = false, isStatic = false, isPartial = false, isForward = false, isExternal = false;
  bool isException = false;
  bool isInterface = false;
  const Type* helperFor = nullptr;  // helpers: the type whose values they add members to
  std::vector<StructInfo*> interfaces;  // classes: the interfaces they name (not their parents')
  Scope* nestedTypes = nullptr;  // the types declared inside the body (seen by its code only)
  // what each member name was first declared as ("field", "method", ...): a name declared again is
  // reported against that, whatever replaced it since
  std::map<std::string, std::string> firstDeclaredAs;
  std::string modifiers;  // "abstract", "sealed", "static", "external" as a partial class first said them
  const Member* findMember(const std::string& lower) const;
  // Classes: whether this class or a parent names intf or an interface derived from it.
  bool implements(const StructInfo* intf) const {
    for (const StructInfo* s = this; s; s = s->parent)
      for (const StructInfo* i : s->interfaces)
        if (i->inheritsFrom(intf)) return true;
    return false;
  }
  // Classes: whether this class or a parent names intf itself (not an interface derived from it).
  bool namesInterface(const StructInfo* intf) const {
    for (const StructInfo* s = this; s; s = s->parent)
      for (const StructInfo* i : s->interfaces)
        if (i == intf) return true;
    return false;
  }
  // The implementation of virtual method r for this class (r itself when the class has none).
  Routine* dispatch(Routine* r) const {
    if (r->vIndex >= 0 && r->vIndex < static_cast<int>(vtable.size()) && vtable[static_cast<size_t>(r->vIndex)])
      return vtable[static_cast<size_t>(r->vIndex)];
    return r;
  }
  bool inheritsFrom(const StructInfo* other) const {
    for (const StructInfo* s = this; s; s = s->parent)
      if (s == other) return true;
    return false;
  }
};

enum class Flow : uint8_t { Normal, Break, Continue, Exit };

struct Node {
  int line = 0, col = 0;
  int file = 0;
  virtual ~Node() = default;
};

struct Expr : Node {
  const Type* type = nullptr;
  // Integer arithmetic on integer variables and constants only: evalInt gives the same result
  // as eval without building values (set by the parser where it holds).
  bool intPure = false;
  virtual Value eval(Ctx& c) = 0;
  virtual int64_t evalInt(Ctx& c);
  // The value as a condition (comparisons of integers answer without building values).
  virtual bool evalBool(Ctx& c);
  // Address of the value for reads without copies and for writes; nullptr when not addressable.
  virtual Value* ref(Ctx&) { return nullptr; }
  virtual void assign(Ctx& c, Value v);
  virtual bool isConstant() const { return false; }
  virtual bool isLValue() const { return false; }
};

struct Stmt : Node {
  virtual Flow exec(Ctx& c) = 0;
};

// A script exception in flight: a raised object or a run-time error not yet turned into one.
struct ScriptRaise {
  Value exc;            // exception object (may be empty for engine errors)
  std::string message;  // engine error text
  std::string className = "Exception";
  int line = 0, col = 0, file = 0;
  bool user = false;
  bool positioned = false;
  const Routine* where = nullptr;  // the routine it was raised in (set while unwinding out of it)
  bool whereSet = false;
  std::vector<std::string> trace;  // "Caller [line: L, column: C]" per call left while unwinding
};

// A run stopped from outside or by a limit: never caught by the script's own handlers.
struct ScriptAbort {
  std::string message;
};

// Refuses, with "Out of memory", to make something of `bytes` bytes that would take the run past
// its memory limit: said before a large block is even asked for (the meter charges what is made).
void chargeBytes(Ctx& c, size_t bytes);

// An internal failure of the engine (not a script error).
struct EngineFault {
  std::string message;
};

// One activation of a routine: its variables, the frame of its lexical parent (outer) and of its caller.
struct Frame {
  Value* vars = nullptr;
  Frame* outer = nullptr;
  Frame* caller = nullptr;
  const Routine* routine = nullptr;
  uint64_t id = 0;
  int level = 0;
};

class CompiledProgram;

// Dialogs a script may open; the host supplies them (tests answer them).
class ScriptDialogs {
 public:
  virtual ~ScriptDialogs() = default;
  virtual void showMessage(const std::string& text) = 0;
  // False when the user cancelled; value holds the default on entry.
  virtual bool inputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
};

// FormatSettings of the date/time unit, writable by a script for its own run.
struct DateSettings {
  std::string shortDate = "yyyy-mm-dd", longDate = "dddd, mmmm d, yyyy", shortTime = "hh:nn", longTime = "hh:nn:ss";
  std::string am = "AM", pm = "PM";
  int zone = 1;  // DateTimeZone: 1 local, 2 UTC
};

// Frames of script routines, taken and given back in call order; slots are empty while free.
struct ValueStack {
  std::unique_ptr<Value[]> cells;
  size_t top = 0, cap = 0;
};

// The run's printed text in pieces of about a megabyte: it grows to near the memory limit without
// the copy a single doubling string makes (old and new text at once), and is joined once the run
// is over, each piece freed as it is copied.
struct OutputText {
  std::vector<std::string> pieces;
  size_t size = 0;
  void append(const std::string& text);
  std::string take();
};

// The state of one run.
struct Ctx {
  ValueStack vstack;
  Frame* frame = nullptr;
  DateSettings dates;
  Value* globals = nullptr;
  const CompiledProgram* prog = nullptr;
  OutputText out;
  int depth = 0;
  int maxDepth = 1024;
  char* stackBase = nullptr;
  size_t stackLimit = 4u << 20;
  int64_t steps = 0;
  int64_t stepBudget = 0;  // 0: none
  const std::atomic<bool>* cancel = nullptr;  // set from outside to stop the run
  MemoryMeter memory;
  bool watched() const { return stepBudget || cancel; }
  void* hostContext = nullptr;
  std::vector<ScriptRaise*> handling;  // exceptions being handled (for bare raise / ExceptObject)
  std::vector<std::pair<const Routine*, const Node*>> calls;  // caller routine and call site of each running call
  std::vector<std::weak_ptr<HeapObj>> objects;  // every object made by this run, to break cycles at its end
  std::vector<std::unique_ptr<ObjectObj>> dying;  // objects whose last reference went, destructors still to run
  std::unordered_map<const StructInfo*, Routine*> finalizers;  // the script destructor of each class (or none)
  size_t objectsSweep = 1024;                   // size at which expired entries are dropped next
  void* runner = nullptr;
  ScriptDialogs* dialogs = nullptr;
  uint64_t randSeed = 0x5DEECE66DULL;
  uint64_t nextFrameId = 1;
  StructInfo* exceptionClass = nullptr;  // the built-in Exception class
  int messageField = 0;                  // its message field
  int traceField = -1;                   // its stack trace field
  const std::map<std::string, StructInfo*>* classes = nullptr;  // by lower-case name
  Value (*hostInvoke)(Ctx& c, Routine* r, std::vector<Value>& args, const Node* at) = nullptr;
  Frame* findFrame(int level) {
    Frame* f = frame;
    while (f && f->level != level) f = f->outer;
    return f;
  }
};

[[noreturn]] void throwRuntime(const std::string& msg, const Node* at, bool positioned = false);
void checkStack(Ctx& c, const Node* at);

}  // namespace vscript
