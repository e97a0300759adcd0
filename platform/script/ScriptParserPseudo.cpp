// Pseudo-methods of arrays and associative arrays (a.Add, a.Map, m.Delete, ...): what each one takes,
// and the checks of a call's arguments against that, so a call that does not fit is a compile error
// and never reaches the interpreter with arguments missing.
#include <algorithm>
#include <iterator>

#include "ScriptParser.h"

namespace vscript {

namespace {

// What one argument of a pseudo-method must be.
enum class PArg : uint8_t {
  Elem,      // an element (Add and Push also take an array of elements)
  Key,       // a key of an associative array
  Int,       // an integer expression
  Float,     // a number
  Str,       // a string
  Callback,  // a routine taking one element
  Comparer,  // a routine comparing two elements, giving an Integer
  Any,       // checked when run (a number or an array)
};

struct PseudoSig {
  ArrOp op;
  int minArgs;
  int maxArgs;  // -1: any number, the extra ones of the last kind
  PArg kinds[5];
};

constexpr PArg kE = PArg::Elem, kI = PArg::Int, kA = PArg::Any;

// Every pseudo-method of an array.
constexpr PseudoSig kArraySigs[] = {
    {ArrOp::Length, 0, 0, {}},
    {ArrOp::High, 0, 0, {}},
    {ArrOp::Low, 0, 0, {}},
    {ArrOp::Add, 1, -1, {kE}},
    {ArrOp::Push, 1, -1, {kE}},
    {ArrOp::Pop, 0, 0, {}},
    {ArrOp::Peek, 0, 0, {}},
    {ArrOp::IndexOf, 1, 2, {kE, kI}},
    {ArrOp::Contains, 1, 1, {kE}},
    {ArrOp::Remove, 1, 2, {kE, kI}},
    {ArrOp::Delete, 1, 2, {kI, kI}},
    {ArrOp::Insert, 2, 2, {kI, kE}},
    {ArrOp::Join, 1, 1, {PArg::Str}},
    {ArrOp::Reverse, 0, 0, {}},
    {ArrOp::Sort, 0, 1, {PArg::Comparer}},
    {ArrOp::SetLength, 1, 1, {kI}},
    {ArrOp::Clear, 0, 0, {}},
    {ArrOp::Copy, 0, 2, {kI, kI}},
    {ArrOp::Swap, 2, 2, {kI, kI}},
    {ArrOp::Map, 1, 1, {PArg::Callback}},
    {ArrOp::Filter, 1, 1, {PArg::Callback}},
    {ArrOp::ForEach, 1, 1, {PArg::Callback}},
    {ArrOp::Move, 2, 2, {kI, kI}},
    {ArrOp::Offset, 1, 4, {kA, kI, kI, kI}},
    {ArrOp::Multiply, 1, 4, {kA, kI, kI, kI}},
    {ArrOp::Min, 1, 4, {kA, kI, kI, kI}},
    {ArrOp::Max, 1, 4, {kA, kI, kI, kI}},
    {ArrOp::OffsetScaled, 1, 5, {kA, kA, kI, kI, kI}},
    {ArrOp::Pack, 0, 0, {}},
    {ArrOp::Reciprocal, 0, 0, {}},
    {ArrOp::MultiplyAdd, 2, 2, {PArg::Float, PArg::Float}},
    {ArrOp::Dedup, 0, 0, {}},
};

// Every pseudo-method of an associative array.
constexpr PseudoSig kAssocSigs[] = {
    {ArrOp::Length, 0, 0, {}},   {ArrOp::Keys, 0, 0, {}},  {ArrOp::Clear, 0, 0, {}},
    {ArrOp::Delete, 1, 1, {PArg::Key}}, {ArrOp::Contains, 1, 1, {PArg::Key}},
};

const PseudoSig* sigOf(ArrOp op, bool assoc) {
  if (assoc) {
    for (const PseudoSig& s : kAssocSigs)
      if (s.op == op) return &s;
    return nullptr;
  }
  for (const PseudoSig& s : kArraySigs)
    if (s.op == op) return &s;
  return nullptr;
}

PArg kindAt(const PseudoSig& s, size_t k) {
  if (s.maxArgs < 0 && k >= static_cast<size_t>(std::max(s.minArgs, 1))) return s.kinds[std::max(s.minArgs, 1) - 1];
  return k < std::size(s.kinds) ? s.kinds[k] : PArg::Any;
}

TK kindOf(const Expr* e) { return e && e->type ? e->type->kind : TK::Variant; }

bool isArray(TK k) { return k == TK::DynArray || k == TK::StaticArray; }

std::string typeText(const Expr* e) { return e && e->type ? e->type->displayName() : std::string("?"); }

}  // namespace

std::vector<Expr*> Parser::parsePseudoArgs(ArrOp op, const Type* container, std::vector<Token>& argToks,
                                           Token& closeTok) {
  std::vector<Expr*> args;
  closeTok = tok();
  if (tok().kind != Tok::LParen) return args;
  const bool assoc = container->kind == TK::Assoc;
  const PseudoSig* sig = sigOf(op, assoc);
  const Type* elem = container->elem;
  ++p_;
  if (tok().kind != Tok::RParen) {
    do {
      // elements take the array's element type (array literals, routine references)
      const Type* want = nullptr;
      PArg kind = sig ? kindAt(*sig, args.size()) : PArg::Any;
      if ((kind == PArg::Elem || kind == PArg::Key) && elem && elem->kind != TK::DynArray) {
        want = kind == PArg::Key ? container->key : elem;
        if (want && want->kind != TK::FuncPtr && want->kind != TK::Record && want->kind != TK::StaticArray)
          want = nullptr;
      }
      if ((kind == PArg::Comparer || kind == PArg::Callback) && elem) {
        Routine* cb = pd_.newRoutine();
        cb->params.push_back(Param{"a", elem, ParamMode::Value, nullptr});
        if (kind == PArg::Comparer) cb->params.push_back(Param{"b", elem, ParamMode::Value, nullptr});
        cb->result = kind == PArg::Comparer ? tInt : op == ArrOp::Filter ? tBool : nullptr;
        if (op == ArrOp::Map) cb->name = kAnyResult;  // the callback's own result makes the new elements
        Type* ft = pd_.newType(TK::FuncPtr, "");
        ft->sig = cb;
        want = ft;
      }
      argToks.push_back(tok());
      args.push_back(parseExpr(want));
    } while (accept(Tok::Comma));
  }
  closeTok = tok();
  expect(Tok::RParen, "\")\"");
  return args;
}

bool Parser::checkPseudoArgs(ArrOp op, const Type* container, std::vector<Expr*>& args,
                             const std::vector<Token>& argToks, const Token& closeTok) {
  const bool assoc = container->kind == TK::Assoc;
  const PseudoSig* sig = sigOf(op, assoc);
  if (!sig) return true;
  const auto n = static_cast<int>(args.size());
  if (n < sig->minArgs) {
    errorAt("More arguments expected", closeTok);
    return false;
  }
  if (sig->maxArgs == 0 && n > 0) {
    errorAt("No arguments expected", closeTok);
    return false;
  }
  if (sig->maxArgs >= 0 && n > sig->maxArgs) {
    errorAt("Too many arguments", closeTok);
    return false;
  }
  const Type* elem = container->elem;
  bool ok = true;
  for (size_t k = 0; k < args.size(); ++k) {
    Expr*& a = args[k];
    // where to look from (IndexOf, Remove) is judged with the item looked for: said at its start
    const size_t atArg = (op == ArrOp::IndexOf || op == ArrOp::Remove) && k == 1 ? 0 : k;
    const Token& at = atArg < argToks.size() ? argToks[atArg] : closeTok;
    const TK ak = kindOf(a);
    switch (kindAt(*sig, k)) {
      case PArg::Int:
        if (ak != TK::Integer && ak != TK::Variant && ak != TK::Enum) {
          errorAt("Integer expression expected", at);
          ok = false;
        } else {
          a = coerce(a, tInt, at);
        }
        break;
      case PArg::Float:
        if (ak != TK::Integer && ak != TK::Float && ak != TK::Variant) {
          errorAt("Float expression expected", at);
          ok = false;
        } else {
          a = coerce(a, tFloat, at);
        }
        break;
      case PArg::Str:
        if (ak != TK::String && ak != TK::Variant) {
          errorAt("String expression expected", at);
          ok = false;
        } else {
          a = coerce(a, tStr, at);
        }
        break;
      case PArg::Elem:
      case PArg::Key: {
        const Type* want = kindAt(*sig, k) == PArg::Key ? container->key : elem;
        if (!want) break;
        // Add and Push also take a whole array of elements
        if ((op == ArrOp::Add || op == ArrOp::Push) && isArray(ak) && !isArray(want->kind)) {
          if (a->type->elem && score(want, a, ParamMode::Value) < 0) {
            ConstExpr* probe = pd_.node<ConstExpr>();
            probe->type = a->type->elem;
            if (score(want, probe, ParamMode::Value) < 0) {
              errorAt("Incompatible parameter types - \"" + want->displayName() + "\" expected (instead of \"" +
                          typeText(a) + "\")",
                      at);
              ok = false;
            }
          }
          break;
        }
        if (score(want, a, ParamMode::Value) < 0 && !(ak == TK::Nil && want->kind == TK::DynArray)) {
          // a key that does not fit is reported against the values' type, as the dialect's compiler says it
          const Type* named = kindAt(*sig, k) == PArg::Key && elem ? elem : want;
          errorAt("Incompatible parameter types - \"" + named->displayName() + "\" expected (instead of \"" +
                      typeText(a) + "\")",
                  at);
          ok = false;
          break;
        }
        a = coerce(a, want, at);
        break;
      }
      case PArg::Callback:
      case PArg::Comparer: {
        if (ak == TK::Variant || ak == TK::Nil) break;
        const Routine* cb = ak == TK::FuncPtr ? a->type->sig : nullptr;
        const size_t wantParams = kindAt(*sig, k) == PArg::Comparer ? 2 : 1;
        // the routine is called with that many arguments; any more must have defaults
        bool fits = cb && cb->params.size() >= wantParams && static_cast<size_t>(cb->minArgs()) <= wantParams;
        if (fits && kindAt(*sig, k) == PArg::Comparer && !(cb->result && cb->result->kind == TK::Integer)) fits = false;
        if (fits && op == ArrOp::Filter && !(cb->result && (cb->result->kind == TK::Boolean || cb->result->kind == TK::Variant)))
          fits = false;
        if (fits && op == ArrOp::Map && !cb->result) fits = false;
        if (!fits) {
          const std::string e = elem ? elem->displayName() : std::string("?");
          const std::string want = kindAt(*sig, k) == PArg::Comparer ? "function (" + e + ", " + e + "): Integer"
                                   : op == ArrOp::Filter              ? "function (" + e + "): Boolean"
                                   : op == ArrOp::Map                 ? "function (" + e + "): Any Type"
                                                                      : "procedure (" + e + ")";
          // a routine that takes nothing and does not fit stands for its call
          std::string have = typeText(a);
          if (auto* fr = dynamic_cast<const FuncRefExpr*>(a); fr && fr->r && fr->r->minArgs() == 0 && !fr->self)
            have = fr->r->result ? fr->r->result->displayName() : "void";
          errorAt("Incompatible parameter types - \"" + want + "\" expected (instead of \"" + have + "\")", at);
          ok = false;
        }
        break;
      }
      case PArg::Any: break;
    }
  }
  return ok;
}

}  // namespace vscript
