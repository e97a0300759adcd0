// Everything a compilation produced: the tree, its types and routines, owned in one place.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScriptLexer.h"
#include "ScriptMessages.h"
#include "ScriptNodes.h"

namespace vscript {

struct Symbol;
struct Scope;

// Each object sits behind its own unique_ptr, so the raw pointers the factories below return stay
// valid as the vectors grow and live as long as this ProgramData.
struct ProgramData {
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<std::unique_ptr<Type>> types;
  std::vector<std::unique_ptr<Routine>> routines;
  std::vector<std::unique_ptr<StructInfo>> structs;
  std::vector<std::unique_ptr<FieldInfo>> fields;
  std::vector<std::unique_ptr<PropertyInfo>> props;
  std::vector<std::unique_ptr<ClassConst>> consts;
  std::vector<std::unique_ptr<Symbol>> symbols;
  std::vector<std::unique_ptr<Scope>> scopes;

  // Value-initialises a fresh T, keeps ownership in nodes, and returns a pointer the caller may
  // store anywhere in the tree.
  template <class T>
  T* node() {
    auto p = std::make_unique<T>();
    T* raw = p.get();
    nodes.push_back(std::move(p));
    return raw;
  }
  Type* newType(TK kind, const std::string& name) {
    auto t = std::make_unique<Type>();
    t->kind = kind;
    t->name = name;
    Type* raw = t.get();
    types.push_back(std::move(t));
    return raw;
  }
  // Unlike newType, no field is set here; the caller fills in the returned routine.
  Routine* newRoutine() {
    routines.push_back(std::make_unique<Routine>());
    return routines.back().get();
  }

  int globalCount = 0;
  std::vector<std::pair<int, const Type*>> globalInits;
  BlockStmt* main = nullptr;
  std::map<std::string, StructInfo*> classes;
  StructInfo* exceptionClass = nullptr;
  int messageField = 0;
  int traceField = -1;
  // suiteCompileMessages puts an empty entry first and reads a raise's file index against this
  // list, treating index 0 as no file name.
  std::vector<SourceFile> files;
  Messages msgs;
};


}  // namespace vscript
