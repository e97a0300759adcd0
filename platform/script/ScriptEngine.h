// The script engine's public face: compile Object Pascal text with host units into an immutable
// program, then run it any number of times. Everything runs on the caller's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScriptLexer.h"
#include "ScriptMessages.h"
#include "ScriptTree.h"

namespace vscript {

struct ProgramData;
struct CompileOptions;
class IntRoutines;

// An internal failure of the engine (never a script's own error).
class ScriptEngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  static const char* className() { return "EScriptEngineError"; }
};

// One call of a host function: arguments in, var/out arguments and the result back.
class HostCall {
 public:
  HostCall(Ctx& c, Routine* r, std::vector<Value>& args, const Node* at) : c_(c), r_(r), args_(args), at_(at) {}
  const std::string& name() const;
  int count() const { return static_cast<int>(args_.size()); }
  int64_t asInt(int i) const;
  double asFloat(int i) const;
  bool asBool(int i) const;
  std::string asString(int i) const;
  std::vector<std::string> asStringArray(int i) const;
  std::vector<int64_t> asIntArray(int i) const;
  // Writes a var or out argument back to the caller's variable.
  void setInt(int i, int64_t v);
  void setFloat(int i, double v);
  void setBool(int i, bool v);
  void setString(int i, const std::string& v);
  void returnInt(int64_t v) { result_ = Value::fromInt(v); }
  void returnFloat(double v) { result_ = Value::fromFloat(v); }
  void returnBool(bool v) { result_ = Value::fromBool(v); }
  void returnString(const std::string& v) { result_ = Value::fromStr(v); }
  void returnStringArray(const std::vector<std::string>& v);
  void returnIntArray(const std::vector<int64_t>& v);
  // The host context given to run().
  void* context() const { return c_.hostContext; }
  // Ends the call with a script run-time error the script can catch.
  [[noreturn]] void raise(const std::string& message) const;
  Value takeResult() { return std::move(result_); }

 private:
  const Value& arg(int i) const;
  void set(int i, Value v);
  Ctx& c_;
  Routine* r_;
  std::vector<Value>& args_;
  const Node* at_;
  Value result_;
};

using HostHandler = std::function<void(HostCall&)>;

struct HostFunction {
  std::string header;
  HostHandler handler;
};

// A named unit of constants and functions the host offers to scripts.
class HostUnit {
 public:
  explicit HostUnit(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  // Integer constants keep the order in which they are added.
  void addConstant(const std::string& name, int64_t value) { constants_.push_back({name, value}); }
  // header: a Pascal routine header, e.g. "function Foo(const s : String; var n : Integer = 0) : Boolean".
  void addFunction(const std::string& header, HostHandler handler);
  // Removes every overload of the function; returns whether one existed.
  bool removeFunction(const std::string& name);

 private:
  friend class ScriptEngine;
  std::string name_;
  std::vector<std::pair<std::string, int64_t>> constants_;
  std::vector<std::shared_ptr<HostFunction>> functions_;
};

struct RunOptions {
  void* hostContext = nullptr;       // reached by host functions through HostCall::context
  ScriptDialogs* dialogs = nullptr;  // ShowMessage, InputBox, InputQuery; none: those calls fail
  int maxRecursion = 1024;           // deeper script calls end the run with an error
  int64_t stepBudget = 0;            // loop rounds and calls before the run is stopped; 0: no limit
  // Set from another thread to stop the run at its next loop round or call ("Script stopped").
  const std::atomic<bool>* cancel = nullptr;
  // Bytes the run may hold at once (everything it allocates: strings, arrays, objects, records,
  // associative arrays, its output) before it ends with "Out of memory"; 0: no limit.
  size_t memoryLimit = size_t{512} << 20;
  size_t stackLimit = 4u << 20;      // C++ stack the run may use; keep it below the thread's stack size
};

struct RunResult {
  std::string output;  // what the script printed with Print/PrintLn
  Messages messages;   // run-time errors
  bool stopped = false;  // ended by the cancel flag, the step budget or the memory limit
  bool ok() const { return !messages.hasErrors(); }
};

// A compiled script. It never changes: several runs, also on several threads at once, are fine
// (host functions must then be thread-safe themselves).
class CompiledProgram {
 public:
  explicit CompiledProgram(std::shared_ptr<ProgramData> data, std::vector<std::shared_ptr<HostFunction>> keep);
  ~CompiledProgram();
  const Messages& messages() const;
  bool hasErrors() const;
  // Runs with fresh globals; safe to call again.
  RunResult run(const RunOptions& options = {}) const;
  // Files the compiler read (entry 0 is the main text, without a name).
  const std::vector<SourceFile>& files() const;
  // True when an included file changed or vanished since compilation.
  bool includesChanged() const;
  // The routines that run on plain integers (nullptr for a program with errors).
  const IntRoutines* intRoutines() const { return ints_.get(); }

 private:
  std::shared_ptr<ProgramData> data_;
  std::vector<std::shared_ptr<HostFunction>> keep_;
  std::unique_ptr<IntRoutines> ints_;
};

struct EngineCompileOptions {
  bool pedanticHints = false;  // hints for names written in another case than declared, and for shadowing
  bool shadowHints = true;     // with pedanticHints: also the shadowing hints
};

class ScriptEngine {
 public:
  // Folders searched, in order, for included files.
  std::vector<std::string> scriptPaths;
  void addUnit(std::shared_ptr<HostUnit> unit) { units_.push_back(std::move(unit)); }
  // Never throws for script errors (see the program's messages); throws ScriptEngineError on internal failures.
  std::shared_ptr<CompiledProgram> compile(const std::string& text, const EngineCompileOptions& options = {}) const;

 private:
  std::vector<std::shared_ptr<HostUnit>> units_;
};

// Script file bytes as UTF-8: a UTF-8 or UTF-16 byte-order mark decides, else UTF-8 when valid,
// else Windows-1252.
std::string scriptTextToUtf8(const std::string& bytes);

// Finds included files below the folders, in order; a name may not leave them (no absolute path, no
// "..", no link out). A name whose case differs from the file's is still found, as on the system the
// scripts come from.
IncludeResolver includeResolver(std::vector<std::string> folders);

// TDateTime of a file's modification time, 0 when it cannot be read.
double fileModified(const std::string& path);

}  // namespace vscript
