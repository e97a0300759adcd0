// Running a resolved tree: calls, value comparisons and exception objects.
#pragma once

#include <memory>
#include <vector>

#include "ScriptNodes.h"

namespace vscript {

// Calls a routine with evaluated arguments (var/out arguments as references).
Value invoke(Ctx& c, Routine* r, const Value& self, std::vector<Value>& args, const Node* at, Frame* outer = nullptr);
// Calls a routine reference (method pointer, nested routine or lambda).
Value callFunc(Ctx& c, FuncObj* fo, std::vector<Value>& args, const Node* at);
// Binds a var parameter to the element or field e names (a reference walked again at each use);
// false when e is not such a chain or some link of it is not addressable.
bool bindPlace(Ctx& c, Expr* e, Value& out);
// Stores with value semantics (records and static arrays are copied).
void storeValue(Value& dst, Value v);
bool valuesEqual(const Value& a, const Value& b);
// -1, 0 or 1.
int compareValues(const Value& a, const Value& b, const Node* at);
// Makes sure the raised exception has an object (engine errors get an Exception object).
void materialize(Ctx& c, ScriptRaise& e);
std::string exceptionMessage(Ctx& c, const Value& exc);
StructInfo* classOf(const Value& v);
Value newObject(Ctx& c, StructInfo* cls, const Node* at);
// Runs the destructors of objects whose last reference went (see Ctx::dying).
void finalizeDying(Ctx& c);
// At the end of a run: breaks reference cycles between the run's objects so they are freed.
void releaseRunObjects(Ctx& c);
// "Name [line: L, column: C]" for a call site inside routine r (empty name for the main program).
std::string traceLine(const Routine* r, const Node* at);

}  // namespace vscript

namespace vscript {

struct IntRoutine;

// Routines that work on integers alone (Integer value parameters, locals and result; integer
// arithmetic, comparisons, ifs, loops and calls of such routines) in a compact form that runs on
// plain integers: no values, value-stack frames or virtual calls. Built once per compiled program
// and never changed after, so runs on several threads share it.
class IntRoutines {
 public:
  explicit IntRoutines(const std::vector<std::unique_ptr<Routine>>& routines);
  ~IntRoutines();
  IntRoutines(const IntRoutines&) = delete;
  IntRoutines& operator=(const IntRoutines&) = delete;
  // The compact form of r; nullptr when r is not such a routine.
  const IntRoutine* find(const Routine* r) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A call from the tree of a routine that has a compact form: the call's arguments are evaluated
// by their nodes, the routine runs on integers.
int64_t callIntRoutine(Ctx& c, const IntRoutine* f, const CallExpr& call);

}  // namespace vscript
