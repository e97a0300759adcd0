// The standard function library scripts call (strings, maths, dates, files, dialogs, variants).
#pragma once

#include <string>
#include <vector>

#include "ScriptTree.h"

namespace vscript {

// Arguments of a native routine call; var/out arguments arrive as references.
struct NativeArgs {
  Ctx& c;
  Value* args;
  int n;
  Value result;
  const Node* at;
  Value& arg(int k) { return args[k].deref(); }
  int64_t i(int k);
  double f(int k);
  const std::string& s(int k);
  bool b(int k);
  [[noreturn]] void fail(const std::string& msg) const;
};

struct NativeDecl {
  const char* header;  // e.g. "function IntToStr(v : Integer) : String"
  NativeFn fn;
};

// Every native routine of the standard library, as Pascal headers with their code.
const std::vector<NativeDecl>& libraryDecls();
// The date/time unit's routines (part of libraryDecls).
std::vector<NativeDecl> dateTimeDecls();

// Text of a value as Print and string conversions show it.
std::string valueToStr(const Value& v);
std::string floatToStr(double d);
int64_t valueToInt(const Value& v, const Node* at);
double valueToFloat(const Value& v, const Node* at);
bool valueToBool(const Value& v);
// Delphi's Format over script values.
std::string formatValues(const std::string& fmt, const std::vector<Value>& args, const Node* at);
// The first character's code (a surrogate pair as one code point; 0 when empty).
uint32_t firstCodePoint(const std::string& s);

}  // namespace vscript
