// Running a resolved tree: calls, value comparisons and exception objects.
#pragma once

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
