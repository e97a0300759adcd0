// Run-time values of the script engine: a tagged value with reference-counted heap parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vscript {

struct StructInfo;
struct Routine;
struct Type;

enum class VT : uint8_t { Empty, Int, Float, Bool, Str, Arr, Rec, Obj, Ref, Func, Class, Null, Assoc, Lazy, Json };

struct HeapObj {
  virtual ~HeapObj() = default;
};

struct Value {
  VT t = VT::Empty;
  bool viaInterface = false;  // an object put into a variant through an interface reference
  union {
    int64_t i;
    double f;
    bool b;
    Value* ref;
    StructInfo* cls;
  };
  std::string s;
  std::shared_ptr<HeapObj> h;

  Value() : i(0) {}
  static Value fromInt(int64_t v) { Value r; r.t = VT::Int; r.i = v; return r; }
  static Value fromFloat(double v) { Value r; r.t = VT::Float; r.f = v; return r; }
  static Value fromBool(bool v) { Value r; r.t = VT::Bool; r.i = 0; r.b = v; return r; }
  static Value fromStr(std::string v) { Value r; r.t = VT::Str; r.s = std::move(v); return r; }
  static Value makeRef(Value* p) { Value r; r.t = VT::Ref; r.ref = p; return r; }
  static Value nilObj() { Value r; r.t = VT::Obj; return r; }

  Value& deref() { return t == VT::Ref ? *ref : *this; }
  bool isNumber() const { return t == VT::Int || t == VT::Float; }
  double asFloat() const { return t == VT::Float ? f : t == VT::Int ? static_cast<double>(i) : t == VT::Bool ? (b ? 1.0 : 0.0) : 0.0; }
};

// Drops the heap parts of values without recursion, so long chains of objects or deeply
// nested arrays are freed with a worklist instead of the C++ stack.
void releaseValues(std::vector<Value>& values);
void releaseValue(Value& value);

// Dynamic and static arrays (static arrays are copied on assignment, dynamic ones shared).
struct ArrayObj : HeapObj {
  ArrayObj() = default;
  ArrayObj(const ArrayObj& o) : HeapObj(), items(o.items), low(o.low), isStatic(o.isStatic), elemType(o.elemType) {}
  ~ArrayObj() override;
  std::vector<Value> items;
  int64_t low = 0;
  bool isStatic = false;
  const Type* elemType = nullptr;
};

// Associative arrays: entries in insertion order, found through a canonical key text.
struct AssocObj : HeapObj {
  ~AssocObj() override {
    // the worklist frees the last pushed first: keys and values go in insertion order
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      releaseValue(it->second);
      releaseValue(it->first);
    }
  }
  std::vector<std::pair<Value, Value>> entries;
  std::unordered_map<std::string, size_t> index;
  const Type* elemType = nullptr;
  static std::string keyText(const Value& k);
  Value* find(const Value& k);
  Value& insert(const Value& k);  // the default value of the element type when new
  bool erase(const Value& k);
};

// Record values and object instances: fields in declaration order (parents first).
struct RecordObj : HeapObj {
  ~RecordObj() override { releaseValues(fields); }
  StructInfo* info = nullptr;
  std::vector<Value> fields;
};

struct ObjectObj : HeapObj {
  ~ObjectObj() override { releaseValues(fields); }
  StructInfo* cls = nullptr;
  std::vector<Value> fields;
  bool destroyed = false;
  Routine* finalizer = nullptr;  // the script destructor to run when the last reference goes
};

// Frees an object when its last reference goes; one whose script destructor has still to run goes
// to the running script's list of dying objects instead (see dyingObjects).
struct ObjectRelease {
  void operator()(ObjectObj* o) const;
};
// The running script's objects whose last reference went (nullptr outside runs); the interpreter
// runs their destructors between statements.
std::vector<std::unique_ptr<ObjectObj>>*& dyingObjects();

// A routine reference, bound to an object or class for methods.
struct Frame;

struct FuncObj : HeapObj {
  ~FuncObj() override { releaseValue(self); }
  Routine* routine = nullptr;
  Value self;
  // nested routines and lambdas: the frame they were taken in, valid only while it is running
  Frame* outer = nullptr;
  uint64_t outerId = 0;
};

// A lazy argument: its expression, evaluated in the caller's frame at each use.
struct Expr;
struct LazyObj : HeapObj {
  Expr* e = nullptr;
  Frame* frame = nullptr;
  uint64_t frameId = 0;
};

// A parsed JSON array, object or null held by a variant (JSON scalars become plain values).
struct JsonObj : HeapObj {
  enum class Kind : uint8_t { Null, Array, Object };
  ~JsonObj() override {
    releaseValues(items);
    for (auto& m : members) releaseValue(m.second);
  }
  Kind kind = Kind::Null;
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;  // in the text's order
  const Value* member(const std::string& name) const;
  std::string toJson() const;
};
// Parses JSON text; false (and a message) on malformed text.
bool parseJson(const std::string& text, Value& out, std::string& error);

// The memory a run takes, against its limit (see RunOptions::memoryLimit). While a run's meter is
// current on a thread, the program's operator new charges every allocation made there to it and
// operator delete credits every block freed there (by the allocator's own size of the block), so
// whatever holds a script's data counts: strings, arrays, records, objects, associative arrays,
// the output and the library's buffers. An allocation that would take `used` past `limit` throws
// std::bad_alloc before anything is allocated, which ends the run with "Out of memory".
struct MemoryMeter {
  size_t used = 0;
  size_t limit = SIZE_MAX;  // SIZE_MAX: none
};
// The meter of the run on this thread (nullptr outside runs).
MemoryMeter*& currentMeter();

// While one lives, allocations on this thread are still charged but never refused: for the
// freeing paths, which run inside destructors where a throw would end the process.
struct MeterQuiet {
  MeterQuiet();
  ~MeterQuiet();
  MeterQuiet(const MeterQuiet&) = delete;
  MeterQuiet& operator=(const MeterQuiet&) = delete;
};

// Copy with value semantics: records and static arrays are cloned deeply.
Value cloneValue(const Value& v);

}  // namespace vscript
