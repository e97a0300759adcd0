/*
 * Runs the compiled syntax tree: expressions evaluate through eval, evalInt or evalBool and
 * statements through exec, against a Ctx holding the chain of running Frames, the globals, the
 * value stack that frames' slots come from, the pending calls for traces, the run's limits and the
 * exceptions being handled. Calls go through invoke in general, runOnStack for plain script
 * routines, callNativeDirect for library routines, or the compact IntRoutines form for routines on
 * integers alone. Script errors travel as ScriptRaise and become script exception objects in
 * materialize when a try statement catches them; limits and the cancel flag throw ScriptAbort.
 */
#include "ScriptInterpreter.h"

#include "ScriptText.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <functional>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "ScriptEngine.h"
#include "ScriptLibrary.h"

namespace vscript {

namespace {

// Typed views of a value's heap object, null when the tag is another kind. They do not follow a
// Ref, so callers reaching a value through a var parameter deref first.
ArrayObj* arrOf(const Value& v) { return v.t == VT::Arr ? static_cast<ArrayObj*>(v.h.get()) : nullptr; }
RecordObj* recOf(const Value& v) { return v.t == VT::Rec ? static_cast<RecordObj*>(v.h.get()) : nullptr; }
ObjectObj* objOf(const Value& v) { return v.t == VT::Obj ? static_cast<ObjectObj*>(v.h.get()) : nullptr; }

[[noreturn]] void raiseAt(const std::string& msg, const Node* at) { throwRuntime(msg, at); }

// Script integer arithmetic wraps modulo 2^64: the operation runs on unsigned types, where
// overflow is defined, and the bits are read back as signed, so High(Int64) + 1 gives Low(Int64)
// instead of undefined behaviour.
int64_t wrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t wrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t wrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

// Counts one call level and puts Ctx::frame back when the scope ends, on a throw as well, so
// c.frame never stays pointing at a callee's Frame, which lives on the C++ stack and dies with the
// call.
struct DepthGuard {
  Ctx& c;
  Frame* saved;
  explicit DepthGuard(Ctx& cc) : c(cc), saved(cc.frame) { ++c.depth; }
  ~DepthGuard() {
    --c.depth;
    c.frame = saved;
  }
};

// The object behind a value, through one Ref; a nil handle and an object whose destructor already
// ran raise distinct errors.
ObjectObj* needObject(const Value& v, const Node* at) {
  ObjectObj* o = objOf(v.t == VT::Ref ? *v.ref : v);
  if (!o) raiseAt("Object not instantiated", at);
  if (o->destroyed) raiseAt("Object already destroyed", at);
  return o;
}

ArrayObj* setOf(const Value& v, const Node* at) {
  ArrayObj* a = v.t == VT::Arr ? static_cast<ArrayObj*>(v.h.get()) : nullptr;
  if (!a) raiseAt("Set expected", at);
  return a;
}

// A set is an ArrayObj of 64-bit words: value v is bit (v - low) % 64 of word (v - low) / 64.
// Example: with low 0, value 70 is bit 6 of word 1. Values outside the words are simply absent
// here, while setPut raises for them.
bool setHas(const ArrayObj* a, int64_t v) {
  int64_t k = v - a->low;
  if (k < 0 || k / 64 >= static_cast<int64_t>(a->items.size())) return false;
  return (static_cast<uint64_t>(a->items[static_cast<size_t>(k / 64)].i) >> (k % 64)) & 1;
}

void setPut(ArrayObj* a, int64_t v, bool on, const Node* at) {
  int64_t k = v - a->low;
  if (k < 0 || k / 64 >= static_cast<int64_t>(a->items.size())) raiseAt("Value " + std::to_string(v) + " out of set range", at);
  uint64_t w = static_cast<uint64_t>(a->items[static_cast<size_t>(k / 64)].i);
  uint64_t bit = uint64_t{1} << (k % 64);
  a->items[static_cast<size_t>(k / 64)].i = static_cast<int64_t>(on ? (w | bit) : (w & ~bit));
}

}  // namespace

// Throws a script error placed at the node, if any. positioned true says the message text already
// carries its place, so materialize will not append " in Routine [line: L, column: C]" a second
// time.
[[noreturn]] void throwRuntime(const std::string& msg, const Node* at, bool positioned) {
  ScriptRaise e;
  e.message = msg;
  if (at) {
    e.line = at->line;
    e.col = at->col;
    e.file = at->file;
  }
  e.positioned = positioned;
  throw e;
}

// The checks made once per call and loop round. Stack use is the distance from stackBase down to a
// local here, which assumes a downward-growing stack; running past stackLimit is a script error,
// while the step budget and the cancel flag throw ScriptAbort. The flag is read relaxed, as only
// its own value matters.
void checkStack(Ctx& c, const Node* at) {
  char probe;
  if (c.stackBase && static_cast<size_t>(c.stackBase - &probe) > c.stackLimit) throwRuntime("Stack overflow", at);
  if (c.stepBudget && ++c.steps > c.stepBudget) throw ScriptAbort{"Step budget exceeded"};
  if (c.cancel && c.cancel->load(std::memory_order_relaxed)) throw ScriptAbort{"Script stopped"};
}

// Output grows in pieces of about 1 MiB, so a long run never reallocates and copies everything
// printed so far. A new piece starts only when the text would pass both the nominal piece size and
// the current piece's capacity; the first piece is not reserved, so a small output stays small.
void OutputText::append(const std::string& text) {
  constexpr size_t kPiece = size_t{1} << 20;
  if (pieces.empty() || (pieces.back().size() + text.size() > kPiece && pieces.back().size() + text.size() > pieces.back().capacity())) {
    pieces.emplace_back();
    if (pieces.size() > 1) pieces.back().reserve(std::max(kPiece, text.size()));
  }
  pieces.back() += text;
  size += text.size();
}

// Joins the pieces with one allocation of the counted size and frees each piece as soon as it is
// copied; size and pieces are reset, so a second take returns empty text.
std::string OutputText::take() {
  std::string all;
  all.reserve(size);
  for (std::string& p : pieces) {
    all += p;
    std::string().swap(p);
  }
  pieces.clear();
  size = 0;
  return all;
}

// Only checks and never adds to memory.used: throws when bytes exceed what is left under the
// limit, and min keeps the subtraction from wrapping once used has passed the limit. Example:
// limit 100, used 90 and bytes 11 give 11 > 10 and "Out of memory".
void chargeBytes(Ctx& c, size_t bytes) {
  if (c.memory.limit && bytes > c.memory.limit - std::min(c.memory.limit, c.memory.used)) throw ScriptAbort{"Out of memory"};
}

// Records and static arrays behave as values: they are copied field by field and item by item,
// recursing into nested records and static arrays. Everything else, dynamic arrays and objects
// included, comes back as a plain copy of the Value that shares its heap object.
Value cloneValue(const Value& v) {
  if (v.t == VT::Rec && v.h) {
    auto* r = static_cast<RecordObj*>(v.h.get());
    auto n = std::make_shared<RecordObj>();
    n->info = r->info;
    n->fields.reserve(r->fields.size());
    for (const Value& f : r->fields) n->fields.push_back(cloneValue(f));
    Value out;
    out.t = VT::Rec;
    out.h = std::move(n);
    return out;
  }
  if (v.t == VT::Arr && v.h && static_cast<ArrayObj*>(v.h.get())->isStatic) {
    auto* a = static_cast<ArrayObj*>(v.h.get());
    auto n = std::make_shared<ArrayObj>();
    n->low = a->low;
    n->isStatic = true;
    n->elemType = a->elemType;
    n->items.reserve(a->items.size());
    for (const Value& f : a->items) n->items.push_back(cloneValue(f));
    Value out;
    out.t = VT::Arr;
    out.h = std::move(n);
    return out;
  }
  return v;
}

// The assignment rule for value types: a record or static array stored anywhere becomes its own
// copy, so later changes through the source never show in the destination; other values are moved
// in.
void storeValue(Value& dst, Value v) {
  if (v.t == VT::Rec || (v.t == VT::Arr && v.h && static_cast<ArrayObj*>(v.h.get())->isStatic))
    dst = cloneValue(v);
  else
    dst = std::move(v);
}

// The class of an object, or the class a class reference holds; null for nil and for other kinds.
// It does not follow a Ref.
StructInfo* classOf(const Value& v) {
  if (v.t == VT::Obj && v.h) return static_cast<ObjectObj*>(v.h.get())->cls;
  if (v.t == VT::Class) return v.cls;
  return nullptr;
}

// Equality as the = operator sees it, checked from the most specific pairs down. Integers compare
// exactly, integer with float as doubles (3 = 3.0), strings byte by byte, heap values by identity
// and records field by field. Mixed variants fall back to text, so '3' = 3 is true but '3.0' = 3
// is false.
bool valuesEqual(const Value& a0, const Value& b0) {
  const Value& a = a0.t == VT::Ref ? *a0.ref : a0;
  const Value& b = b0.t == VT::Ref ? *b0.ref : b0;
  if (a.t == VT::Int && b.t == VT::Int) return a.i == b.i;
  if (a.isNumber() && b.isNumber()) return a.asFloat() == b.asFloat();
  if (a.t == VT::Str && b.t == VT::Str) return a.s == b.s;
  if (a.t == VT::Bool && b.t == VT::Bool) return a.b == b.b;
  // a dynamic array equals nil while it is empty
  if (a.t == VT::Arr && b.t == VT::Obj && !b.h) return !a.h || static_cast<ArrayObj*>(a.h.get())->items.empty();
  if (b.t == VT::Arr && a.t == VT::Obj && !a.h) return !b.h || static_cast<ArrayObj*>(b.h.get())->items.empty();
  // two references to the same routine on the same object (or none) are equal
  if (a.t == VT::Func && b.t == VT::Func && a.h && b.h && a.h != b.h) {
    auto* x = static_cast<FuncObj*>(a.h.get());
    auto* y = static_cast<FuncObj*>(b.h.get());
    return x->routine == y->routine && x->self.t == y->self.t && x->self.h == y->self.h && x->self.cls == y->self.cls &&
           x->outerId == y->outerId;
  }
  if ((a.t == VT::Obj || a.t == VT::Func || a.t == VT::Arr) && (b.t == VT::Obj || b.t == VT::Func || b.t == VT::Arr))
    return a.h == b.h;
  if (a.t == VT::Class && b.t == VT::Class) return a.cls == b.cls;
  // a class reference equals nil when it holds no class
  if (a.t == VT::Class && b.t == VT::Obj && !b.h) return a.cls == nullptr;
  if (b.t == VT::Class && a.t == VT::Obj && !a.h) return b.cls == nullptr;
  if (a.t == VT::Rec && b.t == VT::Rec) {
    auto* x = static_cast<RecordObj*>(a.h.get());
    auto* y = static_cast<RecordObj*>(b.h.get());
    if (x->fields.size() != y->fields.size()) return false;
    for (size_t k = 0; k < x->fields.size(); ++k)
      if (!valuesEqual(x->fields[k], y->fields[k])) return false;
    return true;
  }
  // Examples: Unassigned = 0 and Unassigned = '' are true, Unassigned = 1 is false, and two
  // Unassigned values are equal.
  if (a.t == VT::Empty || b.t == VT::Empty) {
    // Unassigned equals nil and the zero of every simple type
    if (a.t == b.t) return true;
    const Value& o = a.t == VT::Empty ? b : a;
    switch (o.t) {
      case VT::Obj:
      case VT::Func: return !o.h;
      case VT::Int: return o.i == 0;
      case VT::Float: return o.f == 0;
      case VT::Str: return o.s.empty();
      case VT::Bool: return !o.b;
      case VT::Null: return true;
      default: return false;
    }
  }
  // Null equals Null, Unassigned, and nil objects or function values only, so Null = 0 is false
  // while Unassigned = 0 is true.
  if (a.t == VT::Null || b.t == VT::Null) {
    if (a.t == b.t || a.t == VT::Empty || b.t == VT::Empty) return true;
    const Value& o = a.t == VT::Null ? b : a;
    return (o.t == VT::Obj || o.t == VT::Func) && !o.h;
  }
  // mixed variants: compare as text
  if (a.t == VT::Str || b.t == VT::Str) return valueToStr(a) == valueToStr(b);
  if (a.t == VT::Bool || b.t == VT::Bool) return valueToBool(a) == valueToBool(b);
  return false;
}

// Ordering for <, <=, > and >=, giving -1, 0 or 1. Strings go through compareText, Unassigned
// sorts below any other value, a string against another kind compares as text, and booleans and
// numbers as doubles (False below True); anything else, such as two objects, raises "Invalid
// comparison".
int compareValues(const Value& a0, const Value& b0, const Node* at) {
  const Value& a = a0.t == VT::Ref ? *a0.ref : a0;
  const Value& b = b0.t == VT::Ref ? *b0.ref : b0;
  if (a.t == VT::Int && b.t == VT::Int) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
  if (a.isNumber() && b.isNumber()) {
    double x = a.asFloat(), y = b.asFloat();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a.t == VT::Str && b.t == VT::Str) return compareText(a.s, b.s);
  if (a.t == VT::Bool && b.t == VT::Bool) return static_cast<int>(a.b) - static_cast<int>(b.b);
  if (a.t == VT::Empty && b.t == VT::Empty) return 0;
  if (a.t == VT::Empty) return -1;
  if (b.t == VT::Empty) return 1;
  if (a.t == VT::Str || b.t == VT::Str) {
    return compareText(valueToStr(a), valueToStr(b));
  }
  if ((a.t == VT::Bool || a.isNumber()) && (b.t == VT::Bool || b.isNumber())) {
    double x = a.asFloat(), y = b.asFloat();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  raiseAt("Invalid comparison", at);
}

std::string traceLine(const Routine* r, const Node* at) {
  std::string name;
  if (r) name = r->owner ? r->owner->name + "." + r->name : r->name;
  return name + " [line: " + std::to_string(at ? at->line : 0) + ", column: " + std::to_string(at ? at->col : 0) + "]";
}

namespace {

// The destructor a class's objects run when their last reference goes: a script's own Destroy.
Routine* finalizerOf(Ctx& c, StructInfo* cls) {
  // The answer is cached per class in Ctx::finalizers, a null one too, so findMember runs once per
  // class and run; only the first overload of Destroy is looked at, dispatched to the class's own
  // override.
  auto it = c.finalizers.find(cls);
  if (it != c.finalizers.end()) return it->second;
  Routine* r = nullptr;
  const Member* m = cls->findMember("destroy");
  if (m && m->kind == Member::Method && !m->methods.empty()) {
    r = cls->dispatch(m->methods.front());
    // TObject's own destructor does nothing
    if (!r->body || !r->isDestructor || !r->owner || !r->owner->parent) r = nullptr;
  }
  c.finalizers.emplace(cls, r);
  return r;
}

}  // namespace

// Runs the destructors of objects waiting in Ctx::dying, front first, until the queue is empty, so
// objects queued while a destructor runs are handled in the same call. Each object goes back into
// a shared_ptr with ObjectRelease, so Self is a live reference while its destructor runs.
void finalizeDying(Ctx& c) {
  while (!c.dying.empty()) {
    std::unique_ptr<ObjectObj> next = std::move(c.dying.front());
    c.dying.erase(c.dying.begin());
    ObjectObj* o = next.get();
    Value self;
    self.t = VT::Obj;
    self.h = std::shared_ptr<ObjectObj>(next.release(), ObjectRelease{});
    // destroyed before self goes, even when the destructor raises, so it is freed and never queued again
    struct Done {
      ObjectObj* o;
      ~Done() { o->destroyed = true; }
    } done{o};
    std::vector<Value> none;
    invoke(c, o->finalizer, self, none, nullptr);
  }
}

// Makes an instance of cls. Fields start from their declared initializer, evaluated in the current
// frame and stored with value semantics, or from their type's default. Every object is listed
// weakly in c.objects for releaseRunObjects; dead entries are swept when the list reaches
// objectsSweep, which then becomes twice the survivors and at least 1024, keeping sweeps
// amortised: 1500 survivors put the next sweep at 3000.
Value newObject(Ctx& c, StructInfo* cls, const Node* at) {
  if (cls->isAbstract) raiseAt("Trying to create an instance of an abstract class", at);
  std::shared_ptr<ObjectObj> o(new ObjectObj, ObjectRelease{});
  o->cls = cls;
  o->finalizer = finalizerOf(c, cls);
  o->fields.reserve(cls->fields.size());
  for (FieldInfo* f : cls->fields) {
    if (f->init) {
      Value v = f->init->eval(c);
      Value d;
      storeValue(d, std::move(v));
      o->fields.push_back(std::move(d));
    } else {
      o->fields.push_back(f->type->defaultValue());
    }
  }
  // exceptions remember where they were made and the calls that led there
  if (cls->isException && c.traceField >= 0 && static_cast<size_t>(c.traceField) < o->fields.size()) {
    // The first line is the current routine at the creation point, then each pending call,
    // innermost first, at the node it was called from.
    std::string trace = traceLine(c.frame ? c.frame->routine : nullptr, at);
    for (size_t k = c.calls.size(); k-- > 0;) trace += "\r\n" + traceLine(c.calls[k].first, c.calls[k].second);
    o->fields[c.traceField] = Value::fromStr(trace);
  }
  Value v;
  v.t = VT::Obj;
  v.h = std::move(o);
  c.objects.push_back(v.h);
  if (c.objects.size() >= c.objectsSweep) {
    c.objects.erase(std::remove_if(c.objects.begin(), c.objects.end(), [](const std::weak_ptr<HeapObj>& w) { return w.expired(); }),
                    c.objects.end());
    c.objectsSweep = std::max<size_t>(1024, c.objects.size() * 2);
  }
  return v;
}

// lock keeps each object alive while its fields are released, and expired entries are skipped; the
// list is empty afterwards.
void releaseRunObjects(Ctx& c) {
  // objects that still live hold each other in cycles: empty their fields so they all go
  for (std::weak_ptr<HeapObj>& w : c.objects) {
    std::shared_ptr<HeapObj> h = w.lock();
    if (h) releaseValues(static_cast<ObjectObj*>(h.get())->fields);
  }
  c.objects.clear();
}

// The text of the exception's message field, or empty text when the value is no object or its
// class has no such field.
std::string exceptionMessage(Ctx& c, const Value& exc) {
  ObjectObj* o = objOf(exc);
  if (!o || c.messageField < 0 || static_cast<size_t>(c.messageField) >= o->fields.size()) return {};
  return valueToStr(o->fields[c.messageField]);
}

// Gives a caught ScriptRaise its script exception object; a raise that already carries an object,
// as a script's own raise does, is left alone. Otherwise the class is looked up by e.className,
// lowercased, in c.classes, falling back to c.exceptionClass; with neither, exc stays empty. An
// engine message reads, for example, "Division by zero in TFoo.Bar [line: 12, column: 5]".
void materialize(Ctx& c, ScriptRaise& e) {
  if (e.exc.t == VT::Obj && e.exc.h) return;
  // an engine error caught by the script says where it happened in its message
  if (!e.positioned && e.line > 0) {
    // The routine the error first passed through, as invoke recorded it, names the place; an
    // unnamed or anonymous routine adds no " in" part.
    const Routine* in = e.whereSet ? e.where : (c.frame ? c.frame->routine : nullptr);
    if (in && !in->name.empty() && in->name != "anonymous")
      e.message += " in " + (in->owner ? in->owner->name + "." + in->name : in->name);
    e.message += " [line: " + std::to_string(e.line) + ", column: " + std::to_string(e.col) + "]";
    e.positioned = true;
  }
  StructInfo* cls = c.exceptionClass;
  if (c.classes) {
    std::string lower = e.className;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto it = c.classes->find(lower);
    if (it != c.classes->end()) cls = it->second;
  }
  if (!cls) return;
  // Built directly rather than through newObject: no field initializers run, the object is not
  // listed in c.objects and its finalizer is not looked up.
  auto o = std::make_shared<ObjectObj>();
  o->cls = cls;
  for (FieldInfo* f : cls->fields) o->fields.push_back(f->type->defaultValue());
  if (static_cast<size_t>(c.messageField) < o->fields.size()) o->fields[c.messageField] = Value::fromStr(e.message);
  if (c.traceField >= 0 && static_cast<size_t>(c.traceField) < o->fields.size()) {
    // the calls left while unwinding, then those still running
    std::string trace;
    for (const std::string& t : e.trace) trace += (trace.empty() ? "" : "\r\n") + t;
    for (size_t k = c.calls.size(); k-- > 0;)
      trace += (trace.empty() ? "" : "\r\n") + traceLine(c.calls[k].first, c.calls[k].second);
    o->fields[c.traceField] = Value::fromStr(trace);
  }
  e.exc.t = VT::Obj;
  e.exc.h = std::move(o);
}

// Calls a function value. A virtual routine is dispatched on the class of the captured Self. A
// nested routine that reaches into its parent needs the frame it was taken in: that frame must
// still be on the current call chain with the same id, as a later call can reuse the same Frame
// address.
Value callFunc(Ctx& c, FuncObj* fo, std::vector<Value>& args, const Node* at) {
  Routine* target = fo->routine;
  if (target->vIndex >= 0) {
    StructInfo* k = classOf(fo->self);
    if (k) target = k->dispatch(target);
  }
  Frame* outer = nullptr;
  if (fo->outer && target->usesOuter) {
    // the frame a nested routine was taken in must still be running, when the routine reaches into it
    for (Frame* f = c.frame; f; f = f->caller)
      if (f == fo->outer && f->id == fo->outerId) outer = f;
    if (!outer) raiseAt("The context of \"" + target->name + "\" no longer exists", at);
  }
  return invoke(c, target, fo->self, args, at, outer);
}

namespace {

// The pre-conditions of a method an override replaces still hold: run them in a frame of their own.
void runInheritedPre(Ctx& c, Routine* r, const Value& self, const std::vector<Value>& args) {
  // Collects, nearest ancestor first, each distinct inherited implementation of a virtual method
  // that has both a body and pre-conditions; a non-virtual routine gets none. They then run
  // farthest ancestor first.
  std::vector<Routine*> chain;
  for (StructInfo* k = r->owner ? r->owner->parent : nullptr; k; k = k->parent) {
    if (r->vIndex < 0) break;
    Routine* a = k->dispatch(r);
    if (a != r && a->pre && a->body && std::find(chain.begin(), chain.end(), a) == chain.end()) chain.push_back(a);
  }
  for (size_t n = chain.size(); n-- > 0;) {
    Routine* a = chain[n];
    // Each gets a fresh heap frame holding copies of the arguments, since invoke still moves the
    // originals into the overriding routine's own frame afterwards.
    std::vector<Value> slots(static_cast<size_t>(a->frameSize));
    for (size_t k = 0; k < args.size() && k < a->paramSlots.size(); ++k) slots[a->paramSlots[k]] = args[k];
    if (a->selfSlot >= 0) slots[a->selfSlot] = self;
    for (const auto& li : a->localInits) slots[li.first] = li.second->defaultValue();
    Frame f;
    f.vars = slots.data();
    f.level = a->level;
    f.caller = c.frame;
    f.routine = a;
    f.id = c.nextFrameId++;
    DepthGuard g(c);
    c.frame = &f;
    a->pre->exec(c);
  }
}

}  // namespace

// The general call. Library routines get their arguments as an array, Self first for methods; host
// functions go through c.hostInvoke; script routines get a frame, after the stack, step, cancel
// and depth checks and the inherited pre-conditions of an override at level 1. The arguments are
// moved into their slots, so the caller's vector is consumed.
Value invoke(Ctx& c, Routine* r, const Value& self, std::vector<Value>& args, const Node* at, Frame* outerFrame) {
  if (r->native) {
    std::vector<Value> all;
    Value* base = args.data();
    int n = static_cast<int>(args.size());
    if (r->isMethod) {
      all.reserve(args.size() + 1);
      all.push_back(self);
      for (Value& a : args) all.push_back(std::move(a));
      base = all.data();
      n = static_cast<int>(all.size());
    }
    NativeArgs na{c, base, n, Value(), at};
    try {
      r->native(na);
    } catch (ScriptRaise& e) {
      // A library error without a position takes the call's, so the script sees where it called
      // the routine.
      if (e.line == 0 && at) {
        e.line = at->line;
        e.col = at->col;
        e.file = at->file;
      }
      throw;
    }
    return std::move(na.result);
  }
  if (r->host) {
    if (!c.hostInvoke) raiseAt("Host function unavailable", at);
    // Host functions run through c.hostInvoke; a context without one raises instead.
    return c.hostInvoke(c, r, args, at);
  }
  if (!r->body) {
    if (r->isAbstract) raiseAt("Abstract method", at);
    raiseAt("Routine \"" + r->name + "\" has no body", at);
  }
  checkStack(c, at);
  // The limit is checked before DepthGuard counts this call, so at most maxDepth calls run at
  // once.
  if (c.depth >= c.maxDepth) raiseAt("Maximal recursion exceeded (" + std::to_string(c.maxDepth) + " calls)", at);
  if (r->isOverride && r->level == 1) runInheritedPre(c, r, self, args);
  // the frame comes from the run's value stack (a heap block only when that is full)
  ValueStack& st = c.vstack;
  // The value stack is made on first use with 16384 cells. A frame that does not fit takes a heap
  // vector, and top then stays where it was, leaving Pop nothing to clear.
  if (!st.cells) {
    st.cap = size_t{1} << 14;
    st.cells = std::make_unique<Value[]>(st.cap);
  }
  auto need = static_cast<size_t>(r->frameSize);
  std::vector<Value> big;
  Value* slots;
  size_t base = st.top;
  if (st.top + need <= st.cap) {
    slots = st.cells.get() + st.top;
    st.top += need;
  } else {
    big.resize(need);
    slots = big.data();
  }
  // Empties every cell the frame used, strings and heap handles included, and moves top back, also
  // when the call throws. Cells above top are therefore always empty, which runOnStack relies on
  // when it writes integers straight into them.
  struct Pop {
    ValueStack& st;
    size_t base;
    ~Pop() {
      for (size_t k = base; k < st.top; ++k) {
        Value& v = st.cells[k];
        v.t = VT::Empty;
        if (!v.s.empty()) v.s.clear();
        if (v.h) releaseValue(v);
      }
      st.top = base;
    }
  } pop{st, base};
  // Arguments past the parameter slots are ignored; Self goes into its slot, and the locals in
  // localInits get their type's default.
  for (size_t k = 0; k < args.size() && k < r->paramSlots.size(); ++k) slots[r->paramSlots[k]] = std::move(args[k]);
  if (r->selfSlot >= 0) slots[r->selfSlot] = self;
  for (const auto& li : r->localInits) slots[li.first] = li.second->defaultValue();
  Frame f;
  f.vars = slots;
  f.level = r->level;
  // The frame of the enclosing routine for a nested one: the frame captured with a function value
  // when given, else the nearest running frame one level up.
  f.outer = r->level > 1 ? (outerFrame ? outerFrame : c.findFrame(r->level - 1)) : nullptr;
  // a nested routine that reaches into its parent only runs inside its parent's frame
  if (r->level > 1 && r->usesOuter && (!f.outer || f.outer->routine != r->parent))
    raiseAt("\"" + r->name + "\" called outside of its scope", at);
  f.caller = c.frame;
  f.routine = r;
  f.id = c.nextFrameId++;
  DepthGuard g(c);
  // The pending call, as the calling routine and the call node, stays listed for exception traces
  // until PopCall removes it.
  c.calls.push_back({f.caller ? f.caller->routine : nullptr, at});
  struct PopCall {
    Ctx& c;
    ~PopCall() { c.calls.pop_back(); }
  } popCall{c};
  c.frame = &f;
  try {
    if (r->pre) r->pre->exec(c);
    r->body->exec(c);
    if (r->post) r->post->exec(c);
  } catch (ScriptRaise& e) {
    // the innermost calls tell most; a runaway recursion is cut short
    if (!e.whereSet) {
      e.where = r;
      e.whereSet = true;
    }
    // At most 32 entries, then one "..." once; deeper entries are dropped, so a runaway recursion
    // of thousands of calls leaves a short trace.
    constexpr size_t kMaxTrace = 32;
    if (e.trace.size() < kMaxTrace) e.trace.push_back(traceLine(f.caller ? f.caller->routine : nullptr, at));
    else if (e.trace.size() == kMaxTrace) e.trace.push_back("...");
    throw;
  }
  // A result slot holding a reference yields a copy of the referenced value; without a result slot
  // the result type's default comes back, or Unassigned for a procedure.
  if (r->resultSlot >= 0) {
    Value& res = slots[r->resultSlot];
    return res.t == VT::Ref ? *res.ref : std::move(res);
  }
  return r->result ? r->result->defaultValue() : Value();
}

// The general route: a full Value, then valueToInt, which raises on text that is no integer.
int64_t Expr::evalInt(Ctx& c) { return valueToInt(eval(c), this); }

bool Expr::evalBool(Ctx& c) {
  Value v = eval(c);
  return v.t == VT::Bool ? v.b : valueToBool(v);
}

// Chooses how evalInt and evalBool fetch the operands: integer constants and variables are read
// straight from their Value, skipping the virtual call, and anything else goes through evalInt.
// strCompare marks a comparison of two string-typed variables or constants, which compareStrings
// reads in place.
void BinaryExpr::setFetch() {
  auto kind = [](Expr* e) {
    if (!e || !e->intPure) return Fetch::Node;
    if (dynamic_cast<ConstExpr*>(e)) return Fetch::Const;
    if (dynamic_cast<VarExpr*>(e)) return Fetch::Var;
    return Fetch::Node;
  };
  lf = kind(l);
  rf = kind(r);
  auto inPlace = [](Expr* e) { return dynamic_cast<VarExpr*>(e) || dynamic_cast<ConstExpr*>(e); };
  strCompare = op >= Op::Eq && op <= Op::Ge && l && r && l->type && r->type && l->type->kind == TK::String &&
               r->type->kind == TK::String && inPlace(l) && inPlace(r);
  if (strCompare) {
    // string operands are read in place the same way: Var marks a variable, anything else a constant
    lf = dynamic_cast<VarExpr*>(l) ? Fetch::Var : Fetch::Const;
    rf = dynamic_cast<VarExpr*>(r) ? Fetch::Var : Fetch::Const;
  }
}

namespace {

// Two strings compared where they lie, without copies; false when either is not a string after all.
inline const Value* inPlace(Ctx& c, Expr* e, bool isVar) {
  // a variable or a constant (see setFetch)
  return isVar ? static_cast<VarExpr*>(e)->slotRef(c) : &static_cast<ConstExpr*>(e)->v;
}

// Compares two strings where they lie. Bytes go eight at a time; on a little-endian machine the
// lowest differing byte is the trailing zero bits of the XOR divided by eight. Example: "abcdefgh"
// against "abcdXfgh" differ at byte 4, 'e' against 'X', both ASCII, so the first is greater. A
// differing non-ASCII byte leaves the order to compareText; an equal prefix puts the shorter
// first.
inline bool compareStrings(Ctx& c, const BinaryExpr& be, bool& out) {
  const Op op = be.op;
  const Value* x = inPlace(c, be.l, be.lf == BinaryExpr::Fetch::Var);
  const Value* y = inPlace(c, be.r, be.rf == BinaryExpr::Fetch::Var);
  // A variable typed String may still hold Unassigned at run time; false sends the caller to the
  // general comparison.
  if (x->t != VT::Str || y->t != VT::Str) return false;
  // ASCII up to the first difference decides at once; anything else goes by UTF-16 code units
  const std::string& a = x->s;
  const std::string& b = y->s;
  size_t n = std::min(a.size(), b.size()), i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // eight bytes at a time up to the first difference
    for (; i + 8 <= n; i += 8) {
      uint64_t wa, wb;
      std::memcpy(&wa, a.data() + i, 8);
      std::memcpy(&wb, b.data() + i, 8);
      if (wa != wb) {
        i += static_cast<size_t>(std::countr_zero(wa ^ wb)) / 8;
        break;
      }
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  int k;
  if (i == n) k = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  else if (static_cast<unsigned char>(a[i]) < 0x80 && static_cast<unsigned char>(b[i]) < 0x80) k = a[i] < b[i] ? -1 : 1;
  else k = compareText(a, b);
  switch (op) {
    case Op::Eq: out = k == 0; break;
    case Op::Ne: out = k != 0; break;
    case Op::Lt: out = k < 0; break;
    case Op::Le: out = k <= 0; break;
    case Op::Gt: out = k > 0; break;
    default: out = k >= 0; break;
  }
  return true;
}

// An integer operand without a virtual call when it is a constant or a variable.
inline int64_t fetchInt(Ctx& c, BinaryExpr::Fetch f, Expr* e) {
  // Const and Var read .i directly: an intPure operand is taken to hold an integer.
  switch (f) {
    case BinaryExpr::Fetch::Const: return static_cast<ConstExpr*>(e)->v.i;
    case BinaryExpr::Fetch::Var: return static_cast<VarExpr*>(e)->slotRef(c)->i;
    default: return e->evalInt(c);
  }
}

}  // namespace

// Conditions without building a Value: string comparisons in place, integer comparisons on fetched
// operands, then short-circuit and/or of Boolean type; anything else evaluates fully.
bool BinaryExpr::evalBool(Ctx& c) {
  if (bool res; strCompare && compareStrings(c, *this, res)) return res;
  if (l->intPure && r->intPure && op >= Op::Eq && op <= Op::Ge) {
    int64_t x = fetchInt(c, lf, l);
    int64_t y = fetchInt(c, rf, r);
    switch (op) {
      case Op::Eq: return x == y;
      case Op::Ne: return x != y;
      case Op::Lt: return x < y;
      case Op::Le: return x <= y;
      case Op::Gt: return x > y;
      case Op::Ge: return x >= y;
      default: break;
    }
  }
  if (op == Op::And && type && type->kind == TK::Boolean) return l->evalBool(c) && r->evalBool(c);
  if (op == Op::Or && type && type->kind == TK::Boolean) return l->evalBool(c) || r->evalBool(c);
  return Expr::evalBool(c);
}

// Negation wraps, so -Low(Int64) stays Low(Int64); the other operator is bitwise not.
int64_t UnaryExpr::evalInt(Ctx& c) {
  if (!intPure) return Expr::evalInt(c);
  int64_t v = e->evalInt(c);
  return op == Op::Neg ? wrapSub(0, v) : ~v;
}

int64_t BinaryExpr::evalInt(Ctx& c) {
  if (!intPure) return Expr::evalInt(c);
  int64_t x = fetchInt(c, lf, l);
  int64_t y = fetchInt(c, rf, r);
  switch (op) {
    case Op::Add: return wrapAdd(x, y);
    case Op::Sub: return wrapSub(x, y);
    case Op::Mul: return wrapMul(x, y);
    case Op::IDiv:
      // Low(Int64) div -1 would overflow in C++, so dividing by -1 is a wrapping negation and x
      // mod -1 is always 0.
      if (y == 0) raiseAt("Division by zero", this);
      return y == -1 ? wrapSub(0, x) : x / y;
    case Op::Mod:
      if (y == 0) raiseAt("Division by zero", this);
      return y == -1 ? 0 : x % y;
    case Op::And: return x & y;
    case Op::Or: return x | y;
    case Op::Xor: return x ^ y;
    // Shift counts of 64 or more, or negative ones, are undefined in C++: shl and shr give 0, and
    // sar gives the sign, -1 or 0.
    case Op::Shl: return y >= 64 || y < 0 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) << y);
    case Op::Shr: return y >= 64 || y < 0 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) >> y);
    case Op::Sar: return y >= 64 || y < 0 ? (x < 0 ? -1 : 0) : (x >> y);
    default: raiseAt("Invalid integer operation", this);
  }
}

// Assignment through the node's address; a node that has none, such as a call, raises.
void Expr::assign(Ctx& c, Value v) {
  Value* p = ref(c);
  if (!p) raiseAt("Cannot assign to this expression", this);
  storeValue(*p, std::move(v));
}

// ---- expressions

Value ConstExpr::eval(Ctx&) {
  // Records come out as copies through cloneValue; an array constant gets a fresh ArrayObj with
  // its items cloned, so a script that changes the result leaves the constant as it was.
  if (v.t == VT::Arr && v.h) {
    // constant arrays are handed out as copies so nobody changes the constant
    auto* a = static_cast<ArrayObj*>(v.h.get());
    auto n = std::make_shared<ArrayObj>(*a);
    for (Value& x : n->items) x = cloneValue(x);
    Value out;
    out.t = VT::Arr;
    out.h = std::move(n);
    return out;
  }
  if (v.t == VT::Rec) return cloneValue(v);
  return v;
}

// The slot of an enclosing routine, found by level; no running frame of that level raises.
Value* VarExpr::outerRef(Ctx& c) {
  if (level == 0) raiseAt("Not a constant", this);
  Frame* f = c.findFrame(level);
  if (!f) raiseAt("Variable out of scope", this);
  return &f->vars[slot];
}

Value VarExpr::eval(Ctx& c) { return *slotRef(c); }

void VarExpr::assign(Ctx& c, Value v) { storeValue(*slotRef(c), std::move(v)); }

// A lazy argument keeps the expression together with the calling frame and that frame's id; it is
// evaluated anew each time the parameter is read.
Value makeLazy(Ctx& c, Expr* e) {
  auto lo = std::make_shared<LazyObj>();
  lo->e = e;
  lo->frame = c.frame;
  lo->frameId = c.frame ? c.frame->id : 0;
  Value v;
  v.t = VT::Lazy;
  v.h = std::move(lo);
  return v;
}

// Reads a lazy parameter: the slot is found, any reference followed, and a value that is not lazy
// returned as it is. A lazy one runs its expression in the frame it was written in, which must
// still be on the call chain with the same id. keep holds the LazyObj alive in case the expression
// overwrites the slot; a parameter read twice evaluates twice.
Value LazyParamExpr::eval(Ctx& c) {
  Frame* f = c.frame && c.frame->level == level ? c.frame : c.findFrame(level);
  if (!f) raiseAt("Variable out of scope", this);
  Value* p = &f->vars[slot];
  if (p->t == VT::Ref) p = p->h ? placeRef(*p, this) : p->ref;
  if (p->t != VT::Lazy) return *p;
  auto* lo = static_cast<LazyObj*>(p->h.get());
  Frame* home = nullptr;
  for (Frame* k = c.frame; k; k = k->caller)
    if (k == lo->frame && k->id == lo->frameId) {
      home = k;
      break;
    }
  if (!home) raiseAt("Lazy parameter used out of its call", this);
  std::shared_ptr<HeapObj> keep = p->h;
  DepthGuard g(c);
  c.frame = home;
  return lo->e->eval(c);
}

Value IntToFloatExpr::eval(Ctx& c) {
  Value v = e->eval(c);
  if (v.t == VT::Int) return Value::fromFloat(static_cast<double>(v.i));
  return v;
}

// Minus of a numeric string gives a float, so -'3' is -3.0; -Unassigned is 0 and not Unassigned is
// True. not is logical on booleans and bitwise on integers.
Value UnaryExpr::eval(Ctx& c) {
  Value v = e->eval(c);
  if (op == Op::Neg) {
    if (v.t == VT::Int) return Value::fromInt(wrapSub(0, v.i));
    if (v.t == VT::Float) return Value::fromFloat(-v.f);
    if (v.t == VT::Str) return Value::fromFloat(-valueToFloat(v, this));
    if (v.t == VT::Empty) return Value::fromInt(0);
    raiseAt("Invalid operand for unary minus", this);
  }
  if (v.t == VT::Bool) return Value::fromBool(!v.b);
  if (v.t == VT::Int) return Value::fromInt(~v.i);
  if (v.t == VT::Empty) return Value::fromBool(true);
  raiseAt("Invalid operand for not", this);
}

// The general binary operation, in order: integer-pure nodes, in-place string comparisons, integer
// comparisons, the short-circuit operators, integer pairs, equality and ordering, string
// concatenation, and finally variants converted to integers or floats.
Value BinaryExpr::eval(Ctx& c) {
  if (intPure) return Value::fromInt(evalInt(c));
  if (bool res; strCompare && compareStrings(c, *this, res)) return Value::fromBool(res);
  // comparisons of integer expressions without building values
  if (l->intPure && r->intPure) {
    switch (op) {
      case Op::Eq: return Value::fromBool(l->evalInt(c) == r->evalInt(c));
      case Op::Ne: return Value::fromBool(l->evalInt(c) != r->evalInt(c));
      case Op::Lt: { int64_t x = l->evalInt(c); return Value::fromBool(x < r->evalInt(c)); }
      case Op::Le: { int64_t x = l->evalInt(c); return Value::fromBool(x <= r->evalInt(c)); }
      case Op::Gt: { int64_t x = l->evalInt(c); return Value::fromBool(x > r->evalInt(c)); }
      case Op::Ge: { int64_t x = l->evalInt(c); return Value::fromBool(x >= r->evalInt(c)); }
      default: break;
    }
  }
  switch (op) {
    case Op::And: {
      Value a = l->eval(c);
      // and and or short-circuit when the left value is a Boolean or the node's type is Boolean;
      // otherwise they are bitwise on integers, so 6 and 3 gives 2.
      if (a.t == VT::Bool || type->kind == TK::Boolean) {
        if (!valueToBool(a)) return Value::fromBool(false);
        return Value::fromBool(valueToBool(r->eval(c)));
      }
      Value b = r->eval(c);
      return Value::fromInt(valueToInt(a, this) & valueToInt(b, this));
    }
    case Op::Or: {
      Value a = l->eval(c);
      if (a.t == VT::Bool || type->kind == TK::Boolean) {
        if (valueToBool(a)) return Value::fromBool(true);
        return Value::fromBool(valueToBool(r->eval(c)));
      }
      Value b = r->eval(c);
      return Value::fromInt(valueToInt(a, this) | valueToInt(b, this));
    }
    case Op::Implies: {
      Value a = l->eval(c);
      if (!valueToBool(a)) return Value::fromBool(true);
      return Value::fromBool(valueToBool(r->eval(c)));
    }
    case Op::Coalesce: {
      Value a = l->eval(c);
      // The right side is taken when the left is empty in any sense: Unassigned, Null, nil, 0,
      // 0.0, '' or False. Example: a left value of 0 gives the right value, while 'a' stays 'a'.
      bool empty = a.t == VT::Empty || a.t == VT::Null || (a.t == VT::Obj && !a.h) || (a.t == VT::Int && a.i == 0) ||
                   (a.t == VT::Float && a.f == 0) || (a.t == VT::Str && a.s.empty()) || (a.t == VT::Bool && !a.b);
      return empty ? r->eval(c) : a;
    }
    default: break;
  }
  Value a = l->eval(c);
  Value b = r->eval(c);
  if (a.t == VT::Int && b.t == VT::Int) {
    int64_t x = a.i, y = b.i;
    switch (op) {
      case Op::Add: return Value::fromInt(wrapAdd(x, y));
      case Op::Sub: return Value::fromInt(wrapSub(x, y));
      case Op::Mul: return Value::fromInt(wrapMul(x, y));
      // Integer / integer is a float; a zero divisor gives infinity of the dividend's sign, or NaN
      // for 0 / 0, instead of raising.
      case Op::FDiv:
        if (y == 0) {
          if (x == 0) return Value::fromFloat(std::nan(""));
          return Value::fromFloat(x > 0 ? INFINITY : -INFINITY);
        }
        return Value::fromFloat(static_cast<double>(x) / static_cast<double>(y));
      case Op::IDiv:
        if (y == 0) raiseAt("Division by zero", this);
        if (y == -1) return Value::fromInt(wrapSub(0, x));
        return Value::fromInt(x / y);
      case Op::Mod:
        if (y == 0) raiseAt("Division by zero", this);
        if (y == -1) return Value::fromInt(0);
        return Value::fromInt(x % y);
      case Op::Xor: return Value::fromInt(x ^ y);
      case Op::Shl: return Value::fromInt(y >= 64 || y < 0 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) << y));
      case Op::Shr: return Value::fromInt(y >= 64 || y < 0 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) >> y));
      case Op::Sar: return Value::fromInt(y >= 64 || y < 0 ? (x < 0 ? -1 : 0) : (x >> y));
      case Op::Eq: return Value::fromBool(x == y);
      case Op::Ne: return Value::fromBool(x != y);
      case Op::Lt: return Value::fromBool(x < y);
      case Op::Le: return Value::fromBool(x <= y);
      case Op::Gt: return Value::fromBool(x > y);
      case Op::Ge: return Value::fromBool(x >= y);
      default: break;
    }
  }
  switch (op) {
    case Op::StrictEq:
      // Strict equality needs the same kind as well: 1 and 1.0 are equal but not strictly equal.
      return Value::fromBool(a.deref().t == b.deref().t && valuesEqual(a, b));
    case Op::Eq: return Value::fromBool(valuesEqual(a, b));
    case Op::Ne: return Value::fromBool(!valuesEqual(a, b));
    case Op::Lt: return Value::fromBool(compareValues(a, b, this) < 0);
    case Op::Le: return Value::fromBool(compareValues(a, b, this) <= 0);
    case Op::Gt: return Value::fromBool(compareValues(a, b, this) > 0);
    case Op::Ge: return Value::fromBool(compareValues(a, b, this) >= 0);
    default: break;
  }
  // Any string operand makes + a concatenation of the texts: 'a' + 1 gives 'a1'.
  if (op == Op::Add && (a.t == VT::Str || b.t == VT::Str)) {
    // The result gets room for its own length only: an append would double the capacity, and a
    // string kept in a list would hold (and be charged) twice its size.
    const std::string right = b.t == VT::Str ? std::string() : valueToStr(b);
    const std::string& rhs = b.t == VT::Str ? b.s : right;
    const std::string left = a.t == VT::Str ? std::string() : valueToStr(a);
    const std::string& lhs = a.t == VT::Str ? a.s : left;
    if (c.memory.limit) chargeBytes(c, lhs.size() + rhs.size());
    std::string joined;
    joined.reserve(lhs.size() + rhs.size());
    joined.append(lhs).append(rhs);
    return Value::fromStr(std::move(joined));
  }
  if (op == Op::Xor && (a.t == VT::Bool || b.t == VT::Bool)) return Value::fromBool(valueToBool(a) != valueToBool(b));
  // Unassigned counts as 0 from here on.
  if (a.t == VT::Empty) a = Value::fromInt(0);
  if (b.t == VT::Empty) b = Value::fromInt(0);
  if (a.t == VT::Bool && b.t == VT::Bool) {
    // variant booleans in arithmetic act as integers
    a = Value::fromInt(a.b ? -1 : 0);
    b = Value::fromInt(b.b ? -1 : 0);
  }
  // An integer pair made by the conversions above runs again through a copy of this node with
  // constant operands, so wrapping and the division rules live in one place. Example: True + True
  // gives -1 + -1 = -2.
  if (a.t == VT::Int && b.t == VT::Int) {
    BinaryExpr tmp = *this;
    ConstExpr ca, cb;
    ca.v = a;
    cb.v = b;
    tmp.l = &ca;
    tmp.r = &cb;
    return tmp.eval(c);
  }
  // Mixed numbers, strings and booleans are computed as floats: '2' * 3 gives 6.0.
  if ((a.isNumber() || a.t == VT::Str || a.t == VT::Bool) && (b.isNumber() || b.t == VT::Str || b.t == VT::Bool)) {
    double x = valueToFloat(a, this), y = valueToFloat(b, this);
    switch (op) {
      case Op::Add: return Value::fromFloat(x + y);
      case Op::Sub: return Value::fromFloat(x - y);
      case Op::Mul: return Value::fromFloat(x * y);
      case Op::FDiv:
        // A zero divisor raises only when the node's type is neither Float nor Variant; otherwise
        // IEEE division gives infinity or NaN.
        if (y == 0 && type && type->kind != TK::Float && type->kind != TK::Variant) raiseAt("Division by zero", this);
        return Value::fromFloat(x / y);
      case Op::Mod:
        // mod with a float operand is fmod, so 7.5 mod 2 gives 1.5; otherwise it joins div on
        // integers.
        if (a.t == VT::Float || b.t == VT::Float) return Value::fromFloat(std::fmod(x, y));
        [[fallthrough]];
      case Op::IDiv: {
        int64_t xi = valueToInt(a, this), yi = valueToInt(b, this);
        if (yi == 0) raiseAt("Division by zero", this);
        if (yi == -1) return Value::fromInt(op == Op::Mod ? 0 : wrapSub(0, xi));
        return Value::fromInt(op == Op::IDiv ? xi / yi : xi % yi);
      }
      default: break;
    }
  }
  raiseAt("Invalid operands", this);
}

// x in [a, b..c]: single values by equality, ranges by ordering at both ends; the bounds are
// evaluated in turn and the search stops at the first hit.
Value InSetExpr::eval(Ctx& c) {
  Value x = v->eval(c);
  for (auto& rg : ranges) {
    Value lo = rg.first->eval(c);
    if (!rg.second) {
      if (valuesEqual(x, lo)) return Value::fromBool(true);
    } else {
      Value hi = rg.second->eval(c);
      if (compareValues(x, lo, this) >= 0 && compareValues(x, hi, this) <= 0) return Value::fromBool(true);
    }
  }
  return Value::fromBool(false);
}

// in over a collection: a string by substring, so 'b' in 'abc' is true; an associative array by
// key; an array by an equal item. Anything else gives false.
Value InCollectionExpr::eval(Ctx& c) {
  Value x = v->eval(c);
  Value col = coll->eval(c);
  if (col.t == VT::Str) return Value::fromBool(col.s.find(valueToStr(x)) != std::string::npos);
  if (col.t == VT::Assoc) return Value::fromBool(static_cast<AssocObj*>(col.h.get())->find(x) != nullptr);
  if (ArrayObj* a = arrOf(col)) {
    for (const Value& it : a->items)
      if (valuesEqual(it, x)) return Value::fromBool(true);
    return Value::fromBool(false);
  }
  return Value::fromBool(false);
}

// is on a nil or non-object value gives false. An interface target is tested by interface
// inheritance when the value is itself an interface, else by namesInterface or implements
// according to named; a class target by inheritance.
Value IsExpr::eval(Ctx& c) {
  Value o = obj->eval(c);
  Value k = clsExpr->eval(c);
  StructInfo* a = classOf(o);
  StructInfo* b = classOf(k);
  if (!a || !b) return Value::fromBool(false);
  if (b->isInterface)
    return Value::fromBool(a->isInterface ? a->inheritsFrom(b) : named ? a->namesInterface(b) : a->implements(b));
  return Value::fromBool(a->inheritsFrom(b));
}

// as lets nil through unchanged; any other value must inherit from the class or implement the
// interface, else it raises with the value's class name.
Value AsExpr::eval(Ctx& c) {
  Value o = obj->eval(c);
  if (o.t == VT::Obj && !o.h) return o;
  StructInfo* a = classOf(o);
  if (cls->isInterface) {
    if (a && a->implements(cls)) return o;
    std::string from = a ? a->name : "nil";
    if (fromInterface) raiseAt("Cannot cast interface of \"" + from + "\" to interface \"" + cls->name + "\"", this);
    raiseAt("Class \"" + from + "\" does not implement interface \"" + cls->name + "\"", this);
  }
  if (!a || !a->inheritsFrom(cls)) {
    std::string from = a ? a->name : "nil";
    raiseAt("Cannot cast instance of type \"" + from + "\" to class \"" + cls->name + "\"", this);
  }
  return o;
}

namespace {

// An index that is not an integer already (a variant): a failed conversion's message names no place.
int64_t indexOf(const Value& idxv, const Node* at) {
  // A failed conversion is marked positioned, so materialize appends no place to its message.
  if (idxv.t == VT::Int) return idxv.i;
  try {
    return valueToInt(idxv, at);
  } catch (ScriptRaise& err) {
    err.positioned = true;
    throw;
  }
}

// The element's address after checks: the index is converted before the array is looked at, and
// bounds are relative to low. Example: a static array [5..9] has five items, so index 10 gives k =
// 5 and an upper bound error.
Value* elementRef(Value& base, const Value& idxv, const Node* at) {
  ArrayObj* a = arrOf(base);
  int64_t i = indexOf(idxv, at);
  if (!a) raiseAt("Array not assigned", at);
  int64_t k = i - a->low;
  if (k < 0) raiseAt("Lower bound exceeded! Index " + std::to_string(i), at);
  if (k >= static_cast<int64_t>(a->items.size())) raiseAt("Upper bound exceeded! Index " + std::to_string(i), at);
  return &a->items[static_cast<size_t>(k)];
}

}  // namespace

namespace {

// With create, whatever v held is replaced by a new, empty associative array.
AssocObj* assocOf(Value& v, bool create) {
  if (v.t == VT::Assoc && v.h) return static_cast<AssocObj*>(v.h.get());
  if (!create) return nullptr;
  v = Value();
  v.t = VT::Assoc;
  v.h = std::make_shared<AssocObj>();
  return static_cast<AssocObj*>(v.h.get());
}

}  // namespace

namespace {

// A var parameter bound to an element or a field. The reference holds the nearest container that is
// shared by reference (a dynamic array, an object, an associative array) or else the variable's cell,
// and walks the steps from there at each use: a callee that clears or resizes the array meets a bound
// error, never a stale cell. Never changed once bound, so calls pass it on by sharing.
struct PlaceObj : HeapObj {
  // Element uses key.i as the index in the array's own range, Key uses key as the associative key,
  // and the field kinds use field as the field's index.
  enum class StepKind : uint8_t { Element, Key, RecordField, ObjectField };
  struct Step {
    StepKind kind = StepKind::Element;
    int field = 0;
    Value key;
    const Node* at = nullptr;
  };
  ~PlaceObj() override { releaseValue(held); }
  Value held;             // the container (or a temporary) when the walk starts at a value of its own
  Value* root = nullptr;  // where the walk starts: a variable's cell or &held
  // Walked in order from root at each use of the place.
  std::vector<Step> steps;
};

// Shared by reference: a place can hold it and forget how it was reached.
bool sharedContainer(const Value& v) {
  // Objects, associative arrays and dynamic arrays are shared; records and static arrays are
  // values copied on assignment, so a place must keep the steps that reach into them.
  if (v.t == VT::Obj || v.t == VT::Assoc) return v.h != nullptr;
  return v.t == VT::Arr && v.h && !static_cast<ArrayObj*>(v.h.get())->isStatic;
}

// One step of a place's walk. At use (plain) the error carries no position in its message, as the
// element was named elsewhere; when binding it is the element's own error (at `at` when given).
Value* placeStep(Value& from, const PlaceObj::Step& st, const Node* at, bool plain) {
  // When binding, the error is the element's own, at at or at the step's node; at use it is thrown
  // positioned, so no place is appended to the message.
  auto fail = [&](const std::string& msg) {
    if (!plain) raiseAt(msg, at ? at : st.at);
    throwRuntime(msg, at, true);
  };
  Value& v = from.deref();
  switch (st.kind) {
    case PlaceObj::StepKind::Element: {
      ArrayObj* a = arrOf(v);
      if (!a) fail("Array not assigned");
      int64_t k = st.key.i - a->low;
      if (k < 0) fail("Lower bound exceeded! Index " + std::to_string(st.key.i));
      if (k >= static_cast<int64_t>(a->items.size())) fail("Upper bound exceeded! Index " + std::to_string(st.key.i));
      return &a->items[static_cast<size_t>(k)];
    }
    case PlaceObj::StepKind::Key:
      // A missing key is inserted, so a write through a var parameter creates the entry.
      return &assocOf(v, true)->insert(st.key);
    case PlaceObj::StepKind::RecordField: {
      RecordObj* r = recOf(v);
      if (!r) fail("Record not assigned");
      return &r->fields[static_cast<size_t>(st.field)];
    }
    case PlaceObj::StepKind::ObjectField: {
      ObjectObj* o = objOf(v);
      if (!o) fail("Object not instantiated");
      if (o->destroyed) fail("Object already destroyed");
      return &o->fields[static_cast<size_t>(st.field)];
    }
  }
  return nullptr;
}

// Builds the place of an element or field chain into p; false when some link is not addressable
// (string characters, JSON values), which the caller then passes by copy and writes back.
bool buildPlace(Ctx& c, Expr* e, PlaceObj& p) {
  // A variable is the root. When it is itself a var parameter bound to a place, that place's root
  // and steps are copied, and a root that pointed at the other place's held value is moved to this
  // place's own copy. Example: inside P(var x) with x bound to a[2], x.f becomes the steps Element
  // 2 and RecordField f.
  if (auto* ve = dynamic_cast<VarExpr*>(e)) {
    Value* cell = ve->cell(c);
    if (cell->t == VT::Ref && cell->h) {
      const auto* outer = static_cast<const PlaceObj*>(cell->h.get());
      p.held = outer->held;
      p.root = outer->root == &outer->held ? &p.held : outer->root;
      p.steps = outer->steps;
    } else {
      p.root = cell->t == VT::Ref ? cell->ref : cell;
    }
    return true;
  }
  PlaceObj::Step st;
  st.at = e;
  Expr* base = nullptr;
  if (auto* ix = dynamic_cast<IndexExpr*>(e)) {
    if (ix->isString) return false;
    // the index first, as a read of the element does
    Value iv = ix->index->eval(c);
    if (ix->isAssoc) {
      st.kind = PlaceObj::StepKind::Key;
      // The key is copied, so a later change to a record used as key leaves the place's key alone.
      st.key = cloneValue(iv.deref());
    } else {
      st.kind = PlaceObj::StepKind::Element;
      st.key = Value::fromInt(valueToInt(iv, ix));
    }
    base = ix->base;
  } else if (auto* fe = dynamic_cast<FieldExpr*>(e)) {
    st.kind = fe->isObject ? PlaceObj::StepKind::ObjectField : PlaceObj::StepKind::RecordField;
    st.field = fe->index;
    base = fe->base;
  } else {
    return false;
  }
  // A base chain that cannot be addressed because of a string character or a JSON value refuses
  // the whole chain; any other base, such as a call, is evaluated once and its value becomes the
  // root.
  if (!buildPlace(c, base, p)) {
    if (dynamic_cast<IndexExpr*>(base) || dynamic_cast<FieldExpr*>(base)) return false;
    // a call's result, a property, a cast: the walk starts at that value
    p.held = base->eval(c);
    p.root = &p.held;
    p.steps.clear();
  }
  p.steps.push_back(std::move(st));
  return true;
}

}  // namespace

// Resolves a bound place now, so a var parameter sees the container's current state; errors are
// thrown positioned, as the element was named at the call.
Value* placeRef(const Value& place, const Node* at) {
  const auto* p = static_cast<const PlaceObj*>(place.h.get());
  Value* v = p->root;
  for (const PlaceObj::Step& st : p->steps) v = placeStep(*v, st, at, true);
  return v;
}

// Binds a var argument that is an element or field. The first walk checks that the element exists,
// with errors at the node's argEndLine place when it has one, and refuses strings and JSON.
// Example: for obj.arr[3].f with arr dynamic, the walk restarts at obj and then at arr, leaving
// held = arr and the steps Element 3, RecordField f.
bool bindPlace(Ctx& c, Expr* e, Value& out) {
  if (!dynamic_cast<IndexExpr*>(e) && !dynamic_cast<FieldExpr*>(e)) return false;
  auto p = std::make_shared<PlaceObj>();
  if (!buildPlace(c, e, *p)) return false;
  // walk once now: a missing element is the caller's error; the walk then starts at the last
  // container shared by reference on the way
  Node argEnd;
  const Node* bindAt = nullptr;
  if (auto* ix = dynamic_cast<IndexExpr*>(e); ix && ix->argEndLine > 0) {
    argEnd.line = ix->argEndLine;
    argEnd.col = ix->argEndCol;
    argEnd.file = ix->file;
    bindAt = &argEnd;
  }
  Value* v = p->root;
  size_t from = 0;
  for (size_t k = 0; k < p->steps.size(); ++k) {
    // Each shared container met restarts the place there: earlier steps are dropped and the walk
    // no longer depends on the variable that led to it.
    if (sharedContainer(v->deref())) {
      // v may lie inside the value held so far: copy before replacing it
      Value container = v->deref();
      from = k;
      p->held = std::move(container);
      p->root = &p->held;
    }
    if (p->steps[k].kind == PlaceObj::StepKind::Element || p->steps[k].kind == PlaceObj::StepKind::Key) {
      const Value& cur = v->deref();
      if (cur.t == VT::Str || cur.t == VT::Json) return false;
    }
    v = placeStep(*v, p->steps[k], bindAt, false);
  }
  if (from > 0) p->steps.erase(p->steps.begin(), p->steps.begin() + static_cast<std::ptrdiff_t>(from));
  out = Value();
  out.t = VT::Ref;
  // A Ref with a null ref and a heap object marks a bound place; a plain reference has ref set and
  // no h, which is how readers tell the two apart.
  out.ref = nullptr;
  out.h = std::move(p);
  return true;
}

// Reads one element. An associative array gives the type's default for a missing key without
// inserting it. Strings index UTF-16 code units from 1: in 'héllo', index 3 meets the two-byte é
// in the prefix, so toUtf16 is used and 'l' comes back.
Value IndexExpr::eval(Ctx& c) {
  // the index first: evaluating it may change the container
  Value iv = index->eval(c);
  Value tmp;
  Value* b = base->ref(c);
  if (!b) {
    tmp = base->eval(c);
    b = &tmp;
  }
  if (isAssoc) {
    AssocObj* a = assocOf(*b, false);
    Value* found = a ? a->find(iv) : nullptr;
    return found ? *found : (type ? type->defaultValue() : Value());
  }
  if (b->t == VT::Str) {
    int64_t i = valueToInt(iv, this);
    if (i < 1) raiseAt("Lower bound exceeded! Index " + std::to_string(i), this);
    const std::string& s = b->s;
    if (i <= static_cast<int64_t>(s.size())) {
      // fast path: an ASCII prefix indexes bytes directly
      bool ascii = true;
      for (int64_t k = 0; k < i && ascii; ++k) ascii = static_cast<unsigned char>(s[static_cast<size_t>(k)]) < 0x80;
      if (ascii) return Value::fromStr(std::string(1, s[static_cast<size_t>(i - 1)]));
    }
    std::u16string u = toUtf16(s);
    if (i > static_cast<int64_t>(u.size())) raiseAt("Upper bound exceeded! Index " + std::to_string(i), this);
    return Value::fromStr(utf8FromCode(u[static_cast<size_t>(i - 1)]));
  }
  if (b->t == VT::Json) {
    // JSON arrays by position, objects by member name; Unassigned when absent
    const auto* j = static_cast<const JsonObj*>(b->h.get());
    // JSON arrays are indexed from 0 unless the index is a string; a position outside the items,
    // or a missing member, gives Unassigned.
    if (j && j->kind == JsonObj::Kind::Array && iv.deref().t != VT::Str) {
      int64_t i = valueToInt(iv, this);
      if (i >= 0 && i < static_cast<int64_t>(j->items.size())) return j->items[static_cast<size_t>(i)];
    } else if (j && j->kind == JsonObj::Kind::Object) {
      if (const Value* m = j->member(valueToStr(iv))) return *m;
    }
    return Value();
  }
  // An unassigned array raises before any index check.
  if (b->t == VT::Empty && !isString) raiseAt("Array not assigned", this);
  return *elementRef(*b, iv, this);
}

// Address for writing: a missing associative key is inserted and the array takes its element type
// from the first such use; string characters and elements of temporaries have no address.
Value* IndexExpr::ref(Ctx& c) {
  if (isString) return nullptr;
  Value iv = index->eval(c);
  Value* b = base->ref(c);
  if (isAssoc) {
    if (!b) return nullptr;
    AssocObj* a = assocOf(*b, true);
    if (!a->elemType) a->elemType = type;
    return &a->insert(iv);
  }
  // elements of a temporary are not addressable: the temporary dies here
  if (!b || b->t == VT::Str || b->t == VT::Json) return nullptr;  // JSON in a variant is read-only
  return elementRef(*b, iv, this);
}

// String characters are replaced in place. When both texts are ASCII one byte is swapped;
// otherwise the string goes through UTF-16, so s := 'abc'; s[2] := 'é' gives 'aéc' and a character
// of two code units grows the string.
void IndexExpr::assign(Ctx& c, Value v) {
  if (isString) {
    int64_t i = valueToInt(index->eval(c), this);
    Value* b = base->ref(c);
    if (!b) raiseAt("Cannot assign to this expression", this);
    if (i < 1) raiseAt("Lower bound exceeded! Index " + std::to_string(i), this);
    std::string ch = valueToStr(v);
    if (isAscii(b->s) && isAscii(ch)) {
      if (i > static_cast<int64_t>(b->s.size())) raiseAt("Upper bound exceeded! Index " + std::to_string(i), this);
      b->s.replace(static_cast<size_t>(i - 1), 1, ch);
      return;
    }
    std::u16string u = toUtf16(b->s);
    if (i > static_cast<int64_t>(u.size())) raiseAt("Upper bound exceeded! Index " + std::to_string(i), this);
    u.replace(static_cast<size_t>(i - 1), 1, toUtf16(ch));
    b->s = fromUtf16(u);
    return;
  }
  Value iv = index->eval(c);
  Value tmp;
  Value* b = base->ref(c);
  if (isAssoc) {
    if (!b) {
      tmp = base->eval(c);
      b = &tmp;
    }
    AssocObj* a = assocOf(*b, true);
    if (!a->elemType) a->elemType = type;
    storeValue(a->insert(iv), std::move(v));
    return;
  }
  if (!b) {
    // a shared dynamic array returned by a call: keep it alive while storing
    tmp = base->eval(c);
    // A record or static array returned by a call is a copy, so a store into it would be lost;
    // only a dynamic array, shared with its owner, accepts one.
    if (tmp.t != VT::Arr || !tmp.h || static_cast<ArrayObj*>(tmp.h.get())->isStatic) raiseAt("Cannot assign to this expression", this);
    b = &tmp;
  }
  storeValue(*elementRef(*b, iv, this), std::move(v));
}

// A field is read through its address when there is one, else from the evaluated base, which also
// keeps a returned object alive while reading.
Value FieldExpr::eval(Ctx& c) {
  Value* p = ref(c);
  if (p) return *p;
  Value b = base->eval(c);
  if (isObject) return needObject(b, this)->fields[index];
  RecordObj* r = recOf(b);
  if (!r) raiseAt("Record not assigned", this);
  return r->fields[index];
}

// A field's address needs an addressable base; an object field raises on nil or a destroyed
// object, a record field when the base holds no record.
Value* FieldExpr::ref(Ctx& c) {
  Value* b = base->ref(c);
  if (!b) return nullptr;  // fields of a temporary are read through eval
  if (isObject) return &needObject(*b, this)->fields[index];
  RecordObj* r = recOf(*b);
  if (!r) raiseAt("Record not assigned", this);
  return &r->fields[index];
}

void FieldExpr::assign(Ctx& c, Value v) {
  Value* p = ref(c);
  if (p) {
    storeValue(*p, std::move(v));
    return;
  }
  // an object returned by a call stays alive while its field is set
  Value b = base->eval(c);
  // A record returned by a call is a copy, so setting its field would be lost and raises; an
  // object is shared, so its field can be set.
  if (!isObject) raiseAt("Cannot assign to this expression", this);
  storeValue(needObject(b, this)->fields[index], std::move(v));
}

namespace {

// The argument of a var or out parameter as a reference: to a variable's cell, or for a script routine
// to an element or field (see bindPlace). False when it goes by copy and is written back after the call.
bool refArg(Ctx& c, Expr* arg, bool scriptTarget, Value& out) {
  // A variable gets a Ref to its slot. Passing on to a script routine, a variable that is itself
  // bound to a place passes the same place, shared; a library or host routine gets the resolved
  // slot instead. Elements and fields become places only for script routines.
  if (auto* ve = dynamic_cast<VarExpr*>(arg); ve && ve->isLValue()) {
    Value* cell = ve->cell(c);
    // a var parameter bound to an element passes its binding on
    if (scriptTarget && cell->t == VT::Ref && cell->h)
      out = *cell;
    else
      out = Value::makeRef(ve->slotRef(c));
    return true;
  }
  return scriptTarget && arg->isLValue() && bindPlace(c, arg, out);
}

// Out of line and marked cold, so enterCall stays small enough to inline.
[[noreturn, gnu::cold, gnu::noinline]] void recursionTooDeep(Ctx& c, const Node* at) {
  raiseAt("Maximal recursion exceeded (" + std::to_string(c.maxDepth) + " calls)", at);
}

// The checks every call makes before its arguments: C++ stack, step budget, cancel flag, depth.
inline void enterCall(Ctx& c, const Node* at) {
  // The stack check is made inline on every call; the full checkStack, which repeats it with the
  // step budget and cancel flag, runs only when c.watched() is true.
  char probe;
  if (c.stackBase && static_cast<size_t>(c.stackBase - &probe) > c.stackLimit) throwRuntime("Stack overflow", at);
  if (c.watched()) checkStack(c, at);
  if (c.depth >= c.maxDepth) recursionTooDeep(c, at);
}

// Whether routine r can run in a frame taken straight from the run's value stack.
inline bool stackCallable(Ctx& c, const Routine* r) {
  // Routines needing invoke's extra work are excluded: library and host routines, pre- and
  // post-conditions, and overrides with inherited pre-conditions. The value stack is made here on
  // first use, and the frame must fit, as runOnStack has no heap fallback.
  if (!r->body || r->native || r->host || r->pre || r->post || r->isOverride) return false;
  ValueStack& st = c.vstack;
  if (!st.cells) {
    st.cap = size_t{1} << 14;
    st.cells = std::make_unique<Value[]>(st.cap);
  }
  return st.top + static_cast<size_t>(r->frameSize) <= st.cap;
}

// Runs r in a frame on the run's value stack (room checked by stackCallable); fill(slots) puts the
// arguments into their slots. The result comes back as a Value, or as an integer when AsInt.
// TrackCall false leaves the call out of Ctx::calls: only for a routine that makes no objects and
// catches nothing (see onlyReads), where nobody reads that list while it runs.
template <bool AsInt, class Fill, bool TrackCall = true>
auto runOnStack(Ctx& c, Routine* r, const Node* at, Frame* outer, Fill&& fill) {
  // It builds no argument vector but keeps invoke's frame setup, scope check, call tracking and
  // error trace.
  ValueStack& st = c.vstack;
  auto need = static_cast<size_t>(r->frameSize);
  enterCall(c, at);
  Value* slots = st.cells.get() + st.top;
  size_t base = st.top;
  st.top += need;
  struct Pop {
    ValueStack& st;
    size_t base;
    ~Pop() {
      for (size_t k = base; k < st.top; ++k) {
        Value& v = st.cells[k];
        v.t = VT::Empty;
        if (!v.s.empty()) v.s.clear();
        if (v.h) releaseValue(v);
      }
      st.top = base;
    }
  } pop{st, base};
  // cells above the stack top are always empty, so integers go straight into their slots
  fill(slots);
  // Integer locals are set in place; the others get their type's default.
  for (const auto& li : r->localInits) {
    if (li.second->kind == TK::Integer) {
      slots[li.first].t = VT::Int;
      slots[li.first].i = 0;
    } else {
      slots[li.first] = li.second->defaultValue();
    }
  }
  Frame f;
  f.vars = slots;
  f.level = r->level;
  f.outer = r->level > 1 ? (outer ? outer : c.findFrame(r->level - 1)) : nullptr;
  if (r->level > 1 && r->usesOuter && (!f.outer || f.outer->routine != r->parent))
    raiseAt("\"" + r->name + "\" called outside of its scope", at);
  f.caller = c.frame;
  f.routine = r;
  f.id = c.nextFrameId++;
  DepthGuard g(c);
  if constexpr (TrackCall) c.calls.push_back({f.caller ? f.caller->routine : nullptr, at});
  struct PopCall {
    Ctx& c;
    ~PopCall() {
      if constexpr (TrackCall) c.calls.pop_back();
    }
  } popCall{c};
  c.frame = &f;
  try {
    r->body->exec(c);
  } catch (ScriptRaise& e) {
    if (!e.whereSet) {
      e.where = r;
      e.whereSet = true;
    }
    constexpr size_t kMaxTrace = 32;
    if (e.trace.size() < kMaxTrace) e.trace.push_back(traceLine(f.caller ? f.caller->routine : nullptr, at));
    else if (e.trace.size() == kMaxTrace) e.trace.push_back("...");
    throw;
  }
  // AsInt reads an integer result without building a Value, converting any other kind; a routine
  // with no result slot gives 0.
  if constexpr (AsInt) {
    if (r->resultSlot < 0) return int64_t{0};
    const Value& res = slots[r->resultSlot].deref();
    return res.t == VT::Int ? res.i : valueToInt(res, at);
  } else {
    if (r->resultSlot >= 0) {
      Value& res = slots[r->resultSlot];
      return res.t == VT::Ref ? *res.ref : std::move(res);
    }
    return r->result ? r->result->defaultValue() : Value();
  }
}

// Puts an argument into a value parameter's slot: records and static arrays are the callee's own copies.
inline void passValue(Value& slot, const Param& p, const Value& v) {
  // Follows a reference, then copies a record or static array for a value parameter; dynamic
  // arrays stay shared, as cloneValue leaves them.
  slot = v.t == VT::Ref ? *v.ref : v;
  if (p.mode == ParamMode::Value && (slot.t == VT::Rec || slot.t == VT::Arr)) slot = cloneValue(slot);
}

// Whether routine r only reads: its statements write nothing but its own locals (not its
// parameters) and its expressions are reads and operators, no calls. Such a routine may see its
// arguments where they lie instead of in copies.
bool onlyReads(const Routine* r) {
  // Own locals are variables of the routine's own level other than its parameters and Self.
  // Example: a body that only assigns a - b to such a local, with a and b parameters, only reads;
  // one that assigns to a parameter or contains any call does not.
  auto ownLocal = [r](const Expr* e) {
    auto* v = dynamic_cast<const VarExpr*>(e);
    return v && v->level == r->level &&
           std::find(r->paramSlots.begin(), r->paramSlots.end(), v->slot) == r->paramSlots.end() && v->slot != r->selfSlot;
  };
  std::function<bool(const Expr*)> expr = [&](const Expr* e) -> bool {
    if (!e) return true;
    const std::type_info& ti = typeid(*e);
    if (ti == typeid(ConstExpr) || ti == typeid(VarExpr)) return true;
    if (ti == typeid(BinaryExpr)) return expr(static_cast<const BinaryExpr*>(e)->l) && expr(static_cast<const BinaryExpr*>(e)->r);
    if (ti == typeid(UnaryExpr)) return expr(static_cast<const UnaryExpr*>(e)->e);
    if (ti == typeid(FieldExpr)) return expr(static_cast<const FieldExpr*>(e)->base);
    if (ti == typeid(IndexExpr)) return expr(static_cast<const IndexExpr*>(e)->base) && expr(static_cast<const IndexExpr*>(e)->index);
    return false;
  };
  std::function<bool(const Stmt*)> stmt = [&](const Stmt* s) -> bool {
    if (!s) return true;
    const std::type_info& ti = typeid(*s);
    if (ti == typeid(BlockStmt)) {
      for (const Stmt* b : static_cast<const BlockStmt*>(s)->body)
        if (!stmt(b)) return false;
      return true;
    }
    if (ti == typeid(IfStmt)) {
      auto* i = static_cast<const IfStmt*>(s);
      return expr(i->cond) && stmt(i->then) && stmt(i->els);
    }
    if (ti == typeid(AssignStmt)) {
      auto* a = static_cast<const AssignStmt*>(s);
      return ownLocal(a->target) && expr(a->value);
    }
    if (ti == typeid(FlowStmt)) {
      auto* f = static_cast<const FlowStmt*>(s);
      return (!f->result || ownLocal(f->result)) && expr(f->value);
    }
    return false;
  };
  return r && r->body && stmt(r->body);
}

// A comparer of two values given as a function value, looked at once per sort: a plain routine
// with two value parameters runs on the value stack; one that only reads (onlyReads) gets
// references to the values instead of copies.
struct Comparer {
  // The function value compared with; plain and inPlace choose the fast paths in compareWith.
  FuncObj* fo = nullptr;
  bool plain = false;
  bool inPlace = false;
  explicit Comparer(FuncObj* f) : fo(f) {
    const Routine* r = f->routine;
    auto byValue = [](const Param& p) { return p.mode != ParamMode::Var && p.mode != ParamMode::Out && p.mode != ParamMode::Lazy; };
    // Plain: no Self, no captured frame, a level 1 routine that is no method and not virtual, with
    // exactly two parameters that are neither var, out nor lazy.
    plain = f->self.t == VT::Empty && !f->outer && r->level == 1 && !r->isMethod && r->vIndex < 0 && r->params.size() == 2 &&
            r->paramSlots.size() == 2 && byValue(r->params[0]) && byValue(r->params[1]);
    inPlace = plain && onlyReads(r);
  }
};

// Through the general call when the comparer is not plain.
int64_t compareWith(Ctx& c, const Comparer& k, const Value& x, const Value& y, std::vector<Value>& av, const Node* at) {
  // The comparer's result as an integer, negative, zero or positive. A plain comparer runs in a
  // frame on the value stack when it fits; otherwise the general call gets clones of both values.
  FuncObj* fo = k.fo;
  Routine* r = fo->routine;
  if (k.plain && stackCallable(c, r)) {
    if (k.inPlace) {
      // An onlyReads comparer gets references straight to the two values; the call is left out of
      // Ctx::calls, as such a routine makes no calls.
      auto refs = [&](Value* slots) {
        // the cells above the stack top are empty: the references go straight in
        Value& a = slots[r->paramSlots[0]];
        a.t = VT::Ref;
        a.ref = const_cast<Value*>(x.t == VT::Ref ? x.ref : &x);
        Value& b = slots[r->paramSlots[1]];
        b.t = VT::Ref;
        b.ref = const_cast<Value*>(y.t == VT::Ref ? y.ref : &y);
      };
      return runOnStack<true, decltype(refs)&, false>(c, r, at, nullptr, refs);
    }
    return runOnStack<true>(c, r, at, nullptr, [&](Value* slots) {
      passValue(slots[r->paramSlots[0]], r->params[0], x);
      passValue(slots[r->paramSlots[1]], r->params[1], y);
    });
  }
  // records go by value: the comparer gets its own copies, never the array's items
  av.resize(2);
  av[0] = cloneValue(x);
  av[1] = cloneValue(y);
  Value res = callFunc(c, fo, av, at);
  return res.t == VT::Int ? res.i : valueToInt(res, at);
}

}  // namespace

// A plain call of a script routine: arguments straight into a frame on the run's value stack,
// no argument vector and no fixed-size frame to build and destroy.
template <bool AsInt>
auto CallExpr::callDirect(Ctx& c) {
  // With intArgs every argument goes through evalInt straight into its slot; otherwise
  // integer-pure arguments for Integer parameters still skip the Value, and records and static
  // arrays for value parameters are copied.
  if (intArgs) {
    return runOnStack<AsInt>(c, r, this, nullptr, [&](Value* slots) {
      const size_t n = args.size();
      for (size_t k = 0; k < n; ++k) {
        int64_t v = args[k]->evalInt(c);
        Value& slot = slots[r->paramSlots[k]];
        slot.t = VT::Int;
        slot.i = v;
      }
    });
  }
  return runOnStack<AsInt>(c, r, this, nullptr, [&](Value* slots) {
    for (size_t k = 0; k < args.size(); ++k) {
      Value& slot = slots[r->paramSlots[k]];
      if (args[k]->intPure && r->params[k].type && r->params[k].type->kind == TK::Integer) {
        int64_t v = args[k]->evalInt(c);
        slot.t = VT::Int;
        slot.i = v;
        continue;
      }
      slot = args[k]->eval(c);
      if (r->params[k].mode == ParamMode::Value && (slot.t == VT::Rec || slot.t == VT::Arr)) slot = cloneValue(slot);
    }
  });
}

namespace {

constexpr size_t kMaxDirectNativeArgs = 8;

// A library routine called with value arguments: they go into a small array here instead of a vector.
Value callNativeDirect(Ctx& c, const CallExpr& call) {
  // Up to eight arguments in an array on the C++ stack; an argument past the declared parameters
  // counts as a value one, so records and static arrays are copied.
  Value argv[kMaxDirectNativeArgs];
  const Routine* r = call.r;
  const size_t n = call.args.size();
  for (size_t k = 0; k < n; ++k) {
    Value v = call.args[k]->eval(c);
    bool byValue = k >= r->params.size() || r->params[k].mode == ParamMode::Value;
    if (byValue && (v.t == VT::Rec || v.t == VT::Arr)) argv[k] = cloneValue(v);
    else argv[k] = std::move(v);
  }
  NativeArgs na{c, argv, static_cast<int>(n), Value(), &call};
  try {
    r->native(na);
  } catch (ScriptRaise& e) {
    // An error without a line takes the call's position.
    if (e.line == 0) {
      e.line = call.line;
      e.col = call.col;
      e.file = call.file;
    }
    throw;
  }
  return std::move(na.result);
}

}  // namespace

// Whether the call can take its frame straight from the run's value stack.
bool CallExpr::direct(Ctx& c) { return valueArgs && stackCallable(c, r); }

// Takes the fastest fitting path: the compact integer form when the routine has one and the call
// passes every parameter, then a direct stack frame, then the general eval.
int64_t CallExpr::evalInt(Ctx& c) {
  if (intArgs && c.prog && args.size() == r->params.size())
    if (const IntRoutines* ints = c.prog->intRoutines())
      if (const IntRoutine* f = ints->find(r)) return callIntRoutine(c, f, *this);
  if (direct(c)) return callDirect<true>(c);
  return valueToInt(eval(c), this);
}

Value CallExpr::eval(Ctx& c) {
  if (intArgs && c.prog && args.size() == r->params.size())
    if (const IntRoutines* ints = c.prog->intRoutines())
      if (const IntRoutine* f = ints->find(r)) return Value::fromInt(callIntRoutine(c, f, *this));
  if (direct(c)) return callDirect<false>(c);
  if (r->native && valueArgs && !self && !construct && !r->isMethod && args.size() <= kMaxDirectNativeArgs)
    return callNativeDirect(c, *this);
  std::vector<Value> vals;
  vals.reserve(args.size());
  // var arguments that are not plain variables go through a temporary and are written back after the call,
  // so a callee that resizes an array or replaces a record never leaves a dangling reference
  std::vector<std::pair<size_t, Value*>> writeBack;
  for (size_t k = 0; k < args.size(); ++k) {
    // Arguments past the declared parameters go by value.
    ParamMode m = k < r->params.size() ? r->params[k].mode : ParamMode::Value;
    if (m == ParamMode::Var || m == ParamMode::Out) {
      Value ref;
      if (refArg(c, args[k], !r->native && !r->host, ref)) {
        vals.push_back(std::move(ref));
        continue;
      }
      // A var argument that cannot be referenced is passed as a copy; if it is assignable at all
      // it is written back after the call, otherwise the callee's changes are dropped.
      vals.push_back(args[k]->eval(c));
      if (args[k]->isLValue()) writeBack.push_back({k, nullptr});
      continue;
    }
    if (m == ParamMode::Lazy) {
      vals.push_back(makeLazy(c, args[k]));
      continue;
    }
    Value v = args[k]->eval(c);
    if (m == ParamMode::Value && (v.t == VT::Rec || v.t == VT::Arr))
      vals.push_back(cloneValue(v));
    else
      vals.push_back(std::move(v));
  }
  Routine* target = r;
  Value selfv;
  Value recordSelf;
  bool recordCopy = false;
  if (self) {
    // A constructor call on a class reference, or on an object for its class: the new object is
    // passed as Self, the constructor is dispatched when virtual, and the object, not the
    // routine's result, is the call's value.
    if (construct) {
      Value k = self->eval(c);
      StructInfo* cls2 = k.t == VT::Class ? k.cls : classOf(k);
      if (!cls2) raiseAt(k.t == VT::Class ? "ClassType is nil" : "Object not instantiated", k.t == VT::Class ? self : this);
      Value obj = newObject(c, cls2, this);
      if (virtualCall) target = cls2->dispatch(r);
      invoke(c, target, obj, vals, this);
      return obj;
    }
    // a record method works in place on a variable, but on a copy for a var parameter bound to an
    // element: the method may resize the array the element lives in
    auto* selfVar = dynamic_cast<VarExpr*>(self);
    Value* selfCell = selfVar ? selfVar->cell(c) : nullptr;
    // sp is set only for a plain variable, so a var parameter bound to a place takes the copy path
    // below.
    Value* sp = selfCell && !(selfCell->t == VT::Ref && selfCell->h) ? self->ref(c) : nullptr;
    Value sv;
    // A record method on a record variable gets Self as a reference, so its changes land in the
    // variable itself.
    if (sp && (sp->t == VT::Rec) && r->owner && !r->owner->isClass) {
      selfv = Value::makeRef(sp);
    } else if (r->owner && !r->owner->isClass && !r->isClassMethod && !selfIsClass) {
      // a record method on an element or field works on a copy that is stored back
      recordSelf = self->eval(c);
      selfv = Value::makeRef(&recordSelf);
      recordCopy = true;
    } else {
      sv = sp ? *sp : self->eval(c);
      if (sv.t == VT::Obj && sv.h && static_cast<ObjectObj*>(sv.h.get())->destroyed) raiseAt("Object already destroyed", this);
      // Class methods get the class reference even when called on an instance.
      if (r->isClassMethod || selfIsClass) {
        if (sv.t == VT::Obj) {
          if (!sv.h) raiseAt("Object not instantiated", this);
          StructInfo* k = classOf(sv);
          sv = Value();
          sv.t = VT::Class;
          sv.cls = k;
        }
      } else if (r->owner && r->owner->isClass && !r->isStatic && !r->nilSelfOk) {
        // static methods run with a nil Self; only virtual calls need the object
        if (sv.t != VT::Obj || (!sv.h && virtualCall && r->vIndex >= 0))
          raiseAt(r->owner->isInterface ? "Interface is nil" : "Object not instantiated", this);
        // Only a destructor may still be called on a destroyed object.
        if (sv.h && static_cast<ObjectObj*>(sv.h.get())->destroyed && !r->isDestructor)
          raiseAt("Object already destroyed", this);
      }
      selfv = std::move(sv);
    }
    // Virtual calls dispatch on the run-time class of Self.
    if (virtualCall && r->vIndex >= 0) {
      StructInfo* k = classOf(selfv);
      if (k) target = k->dispatch(r);
    }
    // An abstract method reached through dispatch, with no body, raises by name.
    if (target->isAbstract && !target->body) raiseAt("Method \"" + target->name + "\" is abstract", this);
  } else if (construct && cls) {
    // A constructor named by its class, with no Self expression: cls is known from the node.
    Value obj = newObject(c, cls, this);
    invoke(c, target, obj, vals, this);
    return obj;
  }
  std::vector<Value> temps;
  if (!writeBack.empty()) {
    // the callee writes through references to these temporaries
    temps.reserve(writeBack.size());
    // temps was reserved to its final size, so push_back never reallocates and the pointers handed
    // to the callee stay valid.
    for (auto& wb : writeBack) {
      temps.push_back(std::move(vals[wb.first]));
      vals[wb.first] = Value::makeRef(&temps.back());
    }
  }
  Value res = invoke(c, target, selfv, vals, this);
  // After the call the temporaries are stored back, in argument order.
  for (size_t k = 0; k < writeBack.size(); ++k) args[writeBack[k].first]->assign(c, std::move(temps[k]));
  if (recordCopy && self->isLValue()) self->assign(c, std::move(*selfv.ref));
  // A destructor call marks the object destroyed, so later uses raise "Object already destroyed".
  if (target->isDestructor && selfv.t == VT::Obj && selfv.h) static_cast<ObjectObj*>(selfv.h.get())->destroyed = true;
  return res;
}

// Calls through a function value: value arguments are always copied with cloneValue, lazy and var
// arguments are handled as in CallExpr, and missing trailing arguments are filled from the
// routine's defaults or its parameter types' defaults.
Value FuncPtrCallExpr::eval(Ctx& c) {
  Value f = fn->eval(c);
  if (f.t != VT::Func || !f.h) raiseAt("Function pointer is nil", this);
  auto* fo = static_cast<FuncObj*>(f.h.get());
  Routine* r = fo->routine;
  std::vector<Value> vals;
  std::vector<size_t> writeBack;
  for (size_t k = 0; k < args.size(); ++k) {
    ParamMode m = k < r->params.size() ? r->params[k].mode : ParamMode::Value;
    if (m == ParamMode::Var || m == ParamMode::Out) {
      Value ref;
      if (refArg(c, args[k], !r->native && !r->host, ref)) {
        vals.push_back(std::move(ref));
      } else {
        vals.push_back(args[k]->eval(c));
        if (args[k]->isLValue()) writeBack.push_back(k);
      }
    } else if (m == ParamMode::Lazy) {
      vals.push_back(makeLazy(c, args[k]));
    } else {
      vals.push_back(cloneValue(args[k]->eval(c)));
    }
  }
  // fill defaults the pointer type did not name
  for (size_t k = args.size(); k < r->params.size(); ++k)
    vals.push_back(r->params[k].defaultValue ? r->params[k].defaultValue->eval(c) : r->params[k].type->defaultValue());
  if (vals.size() != r->params.size()) raiseAt("Wrong number of arguments for \"" + r->name + "\"", this);
  if (writeBack.empty()) return callFunc(c, fo, vals, this);
  std::vector<Value> temps;
  temps.reserve(writeBack.size());
  for (size_t k : writeBack) {
    temps.push_back(std::move(vals[k]));
    vals[k] = Value::makeRef(&temps.back());
  }
  Value res = callFunc(c, fo, vals, this);
  for (size_t k = 0; k < writeBack.size(); ++k) args[writeBack[k]]->assign(c, std::move(temps[k]));
  return res;
}

// Self is evaluated when the reference is taken; a nested routine also captures the enclosing
// frame and its id, which callFunc checks before reaching into it.
Value FuncRefExpr::eval(Ctx& c) {
  auto fo = std::make_shared<FuncObj>();
  fo->routine = r;
  if (self) fo->self = self->eval(c);
  if (r->level > 1) {
    fo->outer = c.findFrame(r->level - 1);
    if (!fo->outer) raiseAt("\"" + r->name + "\" taken outside of its scope", this);
    fo->outerId = fo->outer->id;
  }
  Value v;
  v.t = VT::Func;
  v.h = std::move(fo);
  return v;
}

// A range item expands to every integer from lo to hi, counting down when hi is smaller: [1..3,
// 10] gives 1, 2, 3, 10 and [5..3] gives 5, 4, 3. Ranges spanning more than 2^26 raise.
Value ArrayLiteralExpr::eval(Ctx& c) {
  auto a = std::make_shared<ArrayObj>();
  a->isStatic = isStatic;
  a->low = low;
  a->elemType = type ? type->elem : nullptr;
  a->items.reserve(elems.size());
  for (size_t k = 0; k < elems.size(); ++k) {
    Value v;
    storeValue(v, elems[k]->eval(c));
    if (k < rangeEnds.size() && rangeEnds[k]) {
      // "lo..hi" items count up or down
      int64_t lo = valueToInt(v, this), hi = valueToInt(rangeEnds[k]->eval(c), this);
      if (std::abs(static_cast<double>(hi) - static_cast<double>(lo)) > (1 << 26)) raiseAt("Array too large", this);
      for (int64_t x = lo;; x += hi >= lo ? 1 : -1) {
        a->items.push_back(Value::fromInt(x));
        if (x == hi) break;
      }
      continue;
    }
    a->items.push_back(std::move(v));
  }
  Value v;
  v.t = VT::Arr;
  v.h = std::move(a);
  return v;
}

// Arrays on either side are joined into a new one with their items cloned; a side holding no array
// adds nothing, and integer items become floats when the element type is Float.
Value ArrayConcatExpr::eval(Ctx& c) {
  Value lv = l->eval(c), rv = r->eval(c);
  auto a = std::make_shared<ArrayObj>();
  a->elemType = type ? type->elem : nullptr;
  const bool toFloat = a->elemType && a->elemType->kind == TK::Float;
  for (const Value* side : {&lv.deref(), &rv.deref()}) {
    const ArrayObj* from = arrOf(*side);
    if (!from) continue;
    a->items.reserve(a->items.size() + from->items.size());
    for (const Value& item : from->items) {
      if (toFloat && item.t == VT::Int)
        a->items.push_back(Value::fromFloat(static_cast<double>(item.i)));
      else
        a->items.push_back(cloneValue(item));
    }
  }
  Value v;
  v.t = VT::Arr;
  v.h = std::move(a);
  return v;
}

// Starts from the type's default record, then stores each named field; fields not named keep their
// default.
Value RecordLiteralExpr::eval(Ctx& c) {
  Value v = info->type->defaultValue();
  auto* r = static_cast<RecordObj*>(v.h.get());
  for (auto& f : fields) storeValue(r->fields[f.first], f.second->eval(c));
  return v;
}

namespace {

// One level of a multi-dimensional new array: each level charges its own item count times
// sizeof(Value) and recurses for the next dimension, and only the innermost level records the
// element type. Example: dims (2, 3) give two arrays of three defaults each.
Value makeArrayDims(Ctx& c, const Type* elemType, const std::vector<int64_t>& dims, size_t k, const Node* at) {
  auto a = std::make_shared<ArrayObj>();
  int64_t n = dims[k];
  if (n < 0) raiseAt("Invalid array length", at);
  if (n > (int64_t{1} << 28)) raiseAt("Array too large", at);
  if (c.memory.limit) chargeBytes(c, static_cast<size_t>(n) * sizeof(Value));
  a->items.reserve(static_cast<size_t>(n));
  a->elemType = k + 1 == dims.size() ? elemType : nullptr;
  for (int64_t i = 0; i < n; ++i)
    a->items.push_back(k + 1 == dims.size() ? elemType->defaultValue() : makeArrayDims(c, elemType, dims, k + 1, at));
  Value v;
  v.t = VT::Arr;
  v.h = std::move(a);
  return v;
}

}  // namespace

Value NewArrayExpr::eval(Ctx& c) {
  std::vector<int64_t> d;
  for (Expr* e : dims) d.push_back(valueToInt(e->eval(c), this));
  return makeArrayDims(c, elemType, d, 0, this);
}

// Without an else branch a false condition gives the type's default.
Value IfExpr::eval(Ctx& c) { return cond->evalBool(c) ? a->eval(c) : (b ? b->eval(c) : (type ? type->defaultValue() : Value())); }

Value CastExpr::eval(Ctx& c) {
  Value v = e->eval(c);
  // With bareError the conversion's errors are marked positioned, so no place is appended to their
  // message.
  if (!bareError) return convert(std::move(v));
  try {
    return convert(std::move(v));
  } catch (ScriptRaise& err) {
    err.positioned = true;
    throw;
  }
}

// Casts: a variant converts by value, so 2.5 in a variant rounds to 3 as Integer; a float of
// static type Float truncates, so 2.7 gives 2; a set gives its first word of bits; a string gives
// its first code point, so Integer('A') is 65.
Value CastExpr::convert(Value v) {
  switch (kind) {
    case CastKind::ToInt:
      // a variant converts by value: text is read as a number, a float is rounded
      if (e->type && e->type->kind == TK::Variant) return Value::fromInt(valueToInt(v, this));
      if (v.t == VT::Float) return Value::fromInt(static_cast<int64_t>(v.f));
      if (v.t == VT::Arr && e->type && e->type->kind == TK::Set) {
        // a set's first 64 members as bits
        auto* a = static_cast<ArrayObj*>(v.h.get());
        return Value::fromInt(a && !a->items.empty() ? a->items[0].i : 0);
      }
      if (v.t == VT::Str) return Value::fromInt(firstCodePoint(v.s));
      return Value::fromInt(valueToInt(v, this));
    case CastKind::ToFloat: return Value::fromFloat(valueToFloat(v, this));
    case CastKind::ToStr: return Value::fromStr(showNull && v.deref().t == VT::Null ? "Null" : valueToStr(v));
    // A value that is not an array becomes a set whose first word holds its integer as bits.
    case CastKind::ToSet: {
      if (v.t == VT::Arr) return cloneValue(v);
      Value s = type->defaultValue();
      auto* a = static_cast<ArrayObj*>(s.h.get());
      if (!a->items.empty()) a->items[0] = Value::fromInt(valueToInt(v, this));
      return s;
    }
    case CastKind::ToBool: return Value::fromBool(valueToBool(v));
    case CastKind::ToEnum: return Value::fromInt(valueToInt(v, this));
    case CastKind::ToClass: {
      // An object must inherit from the target class; nil and other kinds pass unchecked.
      if (v.t == VT::Obj && v.h && cls && !classOf(v)->inheritsFrom(cls))
        raiseAt("Cannot cast instance of type \"" + classOf(v)->name + "\" to class \"" + cls->name + "\"", this);
      return v;
    }
    case CastKind::ToVariant:
      if (v.t == VT::Arr && e->type && e->type->kind == TK::Set) {
        auto* a = static_cast<ArrayObj*>(v.h.get());
        return Value::fromInt(a && !a->items.empty() ? a->items[0].i : 0);
      }
      // an interface reference in a variant is shown as one
      if (v.t == VT::Obj && v.h) v.viaInterface = true;
      return v;
    default: return v;
  }
}

Value ClassRefExpr::eval(Ctx&) {
  Value v;
  v.t = VT::Class;
  v.cls = cls;
  return v;
}

// Self for a property accessor: a record by reference, so a setter changes it in place, anything
// else by value. Virtual accessors dispatch on the run-time class and class accessors get the
// class reference.
Value PropertyExpr::callAccessor(Ctx& c, Routine* r, std::vector<Value>& Args) {
  Value selfv;
  Value* b = obj->ref(c);
  if (b && b->t == VT::Rec) selfv = Value::makeRef(b);
  else selfv = b ? *b : obj->eval(c);
  // like a static method, an accessor runs with a nil Self; a virtual one needs the object
  if (selfv.t == VT::Obj && !selfv.h && r->vIndex >= 0) raiseAt("Object not instantiated", this);
  if ((selfv.t == VT::Obj || selfv.t == VT::Class) && r->vIndex >= 0) {
    StructInfo* k = classOf(selfv);
    if (k) r = k->dispatch(r);
  }
  if (r->isClassMethod && selfv.t == VT::Obj) {
    StructInfo* k = classOf(selfv);
    selfv = Value();
    selfv.t = VT::Class;
    selfv.cls = k;
  }
  return invoke(c, r, selfv, Args, this);
}

// A field-backed property reads the field directly, a class variable from the globals; a
// method-backed one gets the index arguments, then the index specifier's value, in that order.
Value PropertyExpr::eval(Ctx& c) {
  if (prop->readField) {
    if (prop->readField->isClassVar) return c.globals[prop->readField->globalSlot];
    Value* b = obj->ref(c);
    Value tmp;
    if (!b) {
      tmp = obj->eval(c);
      b = &tmp;
    }
    if (b->t == VT::Rec) return static_cast<RecordObj*>(b->h.get())->fields[prop->readField->index];
    return needObject(*b, this)->fields[prop->readField->index];
  }
  if (!prop->readMethod) raiseAt("Property \"" + prop->name + "\" is write-only", this);
  std::vector<Value> vals;
  for (Expr* e : index) vals.push_back(e->eval(c));
  if (prop->indexValue) vals.push_back(prop->indexValue->eval(c));
  return callAccessor(c, prop->readMethod, vals);
}

// Writing follows the same order, with the new value as the last argument.
void PropertyExpr::assign(Ctx& c, Value v) {
  if (prop->writeField) {
    if (prop->writeField->isClassVar) {
      storeValue(c.globals[prop->writeField->globalSlot], std::move(v));
      return;
    }
    Value* b = obj->ref(c);
    Value tmp;
    if (!b) {
      tmp = obj->eval(c);
      b = &tmp;
    }
    if (b->t == VT::Rec) {
      storeValue(static_cast<RecordObj*>(b->h.get())->fields[prop->writeField->index], std::move(v));
      return;
    }
    storeValue(needObject(*b, this)->fields[prop->writeField->index], std::move(v));
    return;
  }
  if (!prop->writeMethod) raiseAt("Property \"" + prop->name + "\" is read-only", this);
  std::vector<Value> vals;
  for (Expr* e : index) vals.push_back(e->eval(c));
  if (prop->indexValue) vals.push_back(prop->indexValue->eval(c));
  vals.push_back(std::move(v));
  callAccessor(c, prop->writeMethod, vals);
}

// The exception handled innermost, or nil outside any handler.
Value ExceptObjectExpr::eval(Ctx& c) {
  if (c.handling.empty()) return Value::nilObj();
  return c.handling.back()->exc;
}

// ---- statements

namespace {

// A variable or a field of one: its cell is found again without side effects.
bool plainTarget(Expr* e) {
  // AssignStmt looks up the old object before storing, so the target's cell must be found again
  // without running any expression.
  if (dynamic_cast<VarExpr*>(e)) return true;
  auto* f = dynamic_cast<FieldExpr*>(e);
  return f && dynamic_cast<VarExpr*>(f->base);
}

}  // namespace

// Destructors of objects the expression let go run right after it.
Flow ExprStmt::exec(Ctx& c) {
  e->eval(c);
  if (!c.dying.empty()) finalizeDying(c);
  return Flow::Normal;
}

// A nil object raises before the value is evaluated.
Flow PropertyAssignStmt::exec(Ctx& c) {
  auto* pe = static_cast<PropertyExpr*>(target);
  if (const Value* o = pe->obj->ref(c); o && o->t == VT::Obj && !o->h) raiseAt("Object not instantiated", pe);
  return AssignStmt::exec(c);
}

Flow AssignStmt::exec(Ctx& c) {
  // Integer into integer stores the number without building a Value.
  if (value->intPure && target->intPure) {
    int64_t v = value->evalInt(c);
    Value* p = target->ref(c);
    if (p->t == VT::Int) p->i = v;
    else *p = Value::fromInt(v);
    return Flow::Normal;
  }
  Value v = value->eval(c);
  // Only for object values and plain targets, whose cell can be found again without side effects.
  if (v.t == VT::Obj && plainTarget(target)) {
    // the object the variable held goes first: its destructor runs before the new one is stored
    // (and a destructor that clears the variable does not clear the new object)
    Value* p = target->ref(c);
    if (p && p->t == VT::Obj && p->h && p->h != v.h) {
      Value old = std::move(*p);
      *p = Value::nilObj();
      old = Value();
      if (!c.dying.empty()) finalizeDying(c);
    }
  }
  target->assign(c, std::move(v));
  // Destructors of objects the assignment dropped run before the next statement.
  if (!c.dying.empty()) finalizeDying(c);
  return Flow::Normal;
}

namespace {

Value* outerSlotOf(Ctx& c, int level, int slot, const Node* at) {
  if (level == 0) raiseAt("Not a constant", at);
  Frame* f = c.findFrame(level);
  if (!f) raiseAt("Variable out of scope", at);
  return &f->vars[slot];
}

// Globals and the current frame are reached directly, any other level through findFrame. A var
// parameter's reference is followed: a bound place is walked, a plain one dereferenced.
inline Value* slotOf(Ctx& c, int level, int slot, const Node* at) {
  Value* p;
  if (level == 0 && c.globals) p = &c.globals[slot];
  else if (level != 0 && c.frame && c.frame->level == level) p = &c.frame->vars[slot];
  else p = outerSlotOf(c, level, slot, at);
  if (p->t != VT::Ref) return p;
  return p->h ? placeRef(*p, at) : p->ref;
}

inline int64_t operandOf(Ctx& c, const IntAssignStmt::Operand& o, const Node* at) {
  if (o.isConst) return o.k;
  const Value* p = slotOf(c, o.level, o.slot, at);
  return p->t == VT::Int ? p->i : valueToInt(*p, at);
}

}  // namespace

// x := a + b and its kin, with operands that are constants or slots; any operator other than add
// and subtract is multiplication.
Flow IntAssignStmt::exec(Ctx& c) {
  int64_t x = operandOf(c, a, this), y = operandOf(c, b, this);
  int64_t v = op == Op::Add ? wrapAdd(x, y) : op == Op::Sub ? wrapSub(x, y) : wrapMul(x, y);
  Value* p = slotOf(c, level, slot, this);
  if (p->t == VT::Int) p->i = v;
  else *p = Value::fromInt(v);
  return Flow::Normal;
}

// The value is evaluated before the target's address is taken. s += t appends in place after
// charging the string's new size; integers and floats update in place; array += item appends,
// copying value types. Anything else runs a temporary BinaryExpr on constants and assigns its
// result, raising when a float would land in an Integer target.
Flow CompoundAssignStmt::exec(Ctx& c) {
  Value v = value->eval(c);
  Value* p = target->ref(c);
  if (p) {
    if (op == Op::Add && p->t == VT::Str) {
      // appends in place: amortised O(1)
      if (c.memory.limit && v.t == VT::Str) chargeBytes(c, p->s.size() + v.s.size());
      if (v.t == VT::Str) p->s += v.s;
      else p->s += valueToStr(v);
      return Flow::Normal;
    }
    if (p->t == VT::Int && v.t == VT::Int) {
      switch (op) {
        case Op::Add: p->i = wrapAdd(p->i, v.i); return Flow::Normal;
        case Op::Sub: p->i = wrapSub(p->i, v.i); return Flow::Normal;
        case Op::Mul: p->i = wrapMul(p->i, v.i); return Flow::Normal;
        default: break;
      }
    }
    if (p->t == VT::Float && v.isNumber()) {
      double y = v.asFloat();
      switch (op) {
        case Op::Add: p->f += y; return Flow::Normal;
        case Op::Sub: p->f -= y; return Flow::Normal;
        case Op::Mul: p->f *= y; return Flow::Normal;
        case Op::FDiv: p->f /= y; return Flow::Normal;
        default: break;
      }
    }
    if (op == Op::Add && p->t == VT::Arr) {
      // array += element
      auto* a = static_cast<ArrayObj*>(p->h.get());
      Value x;
      storeValue(x, std::move(v));
      a->items.push_back(std::move(x));
      return Flow::Normal;
    }
  }
  BinaryExpr be;
  be.op = op;
  be.line = line;
  be.col = col;
  be.file = file;
  be.type = target->type;
  ConstExpr ca, cb;
  ca.v = p ? *p : target->eval(c);
  cb.v = std::move(v);
  be.l = &ca;
  be.r = &cb;
  Value res = be.eval(c);
  if (target->type && target->type->kind == TK::Float && res.t == VT::Int) res = Value::fromFloat(static_cast<double>(res.i));
  if (target->type && target->type->kind == TK::Integer && res.t == VT::Float) raiseAt("Incompatible types", this);
  target->assign(c, std::move(res));
  return Flow::Normal;
}

// Destructors of objects dropped by each statement run before the next one, and before a break or
// exit leaves the block.
Flow BlockStmt::exec(Ctx& c) {
  for (Stmt* s : body) {
    Flow f = s->exec(c);
    if (!c.dying.empty()) finalizeDying(c);
    if (f != Flow::Normal) return f;
  }
  return Flow::Normal;
}

Flow IfStmt::exec(Ctx& c) {
  if (cond->evalBool(c)) return then ? then->exec(c) : Flow::Normal;
  return els ? els->exec(c) : Flow::Normal;
}

// Each round makes the full checks when c.watched() is true; an empty body still evaluates the
// condition every round.
Flow WhileStmt::exec(Ctx& c) {
  while (cond->evalBool(c)) {
    if (c.watched()) checkStack(c, this);
    if (!body) continue;
    Flow f = body->exec(c);
    if (f == Flow::Break) break;
    if (f == Flow::Exit) return f;
  }
  return Flow::Normal;
}

// The body runs before the condition, so at least once.
Flow RepeatStmt::exec(Ctx& c) {
  for (;;) {
    if (c.watched()) checkStack(c, this);
    if (body) {
      Flow f = body->exec(c);
      if (f == Flow::Break) break;
      if (f == Flow::Exit) return f;
    }
    if (cond->evalBool(c)) break;
  }
  return Flow::Normal;
}

// Bounds and step are evaluated once. The step must be positive; a downward loop subtracts it. An
// empty range leaves the variable at its start value and runs nothing.
Flow ForStmt::exec(Ctx& c) {
  int64_t a = valueToInt(from->eval(c), this);
  // the variable holds the start value before the end value is evaluated
  {
    Value* p0 = var->ref(c);
    if (p0) *p0 = var->type && var->type->kind == TK::Float ? Value::fromFloat(static_cast<double>(a)) : Value::fromInt(a);
  }
  int64_t b = valueToInt(to->eval(c), this);
  int64_t st = 1;
  if (step) {
    st = valueToInt(step->eval(c), this);
    if (st <= 0) raiseAt("FOR loop STEP should be strictly positive: " + std::to_string(st), this);
  }
  // Example: for i := 5 to 3 returns here with i = 5.
  if (down ? a < b : a > b) return Flow::Normal;
  Value* p = var->ref(c);
  const bool isFloat = var->type && var->type->kind == TK::Float;
  const bool watched = c.watched();
  // an integer variable of this frame or a global (no var parameter's reference) keeps its cell for the
  // whole loop: frames and globals never move while they run
  if (!isFloat && var->intPure && !watched) {
    // Only without c.watched(), since these loops make no per-round checks.
    if (auto* ve = dynamic_cast<VarExpr*>(var)) {
      Value* cell = ve->level == 0 ? c.globals + ve->slot
                    : c.frame && c.frame->level == ve->level ? c.frame->vars + ve->slot : nullptr;
      // rounds is the distance divided by the step in 128 bits: for i := 1 to 10 step 3 gives 9 /
      // 3 = 3 more rounds, so i takes 1, 4, 7, 10, and no value past the end is ever computed.
      if (cell && cell->t == VT::Int) {
        // the number of rounds after the first, computed once without overflow
        auto rounds = static_cast<unsigned __int128>(down ? static_cast<__int128>(a) - b : static_cast<__int128>(b) - a) /
                      static_cast<unsigned __int128>(st);
        int64_t i = a;
        // the commonest body, integer arithmetic into a variable, called without dispatch
        if (auto* ia = dynamic_cast<IntAssignStmt*>(body)) {
          // its variables are integers of this frame or globals: their cells stay put and stay
          // integers for the whole loop, so they are found once
          auto direct = [&](int level, int slot) -> int64_t* {
            Value* v = level == 0 ? c.globals + slot : c.frame && c.frame->level == level ? c.frame->vars + slot : nullptr;
            return v && v->t == VT::Int ? &v->i : nullptr;
          };
          int64_t ka = ia->a.k, kb = ia->b.k;
          int64_t* pa = ia->a.isConst ? &ka : direct(ia->a.level, ia->a.slot);
          int64_t* pb = ia->b.isConst ? &kb : direct(ia->b.level, ia->b.slot);
          int64_t* dst = direct(ia->level, ia->slot);
          // With all three cells found, the loop writes the counter and computes the assignment
          // without any virtual call.
          if (pa && pb && dst) {
            const Op op = ia->op == Op::Add || ia->op == Op::Sub ? ia->op : Op::Mul;
            for (;;) {
              cell->i = i;
              *dst = op == Op::Add ? wrapAdd(*pa, *pb) : op == Op::Sub ? wrapSub(*pa, *pb) : wrapMul(*pa, *pb);
              if (rounds == 0) break;
              --rounds;
              i = down ? wrapSub(i, st) : wrapAdd(i, st);
            }
            return Flow::Normal;
          }
          for (;;) {
            cell->i = i;
            ia->IntAssignStmt::exec(c);
            if (rounds == 0) break;
            --rounds;
            i = down ? wrapSub(i, st) : wrapAdd(i, st);
          }
          return Flow::Normal;
        }
        for (;;) {
          cell->i = i;
          if (body) {
            Flow f = body->exec(c);
            if (f == Flow::Break) break;
            if (f == Flow::Exit) return f;
          }
          if (rounds == 0) break;
          --rounds;
          i = down ? wrapSub(i, st) : wrapAdd(i, st);
          // The body may have put another kind into the variable; the tag is restored, as its
          // integer is written at the top of the next round.
          if (cell->t != VT::Int) cell->t = VT::Int;
        }
        return Flow::Normal;
      }
    }
  }
  // The general loop writes the counter through p each round.
  for (int64_t i = a;;) {
    if (isFloat) *p = Value::fromFloat(static_cast<double>(i));
    else if (p->t == VT::Int) p->i = i;
    else *p = Value::fromInt(i);
    if (watched) checkStack(c, this);
    if (body) {
      Flow f = body->exec(c);
      if (f == Flow::Break) break;
      if (f == Flow::Exit) return f;
    }
    // 128-bit distances: a loop near the ends of the integer range never overflows
    if (down) {
      // Distances in 128 bits stop the loop before i could overflow: with i one below High(Int64),
      // end High(Int64) and step 5, the distance 1 is below the step.
      if (static_cast<__int128>(i) - b < st) break;
      i -= st;
    } else {
      if (static_cast<__int128>(b) - i < st) break;
      i += st;
    }
    // The address is looked up again each round, as the body may move the variable's cell.
    p = var->ref(c);
  }
  return Flow::Normal;
}

Flow ForInStmt::exec(Ctx& c) {
  // One round: the loop variable is assigned, an integer variable only ever an integer, then the
  // checks and the body; the result is 0 to go on, 1 for break and 2 for exit.
  auto run = [&](Value v) -> int {
    // an integer loop variable only ever holds integers
    if (var->intPure && v.t != VT::Int) v = Value::fromInt(valueToInt(v, this));
    var->assign(c, std::move(v));
    if (c.watched()) checkStack(c, this);
    if (!body) return 0;
    Flow f = body->exec(c);
    if (f == Flow::Break) return 1;
    if (f == Flow::Exit) return 2;
    return 0;
  };
  int64_t stride = 1;
  if (step) {
    stride = valueToInt(step->eval(c), this);
    if (stride <= 0) raiseAt("FOR loop STEP should be strictly positive: " + std::to_string(stride), this);
  }
  // Set members are collected before the loop, so a body that changes the set does not change the
  // rounds.
  if (mode == 4) {
    Value sv = coll->eval(c);
    ArrayObj* sa = sv.t == VT::Arr ? static_cast<ArrayObj*>(sv.h.get()) : nullptr;
    if (!sa) return Flow::Normal;
    std::vector<int64_t> members;
    for (int64_t i = low; i <= high; ++i)
      if (setHas(sa, i)) members.push_back(i);
    for (int64_t i : members) {
      int r = run(Value::fromInt(i));
      if (r == 1) break;
      if (r == 2) return Flow::Exit;
    }
    return Flow::Normal;
  }
  // A range from low to high, by the step.
  if (mode == 2) {
    for (int64_t i = low; i <= high; i += stride) {
      int r = run(Value::fromInt(i));
      if (r == 1) break;
      if (r == 2) return Flow::Exit;
    }
    return Flow::Normal;
  }
  Value col = coll->eval(c);
  if (col.t == VT::Str) {
    // by characters: a surrogate pair is one step
    std::u16string s = toUtf16(col.s);
    for (size_t i = 0; i < s.size(); ++i) {
      uint32_t cp = s[i];
      size_t n = 1;
      if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
        n = 2;
      }
      // an integer loop variable gets the character codes
      int r = var->intPure ? run(Value::fromInt(cp)) : run(Value::fromStr(utf8FromCode(cp)));
      i += n - 1;
      if (r == 1) break;
      if (r == 2) return Flow::Exit;
    }
    return Flow::Normal;
  }
  // Arrays: keep holds the array while the body runs; the size is read each round, so items added
  // during the loop are visited, and each item is passed as a copy.
  ArrayObj* a = arrOf(col);
  if (!a) return Flow::Normal;
  std::shared_ptr<HeapObj> keep = col.h;
  for (size_t i = 0; i < a->items.size(); i += static_cast<size_t>(stride)) {
    int r = run(a->items[i]);
    if (r == 1) break;
    if (r == 2) return Flow::Exit;
  }
  return Flow::Normal;
}

// The first branch with a matching label runs; labels are evaluated in order, and evaluation stops
// at the match.
Flow CaseStmt::exec(Ctx& c) {
  Value v = sel->eval(c);
  for (CaseBranch& b : branches) {
    for (auto& rg : b.ranges) {
      bool hit;
      if (!rg.second) {
        hit = valuesEqual(v, rg.first->eval(c));
      } else {
        hit = compareValues(v, rg.first->eval(c), this) >= 0 && compareValues(v, rg.second->eval(c), this) <= 0;
      }
      if (hit) return b.body ? b.body->exec(c) : Flow::Normal;
    }
  }
  return els ? els->exec(c) : Flow::Normal;
}

// Frame and depth are restored to their values at entry. The error is moved into a local so
// c.handling can point at it while a handler runs. Handlers are tried in order, one without a
// class taking everything; a bare except or else takes any other error; with neither, the
// materialized error goes on.
Flow TryExceptStmt::exec(Ctx& c) {
  Frame* saved = c.frame;
  int depth = c.depth;
  try {
    return body ? body->exec(c) : Flow::Normal;
  } catch (ScriptRaise& e0) {
    c.frame = saved;
    c.depth = depth;
    ScriptRaise e = std::move(e0);
    materialize(c, e);
    StructInfo* k = classOf(e.exc);
    struct Pop {
      Ctx& c;
      ~Pop() { c.handling.pop_back(); }
    };
    for (ExceptHandler& h : handlers) {
      if (!h.cls || (k && k->inheritsFrom(h.cls))) {
        c.handling.push_back(&e);
        Pop pop{c};
        if (h.var) h.var->assign(c, e.exc);
        return h.body ? h.body->exec(c) : Flow::Normal;
      }
    }
    if (bare || els) {
      c.handling.push_back(&e);
      Pop pop{c};
      return els ? els->exec(c) : Flow::Normal;
    }
    throw e;
  }
}

// While an exception unwinds, the finally block's own flow result is ignored and the error is
// thrown again after it; after a normal body, a break or exit from finally takes over from the
// body's flow.
Flow TryFinallyStmt::exec(Ctx& c) {
  Frame* saved = c.frame;
  int depth = c.depth;
  Flow f;
  try {
    f = body ? body->exec(c) : Flow::Normal;
  } catch (ScriptRaise& e0) {
    c.frame = saved;
    c.depth = depth;
    ScriptRaise e = std::move(e0);
    if (fin) {
      // the exception in flight is visible to ExceptObject while finally runs
      materialize(c, e);
      c.handling.push_back(&e);
      struct Pop {
        Ctx& c;
        ~Pop() { c.handling.pop_back(); }
      } pop{c};
      Flow g = fin->exec(c);
      (void)g;
    }
    throw e;
  }
  if (fin) {
    Flow g = fin->exec(c);
    if (g != Flow::Normal) return g;
  }
  return f;
}

// A bare raise throws again a copy of the exception being handled, its trace cleared and its
// position that of the raise statement.
Flow RaiseStmt::exec(Ctx& c) {
  if (!e) {
    if (c.handling.empty()) raiseAt("Re-raise outside of an exception handler", this);
    ScriptRaise again(*c.handling.back());
    again.trace.clear();
    again.line = line;
    again.col = col;
    again.file = file;
    throw again;
  }
  // Raising an object: it must be instantiated, and the message comes from its message field.
  Value v = e->eval(c);
  if (v.t != VT::Obj || !v.h) raiseAt("Object not instantiated", this);
  ScriptRaise r;
  r.exc = v;
  r.user = true;
  // raising the object of an engine error again keeps it an engine error
  for (ScriptRaise* h : c.handling)
    if (h->exc.h == v.h && !h->user) {
      r.user = false;
      r.positioned = true;
      r.message = h->message;
      r.className = h->className;
    }
  r.line = line;
  r.col = col;
  r.file = file;
  r.message = exceptionMessage(c, v);
  throw r;
}

// A value is assigned to the result before the flow is returned, as Exit(x) needs.
Flow FlowStmt::exec(Ctx& c) {
  if (value && result) result->assign(c, value->eval(c));
  return flow;
}

// Resets a variable to its type's default.
Flow InitStmt::exec(Ctx& c) {
  Value* p = var->ref(c);
  if (p) *p = t->defaultValue();
  return Flow::Normal;
}

// A failed assertion raises EAssertionFailed with its place in the message, for example "Assertion
// failed [line: 3, column: 1] : text".
Flow AssertStmt::exec(Ctx& c) {
  if (cond->evalBool(c)) return Flow::Normal;
  std::string m = "Assertion failed [line: " + std::to_string(line) + ", column: " + std::to_string(col) + "]";
  if (msg) m += " : " + valueToStr(msg->eval(c));
  ScriptRaise r;
  r.message = m;
  r.positioned = true;
  r.className = "EAssertionFailed";
  r.line = line;
  r.col = col;
  r.file = file;
  throw r;
}

}  // namespace vscript

namespace vscript {

namespace {

// One array pseudo-method call once its arguments are evaluated: the node (for the error position and
// the arguments' static types), the values and the container they act on.
struct ArrayCall {
  ArrayMethodExpr* at;
  Ctx& c;
  std::vector<Value>& argv;
  Value* p;

  // the compiler checks every call's arguments; a tree that lacks one still fails safely
  const Value& arg(size_t k) const {
    // A missing argument raises instead of reading past argv.
    if (k >= argv.size()) raiseAt("More arguments expected", at);
    return argv[k];
  }
  int64_t argInt(size_t k) const { return valueToInt(arg(k), at); }
};

// Zero-based bounds, as used by Delete, Swap and Move.
void checkIndex(int64_t i, int64_t count, const Node* at) {
  if (i < 0) raiseAt("Lower bound exceeded! Index " + std::to_string(i), at);
  if (i >= count) raiseAt("Upper bound exceeded! Index " + std::to_string(i), at);
}

Value arrayValue(std::shared_ptr<ArrayObj> na) {
  Value v;
  v.t = VT::Arr;
  v.h = std::move(na);
  return v;
}

// Length and SetLength of a string reached through the array syntax.
Value stringMethod(const ArrayCall& k) {
  // Length and High give the text's utf16Length, as string indexes count UTF-16 code units; Low is
  // 1. SetLength pads with spaces or truncates, and treats a negative length as 0.
  Value* p = k.p;
  switch (k.at->op) {
    case ArrOp::Length:
    case ArrOp::High: return Value::fromInt(utf16Length(p->s));
    case ArrOp::Low: return Value::fromInt(1);
    case ArrOp::SetLength: {
      int64_t n = k.argInt(0);
      if (n < 0) n = 0;
      if (n > (int64_t{1} << 28)) raiseAt("Invalid string length", k.at);
      if (k.c.memory.limit) chargeBytes(k.c, static_cast<size_t>(n));
      if (isAscii(p->s)) {
        p->s.resize(static_cast<size_t>(n), ' ');
      } else {
        std::u16string u = toUtf16(p->s);
        u.resize(static_cast<size_t>(n), u' ');
        p->s = fromUtf16(u);
      }
      return Value();
    }
    default: raiseAt("Array expected", k.at);
  }
}

// Associative arrays: Length counts entries, Clear empties entries and index together, Delete and
// Contains look up the key, and Keys copies the keys into a new array.
Value assocMethod(const ArrayCall& k) {
  AssocObj* m = assocOf(*k.p, false);
  switch (k.at->op) {
    case ArrOp::Length: return Value::fromInt(m ? static_cast<int64_t>(m->entries.size()) : 0);
    case ArrOp::Clear:
      if (m) {
        m->entries.clear();
        m->index.clear();
      }
      return Value();
    case ArrOp::Delete: return Value::fromBool(m && m->erase(k.arg(0)));
    case ArrOp::Contains: return Value::fromBool(m && m->find(k.arg(0)));
    case ArrOp::Keys: {
      auto na = std::make_shared<ArrayObj>();
      na->elemType = k.at->arr->type->key;
      if (m)
        for (auto& e : m->entries) na->items.push_back(cloneValue(e.first));
      return arrayValue(std::move(na));
    }
    default: raiseAt("Unsupported method", k.at);
  }
}

// Add/Push: an array argument of a non-nested array adds its items one by one.
void addItems(const ArrayCall& k, ArrayObj* a) {
  // Add([1, 2]) on an array of integers adds 1 and 2, while on an array of arrays the argument is
  // one item. The items are copied first, so a.Add(a) doubles a instead of reading items it is
  // appending.
  const std::vector<Expr*>& args = k.at->args;
  bool nested = a->elemType && (a->elemType->kind == TK::DynArray || a->elemType->kind == TK::StaticArray);
  for (size_t i = 0; i < args.size(); ++i) {
    (void)k.arg(i);  // a missing argument fails before anything moves
    Value v = std::move(k.argv[i]);
    ArrayObj* src = arrOf(v);
    if (src && args[i]->type && (args[i]->type->kind == TK::DynArray || args[i]->type->kind == TK::StaticArray) &&
        !nested) {
      std::vector<Value> items = src->items;
      for (Value& x : items) {
        Value y;
        storeValue(y, x);
        a->items.push_back(std::move(y));
      }
      continue;
    }
    Value y;
    storeValue(y, std::move(v));
    a->items.push_back(std::move(y));
  }
}

// Lengths from 0 to 2^28; only growth is charged, and new items take the element type's default.
void setArrayLength(const ArrayCall& k, ArrayObj* a) {
  auto count = static_cast<int64_t>(a->items.size());
  int64_t n = k.argInt(0);
  if (n < 0 || n > (int64_t{1} << 28)) raiseAt("Invalid array length", k.at);
  if (k.c.memory.limit) chargeBytes(k.c, static_cast<size_t>(std::max<int64_t>(0, n - count)) * sizeof(Value));
  if (n < count) a->items.resize(static_cast<size_t>(n));
  else {
    a->items.reserve(static_cast<size_t>(n));
    while (static_cast<int64_t>(a->items.size()) < n) a->items.push_back(a->elemType ? a->elemType->defaultValue() : Value());
  }
}

// Pack drops empty strings and unassigned items; Dedup drops each item equal to the one before.
Value squeezeArray(const ArrayCall& k, ArrayObj* a) {
  // Example: Dedup of [1, 1, 2, 1] leaves [1, 2, 1] and returns 3.
  bool dedup = k.at->op == ArrOp::Dedup;
  std::vector<Value> kept;
  for (Value& x : a->items) {
    bool keepIt = dedup ? kept.empty() || !valuesEqual(kept.back(), x) : !(x.t == VT::Str && x.s.empty()) && x.t != VT::Empty;
    if (keepIt) kept.push_back(std::move(x));
  }
  a->items = std::move(kept);
  return dedup ? Value::fromInt(static_cast<int64_t>(a->items.size())) : Value();
}

// Methods that only put items in or take them out: Add, Push, Insert, SetLength, Pop, Peek, Delete,
// Clear, Pack, Dedup.
Value resizeArray(const ArrayCall& k, ArrayObj* a) {
  auto count = static_cast<int64_t>(a->items.size());
  switch (k.at->op) {
    case ArrOp::Add:
    case ArrOp::Push: addItems(k, a); return Value();
    // Insert accepts the count as index, which appends.
    case ArrOp::Insert: {
      int64_t i = k.argInt(0);
      if (i < 0) raiseAt("Lower bound exceeded! Index " + std::to_string(i), k.at);
      if (i > count) raiseAt("Upper bound exceeded! Index " + std::to_string(i), k.at);
      Value y;
      storeValue(y, k.arg(1));
      a->items.insert(a->items.begin() + i, std::move(y));
      return Value();
    }
    case ArrOp::SetLength: setArrayLength(k, a); return Value();
    case ArrOp::Pop: {
      if (a->items.empty()) raiseAt("Upper bound exceeded! Index -1", k.at);
      Value v = std::move(a->items.back());
      a->items.pop_back();
      return v;
    }
    case ArrOp::Peek:
      if (a->items.empty()) raiseAt("Upper bound exceeded! Index 0", k.at);
      return a->items.back();
    case ArrOp::Delete: {
      int64_t i = k.argInt(0);
      // The index is checked first, then the count clipped: Delete(3, 10) on five items removes
      // two, and a count of 0 or less removes nothing.
      int64_t n = k.argv.size() > 1 ? k.argInt(1) : 1;
      checkIndex(i, count, k.at);
      n = std::min(n, count - i);
      if (n > 0) a->items.erase(a->items.begin() + i, a->items.begin() + i + n);
      return Value();
    }
    case ArrOp::Clear: a->items.clear(); return Value();
    default: return squeezeArray(k, a);
  }
}

// IndexOf, Contains and Remove look for the first item equal to the argument.
Value searchArray(const ArrayCall& k, ArrayObj* a) {
  auto count = static_cast<int64_t>(a->items.size());
  Value v = k.arg(0);
  // a static array answers in its own index range
  int64_t from = k.argv.size() > 1 ? k.argInt(1) - a->low : 0;
  int64_t found = -1;
  for (int64_t i = std::max<int64_t>(0, from); i < count; ++i)
    if (valuesEqual(a->items[static_cast<size_t>(i)], v)) {
      found = i;
      break;
    }
  if (k.at->op == ArrOp::Contains) return Value::fromBool(found >= 0);
  if (k.at->op == ArrOp::Remove && found >= 0) a->items.erase(a->items.begin() + found);
  return Value::fromInt(found >= 0 ? found + a->low : -1);
}

Value copyArray(const ArrayCall& k, ArrayObj* a) {
  auto count = static_cast<int64_t>(a->items.size());
  // Copy() copies all, Copy(from) the rest, and a count past the end is clipped.
  int64_t from = k.argv.empty() ? 0 : k.argInt(0);
  int64_t n = k.argv.size() > 1 ? k.argInt(1) : count - from;
  // a copy from past the end or of a negative count is a mistake; any copy of an empty array from 0 is not
  if (from < 0) raiseAt("Lower bound exceeded! Index " + std::to_string(from), k.at);
  if (from >= count && from > 0) raiseAt("Upper bound exceeded! Index " + std::to_string(from), k.at);
  if (n < 0) raiseAt("Positive count expected (got " + std::to_string(n) + ")", k.at);
  n = std::min(n, count - from);
  auto na = std::make_shared<ArrayObj>();
  na->elemType = a->elemType;
  for (int64_t i = from; i < from + n; ++i) na->items.push_back(cloneValue(a->items[static_cast<size_t>(i)]));
  return arrayValue(std::move(na));
}

Value joinArray(const ArrayCall& k, ArrayObj* a) {
  // The separator defaults to a comma.
  std::string sep = k.argv.empty() ? "," : valueToStr(k.arg(0));
  std::string out;
  for (size_t i = 0; i < a->items.size(); ++i) {
    if (i) out += sep;
    out += valueToStr(a->items[i]);
  }
  return Value::fromStr(out);
}

// Sort with a script comparer. The items are ordered through pointers and moved into place once at
// the end, so the comparer sees the array as it was; one that resizes it ends the sort with an error
// (the pointers would no longer hold).
void sortWithComparer(const ArrayCall& k, ArrayObj* a) {
  Value f = k.arg(0);
  if (f.t != VT::Func || !f.h) raiseAt("Comparer expected", k.at);
  auto* fo = static_cast<FuncObj*>(f.h.get());
  const Value* data = a->items.data();
  const size_t count = a->items.size();
  std::vector<Value*> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = &a->items[i];
  std::vector<Value> av;
  const Comparer comparer(fo);
  Ctx& c = k.c;
  const ArrayMethodExpr* at = k.at;
  // After each comparison the array is checked for a new buffer or a new size, the marks of a
  // comparer that resized it.
  std::stable_sort(order.begin(), order.end(), [&](const Value* x, const Value* y) {
    int64_t r = compareWith(c, comparer, *x, *y, av, at);
    if (a->items.data() != data || a->items.size() != count) raiseAt("Array changed while sorting", at);
    return r < 0;
  });
  std::vector<Value> sorted;
  sorted.reserve(count);
  // order holds addresses into the original items, so the values are moved into a new vector and
  // the old one is released as a whole.
  for (Value* v : order) sorted.push_back(std::move(*v));
  std::vector<Value> old = std::exchange(a->items, std::move(sorted));
  releaseValues(old);
}

// Methods that change the items' order: Reverse, Sort, Swap, Move.
Value orderArray(const ArrayCall& k, ArrayObj* a) {
  auto count = static_cast<int64_t>(a->items.size());
  switch (k.at->op) {
    // Reverse, Sort and Swap return the array itself so calls can chain; Move returns nothing.
    case ArrOp::Reverse: std::reverse(a->items.begin(), a->items.end()); return *k.p;
    case ArrOp::Sort:
      if (k.argv.empty()) {
        const ArrayMethodExpr* at = k.at;
        // Without a comparer, a stable sort by compareValues; kinds that cannot be compared raise.
        std::stable_sort(a->items.begin(), a->items.end(),
                         [at](const Value& x, const Value& y) { return compareValues(x, y, at) < 0; });
      } else {
        sortWithComparer(k, a);
      }
      return *k.p;
    case ArrOp::Swap: {
      int64_t i = k.argInt(0), j = k.argInt(1);
      checkIndex(i, count, k.at);
      checkIndex(j, count, k.at);
      std::swap(a->items[static_cast<size_t>(i)], a->items[static_cast<size_t>(j)]);
      return *k.p;
    }
    default: {  // Move
      int64_t from = k.argInt(0), to = k.argInt(1);
      checkIndex(from, count, k.at);
      checkIndex(to, count, k.at);
      // The item is taken out, then inserted at to, an index counted after the removal.
      Value v = std::move(a->items[static_cast<size_t>(from)]);
      a->items.erase(a->items.begin() + from);
      a->items.insert(a->items.begin() + to, std::move(v));
      return Value();
    }
  }
}

// Map, Filter and ForEach call a script function once per item.
Value applyToArray(const ArrayCall& k, ArrayObj* a) {
  ArrOp op = k.at->op;
  Value f = k.arg(0);
  if (f.t != VT::Func || !f.h) raiseAt("Function pointer is nil", k.at);
  auto* fo = static_cast<FuncObj*>(f.h.get());
  auto na = std::make_shared<ArrayObj>();
  const Type* type = k.at->type;
  na->elemType = op == ArrOp::Filter ? a->elemType : (type && type->elem ? type->elem : nullptr);
  std::vector<Value> items = a->items;  // the callback may change the array
  for (Value& x : items) {
    std::vector<Value> av;
    // The callback gets a copy of the item, and parameters after the first get their defaults.
    av.push_back(cloneValue(x));
    const Routine* sig = fo->routine;
    for (size_t i = 1; i < sig->params.size(); ++i)
      av.push_back(sig->params[i].defaultValue ? sig->params[i].defaultValue->eval(k.c) : sig->params[i].type->defaultValue());
    Value r = callFunc(k.c, fo, av, k.at);
    // Map keeps the results; Filter keeps a copy of the original item when the result is true.
    if (op == ArrOp::Map) na->items.push_back(std::move(r));
    else if (op == ArrOp::Filter && valueToBool(r)) na->items.push_back(cloneValue(x));
  }
  if (op == ArrOp::ForEach) return Value();
  return arrayValue(std::move(na));
}

// One item of Offset, Multiply, Min, Max or OffsetScaled: integers stay integers when both sides are.
Value combineItem(ArrOp op, bool isInt, const Value& x, double y, int64_t yi, bool yInt, const Node* at) {
  // Example: Offset of an integer array [1, 2] by 3 gives [4, 5], by 0.5 gives [1.5, 2.5].
  if (isInt && yInt) {
    int64_t xi = x.t == VT::Int ? x.i : valueToInt(x, at);
    switch (op) {
      case ArrOp::Offset: return Value::fromInt(xi + yi);
      case ArrOp::Multiply: return Value::fromInt(xi * yi);
      case ArrOp::Min: return Value::fromInt(std::min(xi, yi));
      case ArrOp::Max: return Value::fromInt(std::max(xi, yi));
      default: break;
    }
  }
  double xf = valueToFloat(x, at);
  switch (op) {
    case ArrOp::Offset:
    case ArrOp::OffsetScaled: return Value::fromFloat(xf + y);
    case ArrOp::Multiply: return Value::fromFloat(xf * y);
    case ArrOp::Min: return Value::fromFloat(std::min(xf, y));
    default: return Value::fromFloat(std::max(xf, y));
  }
}

// these checks report the bare message, as the reference library does
[[noreturn]] void raiseBare(const std::string& msg, const Node* at) {
  // Positioned, so materialize appends no place to the message.
  ScriptRaise e;
  e.message = msg;
  e.line = at->line;
  e.col = at->col;
  e.file = at->file;
  e.positioned = true;
  throw e;
}

void checkBareIndex(int64_t i, int64_t size, const Node* at) {
  if (i < 0) raiseBare("Lower bound exceeded! Index " + std::to_string(i), at);
  if (i >= size) raiseBare("Upper bound exceeded! Index " + std::to_string(i), at);
}

// Element-wise with another array: (other, [scale,] dest index, source index, count).
void combineWithArray(const ArrayCall& k, ArrayObj* a, const ArrayObj* other, bool isInt) {
  // Arguments: other, a scale for OffsetScaled, destination index, source index, count. The
  // default count is the overlap: a of 5 items, other of 3, destination 3 and source 0 give min(2,
  // 3) = 2. The first and last index of both ranges are checked, and the source items are copied
  // first, so other may be the array itself.
  ArrOp op = k.at->op;
  auto count = static_cast<int64_t>(a->items.size());
  size_t i = 1;
  double scale = 1;
  if (op == ArrOp::OffsetScaled) scale = i < k.argv.size() ? valueToFloat(k.argv[i++], k.at) : 1.0;
  int64_t dst = i < k.argv.size() ? k.argInt(i++) : 0;
  int64_t srcI = i < k.argv.size() ? k.argInt(i++) : 0;
  auto ocount = static_cast<int64_t>(other->items.size());
  int64_t n = i < k.argv.size() ? k.argInt(i++) : std::min(count - dst, ocount - srcI);
  if (n < 0) raiseBare("Positive count expected (got " + std::to_string(n) + ")", k.at);
  checkBareIndex(dst, count, k.at);
  if (n > 0) checkBareIndex(dst + n - 1, count, k.at);
  checkBareIndex(srcI, ocount, k.at);
  if (n > 0) checkBareIndex(srcI + n - 1, ocount, k.at);
  std::vector<Value> src(other->items.begin() + srcI, other->items.begin() + srcI + n);
  for (int64_t j = 0; j < n; ++j) {
    const Value& y = src[static_cast<size_t>(j)];
    Value& x = a->items[static_cast<size_t>(dst + j)];
    x = combineItem(op, isInt, x, valueToFloat(y, k.at) * scale, y.t == VT::Int ? y.i : 0, y.t == VT::Int && scale == 1, k.at);
  }
}

// Arithmetic in place: Reciprocal, MultiplyAdd, and Offset, Multiply, Min, Max, OffsetScaled with a
// number or another array.
Value computeOnArray(const ArrayCall& k, ArrayObj* a) {
  const Node* at = k.at;
  switch (k.at->op) {
    // Reciprocal and MultiplyAdd always give floats: MultiplyAdd(2, 1) turns [1, 2] into [3.0,
    // 5.0].
    case ArrOp::Reciprocal:
      for (Value& x : a->items) x = Value::fromFloat(1.0 / valueToFloat(x, at));
      return *k.p;
    case ArrOp::MultiplyAdd: {
      double sc = valueToFloat(k.arg(0), at), off = valueToFloat(k.arg(1), at);
      for (Value& x : a->items) x = Value::fromFloat(valueToFloat(x, at) * sc + off);
      return *k.p;
    }
    default: break;
  }
  // Integer arrays keep integers where the other operand is an integer; an array argument combines
  // element by element.
  bool isInt = a->elemType && a->elemType->kind == TK::Integer;
  ArrayObj* other = k.argv.empty() ? nullptr : arrOf(k.argv[0]);
  if (other) {
    combineWithArray(k, a, other, isInt);
    return *k.p;
  }
  if (k.argv.empty()) raiseAt("More arguments expected", at);
  const Value& y = k.argv[0];
  for (Value& x : a->items)
    x = combineItem(k.at->op, isInt, x, valueToFloat(y, at), y.t == VT::Int ? y.i : 0, y.t == VT::Int, at);
  return *k.p;
}

}  // namespace

Value ArrayMethodExpr::eval(Ctx& c) {
  // arguments first: evaluating them may change or replace the container
  std::vector<Value> argv;
  argv.reserve(args.size());
  for (Expr* e : args) argv.push_back(e ? e->eval(c) : Value());
  // A temporary array, such as a call's result, is evaluated after the arguments and kept alive by
  // keep while the method runs.
  Value tmp;
  Value* p = arr->ref(c);
  if (!p) {
    tmp = arr->eval(c);
    p = &tmp;
  }
  std::shared_ptr<HeapObj> keep = p->h;
  const ArrayCall k{this, c, argv, p};
  // Strings and associative arrays have their own methods; an unassigned array has Length 0, Low 0
  // and High -1.
  if (p->t == VT::Str) return stringMethod(k);
  if (arr->type && arr->type->kind == TK::Assoc) return assocMethod(k);
  if (p->t == VT::Empty && (op == ArrOp::Length || op == ArrOp::High || op == ArrOp::Low))
    return Value::fromInt(op == ArrOp::High ? -1 : 0);
  ArrayObj* a = arrOf(*p);
  if (!a) raiseAt("Array expected", this);
  switch (op) {
    case ArrOp::Length: return Value::fromInt(static_cast<int64_t>(a->items.size()));
    // High is low + count - 1, so an empty array from 0 has High -1.
    case ArrOp::High: return Value::fromInt(a->low + static_cast<int64_t>(a->items.size()) - 1);
    case ArrOp::Low: return Value::fromInt(a->low);
    case ArrOp::Add:
    case ArrOp::Push:
    case ArrOp::Insert:
    case ArrOp::SetLength:
    case ArrOp::Pop:
    case ArrOp::Peek:
    case ArrOp::Delete:
    case ArrOp::Clear:
    case ArrOp::Pack:
    case ArrOp::Dedup: return resizeArray(k, a);
    case ArrOp::IndexOf:
    case ArrOp::Contains:
    case ArrOp::Remove: return searchArray(k, a);
    case ArrOp::Copy: return copyArray(k, a);
    case ArrOp::Join: return joinArray(k, a);
    case ArrOp::Reverse:
    case ArrOp::Sort:
    case ArrOp::Swap:
    case ArrOp::Move: return orderArray(k, a);
    case ArrOp::Map:
    case ArrOp::Filter:
    case ArrOp::ForEach: return applyToArray(k, a);
    case ArrOp::Reciprocal:
    case ArrOp::MultiplyAdd:
    case ArrOp::Offset:
    case ArrOp::Multiply:
    case ArrOp::Min:
    case ArrOp::Max:
    case ArrOp::OffsetScaled: return computeOnArray(k, a);
    default: raiseAt("Unsupported array method", this);
  }
}

}  // namespace vscript

namespace vscript {

// Set literals set each member's bit; a range spanning more than 65536 values raises. Example: [1,
// 3..5] sets bits 1, 3, 4 and 5.
Value SetExpr::eval(Ctx& c) {
  switch (op) {
    case SetOp::Literal: {
      Value v = setType->defaultValue();
      ArrayObj* a = static_cast<ArrayObj*>(v.h.get());
      for (auto& rg : ranges) {
        int64_t lo = valueToInt(rg.first->eval(c), this);
        int64_t hi = rg.second ? valueToInt(rg.second->eval(c), this) : lo;
        if (hi - lo > 65536) raiseAt("Set range too large", this);
        for (int64_t x = lo; x <= hi; ++x) setPut(a, x, true, this);
      }
      return v;
    }
    case SetOp::In: {
      // The element is evaluated before the set.
      int64_t x = valueToInt(r->eval(c), this);
      Value s = l->eval(c);
      return Value::fromBool(setHas(setOf(s, this), x));
    }
    case SetOp::Include:
    case SetOp::Exclude: {
      int64_t x = valueToInt(r->eval(c), this);
      // Include and Exclude change the variable's set in place; an expression with no address
      // raises.
      Value* p = l->ref(c);
      if (!p) raiseAt("Variable expected", this);
      setPut(setOf(*p, this), x, op == SetOp::Include, this);
      return Value();
    }
    default: break;
  }
  Value a = l->eval(c), b = r->eval(c);
  ArrayObj* x = setOf(a, this);
  ArrayObj* y = setOf(b, this);
  size_t n = std::max(x->items.size(), y->items.size());
  auto word = [](ArrayObj* s, size_t k) { return k < s->items.size() ? static_cast<uint64_t>(s->items[k].i) : 0; };
  // Comparisons run over the longer word list, missing words counting as empty: [1] <= [1, 2] is
  // true, as no bit of the left is missing from the right.
  if (op == SetOp::Eq || op == SetOp::Ne || op == SetOp::Le || op == SetOp::Ge) {
    bool eq = true, le = true, ge = true;
    for (size_t k = 0; k < n; ++k) {
      uint64_t p = word(x, k), q = word(y, k);
      if (p != q) eq = false;
      if (p & ~q) le = false;
      if (q & ~p) ge = false;
    }
    bool res = op == SetOp::Eq ? eq : op == SetOp::Ne ? !eq : op == SetOp::Le ? le : ge;
    return Value::fromBool(res);
  }
  // Union, intersection and difference start from a copy of the left set and keep its size and
  // low.
  Value out = cloneValue(a);
  ArrayObj* o = static_cast<ArrayObj*>(out.h.get());
  for (size_t k = 0; k < o->items.size(); ++k) {
    uint64_t p = word(x, k), q = word(y, k);
    uint64_t w = op == SetOp::Union ? (p | q) : op == SetOp::Inter ? (p & q) : (p & ~q);
    o->items[k].i = static_cast<int64_t>(w);
  }
  return out;
}

}  // namespace vscript

namespace vscript {

// The name of an enumeration value, or the unknown text when no name matches.
Value EnumNameExpr::eval(Ctx& c) {
  int64_t v = valueToInt(e->eval(c), this);
  for (const auto& n : names)
    if (n.first == v) return Value::fromStr(n.second);
  return Value::fromStr(unknown);
}

// Lowercased lookup with an optional "typename." prefix removed: 'TColor.Red' finds the same value
// as 'red' when typeName matches the prefix. An unknown name gives 0.
Value EnumByNameExpr::eval(Ctx& c) {
  std::string name = valueToStr(e->eval(c));
  for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (name.size() > typeName.size() + 1 && name.compare(0, typeName.size(), typeName) == 0 && name[typeName.size()] == '.')
    name.erase(0, typeName.size() + 1);
  for (const auto& v : values)
    if (v.first == name) return Value::fromInt(v.second);
  return Value::fromInt(0);
}

// A parse error raises with the parser's message.
Value JsonParseExpr::eval(Ctx& c) {
  Value out;
  std::string error;
  if (!parseJson(valueToStr(text->eval(c)), out, error)) raiseAt(error, this);
  return out;
}

// A member of a JSON object; other JSON values give Unassigned, and a non-JSON value raises.
Value JsonMemberExpr::eval(Ctx& c) {
  Value b = base->eval(c);
  const Value& v = b.deref();
  if (v.t == VT::Json) {
    const auto* j = static_cast<const JsonObj*>(v.h.get());
    if (j && j->kind == JsonObj::Kind::Object)
      if (const Value* m = j->member(name)) return *m;
    return Value();
  }
  raiseAt("Variant has no member \"" + name + "\"", this);
}

}  // namespace vscript

namespace vscript {

// A failed contract raises EAssertionFailed, for example "Pre-condition failed in Foo [line: 4,
// column: 3], text", with the condition's message or its source text.
Flow ContractStmt::exec(Ctx& c) {
  if (cond->evalBool(c)) return Flow::Normal;
  ScriptRaise r;
  r.message = std::string(post ? "Post" : "Pre") + "-condition failed in " + routine + " [line: " + std::to_string(line) +
              ", column: " + std::to_string(col) + "], " + (msg ? valueToStr(msg->eval(c)) : text);
  r.positioned = true;
  r.className = "EAssertionFailed";
  r.line = line;
  r.col = col;
  r.file = file;
  throw r;
}

// ---- routines on integers alone

// The compact form: expressions and statements of plain integers, run by a switch over their kind.
struct IntCodeExpr {
  enum class K : uint8_t { Const, Local, Global, Arith, Neg, Not, Call, Cmp, And, Or };
  K k = K::Const;
  Op op = Op::Add;
  // The slot read by Local and Global nodes.
  int slot = 0;
  // The value of a Const node.
  int64_t v = 0;
  // Operands of Arith, Cmp, And and Or; Neg and Not use a alone.
  const IntCodeExpr* a = nullptr;
  const IntCodeExpr* b = nullptr;
  // Call nodes: the callee's compact form, with its argument expressions in args.
  const IntRoutine* callee = nullptr;
  const Routine* in = nullptr;  // calls: the calling routine, for the trace of an error
  std::vector<const IntCodeExpr*> args;
  const Node* at = nullptr;
};

struct IntCodeStmt {
  enum class K : uint8_t { Block, If, Set, While, Repeat, Flow };
  K k = K::Block;
  // The slot a Set or a valued Flow writes; global marks a global slot, for Set only.
  int slot = 0;
  bool global = false;
  const IntCodeExpr* e = nullptr;  // the value set, the condition, or Exit's value
  std::vector<const IntCodeStmt*> body;
  const IntCodeStmt* a = nullptr;  // then, or the loop's body
  const IntCodeStmt* b = nullptr;  // else
  Flow flow = Flow::Normal;
  const Node* at = nullptr;
};

namespace {
// Slots of a frame kept on the C++ stack; routines with more take the general path.
constexpr int kMaxIntFrame = 16;
}  // namespace

struct IntRoutine {
  // The routine this form runs, named in traces.
  const Routine* r = nullptr;
  int resultSlot = -1;
  std::vector<int> paramSlots;
  std::vector<int> zeroSlots;  // the slots that are not parameters: they start at 0
  const IntCodeStmt* body = nullptr;
};

struct IntRoutines::Impl {
  // Owns every node of every compact routine; nodes point at each other with raw pointers, which
  // stay valid because each node has its own allocation.
  std::unordered_map<const Routine*, std::unique_ptr<IntRoutine>> routines;
  std::vector<std::unique_ptr<IntCodeExpr>> exprs;
  std::vector<std::unique_ptr<IntCodeStmt>> stmts;
};

namespace {

// Whether r's signature and frame fit the compact form (its body is checked by IntBuilder).
bool intCandidate(const Routine& r) {
  // Refuses any routine that needs a frame's extras: methods, nested and virtual routines,
  // conditions, library and host routines. The result, every parameter and every local must be
  // Integer, parameters by value or const, all within 16 slots.
  if (!r.body || r.native || r.host || r.pre || r.post || r.isOverride || r.isMethod || r.isClassMethod ||
      r.isConstructor || r.isDestructor || r.owner || r.level != 1 || r.vIndex >= 0 || r.usesOuter || r.selfSlot >= 0)
    return false;
  if (!r.result || r.result->kind != TK::Integer || r.resultSlot < 0 || r.frameSize > kMaxIntFrame) return false;
  if (r.paramSlots.size() != r.params.size()) return false;
  for (const Param& p : r.params)
    if ((p.mode != ParamMode::Value && p.mode != ParamMode::Const) || !p.type || p.type->kind != TK::Integer) return false;
  for (const auto& li : r.localInits)
    if (!li.second || li.second->kind != TK::Integer) return false;
  return true;
}

// Turns one routine's tree into the compact form; nullptr from any part it cannot take.
struct IntBuilder {
  IntRoutines::Impl& m;
  const Routine& r;
  std::vector<bool> intSlot;

  // intSlot marks the slots known to hold integers: the parameters, the result and the locals in
  // localInits.
  IntBuilder(IntRoutines::Impl& mm, const Routine& rr) : m(mm), r(rr), intSlot(static_cast<size_t>(rr.frameSize), false) {
    auto mark = [&](int s) {
      if (s >= 0 && s < rr.frameSize) intSlot[static_cast<size_t>(s)] = true;
    };
    for (int s : rr.paramSlots) mark(s);
    mark(rr.resultSlot);
    for (const auto& li : rr.localInits) mark(li.first);
  }

  IntCodeExpr* newExpr(IntCodeExpr::K k, const Node* at) {
    m.exprs.push_back(std::make_unique<IntCodeExpr>());
    IntCodeExpr* e = m.exprs.back().get();
    e->k = k;
    e->at = at;
    return e;
  }
  IntCodeStmt* newStmt(IntCodeStmt::K k, const Node* at) {
    m.stmts.push_back(std::make_unique<IntCodeStmt>());
    IntCodeStmt* s = m.stmts.back().get();
    s->k = k;
    s->at = at;
    return s;
  }
  bool localInt(int level, int slot) const {
    return level == r.level && slot >= 0 && slot < r.frameSize && intSlot[static_cast<size_t>(slot)];
  }
  // A variable as an operand or a target: this routine's integer slot, or an integer global.
  bool variable(const VarExpr* v, int& slot, bool& global) const {
    // A variable of this routine's own level in an integer slot, or a global typed Integer.
    if (localInt(v->level, v->slot)) {
      slot = v->slot;
      global = false;
      return true;
    }
    if (v->level == 0 && v->slot >= 0 && v->type && v->type->kind == TK::Integer) {
      slot = v->slot;
      global = true;
      return true;
    }
    return false;
  }

  // Builds an integer expression; null for anything else, which sends the whole routine back to
  // the tree.
  const IntCodeExpr* expr(Expr* e) {
    if (!e || !e->intPure) return nullptr;
    if (auto* k = dynamic_cast<ConstExpr*>(e)) {
      if (k->v.t != VT::Int) return nullptr;
      IntCodeExpr* x = newExpr(IntCodeExpr::K::Const, e);
      x->v = k->v.i;
      return x;
    }
    if (auto* v = dynamic_cast<VarExpr*>(e)) {
      int slot;
      bool global;
      if (!variable(v, slot, global)) return nullptr;
      IntCodeExpr* x = newExpr(global ? IntCodeExpr::K::Global : IntCodeExpr::K::Local, e);
      x->slot = slot;
      return x;
    }
    if (typeid(*e) == typeid(BinaryExpr)) {
      auto* b = static_cast<BinaryExpr*>(e);
      if (b->op > Op::Sar || b->op == Op::FDiv) return nullptr;
      const IntCodeExpr* l = expr(b->l);
      const IntCodeExpr* rr = l ? expr(b->r) : nullptr;
      if (!rr) return nullptr;
      IntCodeExpr* x = newExpr(IntCodeExpr::K::Arith, e);
      x->op = b->op;
      x->a = l;
      x->b = rr;
      return x;
    }
    if (typeid(*e) == typeid(UnaryExpr)) {
      auto* u = static_cast<UnaryExpr*>(e);
      const IntCodeExpr* a = expr(u->e);
      if (!a) return nullptr;
      IntCodeExpr* x = newExpr(u->op == Op::Neg ? IntCodeExpr::K::Neg : IntCodeExpr::K::Not, e);
      x->a = a;
      return x;
    }
    if (typeid(*e) == typeid(CallExpr)) {
      auto* call = static_cast<CallExpr*>(e);
      // Only plain calls to routines in the current map, with one argument per parameter; a callee
      // dropped in an earlier round is refused.
      if (call->self || call->construct || call->virtualCall || !call->intArgs || !call->r) return nullptr;
      auto it = m.routines.find(call->r);
      if (it == m.routines.end() || call->args.size() != call->r->params.size()) return nullptr;
      IntCodeExpr* x = newExpr(IntCodeExpr::K::Call, e);
      x->callee = it->second.get();
      x->in = &r;
      for (Expr* a : call->args) {
        const IntCodeExpr* ax = expr(a);
        if (!ax) return nullptr;
        x->args.push_back(ax);
      }
      return x;
    }
    return nullptr;
  }

  // A condition: integer comparisons, and and/or of conditions.
  const IntCodeExpr* cond(Expr* e) {
    if (!e || typeid(*e) != typeid(BinaryExpr)) return nullptr;
    auto* b = static_cast<BinaryExpr*>(e);
    if (b->op >= Op::Eq && b->op <= Op::Ge && b->l && b->r && b->l->intPure && b->r->intPure) {
      const IntCodeExpr* l = expr(b->l);
      const IntCodeExpr* rr = l ? expr(b->r) : nullptr;
      if (!rr) return nullptr;
      IntCodeExpr* x = newExpr(IntCodeExpr::K::Cmp, e);
      x->op = b->op;
      x->a = l;
      x->b = rr;
      return x;
    }
    if ((b->op == Op::And || b->op == Op::Or) && b->type && b->type->kind == TK::Boolean) {
      const IntCodeExpr* l = cond(b->l);
      const IntCodeExpr* rr = l ? cond(b->r) : nullptr;
      if (!rr) return nullptr;
      IntCodeExpr* x = newExpr(b->op == Op::And ? IntCodeExpr::K::And : IntCodeExpr::K::Or, e);
      x->a = l;
      x->b = rr;
      return x;
    }
    return nullptr;
  }

  // A statement; `ok` turns false on anything the compact form does not take (null stays null).
  const IntCodeStmt* stmtOrNull(Stmt* s, bool& ok) {
    if (!s) return nullptr;
    const IntCodeStmt* x = stmt(s);
    if (!x) ok = false;
    return x;
  }

  const IntCodeStmt* stmt(Stmt* s) {
    if (!s) return nullptr;
    const std::type_info& ti = typeid(*s);
    if (ti == typeid(BlockStmt)) {
      const auto& body = static_cast<BlockStmt*>(s)->body;
      // A block of one statement is that statement.
      if (body.size() == 1) return stmt(body[0]);
      IntCodeStmt* x = newStmt(IntCodeStmt::K::Block, s);
      for (Stmt* b : body) {
        const IntCodeStmt* bx = stmt(b);
        if (!bx) return nullptr;
        x->body.push_back(bx);
      }
      return x;
    }
    if (ti == typeid(IfStmt)) {
      auto* i = static_cast<IfStmt*>(s);
      const IntCodeExpr* c = cond(i->cond);
      if (!c) return nullptr;
      bool ok = true;
      IntCodeStmt* x = newStmt(IntCodeStmt::K::If, s);
      x->e = c;
      x->a = stmtOrNull(i->then, ok);
      x->b = stmtOrNull(i->els, ok);
      return ok ? x : nullptr;
    }
    if (ti == typeid(AssignStmt)) {
      auto* as = static_cast<AssignStmt*>(s);
      auto* v = dynamic_cast<VarExpr*>(as->target);
      if (!v || !as->value || !as->value->intPure || !v->intPure) return nullptr;
      return set(v, expr(as->value), s);
    }
    if (ti == typeid(IntAssignStmt)) {
      auto* ia = static_cast<IntAssignStmt*>(s);
      auto operand = [&](const IntAssignStmt::Operand& o) -> const IntCodeExpr* {
        IntCodeExpr* x;
        if (o.isConst) {
          x = newExpr(IntCodeExpr::K::Const, s);
          x->v = o.k;
        } else if (localInt(o.level, o.slot)) {
          x = newExpr(IntCodeExpr::K::Local, s);
          x->slot = o.slot;
        } else {
          return nullptr;  // globals here are not known to be integers
        }
        return x;
      };
      const IntCodeExpr* a = operand(ia->a);
      const IntCodeExpr* b = a ? operand(ia->b) : nullptr;
      if (!b || !localInt(ia->level, ia->slot)) return nullptr;
      IntCodeExpr* op = newExpr(IntCodeExpr::K::Arith, s);
      op->op = ia->op == Op::Add || ia->op == Op::Sub ? ia->op : Op::Mul;
      op->a = a;
      op->b = b;
      IntCodeStmt* x = newStmt(IntCodeStmt::K::Set, s);
      x->slot = ia->slot;
      x->e = op;
      return x;
    }
    if (ti == typeid(WhileStmt) || ti == typeid(RepeatStmt)) {
      bool isWhile = ti == typeid(WhileStmt);
      Expr* ce = isWhile ? static_cast<WhileStmt*>(s)->cond : static_cast<RepeatStmt*>(s)->cond;
      Stmt* body = isWhile ? static_cast<WhileStmt*>(s)->body : static_cast<RepeatStmt*>(s)->body;
      // Loop conditions must be compact conditions too.
      const IntCodeExpr* c = cond(ce);
      if (!c) return nullptr;
      bool ok = true;
      IntCodeStmt* x = newStmt(isWhile ? IntCodeStmt::K::While : IntCodeStmt::K::Repeat, s);
      x->e = c;
      x->a = stmtOrNull(body, ok);
      return ok ? x : nullptr;
    }
    if (ti == typeid(FlowStmt)) {
      auto* f = static_cast<FlowStmt*>(s);
      IntCodeStmt* x = newStmt(IntCodeStmt::K::Flow, s);
      x->flow = f->flow;
      // Exit with a value needs a local integer slot as its target.
      if (f->value && f->result) {
        auto* v = dynamic_cast<VarExpr*>(f->result);
        if (!v || !f->value->intPure || !localInt(v->level, v->slot)) return nullptr;
        x->e = expr(f->value);
        if (!x->e) return nullptr;
        x->slot = v->slot;
      }
      return x;
    }
    if (ti == typeid(InitStmt)) {
      auto* in = static_cast<InitStmt*>(s);
      auto* v = dynamic_cast<VarExpr*>(in->var);
      if (!v || !in->t || in->t->kind != TK::Integer || !localInt(v->level, v->slot)) return nullptr;
      // Initialization to the integer default becomes a Set of the constant 0.
      IntCodeExpr* zero = newExpr(IntCodeExpr::K::Const, s);
      IntCodeStmt* x = newStmt(IntCodeStmt::K::Set, s);
      x->slot = v->slot;
      x->e = zero;
      return x;
    }
    return nullptr;
  }

  const IntCodeStmt* set(VarExpr* v, const IntCodeExpr* value, const Node* at) {
    int slot;
    bool global;
    if (!value || !variable(v, slot, global)) return nullptr;
    IntCodeStmt* x = newStmt(IntCodeStmt::K::Set, at);
    x->slot = slot;
    x->global = global;
    x->e = value;
    return x;
  }
};


int64_t evalIntCode(Ctx& c, const IntCodeExpr* e, int64_t* fr);
Flow execIntCode(Ctx& c, const IntCodeStmt* s, int64_t* fr);

int64_t callIntCode(Ctx& c, const IntCodeExpr* e, int64_t* fr);

// Variables and constants read in place, sums and differences of them and calls without a step
// through the expression walker.
inline int64_t operandCode(Ctx& c, const IntCodeExpr* e, int64_t* fr) {
  using K = IntCodeExpr::K;
  // Locals and constants are read without a call, sums and differences of two such leaves are
  // computed here, and calls go straight to callIntCode.
  auto leaf = [fr](const IntCodeExpr* x, int64_t& v) {
    if (x->k == K::Local) v = fr[x->slot];
    else if (x->k == K::Const) v = x->v;
    else return false;
    return true;
  };
  int64_t v;
  if (leaf(e, v)) return v;
  if (e->k == K::Call) return callIntCode(c, e, fr);
  if (e->k == K::Arith && (e->op == Op::Add || e->op == Op::Sub)) {
    int64_t x, y;
    if (leaf(e->a, x) && leaf(e->b, y)) return e->op == Op::Add ? wrapAdd(x, y) : wrapSub(x, y);
  }
  return evalIntCode(c, e, fr);
}

// Runs a routine whose arguments are in its slots; an error leaving it says where, as the tree's calls do.
inline int64_t runIntRoutine(Ctx& c, const IntRoutine* f, int64_t* slots, const Routine* caller, const Node* at) {
  // Counts the depth by hand, with no Frame and no entry in Ctx::calls, so c.frame stays the
  // caller's; any exception first restores the depth, and a ScriptRaise also gets the routine and
  // a trace entry, as invoke gives them.
  ++c.depth;
  try {
    execIntCode(c, f->body, slots);
  } catch (ScriptRaise& e) {
    --c.depth;
    if (!e.whereSet) {
      e.where = f->r;
      e.whereSet = true;
    }
    constexpr size_t kMaxTrace = 32;
    if (e.trace.size() < kMaxTrace) e.trace.push_back(traceLine(caller, at));
    else if (e.trace.size() == kMaxTrace) e.trace.push_back("...");
    throw;
  } catch (...) {
    --c.depth;
    throw;
  }
  --c.depth;
  return slots[f->resultSlot];
}

// A call from the compact form: the frame lives here, out of the expression walker's own frame.
[[gnu::noinline]] int64_t callIntCode(Ctx& c, const IntCodeExpr* e, int64_t* fr) {
  // The callee's frame is an array of at most 16 integers on the C++ stack: slots that are not
  // parameters start at 0, and arguments are evaluated in the caller's frame fr.
  enterCall(c, e->at);
  const IntRoutine* f = e->callee;
  int64_t slots[kMaxIntFrame];
  for (int s : f->zeroSlots) slots[s] = 0;
  const size_t n = e->args.size();
  for (size_t k = 0; k < n; ++k) slots[f->paramSlots[k]] = operandCode(c, e->args[k], fr);
  return runIntRoutine(c, f, slots, e->in, e->at);
}

inline bool compareCode(Ctx& c, const IntCodeExpr* e, int64_t* fr) {
  int64_t x = operandCode(c, e->a, fr);
  int64_t y = operandCode(c, e->b, fr);
  switch (e->op) {
    case Op::Eq: return x == y;
    case Op::Ne: return x != y;
    case Op::Lt: return x < y;
    case Op::Le: return x <= y;
    case Op::Gt: return x > y;
    default: return x >= y;
  }
}

bool evalIntCond(Ctx& c, const IntCodeExpr* e, int64_t* fr) {
  using K = IntCodeExpr::K;
  switch (e->k) {
    case K::Cmp: return compareCode(c, e, fr);
    case K::And: return evalIntCond(c, e->a, fr) && evalIntCond(c, e->b, fr);
    case K::Or: return evalIntCond(c, e->a, fr) || evalIntCond(c, e->b, fr);
    // A value used as a condition is true when nonzero.
    default: return evalIntCode(c, e, fr) != 0;
  }
}

int64_t evalIntCode(Ctx& c, const IntCodeExpr* e, int64_t* fr) {
  using K = IntCodeExpr::K;
  switch (e->k) {
    case K::Const: return e->v;
    case K::Local: return fr[e->slot];
    case K::Global: {
      // A global is read through its Value, converting when it holds another kind.
      const Value& p = c.globals[e->slot];
      return p.t == VT::Int ? p.i : valueToInt(p, e->at);
    }
    case K::Arith: {
      int64_t x = operandCode(c, e->a, fr);
      int64_t y = operandCode(c, e->b, fr);
      switch (e->op) {
        case Op::Add: return wrapAdd(x, y);
        case Op::Sub: return wrapSub(x, y);
        case Op::Mul: return wrapMul(x, y);
        case Op::IDiv:
          if (y == 0) raiseAt("Division by zero", e->at);
          return y == -1 ? wrapSub(0, x) : x / y;
        case Op::Mod:
          if (y == 0) raiseAt("Division by zero", e->at);
          return y == -1 ? 0 : x % y;
        case Op::And: return x & y;
        case Op::Or: return x | y;
        case Op::Xor: return x ^ y;
        case Op::Shl: return y >= 64 || y < 0 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) << y);
        case Op::Shr: return y >= 64 || y < 0 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) >> y);
        case Op::Sar: return y >= 64 || y < 0 ? (x < 0 ? -1 : 0) : (x >> y);
        default: raiseAt("Invalid integer operation", e->at);
      }
    }
    case K::Neg: return wrapSub(0, evalIntCode(c, e->a, fr));
    case K::Not: return ~evalIntCode(c, e->a, fr);
    case K::Call: return callIntCode(c, e, fr);
    // A condition used as a value is 1 or 0.
    default: return evalIntCond(c, e, fr) ? 1 : 0;
  }
}

Flow execIntCode(Ctx& c, const IntCodeStmt* s, int64_t* fr) {
  using K = IntCodeStmt::K;
  switch (s->k) {
    case K::Block:
      for (const IntCodeStmt* b : s->body) {
        Flow f = execIntCode(c, b, fr);
        if (f != Flow::Normal) return f;
      }
      return Flow::Normal;
    case K::If:
      // A single comparison skips the evalIntCond dispatch.
      if (s->e->k == IntCodeExpr::K::Cmp ? compareCode(c, s->e, fr) : evalIntCond(c, s->e, fr))
        return s->a ? execIntCode(c, s->a, fr) : Flow::Normal;
      return s->b ? execIntCode(c, s->b, fr) : Flow::Normal;
    case K::Set: {
      int64_t v = operandCode(c, s->e, fr);
      if (!s->global) {
        fr[s->slot] = v;
      } else {
        Value& p = c.globals[s->slot];
        if (p.t == VT::Int) p.i = v;
        else p = Value::fromInt(v);
      }
      return Flow::Normal;
    }
    case K::While:
      // Loops keep the run's per-round checks when c.watched() is true.
      while (evalIntCond(c, s->e, fr)) {
        if (c.watched()) checkStack(c, s->at);
        if (!s->a) continue;
        Flow f = execIntCode(c, s->a, fr);
        if (f == Flow::Break) break;
        if (f == Flow::Exit) return f;
      }
      return Flow::Normal;
    case K::Repeat:
      for (;;) {
        if (c.watched()) checkStack(c, s->at);
        if (s->a) {
          Flow f = execIntCode(c, s->a, fr);
          if (f == Flow::Break) break;
          if (f == Flow::Exit) return f;
        }
        if (evalIntCond(c, s->e, fr)) break;
      }
      return Flow::Normal;
    case K::Flow:
      // Exit with a value stores it before the flow is returned.
      if (s->e) fr[s->slot] = evalIntCode(c, s->e, fr);
      return s->flow;
  }
  return Flow::Normal;
}

}  // namespace

// Builds the compact form for every candidate and repeats until stable: a routine whose body
// cannot be built drops out, and calls to it then make its callers drop out in the next round.
// Example: A calls B and B uses a string; round one drops B, round two drops A, round three keeps
// the rest. Each round keeps all or has fewer routines, so the loop ends.
IntRoutines::IntRoutines(const std::vector<std::unique_ptr<Routine>>& routines) {
  std::vector<const Routine*> alive;
  for (const auto& r : routines)
    if (r && intCandidate(*r)) alive.push_back(r.get());
  // a routine that calls one that does not fit does not fit either: build again until none drops out
  for (;;) {
    auto m = std::make_unique<Impl>();
    for (const Routine* r : alive) {
      auto f = std::make_unique<IntRoutine>();
      f->r = r;
      f->resultSlot = r->resultSlot;
      f->paramSlots = r->paramSlots;
      // zeroSlots covers the result and the locals: every slot that is not a parameter.
      for (int s = 0; s < r->frameSize; ++s)
        if (std::find(r->paramSlots.begin(), r->paramSlots.end(), s) == r->paramSlots.end()) f->zeroSlots.push_back(s);
      m->routines.emplace(r, std::move(f));
    }
    std::vector<const Routine*> kept;
    for (const Routine* r : alive) {
      IntBuilder b(*m, *r);
      const IntCodeStmt* body = b.stmt(r->body);
      if (body) {
        m->routines[r]->body = body;
        kept.push_back(r);
      }
    }
    if (kept.size() == alive.size()) {
      impl_ = std::move(m);
      return;
    }
    alive = std::move(kept);
  }
}

IntRoutines::~IntRoutines() = default;

// Null when no routine fits or r is not among them.
const IntRoutine* IntRoutines::find(const Routine* r) const {
  if (!impl_ || impl_->routines.empty()) return nullptr;
  auto it = impl_->routines.find(r);
  return it == impl_->routines.end() ? nullptr : it->second.get();
}

// Entry from the tree: arguments are evaluated by evalInt in the current frame, and the current
// routine is named as the caller in traces.
int64_t callIntRoutine(Ctx& c, const IntRoutine* f, const CallExpr& call) {
  enterCall(c, &call);
  int64_t slots[kMaxIntFrame];
  for (int s : f->zeroSlots) slots[s] = 0;
  for (size_t k = 0; k < call.args.size(); ++k) slots[f->paramSlots[k]] = call.args[k]->evalInt(c);
  return runIntRoutine(c, f, slots, c.frame ? c.frame->routine : nullptr, &call);
}

}  // namespace vscript
