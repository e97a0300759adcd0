// Expressions: operators, names, members, calls with overload choice, literals and conversions.
#include <algorithm>
#include <limits>
#include <set>

#include "ScriptInterpreter.h"
#include "ScriptLibrary.h"
#include "ScriptParser.h"

namespace vscript {

namespace {

constexpr int kMaxNesting = 200;

// Takes its own copy and lowercases it byte by byte; the cast to unsigned char keeps bytes above
// 127 from reaching std::tolower as negative values, which would be undefined.
std::string lowerOf(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Scoped depth counter: it adds one to the referenced counter on construction and takes one off in
// the destructor, so the count also drops when a nesting check throws EngineFault and the stack
// unwinds. It holds a reference, so it must not outlive the counter it guards.
struct Nest {
  int& d;
  explicit Nest(int& dd) : d(dd) { ++d; }
  ~Nest() { --d; }
};

// A null expression or one with no type counts as Variant, so every check below that lets variants
// through also lets through operands whose parse failed and left them untyped.
TK kindOf(const Expr* e) { return e && e->type ? e->type->kind : TK::Variant; }
bool isArrayKind(TK k) { return k == TK::DynArray || k == TK::StaticArray; }
// An array literal, or an if-expression choosing between such (or one and nothing): typed by where it goes.
bool literalLike(const Expr* e) {
  if (dynamic_cast<const ArrayLiteralExpr*>(e)) return true;
  auto* ie = dynamic_cast<const IfExpr*>(e);
  return ie && literalLike(ie->a) && (!ie->b || literalLike(ie->b));
}
// Only Integer and Float; Enum, Boolean and Variant are not numeric here, even where they take
// part in arithmetic elsewhere.
bool numericKind(TK k) { return k == TK::Integer || k == TK::Float; }
// Whether a value of simple type have can go where want is wanted; other kinds are judged elsewhere.
// One enumeration is another only when it is the same declaration, or another name for it.
bool sameEnumeration(const Type* x, const Type* y) {
  while (x->aliasOf) x = x->aliasOf;
  while (y->aliasOf) y = y->aliasOf;
  // Both alias chains are followed to their roots before the pointers are compared, so an alias of
  // an alias of an enumeration still matches the enumeration itself.
  return x == y;
}

// Answers true whenever either type is missing or is not one of the four simple kinds, so only a
// simple-to-simple mismatch fails. Integer goes into Float, but Float does not go into Integer,
// and String and Boolean match only themselves: want Float with have Integer gives true, want
// Integer with have Float gives false.
bool scalarFits(const Type* want, const Type* have) {
  if (!want || !have) return true;
  auto simple = [](TK k) { return k == TK::Integer || k == TK::Float || k == TK::String || k == TK::Boolean; };
  if (!simple(want->kind) || !simple(have->kind)) return true;
  return want->kind == have->kind || (want->kind == TK::Float && have->kind == TK::Integer);
}
// Where each argument stands, for messages about arguments parsed already.
std::vector<Token> argStarts(const std::vector<Expr*>& args) {
  // One token per argument, in argument order; a null argument gets a default-constructed token,
  // so the result always has exactly as many entries as args.
  std::vector<Token> out;
  for (const Expr* a : args) {
    Token t;
    // Only the position is copied; the other token fields stay default, since only the place is
    // used for messages.
    if (a) {
      t.line = a->line;
      t.col = a->col;
      t.file = a->file;
    }
    out.push_back(t);
  }
  return out;
}

// name is the lowercased member name written after the dot, fn is the library routine it maps to,
// and selfPos is where the receiver is inserted among the call's arguments: with selfPos 1,
// "s.IndexOf(x)" becomes Pos(x, s).
struct Helper {
  const char* name;
  const char* fn;
  int selfPos;
};

// Methods on strings and numbers map onto library functions.
const Helper kStrHelpers[] = {{"toupper", "UpperCase", 0},
                              {"tolower", "LowerCase", 0},
                              {"trim", "Trim", 0},
                              {"trimleft", "TrimLeft", 0},
                              {"trimright", "TrimRight", 0},
                              {"startswith", "StrBeginsWith", 0},
                              {"endswith", "StrEndsWith", 0},
                              {"contains", "StrContains", 0},
                              {"indexof", "Pos", 1},
                              {"split", "StrSplit", 0},
                              {"replace", "StringReplace", 0},
                              {"copy", "Copy", 0},
                              {"before", "StrBefore", 0},
                              {"after", "StrAfter", 0},
                              {"beforelast", "StrBeforeLast", 0},
                              {"afterlast", "StrAfterLast", 0},
                              {"tointeger", "StrToInt", 0},
                              {"tofloat", "StrToFloat", 0},
                              {"quotedstr", "QuotedStr", 0},
                              {"reverse", "ReverseString", 0},
                              {"left", "LeftStr", 0},
                              {"right", "RightStr", 0},
                              {"padleft", "PadLeft", 0},
                              {"padright", "PadRight", 0},
                              {"matches", "StrMatches", 0},
                              {"lastindexof", "RevPos", 1},
                              {"tostring", "VarToStr", 0},
                              {"deleteleft", "StrDeleteLeft", 0},
                              {"deleteright", "StrDeleteRight", 0},
                              {"isempty", "StrIsEmpty", 0},
                              {"tojson", "StrToJSON", 0},
                              {"tohtml", "StrToHtml", 0},
                              {"dupe", "DupeString", 0},
                              {"ord", "Ord", 0},
                              {"isascii", "StrIsASCII", 0},
                              {"tocsstext", "StrToCSSText", 0},
                              {"tohtmlattribute", "StrToHtmlAttribute", 0},
                              {"trim", "Trim", 0},
                              {"upper", "UpperCase", 0},
                              {"lower", "LowerCase", 0},
                              {"normalize", "NormalizeString", 0},
                              {"stripaccents", "StripAccents", 0},
                              {"toxml", "StrToXML", 0},
                              {"between", "StrBetween", 0},
                              {"quotedstring", "QuotedStr", 0},
                              {"tointegerdef", "StrToIntDef", 0},
                              {"tofloatdef", "StrToFloatDef", 0},
                              {"toboolean", "StrToBool", 0},
                              {"equalstext", "SameText", 0},
                              {"compareto", "CompareStr", 0},
                              {"comparelocale", "CompareLocaleStr", 0},
                              {"hextointeger", "HexToInt", 0},
                              {"bintointeger", "BinToInt", 0},
                              {"replacemacros", "StrReplaceMacros", 0}};
// parseHelperCall also uses this table for enumeration values, so "e.ToString" on an enumeration
// reaches IntToStr unless an enumeration-specific member catches it first.
const Helper kIntHelpers[] = {{"compare", "CompareNum", 0}, {"tostring", "IntToStr", 0}, {"tohexstring", "IntToHex", 0}, {"tofloat", "IntToFloat", 0},
                              {"tobin", "IntToBin", 0}, {"sqr", "Sqr", 0}, {"abs", "Abs", 0}};
const Helper kFloatHelpers[] = {{"compare", "CompareNum", 0}, {"tostring", "FloatToStr", 0}, {"round", "Round", 0}, {"trunc", "Trunc", 0},
                                {"abs", "Abs", 0}, {"sqr", "Sqr", 0}, {"frac", "Frac", 0}};
const Helper kBoolHelpers[] = {{"tostring", "BoolToStr", 0}};

}  // namespace

Expr* Parser::parseExpr(const Type* expected) {
  Nest n(depth_);
  // The check follows the increment, so the 201st nested level reports and throws; Nest's
  // destructor takes the count back down as the exception unwinds each level.
  if (depth_ > kMaxNesting) {
    error("Expression nested too deeply");
    throw EngineFault{"nesting"};
  }
  Token t = tok();
  // A bracket literal is parsed tentatively and kept only when the next token can end an
  // expression. Otherwise the position and the message list are rolled back, so "[1, 2] + x" is
  // reread as a general expression with no leftover messages from the trial.
  if (expected && tok().kind == Tok::LBracket) {
    // an array literal takes its element type from where it goes
    size_t save = p_;
    size_t errs = pd_.msgs.size();
    Expr* lit = tentatively([&] { return parseArrayLiteral(expected); });
    if (lit && (tok().kind == Tok::Semi || tok().kind == Tok::RParen || tok().kind == Tok::Comma ||
                tok().kind == Tok::End || tok().kind == Tok::RBracket || isKw("end") || isKw("else") || isKw("do") ||
                isKw("then") || isKw("of")))
      return lit;
    p_ = save;
    pd_.msgs.truncate(errs);
  }
  // With a record expected, "(" followed by a name and ":" starts a record literal; three tokens
  // of lookahead tell it apart from a parenthesised expression.
  if (expected && expected->kind == TK::Record && tok().kind == Tok::LParen && peek().kind == Tok::Ident &&
      peek(2).kind == Tok::Colon)
    return parseArrayLiteral(expected);
  // Stricter than the bracket case: a parenthesised list counts as a static array constant only
  // when the trial raised no messages and ";" or the end follows. "(a + b) * c" therefore rolls
  // back and reads as a grouped expression.
  if (expected && expected->kind == TK::StaticArray && tok().kind == Tok::LParen) {
    // "(a, b, c)": a constant static array
    size_t save = p_;
    size_t errs = pd_.msgs.size();
    Expr* lit = tentatively([&] { return parseArrayLiteral(expected); });
    if (lit && pd_.msgs.size() == errs && (tok().kind == Tok::Semi || tok().kind == Tok::End)) return lit;
    p_ = save;
    pd_.msgs.truncate(errs);
  }
  bool savedFR = wantFuncRef_;
  const Type* savedExpect = expectType_;
  // A routine type expected here makes a bare routine name read as a reference to it rather than a
  // call (see parseCallTo).
  wantFuncRef_ = expected && expected->kind == TK::FuncPtr;
  expectType_ = expected;
  Expr* e = parseRelational();
  wantFuncRef_ = savedFR;
  expectType_ = savedExpect;
  while (tok().kind == Tok::DoubleQuestion) {
    Token ot = tok();
    ++p_;
    Expr* r = parseRelational();
    BinaryExpr* b = at<BinaryExpr>(ot);
    b->op = Op::Coalesce;
    b->l = e;
    b->r = r;
    b->type = coalesceType(e, r, ot);
    e = b;
  }
  return e;
}

const Type* Parser::coalesceType(const Expr* l, const Expr* r, const Token& at) {
  const Type* lt = l->type;
  const Type* rt = r->type;
  // When one side has no type, the other side's type (possibly null) is the result, and nothing is
  // reported.
  if (!lt || !rt) return lt ? lt : rt;
  const TK lk = lt->kind, rk = rt->kind;
  // A routine value on the left is refused for any right side; the left type is still returned so
  // the parse continues with a typed node.
  if (lk == TK::FuncPtr) {
    errorAt("Incompatible operands", at);
    return lt;
  }
  auto incompatible = [&]() {
    errorAt("Incompatible types: \"" + lt->displayName() + "\" and \"" + rt->displayName() + "\"", at);
    return lt;
  };
  // the value of either side: the nearest class both derive from
  if (lk == TK::Class && rk == TK::Class && lt->info && rt->info && !lt->info->isInterface && !rt->info->isInterface) {
    for (const StructInfo* k = lt->info; k; k = k->parent)
      if (rt->info->inheritsFrom(k) && k->type) return k->type;
    return lt;
  }
  if (lk == TK::Nil) return rt;
  if (rk == TK::Nil) return lt;
  // A variant pairs with anything except class references and routine values; the result keeps the
  // left type even when the left side is the variant.
  if (lk == TK::Variant || rk == TK::Variant) {
    if (lk == TK::ClassRef || rk == TK::ClassRef || lk == TK::FuncPtr || rk == TK::FuncPtr) return incompatible();
    return lt;
  }
  if (lk == TK::DynArray && rk == TK::DynArray) {
    // the right side's elements must go where the left side's do
    const Type* le = lt->elem;
    const Type* re = rt->elem;
    // Element types pass when they are the same object, when the right's class derives from the
    // left's, or when their display names are equal; anything else is reported, and the left type
    // is still returned.
    if (le && re && le != re &&
        !(le->kind == TK::Class && re->kind == TK::Class && le->info && re->info && re->info->inheritsFrom(le->info)) &&
        le->displayName() != re->displayName())
      return incompatible();
    return lt;
  }
  if (lk == rk || (lt->isNumeric() && rt->isNumeric())) return lt;
  return incompatible();
}

// "True", "False", or either after "not".
bool Parser::booleanLiteralAt(size_t k) {
  // At most one "not" is skipped; the lookahead reads tokens from position k without consuming
  // them.
  if (isKwAt(k, "not")) ++k;
  return isKwAt(k, "true") || isKwAt(k, "false");
}

Expr* Parser::parseRelational() {
  // Each loop step either sets op and falls through to the generic binary path after the chain of
  // tests, or builds a special node itself and continues, so operators at this level group left to
  // right.
  Expr* l = parseAdditive();
  for (;;) {
    Token t = tok();
    Op op;
    if (t.kind == Tok::Eq) op = Op::Eq;
    else if (t.kind == Tok::StrictEq)
      op = Op::StrictEq;
    else if (t.kind == Tok::Ne) op = Op::Ne;
    else if (t.kind == Tok::Lt) op = Op::Lt;
    else if (t.kind == Tok::Gt) op = Op::Gt;
    else if (t.kind == Tok::Le) op = Op::Le;
    else if (t.kind == Tok::Ge) op = Op::Ge;
    else if (isKw("implies")) op = Op::Implies;
    else if (isKw("not") && !isKwAt(p_ + 1, "in")) {
      // "x not ..." between two operands reads only as "not in"
      ++p_;
      // A "not" between operands that is not followed by "in" is reported through stop as a
      // missing "in".
      stop("IN expected");
    } else if (isKw("in") || (isKw("not") && isKwAt(p_ + 1, "in"))) {
      // neg records whether "not in" was written, so the operator consumes two tokens instead of
      // one and the finished node is wrapped in a Not.
      bool neg = isKw("not");
      p_ += neg ? 2 : 1;
      Expr* res;
      // "x in [a, b..c]" builds an InSetExpr directly from its ranges instead of first making a
      // set value, so the list needs no set type of its own.
      if (tok().kind == Tok::LBracket) {
        ++p_;
        InSetExpr* in = at<InSetExpr>(t);
        in->v = l;
        in->type = tBool;
        if (tok().kind != Tok::RBracket) {
          // each value or range is judged where its reading began: its start, or the "," before it
          Token at = tok();
          do {
            Expr* a = parseExpr();
            Expr* b = nullptr;
            if (accept(Tok::DotDot)) b = parseExpr();
            if (b && rangeReversed(a, b)) hintAt("Case range condition lower bound is greater than higher bound", a);
            const Type* lt = l->type;
            const Type* at1 = a->type;
            // The range bounds are checked against each other first; only when they pass is the
            // first bound checked against the tested value. Variant operands skip both checks.
            if (b && at1 && b->type && at1->kind != TK::Variant && b->type->kind != TK::Variant &&
                (at1->kind == TK::Void || b->type->kind == TK::Void ||
                 !(at1->kind == b->type->kind || (at1->isNumeric() && b->type->isNumeric()))))
              errorAt("Range start and range stop are of incompatible types: \"" + at1->displayName() + "\" and \"" +
                          b->type->displayName() + "\"",
                      at);
            else if (lt && at1 && lt->kind != TK::Variant && at1->kind != TK::Variant &&
                     (at1->kind == TK::Void || !scalarsComparable(lt, at1)))
              errorAt("Incompatible types: \"" + lt->displayName() + "\" and \"" + at1->displayName() + "\"", at);
            // Each entry is (value, end); a single value keeps a null end, so the interpreter can
            // tell a value from a range.
            in->ranges.push_back({a, b});
            at = tok();
          } while (accept(Tok::Comma));
        }
        expect(Tok::RBracket, "\"]\"");
        res = in;
      } else {
        // The right side is read at additive level, so "x in a = b" compares the membership result
        // with b.
        Expr* r = parseAdditive();
        // A declared global "in" operator is tried first, then a class operator of the right
        // operand. Since these paths continue the loop early, their own Not wrapping is done here,
        // not by the shared wrapping further down.
        Expr* co = globalOperator("in", l, r, t);
        if (!co) co = classOperator(r, "in", l, t);
        if (co) {
          if (neg) {
            UnaryExpr* u = at<UnaryExpr>(t);
            u->op = Op::Not;
            u->e = co;
            u->type = tBool;
            co = u;
          }
          l = co;
          continue;
        }
        // A set on the right becomes a SetExpr with the set on the left and the tested value on
        // the right, the reverse of the source order.
        if (kindOf(r) == TK::Set) {
          SetExpr* se = at<SetExpr>(t);
          se->op = SetOp::In;
          se->l = r;
          se->r = l;
          se->setType = r->type;
          se->type = tBool;
          if (neg) {
            UnaryExpr* u = at<UnaryExpr>(t);
            u->op = Op::Not;
            u->e = se;
            u->type = tBool;
            l = u;
          } else {
            l = se;
          }
          continue;
        }
        // a routine named before an array of routines is looked for, not called
        if (isArrayKind(kindOf(r)) && r->type->elem && r->type->elem->kind == TK::FuncPtr)
          if (auto* call = dynamic_cast<CallExpr*>(l); call && !call->construct && call->r && call->r->params.empty()) {
            FuncRefExpr* f = at<FuncRefExpr>(t);
            f->r = call->r;
            f->self = call->self;
            Type* ft = pd_.newType(TK::FuncPtr, "");
            ft->sig = call->r;
            f->type = ft;
            l = f;
          }
        InCollectionExpr* in = at<InCollectionExpr>(t);
        in->v = l;
        in->coll = r;
        in->type = tBool;
        if (kindOf(r) == TK::Assoc) {
          // the value is looked for among the keys: it is compared with them, not assigned
          const Type* key = r->type->key;
          // nil cannot be looked up among String, numeric or Boolean keys; otherwise the value
          // must be comparable with the key type, and on success it is coerced to the key type for
          // the lookup.
          const bool nilForScalar = kindOf(l) == TK::Nil && (key && (key->kind == TK::String || key->isNumeric() ||
                                                                      key->kind == TK::Boolean));
          if (key && l->type && kindOf(l) != TK::Variant && key->kind != TK::Variant &&
              (nilForScalar || !scalarsComparable(l->type, key)))
            errorAt("Incompatible types: \"" + l->type->displayName() + "\" and \"" + key->displayName() + "\"", t);
          else
            in->v = coerce(l, key, t);
        }
        // The tests are ordered: an object without an "in" operator is reported first, then any
        // collection kind that cannot be searched, and last an element type the tested value
        // cannot become.
        if (kindOf(r) == TK::Class)
          errorAt("Incompatible operands", t);  // an object without an "in" operator
        else if (kindOf(r) != TK::String && kindOf(r) != TK::DynArray && kindOf(r) != TK::StaticArray &&
                 kindOf(r) != TK::Variant && kindOf(r) != TK::Assoc)
          errorAt("Object expected", t);
        else if (isArrayKind(kindOf(r)) && r->type->elem && l->type && kindOf(l) != TK::Variant &&
                 r->type->elem->kind != TK::Variant && plainScore(r->type->elem, l, ParamMode::Value) < 0)
          // the value must be one the array could hold
          errorAt("Incompatible types: \"" + l->type->displayName() + "\" and \"" + r->type->elem->displayName() + "\"", t);
        res = in;
      }
      if (neg) {
        UnaryExpr* u = at<UnaryExpr>(t);
        u->op = Op::Not;
        u->e = res;
        u->type = tBool;
        res = u;
      }
      l = res;
      continue;
    } else if (isKw("implements")) {
      ++p_;
      // The token is read but not used afterwards; the messages are placed at the operator.
      Token it = tok();
      Expr* r = parseAdditive();
      IsExpr* is = at<IsExpr>(t);
      is->obj = l;
      is->clsExpr = r;
      is->named = true;
      is->type = tBool;
      (void)it;
      // The right side must be a class reference whose class is an interface; the left must be an
      // object, a class reference or a variant. Each failure is reported independently, and the
      // node is still built.
      if (kindOf(r) != TK::ClassRef || !r->type->info || !r->type->info->isInterface) errorAt("Interface expected", t);
      if (kindOf(l) != TK::Class && kindOf(l) != TK::ClassRef && kindOf(l) != TK::Variant) errorAt("Object expected", t);
      l = is;
      continue;
    } else if (isKw("is") && (kindOf(l) == TK::Boolean || (kindOf(l) == TK::Variant && booleanLiteralAt(p_ + 1)))) {
      // "b is True", "b is not (x = y)": Boolean identity; a variant is taken as the Boolean it converts to
      ++p_;
      bool neg = acceptKw("not");
      Expr* r = parseAdditive();
      if (kindOf(r) != TK::Boolean && kindOf(r) != TK::Variant) errorAt("Boolean expected", t);
      // A variant is converted to Boolean first, so the comparison below is a plain Boolean
      // equality.
      if (kindOf(l) == TK::Variant) {
        CastExpr* cb = at<CastExpr>(t);
        cb->e = l;
        cb->type = tBool;
        cb->kind = CastKind::ToBool;
        l = cb;
      }
      // "is not" becomes "<>" and "is" becomes "=", both built through makeBinary, so declared
      // operators and type checks apply as for any comparison.
      l = makeBinary(neg ? Op::Ne : Op::Eq, l, r, t);
      continue;
    } else if (isKw("is")) {
      ++p_;
      Expr* r = parseAdditive();
      IsExpr* is = at<IsExpr>(t);
      is->obj = l;
      is->clsExpr = r;
      is->named = true;
      is->type = tBool;
      // Nil is allowed on the left so "nil is TFoo" compiles. A class that is neither an ancestor
      // nor a descendant of the object's static class only raises a warning, and the node is still
      // built.
      if (kindOf(l) != TK::Class && kindOf(l) != TK::ClassRef && kindOf(l) != TK::Variant && kindOf(l) != TK::Nil)
        errorAt("Object expected", t);
      else if (kindOf(r) != TK::ClassRef) errorAt("Class reference expected", t);
      else if (kindOf(l) == TK::Class && r->type->info && l->type->info && !r->type->info->inheritsFrom(l->type->info) &&
               !l->type->info->inheritsFrom(r->type->info))
        warnAt("Incompatible types: \"" + l->type->displayName() + "\" and \"" + r->type->info->name + "\"", t);
      l = is;
      continue;
    } else {
      break;
    }
    // The generic path for the plain comparison operators and "implies": the operator token is
    // consumed here and the right side is read at additive level.
    ++p_;
    Expr* r = parseAdditive();
    l = makeBinary(op, l, r, t);
  }
  return l;
}

// "or" and "xor" sit at additive precedence, Pascal style, so "a = b or c" reads as "a = (b or c)"
// because the relational level calls this function for each operand.
Expr* Parser::parseAdditive() {
  Expr* l = parseMultiplicative();
  for (;;) {
    Token t = tok();
    Op op;
    if (t.kind == Tok::Plus) op = Op::Add;
    else if (t.kind == Tok::Minus) op = Op::Sub;
    else if (isKw("or")) op = Op::Or;
    else if (isKw("xor")) op = Op::Xor;
    else break;
    ++p_;
    // Two identical signs written with no space, as in "a--b", warn as ambiguous; "a-+b" does not,
    // since the kinds differ. The second sign is then read as a unary sign of the right operand.
    if ((t.kind == Tok::Plus || t.kind == Tok::Minus) && tok().kind == t.kind && tok().line == t.line && tok().col == t.col + 1)
      warnAt(std::string("Operator \"") + (t.kind == Tok::Plus ? "++" : "--") + "\" is ambiguous", t);
    Expr* r = parseMultiplicative();
    l = makeBinary(op, l, r, t);
  }
  return l;
}

Expr* Parser::parseMultiplicative() {
  // "and" and the shifts bind as tightly as "*", so "a or b and c" reads as "a or (b and c)".
  Expr* l = parseUnary();
  for (;;) {
    Token t = tok();
    Op op;
    if (t.kind == Tok::Star) op = Op::Mul;
    else if (t.kind == Tok::Slash) op = Op::FDiv;
    else if (isKw("div")) op = Op::IDiv;
    else if (isKw("mod")) op = Op::Mod;
    else if (isKw("and")) op = Op::And;
    else if (isKw("shl")) op = Op::Shl;
    else if (isKw("shr")) op = Op::Shr;
    else if (isKw("sar")) op = Op::Sar;
    else if (streamOperatorAhead()) {
      l = parseStreamOperator(l);
      continue;
    } else if (isKw("as")) {
      ++p_;
      Token ct = tok();
      // "v as String": a conversion to a simple type
      if (tok().kind == Tok::Ident) {
        const Type* st = findType(tok().lower);
        if (st && (st->kind == TK::Integer || st->kind == TK::Float || st->kind == TK::String || st->kind == TK::Boolean)) {
          ++p_;
          CastExpr* cs = at<CastExpr>(t);
          cs->e = l;
          cs->type = st;
          cs->kind = st->kind == TK::Integer ? CastKind::ToInt : st->kind == TK::Float ? CastKind::ToFloat
                     : st->kind == TK::String ? CastKind::ToStr : CastKind::ToBool;
          l = cs;
          continue;
        }
      }
      Expr* r = parseUnary();
      AsExpr* a = at<AsExpr>(t);
      a->obj = l;
      // Records whether the source value is an interface, since the cast is then from an interface
      // rather than from an object.
      a->fromInterface = l->type && l->type->kind == TK::Class && l->type->info && l->type->info->isInterface;
      if (r->type && r->type->kind == TK::ClassRef && r->type->info) {
        a->cls = r->type->info;
        // "x as TFooClass" (a class of type) gives a class reference
        a->type = !r->type->name.empty() && kindOf(l) == TK::ClassRef ? r->type : a->cls->type;
      } else {
        errorAt("Class reference expected", t);
        a->type = tVariant;
        // Returns at once with the left operand unchanged, so any multiplicative operators after
        // the bad cast are not read at this level.
        return l;
      }
      l = a;
      continue;
    } else break;
    ++p_;
    Expr* r = parseUnary();
    l = makeBinary(op, l, r, t);
  }
  return l;
}

bool Parser::streamOperatorAhead() {
  const Token& t = tok();
  // Adjacency is judged by byte offsets in the same file: the second token must start exactly
  // where the first ends, so "< <" with a space between is two comparisons.
  return (t.kind == Tok::Lt || t.kind == Tok::Gt) && peek().kind == t.kind && peek().file == t.file &&
         peek().offset == t.endOffset;
}

// "<<" and ">>" (two tokens written together): declared operators, else shl and shr.
Expr* Parser::parseStreamOperator(Expr* l) {
  const Token t = tok();
  // Both tokens are consumed, and the right operand is read at unary level, so "<<" binds like a
  // multiplicative operator.
  p_ += 2;
  Expr* r = parseUnary();
  Expr* e = globalOperator(t.kind == Tok::Lt ? "<<" : ">>", l, r, t);
  // Without a declared operator the pair means a shift, and makeBinary then applies integer
  // operand checks.
  return e ? e : makeBinary(t.kind == Tok::Lt ? Op::Shl : Op::Shr, l, r, t);
}

Expr* Parser::parseUnary() {
  Nest n(depth_);
  // Unary operators recurse into this function without passing through parseExpr, so "not not not
  // ..." needs its own depth guard.
  if (depth_ > kMaxNesting) {
    error("Expression nested too deeply");
    throw EngineFault{"nesting"};
  }
  Token t = tok();
  // The operand is read at unary level, so "not a = b" means "(not a) = b". The result is an
  // Integer (bitwise) for an integer operand, a Variant for a variant, and Boolean otherwise.
  if (isKw("not")) {
    ++p_;
    Expr* e = parseUnary();
    UnaryExpr* u = at<UnaryExpr>(t);
    u->op = Op::Not;
    u->e = e;
    u->type = kindOf(e) == TK::Integer ? tInt : kindOf(e) == TK::Variant ? tVariant : tBool;
    if (kindOf(e) != TK::Integer && kindOf(e) != TK::Boolean && kindOf(e) != TK::Variant)
      errorAt("Boolean or integer operand expected", t);
    return u;
  }
  // For a doubled sign the warning is placed at the token after the pair. The flag skips the check
  // on the very next sign so the pair warns once: "--x" warns once, and "----x" warns for the
  // first and third signs.
  if ((t.kind == Tok::Minus || t.kind == Tok::Plus) && peek().kind == t.kind && peek().line == t.line &&
      peek().col == t.col + 1 && !unaryWarned_) {
    // "++x" reads as two signs
    warnAt(std::string("Operator \"") + (t.kind == Tok::Plus ? "++" : "--") + "\" is ambiguous", peek(2));
    unaryWarned_ = true;
  } else {
    unaryWarned_ = false;
  }
  if (t.kind == Tok::Minus) {
    ++p_;
    const Token operand = tok();
    Expr* e = parseUnary();
    if (e->isConstant()) {
      ConstExpr* c = static_cast<ConstExpr*>(e);
      // Negating a constant folds it: the integer is negated in unsigned arithmetic so the lowest
      // Int64 value maps to itself instead of overflowing a signed value. A folded integer is
      // typed plain Integer, while a folded float keeps the constant's own type.
      if (c->v.t == VT::Int) return makeConst(Value::fromInt(static_cast<int64_t>(0 - static_cast<uint64_t>(c->v.i))), tInt, t);
      if (c->v.t == VT::Float) return makeConst(Value::fromFloat(-c->v.f), c->type, t);
    }
    UnaryExpr* u = at<UnaryExpr>(t);
    u->op = Op::Neg;
    u->e = e;
    u->type = e->type;
    // A negated integer-only expression stays integer-only, so integer fast paths keep applying
    // after a minus sign.
    u->intPure = e->intPure;
    if (!e->type || !(e->type->isNumeric() || e->type->kind == TK::Variant)) {
      errorAt("Numerical operand expected", operand);
      // The node is typed Variant after the error so that whatever receives the value accepts it
      // without a second message.
      u->type = tVariant;  // said once: what takes the value does not complain again
      u->intPure = false;
    }
    return u;
  }
  // Unary plus only checks its operand and returns it unchanged; no node is built.
  if (t.kind == Tok::Plus) {
    ++p_;
    const Token operand = tok();
    Expr* e = parseUnary();
    if (e->type && !(e->type->isNumeric() || e->type->kind == TK::Variant)) errorAt("Numerical operand expected", operand);
    return e;
  }
  if (t.kind == Tok::At) {
    ++p_;
    // "@" takes a routine (or a routine value): not another "@", nor any other value
    if (tok().kind == Tok::At) {
      // Extra "@" tokens are reported once and skipped, so "@@f" continues as "@f".
      error("unexpected \"@\"");
      while (tok().kind == Tok::At) ++p_;
    }
    bool saved = wantFuncRef_;
    // Set for the operand only, so a routine name after "@" becomes a FuncRefExpr instead of a
    // call; the previous setting is restored straight after.
    wantFuncRef_ = true;
    const int errorsBefore = pd_.msgs.errorCount();
    Expr* e = parseUnary();
    wantFuncRef_ = saved;
    (void)errorsBefore;
    if (!dynamic_cast<FuncRefExpr*>(e) && !(e->type && e->type->kind == TK::FuncPtr)) errorAt("unexpected \"@\"", t);
    // A routine value read from a variable of an enclosing routine (level above zero) cannot be
    // taken with "@"; the message is placed at the token after the operand.
    if (auto* v = dynamic_cast<VarExpr*>(e); v && v->level > 0 && e->type && e->type->kind == TK::FuncPtr)
      // a routine value a routine's own variable holds lives no longer than that routine's frame
      errorAt("Local procedure/function cannot be used as delegate", tok());  // said where the name ends
    if (auto* fr = dynamic_cast<FuncRefExpr*>(e)) {
      // a routine taken with "@" stands where the "@" does
      fr->line = t.line;
      fr->col = t.col;
      fr->file = t.file;
    }
    return e;
  }
  return parsePostfix(parsePrimary());
}

bool scalarsComparable(const Type* a, const Type* b) {
  // Symmetric counterpart of scalarFits: missing or non-simple types are always comparable,
  // numeric types compare with each other, and other simple kinds only with their own kind, so
  // Integer with Float is true and String with Integer is false.
  auto simple = [](const Type* x) {
    return x && (x->kind == TK::Integer || x->kind == TK::Float || x->kind == TK::String || x->kind == TK::Boolean);
  };
  if (!simple(a) || !simple(b)) return true;
  return (a->isNumeric() && b->isNumeric()) || a->kind == b->kind;
}

Expr* Parser::makeBinary(Op op, Expr* l, Expr* r, const Token& t) {
  // Maps operators to the spellings used to find declared global and class operators, and to name
  // the operator in specialization errors.
  static const std::pair<Op, const char*> names[] = {
      {Op::Add, "+"},   {Op::Sub, "-"},   {Op::Mul, "*"},          {Op::FDiv, "/"}, {Op::IDiv, "div"},
      {Op::Mod, "mod"}, {Op::Eq, "="},    {Op::Ne, "<>"},          {Op::Lt, "<"},   {Op::Gt, ">"},
      {Op::Le, "<="},   {Op::Ge, ">="},   {Op::And, "and"},        {Op::Or, "or"},  {Op::Xor, "xor"},
      {Op::Shl, "shl"}, {Op::Shr, "shr"}, {Op::Implies, "implies"}};
  // Inside a generic instance, the node is first built with messages held. If that raised errors,
  // they are replaced by one specialization error at the instance's naming place, and the node is
  // typed Void and recorded in failedOps_ so its failure can be recognised later.
  if (instDepth_ > 0 && holdMessages_ == 0) {
    // in an instance, operands its type arguments do not support make the instance fail where it was named
    holdMessages();
    int before = heldErrors_;
    Expr* e = makeBinary(op, l, r, t);
    releaseMessages(false);
    if (heldErrors_ == before) return e;
    std::string name = "?";
    for (auto& [o, n] : names)
      if (o == op) name = n;
    errorAt("No available specialization of operator \"" + name + "\" for types \"" +
                (l->type ? l->type->displayName() : "?") + "\" and \"" + (r->type ? r->type->displayName() : "?") + "\"",
            instAt_);
    e->type = tVoid;
    failedOps_.insert(e);
    return e;
  }
  // "==" and "!=" have operators of their own, else they are "=" and "<>"
  if ((t.text == "==" || t.text == "!=") && !globalOps_.empty())
    if (Expr* e = globalOperator(t.text, l, r, t)) return e;
  // Declared global operators win over everything built in, then class operators of the left
  // operand; only when neither matches are the built-in meanings below used.
  if (!globalOps_.empty())
    for (auto& [o, n] : names)
      if (o == op)
        if (Expr* e = globalOperator(n, l, r, t)) return e;
  if (kindOf(l) == TK::Class) {
    for (auto& [o, n] : names)
      if (o == op)
        if (Expr* e = classOperator(l, n, r, t)) return e;
  }
  // A set on either side makes this a set operation, and the other side is coerced to the set's
  // type, so "s + [1]" turns the literal into a set. An unsupported operator is reported and
  // treated as union so the parse goes on with a typed node.
  if (kindOf(l) == TK::Set || kindOf(r) == TK::Set) {
    const Type* st = kindOf(l) == TK::Set ? l->type : r->type;
    SetOp so;
    switch (op) {
      case Op::Add: so = SetOp::Union; break;
      case Op::Sub: so = SetOp::Diff; break;
      case Op::Mul: so = SetOp::Inter; break;
      case Op::Eq: so = SetOp::Eq; break;
      case Op::Ne: so = SetOp::Ne; break;
      case Op::Le: so = SetOp::Le; break;
      case Op::Ge: so = SetOp::Ge; break;
      default:
        errorAt("Invalid set operation", t);
        so = SetOp::Union;
    }
    SetExpr* se = at<SetExpr>(t);
    se->op = so;
    se->l = coerce(l, st, t);
    se->r = coerce(r, st, t);
    se->setType = st;
    // Union, difference and intersection give a set; the comparisons give a Boolean.
    se->type = (so == SetOp::Union || so == SetOp::Diff || so == SetOp::Inter) ? st : tBool;
    return se;
  }
  // "+" between two arrays of any kind is concatenation, which makeArrayConcat types and checks.
  if (op == Op::Add && isArrayKind(kindOf(l)) && isArrayKind(kindOf(r))) return makeArrayConcat(l, r, t);
  BinaryExpr* b = at<BinaryExpr>(t);
  b->op = op;
  b->l = l;
  b->r = r;
  b->setFetch();
  TK a = kindOf(l), c = kindOf(r);
  const bool compare = op == Op::Eq || op == Op::Ne || op == Op::Lt || op == Op::Le || op == Op::Gt || op == Op::Ge;
  // A procedure call on either side has no value: comparisons are still typed Boolean and other
  // operators Variant, so only one message is given.
  if (a == TK::Void || c == TK::Void) {
    // a procedure call has no value to operate on
    errorAt("Incompatible operands", t);
    b->type = compare ? tBool : tVariant;
    return b;
  }
  if (compare) {
    auto structured = [](TK k) { return isArrayKind(k) || k == TK::Record || k == TK::Class || k == TK::Assoc; };
    bool invalid = false;
    // "=" and "<>" require an object to meet an object, nil or a variant, and a class reference to
    // meet a class reference, nil or a variant; an array may only meet an array, nil or a variant.
    if (op == Op::Eq || op == Op::Ne) {
      if (a == TK::Class && c != TK::Class && c != TK::Nil && c != TK::Variant) {
        errorAt("Object expected", t);
        b->type = tBool;
        return b;
      }
      if (a == TK::ClassRef && c != TK::ClassRef && c != TK::Nil && c != TK::Variant) {
        errorAt("Class reference expected", t);
        b->type = tBool;
        return b;
      }
      invalid = isArrayKind(a) && !isArrayKind(c) && c != TK::Nil && c != TK::Variant;
    } else {
      // The ordering operators refuse arrays, records, objects and associative arrays on either
      // side.
      invalid = structured(a) || structured(c);
    }
    if (invalid) {
      errorAt("Invalid Operands", t);
      b->type = tBool;
      return b;
    }
  } else if (op != Op::And && op != Op::Or && op != Op::Xor && op != Op::Implies && op != Op::StrictEq) {
    // arithmetic: numbers (and strings joined by +); a variant takes the other side's part
    auto arith = [&](TK k) {
      if (k == TK::Enum) return op != Op::FDiv;
      if (op == Op::Shl || op == Op::Shr || op == Op::Sar || op == Op::IDiv) return k == TK::Integer || k == TK::Variant;
      return k == TK::Integer || k == TK::Float || k == TK::Variant || (op == Op::Add && k == TK::String);
    };
    bool ok = arith(a) && arith(c);
    if (ok && op == Op::Add) ok = !((a == TK::String && numericKind(c)) || (c == TK::String && numericKind(a)));
    // An array operand of "+" is not refused here; makeArrayConcat judges it instead.
    if (!ok && op == Op::Add && (isArrayKind(a) || isArrayKind(c))) ok = true;  // judged elsewhere
    if (!ok && (op == Op::Mod) && (a == TK::Float || c == TK::Float) && numericKind(a) && numericKind(c)) ok = true;
    if (!ok) {
      errorAt("Invalid Operands", t);
      // The fallback type after the error follows the operands: Float if either is Float, String
      // for a string left side, otherwise Integer.
      b->type = a == TK::Float || c == TK::Float ? tFloat : a == TK::String ? tStr : tInt;
      return b;
    }
  }
  // enumerations take part in arithmetic and bit operations as integers
  if (a == TK::Enum && c == TK::Enum && l->type == r->type && (op == Op::And || op == Op::Or || op == Op::Xor)) {
    b->type = l->type;
    return b;
  }
  // Outside comparisons enumerations count as integers, so "e + 1" is typed Integer; comparisons
  // keep Enum, so two enumerations compare as the same kind.
  if (op != Op::Eq && op != Op::Ne && op != Op::Lt && op != Op::Le && op != Op::Gt && op != Op::Ge) {
    if (a == TK::Enum) a = TK::Integer;
    if (c == TK::Enum) c = TK::Integer;
  }
  bool var = a == TK::Variant || c == TK::Variant;
  switch (op) {
    case Op::StrictEq:
      b->type = tBool;
      break;
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge:
    case Op::Implies:
      b->type = tBool;
      if (!var && op != Op::Eq && op != Op::Ne && op != Op::Implies) {
        // Ordering needs both sides numeric or both of one kind other than class or record: 'a' <
        // 'b' passes, True < 1 is reported. Variants skip the check.
        bool ok = (l->type->isNumeric() && r->type->isNumeric()) || (a == c && a != TK::Class && a != TK::Record);
        if (!ok) errorAt("Incompatible types: \"" + l->type->displayName() + "\" and \"" + r->type->displayName() + "\"", t);
      } else if (!var && (op == Op::Eq || op == Op::Ne) && !scalarsComparable(l->type, r->type)) {
        errorAt("Incompatible types: \"" + l->type->displayName() + "\" and \"" + r->type->displayName() + "\"", t);
      }
      break;
    case Op::And:
    case Op::Or:
    case Op::Xor:
      // The result is Boolean when either side is Boolean; without a variant, the operands must be
      // both Boolean or both Integer.
      b->type = (a == TK::Boolean || c == TK::Boolean) ? tBool : var ? tVariant : tInt;
      if (!var && !((a == TK::Boolean && c == TK::Boolean) || (a == TK::Integer && c == TK::Integer)))
        errorAt("Incompatible types: \"" + l->type->displayName() + "\" and \"" + r->type->displayName() + "\"", t);
      break;
    case Op::Add:
      // A string on either side types the result as String; without a variant, both sides must
      // then be strings.
      if (a == TK::String || c == TK::String) {
        b->type = tStr;
        if (!var && !(a == TK::String && c == TK::String))
          errorAt("Incompatible types: \"" + l->type->displayName() + "\" and \"" + r->type->displayName() + "\"", t);
      } else if (var) b->type = tVariant;
      else if (a == TK::Float || c == TK::Float) b->type = tFloat;
      else b->type = tInt;
      // Non-string additions without a variant must be numeric on both sides, so two Boolean
      // operands are reported here.
      if (!var && b->type != tStr && !(numericKind(a) && numericKind(c)))
        errorAt("Incompatible types: \"" + l->type->displayName() + "\" and \"" + r->type->displayName() + "\"", t);
      break;
    case Op::Sub:
    case Op::Mul:
      if (var) b->type = tVariant;
      else if (a == TK::Float || c == TK::Float) b->type = tFloat;
      else b->type = tInt;
      if (!var && !(numericKind(a) && numericKind(c)))
        errorAt("Incompatible types: \"" + l->type->displayName() + "\" and \"" + r->type->displayName() + "\"", t);
      break;
    case Op::Mod:
      // A Float on either side gives a floating-point remainder typed Float (Variant if the other
      // side is a variant), with both operands required to be numeric.
      if (a == TK::Float || c == TK::Float) {
        // a floating-point remainder
        b->type = var ? tVariant : tFloat;
        if (!var && !(numericKind(a) && numericKind(c))) errorAt("Numeric operands expected", t);
        break;
      }
      b->type = var ? tVariant : tInt;
      if (!var && !(a == TK::Integer && c == TK::Integer)) errorAt("Integer operands expected", t);
      break;
    case Op::FDiv:
      b->type = var ? tVariant : tFloat;
      if (!var && !(numericKind(a) && numericKind(c)))
        errorAt("Incompatible types: \"" + l->type->displayName() + "\" and \"" + r->type->displayName() + "\"", t);
      break;
    // The remaining operators (div, shl, shr, sar) take integers only and give an Integer, or a
    // Variant when a variant is involved.
    default:
      b->type = var ? tVariant : tInt;
      if (!var && !(a == TK::Integer && c == TK::Integer))
        errorAt("Integer operands expected", t);
      break;
  }
  // Integer results of integer-only operators over integer-only operands are marked integer-pure,
  // which makeCall uses to mark integer-only argument lists; comparisons are never marked.
  if (b->type == tInt && l->intPure && r->intPure &&
      (op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::IDiv || op == Op::Mod || op == Op::And ||
       op == Op::Or || op == Op::Xor || op == Op::Shl || op == Op::Shr || op == Op::Sar))
    b->intPure = true;
  // fold constant integer arithmetic so constants can size arrays
  return b;
}

Expr* Parser::coerce(Expr* e, const Type* target, const Token& where) {
  // A missing expression or missing target passes through untouched; each step below either
  // returns a converted node or leaves e for the checks after it.
  if (!e || !target) return e;
  // a function value where a plain value is wanted is called
  if (e->type && e->type->kind == TK::FuncPtr && target->kind != TK::FuncPtr && e->type->sig && e->type->sig->result &&
      e->type->sig->minArgs() == 0 && !dynamic_cast<FuncRefExpr*>(e)) {
    FuncPtrCallExpr* fc = at<FuncPtrCallExpr>(where);
    fc->fn = e;
    fc->sig = e->type->sig;
    fc->type = fc->sig->result;
    e = fc;
  }
  TK s = kindOf(e);
  // Integer into Float: a constant is folded into a Float constant of the target type; any other
  // value is wrapped in an IntToFloatExpr.
  if (target->kind == TK::Float && s == TK::Integer) {
    if (e->isConstant()) {
      ConstExpr* c = static_cast<ConstExpr*>(e);
      return makeConst(Value::fromFloat(static_cast<double>(c->v.i)), target, where);
    }
    IntToFloatExpr* f = at<IntToFloatExpr>(where);
    f->e = e;
    f->type = target;
    return f;
  }
  // An if-expression whose branches are literals is retyped to the set or array target by coercing
  // each branch, so both branches become the target type.
  if (auto* ie = dynamic_cast<IfExpr*>(e);
      ie && ie->type != target && literalLike(ie) && (target->kind == TK::Set || isArrayKind(target->kind))) {
    ie->a = coerce(ie->a, target, where);
    if (ie->b) ie->b = coerce(ie->b, target, where);
    ie->type = target;
    return ie;
  }
  if (auto* lit = dynamic_cast<ArrayLiteralExpr*>(e)) {
    // An array literal going into a set becomes a set literal; each element's range end (null for
    // a single value) comes along, and constant enumeration elements outside the target's
    // low..high bounds are reported.
    if (target->kind == TK::Set) {
      SetExpr* se = at<SetExpr>(where);
      se->op = SetOp::Literal;
      se->setType = target;
      se->type = target;
      for (size_t k = 0; k < lit->elems.size(); ++k) {
        se->ranges.push_back({lit->elems[k], k < lit->rangeEnds.size() ? lit->rangeEnds[k] : nullptr});
        // a constant element (a value or a cast of one) must lie within the set's type
        Expr* el = lit->elems[k];
        auto* ce = dynamic_cast<ConstExpr*>(el);
        if (auto* ca = dynamic_cast<CastExpr*>(el)) ce = dynamic_cast<ConstExpr*>(ca->e);
        if (ce && target->elem && target->elem->kind == TK::Enum && ce->v.t == VT::Int &&
            (ce->v.i < target->low || ce->v.i > target->high))
          errorAt("Element is out of set bounds", el);
      }
      return se;
    }
    // Range ends are only allowed in a literal that becomes a set or a dynamic array; for any
    // other target each range end is reported.
    for (Expr* re : lit->rangeEnds)
      if (re && target->kind != TK::DynArray) errorAt("Ranges are only allowed in sets", re);
    if (target->kind == TK::StaticArray || target->kind == TK::DynArray) {
      // A literal of a fixed size fits another static array only when the spans match, and every
      // element must fit the target element type. On a mismatch one message is given and the
      // literal keeps its own type.
      bool fits = !(lit->type && lit->type->kind == TK::StaticArray && target->kind == TK::StaticArray &&
                    lit->type->high - lit->type->low != target->high - target->low);
      for (Expr* el : lit->elems) fits = fits && scalarFits(target->elem, el->type);
      if (!fits && lit->type) {
        errorAt("Incompatible types: Cannot assign \"" + lit->type->displayName() + "\" to \"" + target->displayName() + "\"",
                where);
        return e;
      }
      for (Expr*& el : lit->elems) el = coerce(el, target->elem, where);
      lit->type = target;
      lit->isStatic = target->kind == TK::StaticArray;
      lit->low = target->kind == TK::StaticArray ? target->low : 0;
      // A non-empty static literal must have exactly as many elements as the target has; an empty
      // one stands for the target's default value and is replaced by that constant.
      if (lit->isStatic && static_cast<int64_t>(lit->elems.size()) != target->high - target->low + 1 &&
          !lit->elems.empty())
        errorAt("Array size mismatch", where);
      if (lit->isStatic && lit->elems.empty()) {
        ConstExpr* c = at<ConstExpr>(where);
        c->v = target->defaultValue();
        c->type = target;
        return c;
      }
      return e;
    }
  }
  // Only an interface value is wrapped when it goes into a variant; objects and other values go in
  // without a node.
  if (target->kind == TK::Variant && s == TK::Class && e->type->info && e->type->info->isInterface) {
    CastExpr* c = at<CastExpr>(where);
    c->kind = CastKind::ToVariant;
    c->e = e;
    c->type = target;
    return c;
  }
  if (target->kind == TK::Variant && s == TK::ClassRef) {
    // a class reference is no value a variant holds: refused in every place, as for parameters
    errorAt("Incompatible types: Cannot assign \"" + e->type->displayName() + "\" to \"" + target->displayName() + "\"", where);
    return e;
  }
  // A variant going into Float, Integer, String or Boolean gets a conversion cast. For other
  // targets, and for any value going into a variant, the expression is returned as it is.
  if (s == TK::Variant || target->kind == TK::Variant) {
    // a variant going into a typed place is converted to that type
    if (s == TK::Variant && (target->kind == TK::Float || target->kind == TK::Integer || target->kind == TK::String ||
                             target->kind == TK::Boolean)) {
      CastExpr* c = at<CastExpr>(where);
      c->kind = target->kind == TK::Float ? CastKind::ToFloat : target->kind == TK::Integer ? CastKind::ToInt
                : target->kind == TK::String ? CastKind::ToStr : CastKind::ToBool;
      c->e = e;
      c->type = target;
      return c;
    }
    return e;
  }
  // A declared implicit operator is tried only when the plain rules refuse the value, so built-in
  // fits always win over declared conversions.
  if (!globalOps_.empty() && plainScore(target, e, ParamMode::Value) < 0)
    if (Expr* conv = implicitOperator(e, target, where)) return conv;
  auto bad = [&]() {
    errorAt("Incompatible types: Cannot assign \"" + e->type->displayName() + "\" to \"" + target->displayName() + "\"", where);
  };
  switch (target->kind) {
    case TK::Integer:
      // Integer targets also take enumeration values; Float targets only see Float here, because
      // Integer sources were converted earlier.
      if (s != TK::Integer && s != TK::Enum) bad();
      break;
    case TK::Float:
      if (s != TK::Float) bad();
      break;
    case TK::String:
      if (s != TK::String) bad();
      break;
    case TK::Boolean:
      if (s != TK::Boolean) bad();
      break;
    case TK::Class:
      if (s == TK::Nil) break;
      // Interface targets: a class must name the interface itself, which namesInterface checks,
      // while an interface value must derive from the target interface. Nil was accepted just
      // above.
      if (target->info->isInterface) {
        // a class that names the interface (itself, not one derived from it), or an interface derived from it
        if (s == TK::Class && !e->type->info->isInterface) {
          if (!e->type->info->namesInterface(target->info))
            errorAt("Class \"" + e->type->displayName() + "\" does not implement interface \"" + target->displayName() + "\"",
                    where);
          break;
        }
        if (s != TK::Class || !e->type->info->inheritsFrom(target->info)) {
          if (s == TK::Class) errorAt("Incompatible types: Cannot assign \"" + e->type->displayName() + "\" to \"" + target->displayName() + "\"", e);
          else bad();
        }
        break;
      }
      // A variable of an ordinary class type refuses an interface value, and the message is placed
      // at the value.
      if (s == TK::Class && e->type->info->isInterface) {
        // an interface is not an object: said where the value stands
        errorAt("Incompatible types: Cannot assign \"" + e->type->displayName() + "\" to \"" + target->displayName() + "\"", e);
        break;
      }
      // Objects go into a variable of their own class or of an ancestor; both the downcast case
      // and an unrelated class are reported.
      if (s != TK::Class || !e->type->info->inheritsFrom(target->info)) {
        if (s == TK::Class && target->info->inheritsFrom(e->type->info))
          errorAt("Incompatible types: Cannot assign \"" + e->type->displayName() + "\" to \"" + target->displayName() + "\"", where);
        else
          bad();
      }
      break;
    case TK::ClassRef:
      if (s == TK::Nil) break;
      if (s != TK::ClassRef) bad();
      break;
    case TK::DynArray:
      // Nil in a dynamic-array place is replaced by the target's default value, which empties the
      // array.
      if (s == TK::Nil) {
        // nil empties a dynamic array
        ConstExpr* c = at<ConstExpr>(where);
        c->v = target->defaultValue();
        c->type = target;
        return c;
      }
      if (s == TK::Integer || s == TK::Float || s == TK::String || s == TK::Boolean || s == TK::Enum) {
        bad();  // a single value is no array
        break;
      }
      // Open and const array parameters skip element checks; other targets require each source
      // element to fit, and a concatenation is reported at itself rather than at the place it
      // goes.
      if (isArrayKind(s) && !target->isOpen && !target->isConstArray && !scalarFits(target->elem, e->type->elem)) {
        // a joined array is judged where it is joined
        if (dynamic_cast<ArrayConcatExpr*>(e)) errorAt("Incompatible types: Cannot assign \"" + e->type->displayName() + "\" to \"" + target->displayName() + "\"", e);
        else bad();
      }
      break;
    case TK::Assoc:
      // Nil in an associative-array place becomes an empty value typed as the target.
      if (s == TK::Nil) {
        // nil empties an associative array
        ConstExpr* c = at<ConstExpr>(where);
        c->v = Value();
        c->type = target;
        return c;
      }
      if (s != TK::Assoc) bad();
      break;
    case TK::Enum:
      // a value of another enumeration is no value of this one, wherever it goes
      if ((s != TK::Enum && s != TK::Integer) || (s == TK::Enum && !sameEnumeration(target, e->type))) bad();
      break;
    case TK::FuncPtr:
      // a routine value takes one of its own form
      if (s == TK::FuncPtr && plainScore(target, e, ParamMode::Value) < 0)
        errorAt("Incompatible types: \"" + target->displayName() + "\" and \"" + e->type->displayName() + "\"", e);
      break;
    case TK::StaticArray:
      // a static array takes another of as many elements that fit
      if (s != TK::StaticArray || e->type->high - e->type->low != target->high - target->low ||
          !scalarFits(target->elem, e->type->elem))
        bad();
      break;
    default: break;
  }
  return e;
}

// A parameter marked strict refuses any fitting argument whose kind or displayed type name
// differs, with the same -100 as a hard misfit.
int Parser::paramScore(const Param& p, const Expr* arg) {
  const int sc = score(p.type, arg, p.mode);
  // a strict parameter takes its very type only
  if (p.strict && sc >= 0 && arg->type && p.type &&
      (arg->type->kind != p.type->kind || arg->type->displayName() != p.type->displayName()))
    return -100;
  return sc;
}

int Parser::score(const Type* p, const Expr* arg, ParamMode mode) {
  // Negative means no fit. A declared implicit operator turns a misfit into kImplicitScore, but
  // only for value and const parameters, since a var or out parameter must receive the very
  // variable and a converted value cannot be written back.
  const int sc = plainScore(p, arg, mode);
  // a declared implicit operator makes the value fit, last of all
  if (sc < 0 && (mode == ParamMode::Value || mode == ParamMode::Const) && !globalOps_.empty() &&
      findGlobalOperator("implicit", {arg}, p))
    return kImplicitScore;
  return sc;
}

// Scores one argument against one parameter type: 6 variant to variant, 5 identical type object, 4
// same kind, 3 close fits, 2 widenings, 1 for variant mixes, 0 enumeration to Integer, negative no
// fit. With overloads Foo(Integer) and Foo(Float), an Integer argument scores 4 or 5 against the
// first and 2 against the second.
int Parser::plainScore(const Type* p, const Expr* arg, ParamMode mode) {
  if (!p) return 0;
  const Type* a = arg->type;
  // An argument with no type scores 1, a weak fit, so a failed argument still lets overload choice
  // go on.
  if (!a) return 1;
  TK pk = p->kind, ak = a->kind;
  bool byRef = mode == ParamMode::Var || mode == ParamMode::Out;
  // a procedure's missing value and a routine itself are no values a variant holds
  if (pk == TK::Variant)
    return ak == TK::Variant ? 6 : (ak == TK::Void || ak == TK::FuncPtr || ak == TK::ClassRef) ? -100 : 1;
  // A variant argument prefers a Float parameter (5) over an Integer one (1).
  if (ak == TK::Variant) return pk == TK::Float ? 5 : 1;  // a variant goes to Float before Integer
  if (p == a) return 5;
  switch (pk) {
    // An enumeration value fits an Integer value parameter with score 0, the weakest fit, but
    // never a var or out one.
    case TK::Integer: return ak == TK::Integer ? 4 : (ak == TK::Enum && !byRef) ? 0 : -100;
    case TK::Float: return ak == TK::Float ? 4 : (ak == TK::Integer && !byRef) ? 2 : -100;
    // Strings fit strings; a character-versus-string difference lowers the score from 4 to 3
    // without refusing the argument.
    case TK::String: return ak == TK::String ? (p->isChar == a->isChar ? 4 : 3) : -100;
    case TK::Boolean: return ak == TK::Boolean ? 4 : -100;
    case TK::Enum: return ak == TK::Enum && sameEnumeration(p, a) ? 4 : -100;
    case TK::DynArray:
    case TK::StaticArray:
      // "array of const" takes the values written in brackets, not a dynamic array held elsewhere
      if (p->isConstArray)
        return ak == TK::StaticArray || a->isConstArray || dynamic_cast<const ArrayLiteralExpr*>(arg) ? 2 : -100;
      if (ak == TK::DynArray || ak == TK::StaticArray) {
        if (!p->elem || !a->elem) return 2;
        // Arrays of classes score by how far the argument's element class is below the
        // parameter's: array of TDog into array of TDog gives 4, into its parent's array 3, two
        // levels up 2, three or more levels up 1, and an unrelated class -100.
        if (p->elem->kind == TK::Class && a->elem->kind == TK::Class && p->elem->info && a->elem->info) {
          // the nearest ancestor's array fits best
          int dist = 0;
          const StructInfo* k = a->elem->info;
          while (k && k != p->elem->info) {
            k = k->parent;
            ++dist;
          }
          if (!k) return -100;
          return 4 - std::min(dist, 3);
        }
        if (p->elem == a->elem || p->elem->kind == a->elem->kind) return 3;
        if (p->elem->kind == TK::Variant) return 2;
        if (dynamic_cast<const ArrayLiteralExpr*>(arg) && p->elem->kind == TK::Float && a->elem->kind == TK::Integer) return 2;
        if (a->elem->kind == TK::Variant) return 1;
        return -100;
      }
      return -100;
    case TK::Record: return ak == TK::Record && p->info == a->info ? 4 : -100;
    case TK::Class:
      if (ak == TK::Nil) return 3;
      // A class that implements the parameter's interface scores 3, like nil.
      if (ak == TK::Class && p->info->isInterface && !a->info->isInterface && a->info->implements(p->info)) return 3;
      // a var parameter writes back: only a variable of that very class fits
      if (byRef && ak == TK::Class) return a->info == p->info ? 4 : -100;
      // Value parameters of a class type take the class itself (4) or any descendant (3).
      if (ak == TK::Class && a->info->inheritsFrom(p->info)) return a->info == p->info ? 4 : 3;
      return -100;
    case TK::ClassRef:
      if (ak == TK::Nil) return 3;
      if (ak == TK::ClassRef && (!p->info || !a->info || a->info->inheritsFrom(p->info))) return 3;
      return -100;
    case TK::FuncPtr: {
      if (ak == TK::Nil) return 3;
      if (ak != TK::FuncPtr) return -100;
      // among overloads taking routines, the one whose parameters and result fit
      const Routine* ps = p->sig;
      const Routine* as = a->sig;
      if (!ps || !as) return 3;
      // Routine values must agree in parameter count and in whether there is a result; then each
      // parameter type and the result must match by kind, with a variant on either side lowering
      // the score from 4 to 3.
      if (ps->params.size() != as->params.size() || !ps->result != !as->result) return -100;
      int sc = 4;
      auto fits = [&](const Type* x, const Type* y) {
        if (!x || !y || x == y) return true;
        if (x->kind == TK::Variant || y->kind == TK::Variant) {
          sc = 3;
          return true;
        }
        return x->kind == y->kind;
      };
      for (size_t k = 0; k < ps->params.size(); ++k)
        if (!fits(ps->params[k].type, as->params[k].type)) return -100;
      if (!fits(ps->result, as->result)) return -100;
      return sc;
    }
    case TK::Set:
      // Sets score 4 for the identical set type, 2 for another set, and 2 for a literal (or
      // literal-like if-expression) that can be turned into one.
      return ak == TK::Set ? (p == a ? 4 : 2) : (literalLike(arg) ? 2 : -100);
    // Any other kind fits only its own kind, with 3.
    default: return ak == pk ? 3 : -100;
  }
}

std::vector<Expr*> Parser::parseArgs(std::vector<Routine*>* cands) {
  std::vector<Expr*> args;
  expect(Tok::LParen, "\"(\"");
  // "()" gives no arguments without entering the loop.
  if (accept(Tok::RParen)) return args;
  // a routine that takes nothing has its brackets closed right away
  if (cands && !cands->empty() &&
      std::all_of(cands->begin(), cands->end(), [](const Routine* r) { return r->params.empty(); }))
    expect(Tok::RParen, "\")\"");
  do {
    const Type* want = nullptr;
    // Each argument gets an expected type only when every candidate with a parameter at that
    // position agrees on it. Dynamic-array parameters that differ keep the first, except when both
    // have class elements; any other disagreement clears the expected type.
    if (cands) {
      size_t k = args.size();
      for (Routine* r : *cands) {
        if (k < r->params.size()) {
          const Type* pt = r->params[k].type;
          if (!want) want = pt;
          else if (want != pt) {
            if (want->kind == TK::DynArray && pt->kind == TK::DynArray &&
                !(want->elem && pt->elem && want->elem->kind == TK::Class && pt->elem->kind == TK::Class))
              continue;
            want = nullptr;
            break;
          }
        }
      }
      // Only arrays, routine types and records are passed on as expected types, because only
      // literals, record literals and routine references are typed by where they go.
      if (want && want->kind != TK::DynArray && want->kind != TK::StaticArray && want->kind != TK::FuncPtr &&
          want->kind != TK::Record)
        want = nullptr;
    }
    // argDepth_ counts argument nesting while each argument is parsed, and is restored even for
    // arguments nested inside arguments.
    ++argDepth_;
    args.push_back(parseExpr(want));
    --argDepth_;
    // an element bound to a var parameter is checked where the argument ends
    if (auto* ix = dynamic_cast<IndexExpr*>(args.back())) {
      ix->argEndLine = tok().line;
      ix->argEndCol = tok().col;
    }
  } while (accept(Tok::Comma));
  expect(Tok::RParen, "\")\"");
  return args;
}

Expr* Parser::makeCall(std::vector<Routine*> cands, std::vector<Expr*> args, Expr* self, const Token& nameTok,
                       bool virtualOk, bool construct, StructInfo* cls, bool overloaded) {
  Routine* best = nullptr;
  int bestScore = -1000000;
  bool ambiguous = false;
  for (Routine* r : cands) {
    // Candidates whose argument count is outside minArgs..params.size() are skipped; each
    // remaining one scores the sum of its per-argument scores.
    if (args.size() > r->params.size() || static_cast<int>(args.size()) < r->minArgs()) continue;
    int sc = 0;
    for (size_t k = 0; k < args.size(); ++k) sc += paramScore(r->params[k], args[k]);
    // Only a strictly higher sum replaces the best, so among equal sums the candidate listed first
    // is chosen.
    if (sc > bestScore) {
      bestScore = sc;
      best = r;
      ambiguous = false;
    } else if (sc == bestScore) {
      ambiguous = true;
    }
  }
  (void)ambiguous;
  CallExpr* c = at<CallExpr>(nameTok);
  bool anyTyped = false;  // none of several overloads fits: the call's value has no type of its own
  // No candidate fits: a message is picked by case, and a CallExpr is still built so the parse
  // goes on.
  if (!best || bestScore < 0) {
    // a routine marked "overload" is one of a set, even while it is the only one declared (or seen) yet
    if (cands.size() == 1 && ((cands.front()->isOverload && cands.front()->owner && !cands.front()->native) || overloaded)) {
      errorAt("There is no overloaded version of \"" + cands.front()->name + "\" that can be called with these arguments",
              nameTok);
    } else if (cands.size() == 1 && !best) {
      Routine* r = cands.front();
      if (args.size() > r->params.size()) errorAt("Too many arguments", nameTok);
      else errorAt("More arguments expected", nameTok);
    } else if (cands.size() == 1 && !overloaded) {
      // name the first argument that does not fit
      Routine* r = cands.front();
      // For a single routine with the right count, the first misfitting argument is named by its
      // zero-based index; the message is placed at the argument's leftmost sub-expression, reached
      // through binary left operands and called routine values.
      for (size_t k = 0; k < args.size(); ++k)
        if (paramScore(r->params[k], args[k]) < 0) {
          const Type* at = args[k]->type;
          // said where the argument starts
          const Expr* first = args[k];
          for (;;) {
            if (auto* be = dynamic_cast<const BinaryExpr*>(first)) first = be->l;
            else if (auto* fc = dynamic_cast<const FuncPtrCallExpr*>(first); fc && fc->fn) first = fc->fn;
            else break;
          }
          errorAt("Argument " + std::to_string(k) + " expects type \"" + r->params[k].type->displayName() + "\"" +
                      (at && at->kind != TK::Void ? " instead of \"" + at->displayName() + "\"" : std::string()),
                  first);
          break;
        }
    } else {
      errorAt("There is no overloaded version of \"" + cands.front()->name + "\" that can be called with these arguments", nameTok);
      // Several overloads and none fit: the call is typed tAnyType so the missing type does not
      // cause further messages.
      anyTyped = true;
    }
    // The failed call is bound to the first candidate, its arguments are cut to that candidate's
    // parameter count, and missing ones are filled with default constants typed as the parameters.
    c->r = cands.front();
    c->type = anyTyped ? tAnyType : c->r->result ? c->r->result : tVoid;
    c->args = args;
    c->self = self;
    // keep argument counts consistent for the interpreter
    c->args.resize(std::min(c->args.size(), c->r->params.size()));
    while (c->args.size() < c->r->params.size()) c->args.push_back(makeConst(c->r->params[c->args.size()].type->defaultValue(), c->r->params[c->args.size()].type, nameTok));
    return c;
  }
  Routine* r = best;
  r->used = true;
  // an anonymous routine has no frame of an enclosing routine to run that one's nested routines on
  if (r->parent && !self)
    for (auto f = fns_.rbegin(); f != fns_.rend() && f->r && f->r != r->parent; ++f)
      if (f->r->name == "anonymous") {
        errorAt("Local procedure/function cannot be used as delegate", nameTok);
        break;
      }
  // calls that act on the world (or depend on it) never run while compiling constants
  {
    // Calls to non-native routines and to these library routines raise varRefs_, which
    // parseArrayLiteral reads as "not a constant" when checking range bounds.
    static const std::set<std::string> impure = {
        "print", "println", "random", "randomint", "randg", "setrandseed", "randomize", "randseed", "now", "date", "time",
        "utcdatetime", "unixtime", "fileexists", "directoryexists", "forcedirectories", "createdir", "removedir",
        "deletefile", "renamefile", "copyfile", "filesize", "filedatetime", "enumeratedir", "loadstringfromfile",
        "savestringtofile", "appendstringtofile", "readlines", "showmessage", "inputbox", "inputquery"};
    std::string ln = r->name;
    for (char& ch : ln) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (!r->native || impure.count(ln)) ++varRefs_;
  }
  if (r->isDeprecated)
    warnAt("\"" + r->name + "\" has been deprecated" + (r->deprecated.empty() ? "" : ": " + r->deprecated), nameTok);
  // VarToStr with one argument suggests a better routine for Integer and Float and calls itself
  // redundant for a String.
  if (r->native && args.size() == 1 && args[0]->type && r->name == "VarToStr") {
    TK ak = args[0]->type->kind;
    if (ak == TK::Integer) hintAt("Prefer .ToString or IntToStr()", nameTok);
    else if (ak == TK::Float) hintAt("Prefer .ToString or FloatToStr()", nameTok);
    else if (ak == TK::String) hintAt("Redundant function call", nameTok);
  }
  for (size_t k = 0; k < args.size(); ++k) {
    const Param& p = r->params[k];
    // Var and out arguments must be assignable and not constant; the assignable ones are checked
    // against by-reference capture and, when plain variables, recorded in writtenVars_ as written.
    if ((p.mode == ParamMode::Var || p.mode == ParamMode::Out) && (!args[k]->isLValue() || args[k]->isConstant())) {
      errorAt("Argument " + std::to_string(k) + " (" + p.name + ") cannot be passed as Var-parameter", args[k]);
    } else if (p.mode == ParamMode::Var || p.mode == ParamMode::Out) {
      checkNotCapturedByRef(args[k]);
      if (auto* v = dynamic_cast<const VarExpr*>(args[k])) writtenVars_.insert({v->level, v->slot});
    }
    // Only value and const arguments are converted; a conversion node in a var place would leave
    // nothing to write back into.
    if (p.mode != ParamMode::Var && p.mode != ParamMode::Out) args[k] = coerce(args[k], p.type, nameTok);
  }
  // Missing trailing arguments take the parameters' own default-value expressions.
  for (size_t k = args.size(); k < r->params.size(); ++k) args.push_back(r->params[k].defaultValue);
  // a nested routine runs on its parent's frame
  if (r->parent) markOuterUse(r->level - 1);
  c->r = r;
  c->args = std::move(args);
  c->self = self;
  c->construct = construct;
  // valueArgs marks a plain call with no Self, not a constructor, every argument given and every
  // parameter by value or const. intArgs additionally needs every argument integer-only and every
  // parameter Integer.
  c->valueArgs = !self && !construct && c->args.size() == r->params.size();
  for (const Param& p : r->params)
    if (p.mode != ParamMode::Value && p.mode != ParamMode::Const) c->valueArgs = false;
  c->intArgs = c->valueArgs;
  for (size_t k = 0; k < c->args.size() && c->intArgs; ++k)
    c->intArgs = c->args[k] && c->args[k]->intPure && r->params[k].type && r->params[k].type->kind == TK::Integer;
  c->cls = cls;
  // The call dispatches virtually only when the caller allows it and the routine is virtual, an
  // override, abstract or has a virtual-table index.
  c->virtualCall = virtualOk && (r->isVirtual || r->isOverride || r->isAbstract || r->vIndex >= 0);
  // A constructor call is typed as the class being made: from cls, else from the Self expression's
  // class, else Variant.
  if (construct) {
    if (cls) c->type = cls->type;
    else if (self && self->type && self->type->info) c->type = self->type->info->type;
    else c->type = tVariant;
  } else {
    c->type = r->result ? r->result : tVoid;
    // an integer function joins integer arithmetic without building values
    c->intPure = r->result && r->result->kind == TK::Integer;
  }
  return c;
}

Expr* Parser::parseCallTo(std::vector<Routine*> cands, Expr* self, const Token& nameTok, bool virtualOk, bool construct,
                          StructInfo* cls, bool overloaded) {
  // Three ways: with "(" the arguments are parsed with these candidates and the call is made; a
  // routine reference when one is wanted; otherwise a call with no arguments, so "Foo" alone calls
  // Foo.
  if (tok().kind == Tok::LParen)
    return makeCall(cands, parseArgs(&cands), self, nameTok, virtualOk, construct, cls, overloaded);
  if (wantFuncRef_ && !construct) {
    // Every candidate is marked used, since the referenced overload is decided here rather than by
    // a call.
    for (Routine* r : cands) r->used = true;
    FuncRefExpr* f = at<FuncRefExpr>(nameTok);
    f->r = cands.front();
    // among overloads, the one whose parameters fit the routine type expected here
    if (cands.size() > 1 && expectType_ && expectType_->kind == TK::FuncPtr && expectType_->sig) {
      const Routine* want = expectType_->sig;
      for (Routine* r : cands) {
        if (r->params.size() < want->params.size() || r->minArgs() > static_cast<int>(want->params.size())) continue;
        bool fits = true;
        for (size_t k = 0; k < want->params.size(); ++k)
          if (r->params[k].type != want->params[k].type && r->params[k].type->kind != want->params[k].type->kind) fits = false;
        if (fits) {
          f->r = r;
          break;
        }
      }
    }
    f->self = self;
    // a nested routine lives on its parent's frame: it cannot be handed on as a value
    if (f->r->parent && !self) errorAt("Local procedure/function cannot be used as delegate", nameTok);
    Type* t = pd_.newType(TK::FuncPtr, "");
    t->sig = f->r;
    f->type = t;
    return f;
  }
  return makeCall(cands, {}, self, nameTok, virtualOk, construct, cls, overloaded);
}

Expr* Parser::selfExpr(const Token& t) {
  Symbol* s = lookup("self");
  // In a static class method there is no Self symbol, so a class reference to the method's own
  // class stands for it, typed by the class-of type when one exists.
  if (!s && fn() && fn()->st) {
    // static class methods have no Self: their class stands for it
    ClassRefExpr* cr = at<ClassRefExpr>(t);
    cr->cls = fn()->st;
    cr->type = fn()->st->metaType ? fn()->st->metaType : fn()->st->type;
    return cr;
  }
  // Outside any method, Self is reported and a Variant placeholder is returned so the parse goes
  // on.
  if (!s) {
    errorAt("Unknown name \"Self\"", t);
    return makeConst(Value(), tVariant, t);
  }
  return varRef(s, t);
}

Expr* Parser::memberOfSelf(const Member& m, const std::string& lower, const Token& t) {
  (void)lower;
  switch (m.kind) {
    case Member::Field: {
      // A class variable is read from its global slot at level 0, with no object involved.
      if (m.field->isClassVar) {
        VarExpr* v = at<VarExpr>(t);
        v->slot = m.field->globalSlot;
        m.field->used = true;
        v->level = 0;
        v->type = m.field->type;
        return v;
      }
      // Reading an object field from a class method is reported, but a field node is still built
      // through Self.
      if (fn() && fn()->classMethod) errorAt("Object reference needed to read/write an object field", t);
      FieldExpr* f = at<FieldExpr>(t);
      f->base = selfExpr(t);
      f->index = m.field->index;
      f->readOnly = m.field->readOnly;
      // Each field reference is recorded with its field, together with the field's used flag.
      fieldRefs_.push_back({f, m.field});
      m.field->used = true;
      f->isObject = fn() && fn()->st && fn()->st->isClass;
      f->type = m.field->type;
      return f;
    }
    case Member::Method: {
      bool ctor = m.methods.front()->isConstructor;
      // onlyInstance is true when no overload is a class method, a static method or a constructor;
      // calling such a method from a class method of a class is reported.
      const bool onlyInstance = std::none_of(m.methods.begin(), m.methods.end(), [](const Routine* r) {
        return r->isClassMethod || r->isStatic || r->isConstructor;
      });
      if (fn() && fn()->classMethod && fn()->st && fn()->st->isClass && onlyInstance)
        errorAt("Class method or constructor expected", t);
      std::vector<Routine*> cands = fn() && fn()->st ? methodsOf(fn()->st, lower, m.methods) : m.methods;
      return parseCallTo(cands, selfExpr(t), t, true, false && ctor);
    }
    case Member::Property: {
      // Class methods may not use a non-class property backed by an instance field for reading, or
      // for writing when no read method exists.
      if (fn() && fn()->classMethod && !m.prop->isClass &&
          ((m.prop->readField && !m.prop->readField->isClassVar) ||
           (m.prop->writeField && !m.prop->writeField->isClassVar && !m.prop->readMethod)))
        errorAt("Object reference needed to read/write an object field", t);
      PropertyExpr* pe = at<PropertyExpr>(t);
      pe->prop = m.prop;
      pe->obj = selfExpr(t);
      pe->type = m.prop->type;
      // The index is read only when the property takes index parameters and a "[" follows.
      if (!m.prop->indexParams.empty() && accept(Tok::LBracket)) {
        do pe->index.push_back(parseExpr());
        while (accept(Tok::Comma));
        expect(Tok::RBracket, "\"]\"");
      }
      checkPropertyRead(m.prop, t);
      return pe;
    }
    // Constant members fold straight into their values.
    case Member::Const: return makeConst(m.cnst->value, m.cnst->type, t);
  }
  return makeConst(Value(), tVariant, t);
}

// "record a := 1; b : Float = 2; end": a value of a record type made for it (one type per list of
// field names and types, so that such values go together in arrays).
Expr* Parser::parseAnonymousRecord() {
  // The "record" keyword is consumed here; fields follow until "end" or a field not followed by
  // ";".
  Token t = tok();
  ++p_;
  struct Field {
    Token name;
    const Type* type;
    Expr* value;
  };
  std::vector<Field> fields;
  std::string key;
  while (tok().kind == Tok::Ident && !isKw("end")) {
    Token ft = tok();
    ++p_;
    const Type* declared = accept(Tok::Colon) ? parseType() : nullptr;
    // A field takes ":=" or "=" before its value; without either, the "=" is demanded through
    // expect.
    if (!accept(Tok::Assign)) expect(Tok::Eq, "\":=\"");
    Expr* v = parseExpr(declared);
    // A field's type is the declared one, else the value's type, else Variant; nil becomes Variant
    // because a nil field has no type of its own.
    const Type* ft2 = declared ? declared : v->type ? v->type : tVariant;
    if (ft2 == tNil) ft2 = tVariant;
    // A repeated field name is reported and left out of the values, but it still adds its part to
    // the type key below.
    if (std::any_of(fields.begin(), fields.end(), [&](const Field& f) { return f.name.lower == ft.lower; }))
      errorAt("Name \"" + ft.text + "\" already exists", ft);
    else
      fields.push_back({ft, ft2, coerce(v, ft2, ft)});
    // The key lists lowercased names and displayed types in order, so two literals with the same
    // names and types, such as "record a := 1; end" and "record a := 2; end", get the same type
    // and can share an array.
    key += ft.lower + ":" + ft2->displayName() + ";";
    if (!accept(Tok::Semi)) break;
  }
  expectKw("end");
  // A reference to the map's slot: the type is built the first time the key is seen and reused for
  // every later literal with that key.
  StructInfo*& st = anonymousRecords_[key];
  if (!st) {
    pd_.structs.push_back(std::make_unique<StructInfo>());
    st = pd_.structs.back().get();
    Type* rt = pd_.newType(TK::Record, "");
    rt->info = st;
    st->type = rt;
    for (const Field& f : fields) {
      auto fi = std::make_unique<FieldInfo>();
      fi->name = f.name.text;
      fi->type = f.type;
      // Each field is added as an instance field, listed as a member under its lowercase name, and
      // owned by pd_.fields.
      addInstanceField(st, fi.get());
      Member m;
      m.kind = Member::Field;
      m.field = fi.get();
      m.declaredName = f.name.text;
      m.owner = st;
      st->members[f.name.lower] = m;
      pd_.fields.push_back(std::move(fi));
    }
  }
  RecordLiteralExpr* r = at<RecordLiteralExpr>(t);
  r->info = st;
  r->type = st->type;
  // Field values are stored by position, which matches the order in which the fields were added to
  // the type.
  for (size_t k = 0; k < fields.size(); ++k) r->fields.push_back({static_cast<int>(k), fields[k].value});
  return r;
}

Expr* Parser::parseArrayLiteral(const Type* expected) {
  Token t = tok();
  bool paren = t.kind == Tok::LParen;
  ++p_;
  // A parenthesised list with a record expected is a record literal: each "name: value" is looked
  // up among the record's fields, and nested records may use the parenthesised form again.
  if (paren && expected && expected->kind == TK::Record) {
    RecordLiteralExpr* r = at<RecordLiteralExpr>(t);
    r->info = expected->info;
    r->type = expected;
    while (tok().kind == Tok::Ident) {
      Token ft = tok();
      ++p_;
      expect(Tok::Colon, "\":\"");
      const Member* m = expected->info->findMember(ft.lower);
      if (!m || m->kind != Member::Field) {
        errorAt("Unknown field \"" + ft.text + "\"", ft);
        // An unknown field's value is still parsed so that reading continues at the next ";".
        parseExpr();
      } else {
        checkVisible(*m, ft);
        Expr* v = (m->field->type->kind == TK::Record && tok().kind == Tok::LParen) ? parseArrayLiteral(m->field->type)
                                                                                   : parseExpr(m->field->type);
        r->fields.push_back({m->field->index, coerce(v, m->field->type, ft)});
      }
      if (!accept(Tok::Semi)) break;
    }
    expect(Tok::RParen, "\")\"");
    return r;
  }
  ArrayLiteralExpr* a = at<ArrayLiteralExpr>(t);
  // Element types are expected only for array targets; set and other targets leave elements
  // untyped until the literal is coerced.
  const Type* elemWant = expected && (expected->kind == TK::DynArray || expected->kind == TK::StaticArray) ? expected->elem : nullptr;
  // The closing token matches the opening one, so a bracket literal must end with "]" and a
  // parenthesised one with ")".
  Tok close = paren ? Tok::RParen : Tok::RBracket;
  if (tok().kind != close) {
    do {
      Expr* e;
      // varRefs_ is read before and after each bound: any rise means the bound read a variable or
      // called a non-constant routine, so it is no constant.
      const int refsBefore = varRefs_;
      // Elements that are themselves literals of a record, array or static array element type are
      // parsed with that type, so nested literals get typed too.
      if (elemWant && (tok().kind == Tok::LBracket || (tok().kind == Tok::LParen && (elemWant->kind == TK::Record || elemWant->kind == TK::StaticArray))))
        e = parseArrayLiteral(elemWant);
      else
        e = parseExpr(elemWant);
      a->elems.push_back(e);
      const Token dots = tok();
      Expr* hi = nullptr;
      if (accept(Tok::DotDot)) {
        const int refsLo = varRefs_;
        hi = parseExpr(elemWant);
        // For sets the bounds need no check here; array ranges must be ordinal constants.
        if (!(expected && expected->kind == TK::Set)) {
          // an array's range is of constant ordinals, not too many of them
          auto ordinal = [](const Expr* x) { return x->type && x->type->isOrdinal(); };
          bool okLo = ordinal(e), okHi = ordinal(hi);
          if (!okLo) errorAt("Ordinal expression expected", dots);
          else if (refsLo != refsBefore) {
            errorAt("Constant expression expected", dots);
            okLo = false;
          }
          if (!okHi) errorAt("Ordinal expression expected", tok());
          else if (varRefs_ != refsLo) {
            errorAt("Constant expression expected", tok());
            okHi = false;
          }
          if (okLo && okHi) {
            bool c1 = false, c2 = false;
            const Value lo = constValue(e, c1), hv = constValue(hi, c2);
            // Ranges spanning more than 2^26 (67108864) are refused, to keep an expanded literal
            // bounded in size.
            if (c1 && c2 && lo.t == VT::Int && hv.t == VT::Int && hv.i - lo.i > (int64_t{1} << 26))
              errorAt("Range is too large", tok());
          }
        }
      }
      a->rangeEnds.push_back(hi);
    } while (accept(Tok::Comma));
  }
  expect(close, paren ? "\")\"" : "\"]\"");
  // element type: the expected one, else the widest of the elements
  const Type* et = elemWant;
  // The expected element type is dropped when any bracketed element does not fit it, so the
  // literal keeps its own type and the assignment reports the mismatch.
  if (et && !paren)
    for (Expr* e : a->elems)
      if (!scalarFits(elemWant, e->type)) et = nullptr;  // the literal keeps its own type; the assignment says why
  // Widest element type: Integer with Float gives Float, classes give their nearest common
  // ancestor, other mixed kinds give Variant, and nil is skipped. [1, 2.5] is Float; [1, 'a'] is
  // Variant.
  if (!et) {
    for (Expr* e : a->elems) {
      const Type* t2 = e->type;
      if (!t2 || t2->kind == TK::Nil) continue;
      if (!et) et = t2;
      else if (et->kind == TK::Integer && t2->kind == TK::Float) et = t2;
      else if (et->kind == TK::Float && t2->kind == TK::Integer) {}
      else if (et->kind == TK::Class && t2->kind == TK::Class) {
        StructInfo* x = et->info;
        while (x && !t2->info->inheritsFrom(x)) x = x->parent;
        if (x) et = x->type;
      } else if (et != t2 && et->kind != t2->kind) et = tVariant;
    }
    // All elements nil or untyped: the first element's type, or Variant for an empty list. A
    // character element type becomes String.
    if (!et) et = a->elems.empty() ? tVariant : a->elems.front()->type;
    if (et && et->isChar) et = tStr;
  }
  // Each element is converted to the chosen element type.
  for (Expr*& e : a->elems) e = coerce(e, et, t);
  // The size fits when no static array is expected, the list is empty or the counts match; any
  // range end makes the size unknown here, so it counts as fitting.
  bool sizeFits = !expected || expected->kind != TK::StaticArray || a->elems.empty() ||
                  static_cast<int64_t>(a->elems.size()) == expected->high - expected->low + 1;
  for (Expr* re : a->rangeEnds) sizeFits = sizeFits || re;
  // A parenthesised constant of the wrong size names both types, then goes on truncated or padded
  // with default elements to the target's size: for a three-element target, "(1, 2)" gets one
  // default appended.
  if (!sizeFits && paren) {
    // "(1, 2, 3)" for a static array: both types are named
    Type* own = pd_.newType(TK::StaticArray, "");
    own->elem = et;
    own->high = static_cast<int64_t>(a->elems.size()) - 1;
    errorAt("Incompatible types: \"" + expected->displayName() + "\" and \"" + own->displayName() + "\"", t);
    // said once: the constant goes on with the size its type has
    const size_t want = static_cast<size_t>(expected->high - expected->low + 1);
    a->elems.resize(std::min(a->elems.size(), want));
    a->rangeEnds.resize(a->elems.size());
    while (a->elems.size() < want) {
      a->elems.push_back(makeConst(et->defaultValue(), et, t));
      a->rangeEnds.push_back(nullptr);
    }
    sizeFits = true;
  }
  // When the expected array type was kept and the size fits, the literal is handed to coerce to
  // take that type.
  if (expected && (expected->kind == TK::DynArray || expected->kind == TK::StaticArray) && et == elemWant && sizeFits) {
    return coerce(a, expected, t);
  }
  // a literal on its own is a static array: copies of it are values (with ranges its size is not known here)
  bool ranged = false;
  for (Expr* re : a->rangeEnds) ranged = ranged || re;
  // A literal that stands alone is typed as a static array with bounds 0..count-1, unless it is
  // empty or has ranges, which make it a dynamic array.
  Type* at2 = pd_.newType(a->elems.empty() || ranged ? TK::DynArray : TK::StaticArray, "");
  at2->elem = et;
  at2->low = 0;
  at2->high = static_cast<int64_t>(a->elems.size()) - 1;
  a->type = at2;
  a->isStatic = !a->elems.empty() && !ranged;
  return a;
}

Expr* Parser::classOperator(Expr* obj, const std::string& op, Expr* arg, const Token& t) {
  if (!obj->type || obj->type->kind != TK::Class) return nullptr;
  const ClassOperator* best = nullptr;
  int bestScore = -1;
  // The object's class is searched before its ancestors, and only a strictly higher score replaces
  // a match, so among equal scores the most derived class's operator wins. Scores below zero never
  // match.
  for (StructInfo* k = obj->type->info; k; k = k->parent)
    for (const ClassOperator& co : k->operators) {
      if (co.op != op || !co.method) continue;
      int sc = score(co.operand, arg, ParamMode::Value);
      if (sc > bestScore) {
        bestScore = sc;
        best = &co;
      }
    }
  if (!best) return nullptr;
  // The operator's method is called on the object through makeCall, with the other operand as its
  // only argument.
  Expr* call = makeCall({best->method}, {arg}, obj, t, true, false, nullptr);
  return call;
}

// Joins two arrays into a new dynamic one: of the dynamic side's type, else of both sides' element type
// (a Float for numbers of both kinds, a Variant for others).
Expr* Parser::makeArrayConcat(Expr* l, Expr* r, const Token& t) {
  const Type* rt = nullptr;
  // elements of one array that the other's element type takes
  auto takes = [](const Type* want, const Type* have) {
    // An element type takes another when either is missing or Variant, when both are the same
    // non-class non-record kind, for Integer into Float, and for a descendant class into an
    // ancestor.
    return !want || !have || want == have || want->kind == TK::Variant ||
           (want->kind == have->kind && want->kind != TK::Class && want->kind != TK::Record) ||
           (want->kind == TK::Float && have->kind == TK::Integer) ||
           (want->kind == TK::Class && have->kind == TK::Class && have->info && want->info &&
            have->info->inheritsFrom(want->info));
  };
  auto elemOf = [](const Expr* e) { return e->type ? e->type->elem : nullptr; };
  const Type* lel = elemOf(l);
  const Type* rel = elemOf(r);
  // Numeric arrays of different element kinds give a Float array: the Float side's dynamic type if
  // it is dynamic, else a new dynamic array of Float. Only literal sides are widened by coerce.
  if (lel && rel && lel->kind != rel->kind && lel->isNumeric() && rel->isNumeric()) {
    // integers joined with floats give floats
    const Expr* fl = lel->kind == TK::Float ? l : r;
    if (kindOf(fl) == TK::DynArray) {
      rt = fl->type;
    } else {
      Type* d = pd_.newType(TK::DynArray, "");
      d->elem = tFloat;
      rt = d;
    }
    auto* e = at<ArrayConcatExpr>(t);
    auto widen = [&](Expr*& side) {
      if (auto* lit = dynamic_cast<ArrayLiteralExpr*>(side)) side = coerce(lit, rt, t);
    };
    widen(l);
    widen(r);
    e->l = l;
    e->r = r;
    e->type = rt;
    return e;
  }
  // Otherwise the result takes the left side's dynamic type if the right's elements fit it, then
  // the right side's dynamic type, and only for two static arrays a new dynamic type with a merged
  // element type.
  if (kindOf(l) == TK::DynArray && (kindOf(r) != TK::DynArray || takes(l->type->elem, r->type->elem)))
    rt = l->type;
  else if (kindOf(r) == TK::DynArray)
    rt = r->type;
  else {
    const Type* le = l->type->elem;
    const Type* re = r->type->elem;
    Type* d = pd_.newType(TK::DynArray, "");
    if (!le || !re || le == re || (le->kind == re->kind && le->kind != TK::Class && le->kind != TK::Record))
      d->elem = le ? le : re;
    else if (le->isNumeric() && re->isNumeric())
      d->elem = tFloat;
    else
      d->elem = tVariant;
    rt = d;
  }
  // A side fits when it already has the result type; a literal side fits when each element fits
  // and is then coerced; any other side fits when its elements can go into the result's elements.
  auto fits = [&](Expr*& side) {
    if (side->type == rt) return true;
    if (auto* lit = dynamic_cast<ArrayLiteralExpr*>(side)) {
      for (Expr* el : lit->elems)
        if (!scalarFits(rt->elem, el->type)) return false;
      side = coerce(side, rt, t);
      return true;
    }
    return takes(rt->elem, side->type->elem);
  };
  if (!fits(l) || !fits(r)) {
    errorAt("Incompatible types: \"" + l->type->displayName() + "\" and \"" + r->type->displayName() + "\"", t);
    // On a mismatch the left operand alone is returned after one message.
    return l;
  }
  auto* e = at<ArrayConcatExpr>(t);
  e->l = l;
  e->r = r;
  e->type = rt;
  return e;
}

const Parser::GlobalOperator* Parser::findGlobalOperator(const std::string& op, const std::vector<const Expr*>& operands,
                                                         const Type* result) {
  // Re-entry is blocked while scoring: an operand scored against an operator may not itself go
  // through an implicit operator, so a conversion never helps select one.
  if (globalOps_.empty() || implicitLookup_) return nullptr;
  implicitLookup_ = true;  // an operand converted by an implicit operator does not pick one
  const GlobalOperator* best = nullptr;
  int bestScore = -1;
  for (const GlobalOperator& go : globalOps_) {
    // Candidates must have the operator's name, at least one routine, the same operand count and,
    // when a result type is asked for, exactly that result type.
    if (go.op != op || go.routines.empty() || go.operands.size() != operands.size() || (result && go.result != result))
      continue;
    bool visible = false;
    // Only operators declared in the current scope chain are seen.
    for (const Scope* sc = scope_; sc && !visible; sc = sc->parent) visible = sc == go.scope;
    if (!visible) continue;
    int sum = 0;
    for (size_t k = 0; k < operands.size() && sum >= 0; ++k) {
      int sc = kindOf(operands[k]) == TK::Nil ? -1 : score(go.operands[k], operands[k], ParamMode::Value);
      // Every operand must fit closely, with a score of 3 or more, and nil never matches; one weak
      // operand rules the operator out. The highest sum wins, the first listed on a tie.
      sum = sc < 3 ? -1 : sum + sc;
    }
    if (sum > bestScore) {
      bestScore = sum;
      best = &go;
    }
  }
  implicitLookup_ = false;
  return best;
}

// A declared operator whose operand types fit both sides (closely: a variant or a conversion does not pick one).
Expr* Parser::globalOperator(const std::string& op, Expr* l, Expr* r, const Token& t) {
  const GlobalOperator* best = findGlobalOperator(op, {l, r});
  if (!best) return nullptr;
  // The operator's routines are passed as overload candidates, so makeCall chooses among them.
  return makeCall(best->routines, {l, r}, nullptr, t, false, false, nullptr);
}

Expr* Parser::implicitOperator(Expr* e, const Type* target, const Token& where) {
  // Nothing to convert when the value has no type or already has the target type.
  if (!e || !e->type || e->type == target) return nullptr;
  const GlobalOperator* go = findGlobalOperator("implicit", {e}, target);
  if (!go) return nullptr;
  return makeCall(go->routines, {e}, nullptr, where, false, false, nullptr);
}

// The constructor "new" calls: the one marked default, else Create.
const Member* Parser::defaultConstructor(StructInfo* cls) {
  // A constructor marked default anywhere in the class or its ancestors is taken first, searching
  // the class before its ancestors; otherwise "create" is looked up through findMember.
  for (StructInfo* k = cls; k; k = k->parent)
    for (auto& [n, mm] : k->members)
      if (mm.kind == Member::Method && mm.methods.front()->isConstructor && mm.methods.front()->isDefault) return &mm;
  const Member* m = cls->findMember("create");
  return m && m->kind == Member::Method ? m : nullptr;
}

Expr* Parser::parsePrimary() {
  Token t = tok();
  switch (t.kind) {
    case Tok::Int: ++p_; return makeConst(Value::fromInt(t.ival), tInt, t);
    case Tok::Float: ++p_; return makeConst(Value::fromFloat(t.fval), tFloat, t);
    case Tok::Str: ++p_; return makeConst(Value::fromStr(t.text), tStr, t);
    // Parentheses only group: the inner expression itself is returned with no node of its own.
    case Tok::LParen: {
      ++p_;
      Expr* e = parseExpr();
      expect(Tok::RParen, "\")\"");
      return e;
    }
    // A bracket literal here has no expected type, since parseExpr already tried the typed form.
    case Tok::LBracket: return parseArrayLiteral(nullptr);
    case Tok::Ident: break;
    default:
      stop("Expression expected");
      // After the error one token is skipped, unless it is "end" or ";", so that the statement
      // boundary is not consumed.
      if (t.kind != Tok::End && t.kind != Tok::Semi) ++p_;
      return makeConst(Value(), tVariant, t);
  }
  if (isKw("record")) return parseAnonymousRecord();
  if (isKw("nil")) {
    ++p_;
    return makeConst(Value::nilObj(), tNil, t);
  }
  // The operand is read at unary level into a new hidden slot; an assignment to that slot is
  // queued in oldCaptures_ to run at routine entry, and the expression reads the slot.
  if (oldCaptures_ && isKw("old")) {
    // "old x" in an ensure clause: x as it was when the routine started
    ++p_;
    Expr* e = parseUnary();
    Symbol tmp;
    tmp.slot = newSlot(e->type);
    tmp.level = level();
    tmp.type = e->type;
    AssignStmt* a = at<AssignStmt>(t);
    a->target = varRef(&tmp, t);
    a->value = e;
    oldCaptures_->push_back(a);
    return varRef(&tmp, t);
  }
  if (isKw("if")) {
    ++p_;
    IfExpr* ie = at<IfExpr>(t);
    ie->cond = parseExpr();
    // The condition must be Boolean-like; the error is reported but parsing continues with the
    // branches.
    if (!isBooleanLike(ie->cond)) errorAt("Boolean expected", t);
    expectKw("then");
    // each branch gives a value, and the two values go together; a procedure's value beside another
    // kind of value is its call, which gives none
    auto procedureValue = [](const Expr* e) {
      return e && e->type && e->type->kind == TK::FuncPtr && e->type->sig && !e->type->sig->result;
    };
    auto routineOrNil = [](const Expr* e) { return kindOf(e) == TK::FuncPtr || kindOf(e) == TK::Nil; };
    bool noValue = false;
    ie->a = parseExpr();
    // Whether "else" follows is noted before the else branch is parsed, because a procedure in the
    // then-branch is judged differently with and without one.
    const bool elseFollows = isKw("else");
    if (kindOf(ie->a) == TK::Void) {
      error("Expression expected");
      noValue = true;
    }
    const bool aProcedure = procedureValue(ie->a);
    Token afterA = tok();
    if (acceptKw("else")) {
      ie->b = parseExpr();
      // A procedure value in the else-branch needs a routine or nil in the then-branch, and the
      // reverse, since otherwise the procedure would be called for a value it does not give.
      if (kindOf(ie->b) == TK::Void || (procedureValue(ie->b) && !routineOrNil(ie->a))) {
        error("Expression expected");
        noValue = true;
      } else if (aProcedure && elseFollows && !routineOrNil(ie->b)) {
        errorAt("Expression expected", afterA);
        noValue = true;
      }
      const TK ka = kindOf(ie->a), kb = kindOf(ie->b);
      auto scalar = [](TK k) {
        return k == TK::Integer || k == TK::Float || k == TK::String || k == TK::Boolean || k == TK::Enum;
      };
      const bool numeric = (ka == TK::Integer || ka == TK::Float) && (kb == TK::Integer || kb == TK::Float);
      // nil beside a scalar, and two different scalar kinds other than Integer with Float, are
      // reported.
      if (!noValue && ((ka == TK::Nil && scalar(kb)) || (kb == TK::Nil && scalar(ka)) ||
                       (scalar(ka) && scalar(kb) && ka != kb && !numeric)))
        errorAt("Invalid argument combination", t);
      // Integer and Float branches are both made Float, so "if c then 1 else 2.5" is typed Float.
      if (kindOf(ie->a) == TK::Integer && kindOf(ie->b) == TK::Float) ie->a = coerce(ie->a, tFloat, t);
      if (kindOf(ie->b) == TK::Integer && kindOf(ie->a) == TK::Float) ie->b = coerce(ie->b, tFloat, t);
    }
    // The then-branch gives the type; an else-branch takes over only when the then-branch is nil
    // or untyped. A branch without a value types the whole expression Void.
    ie->type = noValue ? tVoid : ie->a->type;
    if ((!ie->type || ie->type->kind == TK::Nil) && ie->b) ie->type = ie->b->type;
    return ie;
  }
  if (isKw("new")) {
    ++p_;
    Token tt = tok();
    // "new (expr)" or "new variable": a class reference computed at run time
    bool dynamicClass = tok().kind == Tok::LParen || tok().kind == Tok::Str || tok().kind == Tok::Int ||
                        tok().kind == Tok::Float;
    if (!dynamicClass && tok().kind == Tok::Ident) {
      Symbol* vs = lookup(tok().lower);
      dynamicClass = vs && (vs->kind == Symbol::Var || vs->kind == Symbol::Const);
    }
    if (dynamicClass) {
      Expr* ce;
      if (accept(Tok::LParen)) {
        ce = parseExpr();
        // an unclosed bracket is said where it opened
        if (!accept(Tok::RParen)) stopAt("\")\" expected", tt);
      } else if (tok().kind == Tok::Ident) {
        ce = parseIdentifier();
      } else {
        ce = parsePrimary();
      }
      // The computed class must be a class reference; its default constructor is called with the
      // computed value as Self, and the result is typed as the reference's base class.
      StructInfo* base = ce->type && ce->type->kind == TK::ClassRef ? ce->type->info : nullptr;
      if (!base) {
        errorAt("Class reference expected", tt);
        return makeConst(Value(), tVariant, t);
      }
      const Member* m = defaultConstructor(base);
      if (!m) {
        errorAt("No constructor", tt);
        return makeConst(Value::nilObj(), base->type, t);
      }
      std::vector<Routine*> cands = methodsOf(base, lowerOf(m->methods.front()->name), m->methods);
      std::vector<Expr*> args;
      if (tok().kind == Tok::LParen) args = parseArgs(&cands);
      Expr* call = makeCall(cands, args, ce, t, true, true, nullptr);
      call->type = base->type;
      return call;
    }
    const Type* et = parseType();
    if (tt.kind == Tok::Ident && et && !et->name.empty()) {
      std::string lowerName;
      for (char ch : et->name) lowerName += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // When the written name differs only in case from the type's name, checkCase is asked about
      // the spelling.
      if (lowerName == tt.lower) checkCase(tt.text, et->name, tt);
    }
    // "new T[a, b]" builds one dynamic array level per dimension, so "new Integer[2, 3]" is typed
    // as an array of arrays of Integer.
    if (accept(Tok::LBracket)) {
      NewArrayExpr* na = at<NewArrayExpr>(t);
      na->elemType = et;
      do na->dims.push_back(parseExpr());
      while (accept(Tok::Comma));
      expect(Tok::RBracket, "\"]\"");
      const Type* rt = et;
      for (size_t k = 0; k < na->dims.size(); ++k) {
        Type* d = pd_.newType(TK::DynArray, "");
        d->elem = rt;
        rt = d;
      }
      na->type = rt;
      return na;
    }
    if (et->kind == TK::Class) {
      const Member* m = defaultConstructor(et->info);
      if (!m || m->kind != Member::Method) {
        errorAt("No constructor", tt);
        return makeConst(Value::nilObj(), et, t);
      }
      // Abstract and static classes are reported, but the constructor call is still built.
      if (isAbstractClass(et->info)) semanticErrorAt("Trying to create an instance of an abstract class", tt);
      if (isStaticClass(et->info)) errorAt("Class \"" + et->info->name + "\" is static, instantiation not allowed", tt);
      std::vector<Routine*> cands = methodsOf(et->info, lowerOf(m->methods.front()->name), m->methods);
      std::vector<Expr*> args;
      // arguments a constructor does not take are read and then counted against it
      const bool takesNone = std::all_of(cands.begin(), cands.end(), [](const Routine* r) { return r->params.empty(); });
      // When no overload takes arguments, parseArgs gets no candidates, so it does not demand ")"
      // right away and the extra arguments are counted by makeCall.
      if (tok().kind == Tok::LParen) args = parseArgs(takesNone ? nullptr : &cands);
      Expr* call = makeCall(cands, args, nullptr, tt, false, true, et->info);
      // what is made is of the class named, whatever was wrong with the arguments
      if (!call->type || call->type->kind != TK::Class) call->type = et;
      return call;
    }
    // an unknown name was said already
    if (!badGenericType_ && !(tt.kind == Tok::Ident && !lookup(tt.lower))) errorAt("Class or array type expected", tt);
    return makeConst(Value(), tVariant, t);
  }
  if (isKw("inherited")) {
    ++p_;
    Fn* f = fn();
    // inside a helper, "inherited X" is the helped type's own member X
    if (f && f->st && f->st->helperFor && tok().kind == Tok::Ident && !isKeyword(tok().lower) && lookup("self")) {
      Token nt = tok();
      ++p_;
      skipHelpersOnce_ = true;
      return parseMember(selfExpr(t), nt);
    }
    if (!f || !f->st || !f->st->parent) {
      errorAt("\"inherited\" is only allowed in methods", t);
      return makeConst(Value(), tVariant, t);
    }
    Token nt = tok();
    std::string name;
    bool bare = true;
    if (tok().kind == Tok::Ident && !isKeyword(tok().lower)) {
      name = tok().lower;
      ++p_;
      bare = false;
    } else {
      // A bare "inherited" names the innermost method being compiled that has an owner; the
      // message position then moves to the "inherited" token.
      Routine* cur = nullptr;
      for (auto it = fns_.rbegin(); it != fns_.rend(); ++it)
        if (it->r && it->r->owner) {
          cur = it->r;
          break;
        }
      name = cur ? cur->name : "";
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      nt = t;
    }
    const Member* m = f->st->parent->findMember(name);
    if (!m) {
      // A bare "inherited" with no ancestor method does nothing: it becomes a Void constant
      // without a message.
      if (bare) return makeConst(Value(), tVoid, t);
      errorAt("Method \"" + nt.text + "\" not found in ancestor class", nt);
      return makeConst(Value(), tVariant, t);
    }
    if (m->kind == Member::Method) {
      if (bare) {
        // A bare call passes the current routine's parameters by name; a parameter whose symbol
        // cannot be found is left out.
        std::vector<Expr*> args;
        Routine* cur = f->r;
        for (const Param& p : cur->params) {
          Symbol* s = lookup([&] {
            std::string l = p.name;
            for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return l;
          }());
          if (s) args.push_back(varRef(s, t));
        }
        return makeCall(methodsOf(f->st->parent, name, m->methods), args, selfExpr(t), nt, false, false, nullptr);
      }
      return parseCallTo(methodsOf(f->st->parent, name, m->methods), selfExpr(t), nt, false, false);
    }
    // A non-method ancestor member (field, property or constant) is read through Self.
    return memberOfSelf(*m, name, nt);
  }
  if (isKw("lambda") || isKw("function") || isKw("procedure") || isKw("method")) return parseAnonymous();
  if (isKeyword(t.lower) && !t.escaped) {
    stop("Expression expected");
    return makeConst(Value(), tVariant, t);
  }
  return parseIdentifier();
}

Expr* Parser::parseIdentifier() {
  Token t = tok();
  std::string lower = t.lower;
  // The built-in text for the routine it is written in: Class.Method inside a method, the routine
  // name elsewhere, and "*Main*" at top level.
  if (lower == "%function%") {
    // "{$I %FUNCTION%}": the routine it is written in
    ++p_;
    std::string name = "*Main*";
    if (const Fn* f = fn(); f && f->r) name = f->r->owner ? f->r->owner->name + "." + f->r->name : f->r->name;
    return makeConst(Value::fromStr(name), tStr, t);
  }
  // "Default." names the built-in unit
  const Symbol* defaultSym = lower == "default" ? lookup("default") : nullptr;
  // "Default." is skipped as a qualifier only when "default" is not declared or is a unit;
  // skipMembers_ makes the following name ignore members of Self.
  if (lower == "default" && peek().kind == Tok::Dot && peek(2).kind == Tok::Ident &&
      (!defaultSym || defaultSym->kind == Symbol::Unit)) {
    p_ += 2;
    skipMembers_ = true;
    return parseIdentifier();
  }
  // "JSON.Parse(...)" is built in only while no symbol named json is declared; it takes one
  // argument, coerced to String, and gives a Variant open to further postfix access.
  if (lower == "json" && peek().kind == Tok::Dot && peek(2).kind == Tok::Ident && peek(2).lower == "parse" &&
      !lookup("json")) {
    Token pt = peek(2);
    p_ += 3;
    std::vector<Expr*> args = parseArgs();
    JsonParseExpr* jp = at<JsonParseExpr>(t);
    jp->type = tVariant;
    if (args.size() != 1) {
      errorAt("One argument expected", pt);
      jp->text = makeConst(Value::fromStr(""), tStr, pt);
    } else {
      jp->text = coerce(args[0], tStr, pt);
    }
    return parsePostfix(jp);
  }
  // The flag is copied before parseBuiltinSpecial clears it, since the member lookups below still
  // need it.
  bool skipMembers = skipMembers_;
  bool handled = false;
  Expr* sp = parseBuiltinSpecial(lower, t, handled);  // reads and clears skipMembers_ first
  skipMembers_ = false;
  if (handled) return sp;
  ++p_;
  Symbol* s = nullptr;
  // Local scopes are searched before members, stopping at the global and built-in scopes, so a
  // local name shadows a member and a member shadows a global.
  for (Scope* sc = scope_; sc && sc != globalScope && sc != builtinScope; sc = sc->parent)
    if ((s = lookupIn(sc, lower))) break;
  if (!s) {
    Fn* f = skipMembers ? nullptr : fn();
    // Inside a helper the helped type's own members come first, then the helper's, then other
    // helpers; methods, properties, constants, class variables and anything from another helper go
    // through helperMemberExpr.
    if (f && f->st && f->st->helperFor) {
      // inside a helper: the helped type's own members, then the helper's, then other helpers
      const Member* m = f->st->parent ? f->st->parent->findMember(lower) : nullptr;
      if (!m) {
        auto it = f->st->members.find(lower);
        if (it != f->st->members.end()) m = &it->second;
      }
      StructInfo* h = f->st;
      if (!m) m = helperMember(f->st->helperFor, lower, &h);
      if (m) {
        checkCase(t.text, m->declaredName, t);
        if (m->kind == Member::Method || m->kind == Member::Property || m->kind == Member::Const ||
            (m->kind == Member::Field && m->field->isClassVar) || h != f->st)
          return helperMemberExpr(*m, h, lookup("self") ? selfExpr(t) : nullptr, f->st->helperFor, t);
        return memberOfSelf(*m, lower, t);
      }
    }
    // In an ordinary method the class's members, then its generic methods, then helpers for its
    // type are searched before any global name.
    if (f && f->st && !f->st->helperFor) {
      if (const Member* m = f->st->findMember(lower)) {
        checkCase(t.text, m->declaredName, t);
        checkVisible(*m, t);
        return memberOfSelf(*m, lower, t);
      }
      if (GenericDecl* g = genericMethod(f->st, lower))
        return genericMethodCall(g, lookup("self") && !f->classMethod ? selfExpr(t) : nullptr, t);
      StructInfo* h = nullptr;
      if (const Member* m = helperMember(f->st->type, lower, &h))
        return helperMemberExpr(*m, h, lookup("self") ? selfExpr(t) : nullptr, f->st->type, t);
    }
    // constants and class variables inside a class body being declared
    if (bodyStruct_ && !(f && f->st)) {
      if (const Member* m = bodyStruct_->findMember(lower)) {
        checkCase(t.text, m->declaredName, t);
        if (m->kind == Member::Const) return makeConst(m->cnst->value, m->cnst->type, t);
        if (m->kind == Member::Field && m->field->isClassVar) {
          VarExpr* v = at<VarExpr>(t);
          v->slot = m->field->globalSlot;
        m->field->used = true;
          v->level = 0;
          v->type = m->field->type;
          return v;
        }
        if (m->kind == Member::Field) {
          // a declaration of the class itself has no object to read a field of
          errorAt("Object reference needed to read/write an object field", t);
          Expr* e = makeConst(Value(), m->field->type ? m->field->type : tVariant, t);
          reportedNames_.insert(e);
          return e;
        }
        if (m->kind == Member::Method) {
          const bool onlyInstance = std::none_of(m->methods.begin(), m->methods.end(), [](const Routine* r) {
            return r->isClassMethod || r->isStatic || r->isConstructor;
          });
          if (onlyInstance && bodyStruct_->isClass) errorAt("Class method or constructor expected", t);
          ClassRefExpr* cr = at<ClassRefExpr>(t);
          cr->cls = bodyStruct_;
          cr->type = bodyStruct_->metaType ? bodyStruct_->metaType : bodyStruct_->type;
          return parseCallTo(m->methods, cr, t, true, false);
        }
      }
    }
    // The general lookup runs last, after every member has had its turn.
    s = lookup(lower);
  }
  // nothing after a name the compiler does not know can be typed
  if (!s) stopAt("Unknown name \"" + t.text + "\"", t);
  checkCase(t.text, s->name, t);
  if (s->isDeprecated)
    warnAt("\"" + s->name + "\" has been deprecated" + (s->deprecated.empty() ? "" : ": " + s->deprecated), t);
  // "TOuter.TInner": a type declared inside a class
  while (s->kind == Symbol::TypeName && tok().kind == Tok::Dot && peek().kind == Tok::Ident) {
    Symbol* inner = nestedTypeSymbol(s->type, peek().lower);
    if (!inner) break;
    p_ += 2;
    s = inner;
  }
  if (s->kind == Symbol::TypeName && s->generic && s->generic->routine) return genericRoutineCall(s->generic, t);
  // A generic type name is instantiated and replaced by the instance's symbol, so
  // "TTest<Integer>.Create" continues like any type name; a failed instance gives a Variant
  // placeholder.
  if (s->kind == Symbol::TypeName && s->generic) {
    // "TTest<Integer>.Create": the instance reads like any type name
    const Type* gt = genericType(s, t);
    if (gt == tVariant) return makeConst(Value(), tVariant, t);
    s = instanceSymbol(gt, gt->displayName());
  }
  switch (s->kind) {
    case Symbol::Var:
      // A lazy parameter becomes a LazyParamExpr that is evaluated where it is read, and it counts
      // as a variable reference.
      if (s->lazy) {
        LazyParamExpr* lp = at<LazyParamExpr>(t);
        lp->slot = s->slot;
        lp->level = s->level;
        lp->type = s->type;
        ++varRefs_;
        return lp;
      }
      return varRef(s, t);
    case Symbol::Const: return makeConst(s->value, s->type, t);
    case Symbol::Routines: {
      std::vector<Routine*> cands = s->routines;
      bool overload = false;
      for (Routine* r : cands) overload = overload || r->isOverload;
      // When any routine of this name is marked overload, the routines of the same name from every
      // outer scope are appended to the candidates, so library overloads join user ones.
      if (overload) {
        // overloads declared here join those of the same name further out (the library's too)
        Scope* from = nullptr;
        for (Scope* sc = scope_; sc; sc = sc->parent)
          if (lookupIn(sc, lower) == s) {
            from = sc->parent;
            break;
          }
        for (Scope* sc = from; sc; sc = sc->parent)
          if (Symbol* o = lookupIn(sc, lower); o && o->kind == Symbol::Routines)
            cands.insert(cands.end(), o->routines.begin(), o->routines.end());
      }
      return parseCallTo(cands, nullptr, t, false, false);
    }
    case Symbol::Unit: {
      // After a unit name comes ".", then a name that is either a nested unit or something the
      // unit has; the name itself is then looked up again with members of Self skipped.
      if (!accept(Tok::Dot)) stop("Dot \".\" expected");
      if (tok().kind != Tok::Ident) stop("Name expected");
      Symbol* inner = lookupIn(builtinScope, lower + "." + tok().lower);
      if (inner && inner->kind == Symbol::Unit) {
        ++p_;
        expect(Tok::Dot, "\".\"");
      } else if (!unitHas(s, tok().lower)) {
        stop("Unknown name \"" + t.text + "." + tok().text + "\"");
      }
      // a name the unit qualifies is never a member of Self
      skipMembers_ = true;
      return parseIdentifier();
    }
    case Symbol::TypeName: {
      const Type* ty = s->type;
      // a routine type is no routine: there is nothing to call or take
      if (ty->kind == TK::FuncPtr && (tok().kind != Tok::LParen || peek().kind == Tok::RParen)) {
        if (tok().kind == Tok::LParen) p_ += 2;
        errorAt("Function expected", t);
        return makeConst(Value(), tVariant, t);
      }
      // A record type can be cast only when a declared explicit or implicit conversion gives that
      // record type.
      const bool recordCast = ty->kind == TK::Record && std::any_of(globalOps_.begin(), globalOps_.end(), [ty](const GlobalOperator& go) {
                                return go.result == ty && (go.op == "explicit" || go.op == "implicit");
                              });
      if (tok().kind == Tok::LParen && (ty->kind != TK::Record || recordCast)) {
        ++p_;
        Expr* e = parseExpr();
        expect(Tok::RParen, "\")\"");
        // a declared conversion wins over the built-in cast: explicit first, then implicit
        if (e->type && e->type != ty) {
          const GlobalOperator* go = findGlobalOperator("explicit", {e}, ty);
          if (!go) go = findGlobalOperator("implicit", {e}, ty);
          if (go) return makeCall(go->routines, {e}, nullptr, t, false, false, nullptr);
        }
        CastExpr* c = at<CastExpr>(t);
        // A class cast is placed at the cast value, so a failure at run time points to that value.
        if (ty->kind == TK::Class) {
          // a failed class cast is reported where the cast value stands
          c->line = e->line;
          c->col = e->col;
          c->file = e->file;
        }
        c->e = e;
        c->type = ty;
        if (e->type && e->type->kind == TK::Void)
          errorAt("Incompatible types: \"void\" and \"" + ty->displayName() + "\"", e);
        else if (ty->kind == TK::Class && ty->info && !ty->info->isInterface && e->type) {
          // an object is cast only along its own line of classes; a plain value never becomes one
          const TK ek = e->type->kind;
          const StructInfo* ei = e->type->info;
          // A plain value never becomes an object, and an object is cast only to an ancestor or a
          // descendant of its class; interface sources and targets are not checked here.
          const bool scalar = ek == TK::String || ek == TK::Integer || ek == TK::Float || ek == TK::Boolean ||
                              ek == TK::Enum || ek == TK::Set || ek == TK::Record;
          const bool unrelated = ek == TK::Class && ei && !ei->isInterface && !ei->inheritsFrom(ty->info) &&
                                 !ty->info->inheritsFrom(ei);
          if (scalar || unrelated)
            errorAt("Incompatible types: \"" + e->type->displayName() + "\" and \"" + ty->displayName() + "\"", e);
        }
        // a set and an integer convert into each other only when every element has a bit
        const Type* setT = ty->kind == TK::Set && kindOf(e) == TK::Integer ? ty
                           : ty->kind == TK::Integer && kindOf(e) == TK::Set ? e->type
                                                                               : nullptr;
        if (setT && setT->high > 31) errorAt("Set has too many elements for cast to integer", e);
        switch (ty->kind) {
          case TK::Integer: c->kind = CastKind::ToInt; break;
          case TK::Float: c->kind = CastKind::ToFloat; break;
          case TK::String: c->kind = CastKind::ToStr; break;
          case TK::Boolean: c->kind = CastKind::ToBool; break;
          case TK::Enum: c->kind = CastKind::ToEnum; break;
          case TK::Class: c->kind = CastKind::ToClass; c->cls = ty->info; break;
          case TK::Variant: c->kind = CastKind::ToVariant; break;
          case TK::Set: c->kind = CastKind::ToSet; break;
          default: c->kind = CastKind::None; break;
        }
        return c;
      }
      // A class name alone is a class reference typed by the class-of type.
      if (ty->kind == TK::Class) {
        ClassRefExpr* cr = at<ClassRefExpr>(t);
        cr->cls = ty->info;
        cr->type = ty->info->metaType;
        return cr;
      }
      // Members of an array type itself: Low, High and Length or Count are constants for a static
      // array, Low is 0 for a dynamic one, and anything else needs an array value. Helpers for the
      // type are left to the later branch.
      if ((ty->kind == TK::DynArray || ty->kind == TK::StaticArray) && tok().kind == Tok::Dot &&
          peek().kind == Tok::Ident && !helperMember(ty, peek().lower)) {
        // an array type itself: a static one has its bounds; every other member wants an array value
        ++p_;
        const Token mt = tok();
        ++p_;
        const bool fixed = ty->kind == TK::StaticArray;
        Expr* res = nullptr;
        if (mt.lower == "low") res = makeConst(Value::fromInt(fixed ? ty->low : 0), tInt, mt);
        else if (fixed && mt.lower == "high") res = makeConst(Value::fromInt(ty->high), tInt, mt);
        else if (fixed && (mt.lower == "length" || mt.lower == "count"))
          res = makeConst(Value::fromInt(ty->high - ty->low + 1), tInt, mt);
        if (res) {
          // Optional empty brackets after a folded bound are consumed.
          if (tok().kind == Tok::LParen && peek().kind == Tok::RParen) p_ += 2;
          return res;
        }
        static const char* resizing[] = {"Add", "Push", "Pop", "Peek", "Delete", "Insert", "SetLength",
                                         "Clear", "Copy", "Swap", "Remove", "Move"};
        const char* shown = nullptr;
        for (const char* n : resizing)
          if (lowerOf(n) == mt.lower) shown = n;
        // A resizing method on a static array type gets its own message; the name is shown in its
        // proper spelling.
        if (fixed && shown)
          errorAt(std::string("Array method \"") + shown + "\" is restricted to dynamic arrays", mt);
        else
          errorAt("Array instance expected", mt);
        if (tok().kind == Tok::LParen) parseArgs();
        return makeConst(Value(), tVariant, mt);
      }
      if (ty->kind == TK::Enum && tok().kind == Tok::Dot) {
        ++p_;
        Token mt = tok();
        std::string n = expectIdent();
        // "T.ByName(s)" builds a lookup table of lowercase element names and values; it needs
        // exactly one argument, coerced to String.
        if (mt.lower == "byname" && tok().kind == Tok::LParen && peek().kind != Tok::RParen) {
          std::vector<Expr*> args = parseArgs();
          auto* bn = at<EnumByNameExpr>(mt);
          bn->type = ty;
          for (char ch : ty->name) bn->typeName += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          for (auto& ev : ty->enumValues) {
            std::string l = ev.first;
            for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            bn->values.push_back({l, ev.second});
          }
          if (args.size() != 1) errorAt("One argument expected", mt);
          bn->e = args.empty() ? makeConst(Value::fromStr(""), tStr, mt) : coerce(args[0], tStr, mt);
          return bn;
        }
        // an enumeration type has no methods to give arguments to
        if (tok().kind == Tok::LParen && peek().kind != Tok::RParen)
          stopAt("There is no accessible method with name \"" + n + "\" for type " + ty->displayName(), mt);
        // "Low()" and "High()" with brackets are the type's bounds, even when elements carry those
        // names; without brackets an element name wins over the bounds.
        bool called = tok().kind == Tok::LParen && peek().kind == Tok::RParen;
        if (called) p_ += 2;
        // "Low()" and "High()" are the type's bounds even where elements bear those names
        if (called && mt.lower == "low") return makeConst(Value::fromInt(ty->low), ty, mt);
        if (called && mt.lower == "high") return makeConst(Value::fromInt(ty->high), ty, mt);
        for (auto& ev : ty->enumValues) {
          std::string l = ev.first;
          for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          if (l == mt.lower) return makeConst(Value::fromInt(ev.second), ty, mt);
        }
        if (mt.lower == "low") return makeConst(Value::fromInt(ty->low), ty, mt);
        if (mt.lower == "high") return makeConst(Value::fromInt(ty->high), ty, mt);
        errorAt("Unknown name \"" + n + "\"", mt);
        return makeConst(Value(), tVariant, mt);
      }
      // Helper members reached through a type name other than record, class and enumeration types
      // are read with no Self.
      if (tok().kind == Tok::Dot && peek().kind == Tok::Ident && ty->kind != TK::Record && ty->kind != TK::Class &&
          ty->kind != TK::Enum) {
        StructInfo* h = nullptr;
        if (const Member* hm = helperMember(ty, peek().lower, &h)) {
          ++p_;
          Token mt = tok();
          ++p_;
          return helperMemberExpr(*hm, h, nullptr, ty, mt);
        }
      }
      // A helper type named directly exposes only its own members, with no Self.
      if (ty->kind == TK::Record && ty->info && ty->info->helperFor && tok().kind == Tok::Dot) {
        // members of a helper named directly
        ++p_;
        Token mt = tok();
        ++p_;
        auto it = ty->info->members.find(mt.lower);
        if (it == ty->info->members.end()) {
          noMember(ty, mt);
          return makeConst(Value(), tVariant, mt);
        }
        return helperMemberExpr(it->second, ty->info, nullptr, ty, mt);
      }
      // Other record types reach their static members through parseStaticMember with no class
      // value.
      if (ty->kind == TK::Record && tok().kind == Tok::Dot) {
        ++p_;
        Token mt = tok();
        ++p_;
        return parseStaticMember(ty->info, ty, mt, nullptr);
      }
      // A class-of type name or a plain record name stands as a class reference for the type.
      if (ty->kind == TK::ClassRef || ty->kind == TK::Record) {
        ClassRefExpr* cr = at<ClassRefExpr>(t);
        cr->cls = ty->info;
        cr->type = ty->kind == TK::ClassRef ? ty : ty;
        return cr;
      }
      // a type stands in an expression only as a cast
      error("\"(\" expected");
      return makeConst(Value(), tVariant, t);
    }
  }
  return makeConst(Value(), tVariant, t);
}

Expr* Parser::parseStaticMember(StructInfo* st, const Type* ty, const Token& nameTok, Expr* classExpr) {
  (void)ty;
  const Member* m = st ? st->findMember(nameTok.lower) : nullptr;
  // A generic method is looked for only when no ordinary member has the name.
  if (GenericDecl* g = m || !st ? nullptr : genericMethod(st, nameTok.lower)) return genericMethodCall(g, classExpr, nameTok);
  if (!m && st && st->type) {
    StructInfo* h = nullptr;
    // Helpers for a class are looked up on the class-of type, since the member is reached through
    // the class rather than through an object.
    if (const Member* hm = helperMember(st->isClass ? st->metaType : st->type, nameTok.lower, &h))
      return helperMemberExpr(*hm, h, classExpr, st->isClass ? st->metaType : st->type, nameTok);
  }
  // A missing or invisible member is reported and its arguments are skipped; the placeholder is
  // recorded as already reported so it adds no further messages.
  if (!m || !visibleHere(*m)) {
    if (st && st->isClass && st->metaType)
      noMember(st->metaType, nameTok);
    else if (st && st->type)
      noMember(st->type, nameTok);
    else
      errorAt("Unknown name \"" + nameTok.text + "\"", nameTok);
    if (tok().kind == Tok::LParen) parseArgs();
    Expr* e = makeConst(Value(), tVariant, nameTok);
    reportedNames_.insert(e);
    return e;
  }
  checkCase(nameTok.text, m->declaredName, nameTok);
  // the class itself, not a class reference held in a value
  const bool namedClass = !classExpr || dynamic_cast<ClassRefExpr*>(classExpr);
  if (!classExpr) {
    ClassRefExpr* cr = at<ClassRefExpr>(nameTok);
    cr->cls = st;
    cr->type = st->metaType ? st->metaType : st->type;
    classExpr = cr;
  }
  switch (m->kind) {
    case Member::Method: {
      std::vector<Routine*> all = methodsOf(st, nameTok.lower, m->methods);
      // For non-constructors on a class, only class and static methods remain candidates; when
      // none qualify, every method is kept and the call is reported below.
      if (!m->methods.front()->isConstructor) {
        // on a class, only class methods (and static ones) can be called
        std::vector<Routine*> cls;
        for (Routine* r : all)
          if (r->isClassMethod || r->isStatic || !st->isClass) cls.push_back(r);
        if (!cls.empty()) all = cls;
      }
      Routine* r = all.front();
      if (r->isConstructor) {
        // A constructor through a record type name is refused; through a class it builds a
        // constructing call on the class reference.
        if (!st->isClass) {
          errorAt("Records have no constructors here", nameTok);
          return makeConst(Value(), tVariant, nameTok);
        }
        if (isStaticClass(st)) errorAt("Class \"" + st->name + "\" is static, instantiation not allowed", nameTok);
        if (namedClass && isAbstractClass(st)) semanticErrorAt("Trying to create an instance of an abstract class", nameTok);
        return parseCallTo(all, classExpr, nameTok, true, true);
      }
      if (!r->isClassMethod && !r->isStatic && st->isClass) {
        errorAt("Class method or constructor expected", nameTok);
      } else if (namedClass && st->isClass && st->dispatch(r)->isAbstract) {
        // the class named has no body for it: only a descendant could
        semanticErrorAt("Trying to use an abstract class", nameTok);
      }
      // A static method gets no Self; the call is marked as having a class, not an object, as its
      // Self.
      Expr* e = parseCallTo(all, r->isStatic ? nullptr : classExpr, nameTok, true, false);
      if (auto* c = dynamic_cast<CallExpr*>(e)) c->selfIsClass = true;
      return e;
    }
    case Member::Field:
      if (m->field->isClassVar) {
        VarExpr* v = at<VarExpr>(nameTok);
        v->slot = m->field->globalSlot;
        m->field->used = true;
        v->level = 0;
        v->type = m->field->type;
        return v;
      }
      // An instance field through a class reference is refused and read as a Variant placeholder.
      errorAt("Object reference needed to read/write an object field", nameTok);
      return makeConst(Value(), tVariant, nameTok);
    case Member::Const: return makeConst(m->cnst->value, m->cnst->type, nameTok);
    case Member::Property: {
      const PropertyInfo* pr = m->prop;
      // A non-class property used through a class must be backed by class variables or by class or
      // static methods; the read or write case is told apart by whether ":=" follows.
      if (!pr->isClass) {
        if (pr->readField && !pr->readField->isClassVar) {
          errorAt("Object reference needed to read/write an object field", nameTok);
        } else if (!pr->readMethod && pr->writeField && !pr->writeField->isClassVar) {
          // a write-only property: said where it is written
          errorAt("Object reference needed to read/write an object field", tok());
        } else if (tok().kind == Tok::Assign && pr->writeMethod && !pr->writeMethod->isClassMethod &&
                   !pr->writeMethod->isStatic) {
          errorAt("Write access of property should be a static method", nameTok);
          errorAt("Class method or constructor expected", nameTok);
        } else if (tok().kind != Tok::Assign && pr->readMethod && !pr->readMethod->isClassMethod &&
                   !pr->readMethod->isStatic) {
          errorAt("Read access of property should be a static method", nameTok);
          errorAt("Class method or constructor expected", nameTok);
        }
      }
      PropertyExpr* pe = at<PropertyExpr>(nameTok);
      pe->prop = m->prop;
      pe->obj = classExpr;
      pe->type = m->prop->type;
      if (!m->prop->indexParams.empty() && accept(Tok::LBracket)) {
        do pe->index.push_back(parseExpr());
        while (accept(Tok::Comma));
        expect(Tok::RBracket, "\"]\"");
      }
      checkPropertyRead(m->prop, nameTok);
      return pe;
    }
  }
  return makeConst(Value(), tVariant, nameTok);
}

Expr* Parser::parsePostfix(Expr* e) {
  // Postfix operators repeat left to right: ".name", "[index]", a call of a routine value, and
  // "^".
  for (;;) {
    Token t = tok();
    if (t.kind == Tok::Dot) {
      ++p_;
      Token nt = tok();
      if (nt.kind != Tok::Ident) stop("Name expected");
      ++p_;
      e = parseMember(e, nt);
      continue;
    }
    if (t.kind == Tok::LBracket) {
      const Type* bt = e->type;
      // Indexing an object or a class reference uses the default indexed property of its class or
      // an ancestor; through a class reference only a class property qualifies.
      if (bt && (bt->kind == TK::Class || bt->kind == TK::ClassRef)) {
        // default indexed property
        const PropertyInfo* def = nullptr;
        for (StructInfo* s = bt->info; s && !def; s = s->parent)
          for (auto& [n, m] : s->members)
            if (m.kind == Member::Property && m.prop->isDefault) def = m.prop;
        // through a class reference only a class property serves
        if (def && bt->kind == TK::ClassRef && !def->isClass) def = nullptr;
        // With no default property the index is still read and a reported placeholder is returned,
        // ending the postfix chain.
        if (!def) {
          errorAt("Class \"" + bt->displayName() + "\" has no default property", t);
          // the index is read all the same
          ++p_;
          if (tok().kind != Tok::RBracket) {
            do parseExpr();
            while (accept(Tok::Comma));
          }
          expect(Tok::RBracket, "\"]\"");
          Expr* bad = makeConst(Value(), tVariant, t);
          reportedNames_.insert(bad);
          return bad;
        }
        ++p_;
        PropertyExpr* pe = at<PropertyExpr>(t);
        pe->prop = const_cast<PropertyInfo*>(def);
        pe->obj = e;
        pe->type = def->type;
        do pe->index.push_back(parseExpr());
        while (accept(Tok::Comma));
        expect(Tok::RBracket, "\"]\"");
        e = pe;
        continue;
      }
      ++p_;
      // "a[i, j]" is read as "a[i][j]": each index builds its own IndexExpr on the previous one,
      // and the unindexed base is kept for recovery.
      Expr* unindexed = e;
      bool firstIndex = true;
      Token sep = t;  // the "[" or the "," before the index
      do {
        Token it = tok();
        Expr* idx = parseExpr();
        // From the second index on, an element that cannot be indexed has its index read and
        // reported, and the expression stays the element.
        if (!firstIndex && e->type) {
          // an element that is no array (nor a string, an object or a variant) takes no further index
          const TK ek = e->type->kind;
          if (ek != TK::String && ek != TK::DynArray && ek != TK::StaticArray && ek != TK::Assoc && ek != TK::Variant &&
              ek != TK::Class) {
            errorAt("Too many indices", sep);
            sep = tok();
            continue;
          }
        }
        firstIndex = false;
        IndexExpr* ix = at<IndexExpr>(t);
        ix->base = e;
        ix->index = idx;
        const Type* ct = e->type;
        // An associative array converts the index to its key type and gives its element type.
        if (ct && ct->kind == TK::Assoc) {
          ix->isAssoc = true;
          ix->index = coerce(idx, ct->key, it);
          ix->type = ct->elem;
          e = ix;
          continue;
        }
        if (!ct || ct->kind == TK::Variant) {
          ix->type = tVariant;
        } else if (ct->kind == TK::String) {
          // Indexing a string gives a character.
          ix->isString = true;
          ix->type = tChar;
        } else if (ct->kind == TK::DynArray || ct->kind == TK::StaticArray) {
          ix->type = ct->elem;
        } else {
          errorAt("Array expected", t);
          ix->type = tVariant;
        }
        // A static array with an index type needs indices of that type (the same type object for
        // an enumeration); a constant index, or a cast of one, is checked against the bounds, with
        // False and True taken as 0 and 1.
        if (ct && ct->kind == TK::StaticArray && ct->index && idx->type) {
          // a static array is indexed by values of its index's type, within its bounds
          const Type* want = ct->index;
          const TK ik = idx->type->kind;
          const bool fits = (ik == TK::Variant && idx->type != tAnyType) ||
                            (want->kind == TK::Enum ? idx->type == want : ik == want->kind);
          if (!fits) {
            errorAt("Array index expected \"" + want->displayName() + "\" but got \"" + idx->type->displayName() + "\"", it);
          } else {
            auto* cast = dynamic_cast<CastExpr*>(idx);
            if (idx->isConstant() || (cast && cast->e && cast->e->isConstant())) {
              bool ok = true;
              Value v = constValue(idx, ok);
              if (ok && (v.t == VT::Int || v.t == VT::Bool)) {
                const int64_t n = v.t == VT::Bool ? (v.b ? 1 : 0) : v.i;
                if (n < ct->low) errorAt("Lower bound exceeded! Index " + std::to_string(n), tok());
                else if (n > ct->high) errorAt("Upper bound exceeded! Index " + std::to_string(n), tok());
              }
            }
          }
        } else if (ct && ct->kind == TK::String) {
          // Strings need integer indices; other arrays accept integers, enumerations, Booleans,
          // characters and variants, and a variant base also takes a string key.
          if (kindOf(idx) != TK::Integer && kindOf(idx) != TK::Variant) errorAt("Integer expression expected", tok());
        } else if (kindOf(idx) != TK::Integer && kindOf(idx) != TK::Variant && kindOf(idx) != TK::Enum &&
                   kindOf(idx) != TK::Boolean && !(idx->type && idx->type->isChar) &&
                   !(kindOf(ix->base) == TK::Variant && kindOf(idx) == TK::String)) {
          errorAt("Integer expected", it);
        }
        // an array element is reported where its index ends (at the "," or "]")
        if (!ix->isAssoc && (ct && (ct->kind == TK::DynArray || ct->kind == TK::StaticArray))) {
          ix->line = tok().line;
          ix->col = tok().col;
          ix->file = tok().file;
        }
        e = ix;
        sep = tok();
      } while (accept(Tok::Comma));
      if (!accept(Tok::RBracket)) {
        // the indices are not closed: the statement goes on with what stood before them
        error("\"]\" expected");
        // An unclosed index list gives back the expression as it stood before the "[", so the
        // statement continues without the failed indexing.
        return unindexed;
      }
      continue;
    }
    if (t.kind == Tok::LParen && e->type && e->type->kind == TK::FuncPtr) {
      // A routine value followed by "(" is called: the argument count is checked against its
      // signature and the non-var arguments are converted to the parameter types.
      Routine* sig = e->type->sig;
      std::vector<Routine*> c1{sig};
      std::vector<Expr*> args = parseArgs(&c1);
      if (args.size() > sig->params.size()) errorAt("Too many arguments", e);
      else if (static_cast<int>(args.size()) < sig->minArgs()) errorAt("More arguments expected", e);
      FuncPtrCallExpr* fc = at<FuncPtrCallExpr>(t);
      fc->fn = e;
      fc->sig = sig;
      for (size_t k = 0; k < args.size() && k < sig->params.size(); ++k)
        if (sig->params[k].mode != ParamMode::Var) args[k] = coerce(args[k], sig->params[k].type, t);
      fc->args = args;
      fc->type = sig->result ? sig->result : tVoid;
      e = fc;
      continue;
    }
    if (t.kind == Tok::Caret) {
      // "^" is consumed and the expression stays the same.
      ++p_;
      continue;
    }
    break;
  }
  return e;
}

void Parser::noMember(const Type* t, const Token& nameTok) {
  errorAt("There is no accessible member with name \"" + nameTok.text + "\" for type " +
              (t ? t->displayName() : std::string("void")),
          nameTok);
}

Expr* Parser::parseMember(Expr* base, const Token& nameTok) {
  // a member of a function value is a member of what the function returns
  if (base->type && base->type->kind == TK::FuncPtr && base->type->sig && base->type->sig->result &&
      base->type->sig->minArgs() == 0) {
    FuncPtrCallExpr* fc = at<FuncPtrCallExpr>(nameTok);
    fc->fn = base;
    fc->sig = base->type->sig;
    fc->type = fc->sig->result;
    base = fc;
  }
  const Type* bt = base->type;
  TK k = bt ? bt->kind : TK::Variant;
  const std::string& lower = nameTok.lower;
  // skipHelpersOnce_ holds for one member lookup only and is cleared here, so later lookups see
  // helpers again.
  const bool skipHelpers = skipHelpersOnce_;
  skipHelpersOnce_ = false;
  if (!skipHelpers) {
    StructInfo* h = nullptr;
    if (const Member* hm = helperMember(bt, lower, &h)) return helperMemberExpr(*hm, h, base, bt, nameTok);
  }
  if (!skipHelpers && !routineHelpers_.empty()) {
    std::vector<Routine*> cands;
    for (auto& [n, r] : routineHelpers_)
      if (n == lower && score(r->params[0].type, base, r->params[0].mode) >= 3) cands.push_back(r);
    if (!cands.empty()) {
      std::vector<Expr*> args{base};
      if (tok().kind == Tok::LParen)
        for (Expr* a : parseArgs()) args.push_back(a);
      return makeCall(cands, args, nullptr, nameTok, false, false, nullptr);
    }
  }
  if (k == TK::Record || k == TK::Class) {
    StructInfo* st = bt->info;
    const Member* m = st->findMember(lower);
    // A generic method is looked up only when no ordinary member has the name.
    if (GenericDecl* g = m ? nullptr : genericMethod(st, lower)) return genericMethodCall(g, base, nameTok);
    if (!m) {
      noMember(bt, nameTok);
      if (tok().kind == Tok::LParen) parseArgs();
      Expr* e = makeConst(Value(), tVariant, nameTok);
      reportedNames_.insert(e);
      return e;
    }
    checkCase(nameTok.text, m->declaredName, nameTok);
    // overloads keep their own visibility: those seen from here are the candidates
    std::vector<Routine*> seen;
    // Each overload is checked for visibility from here with its own owner and visibility; only
    // when none is visible is the member's visibility reported as a whole.
    if (m->kind == Member::Method) {
      for (Routine* r : methodsOf(st, lower, m->methods)) {
        Member one = *m;
        one.owner = r->owner ? r->owner : m->owner;
        one.visibility = r->isPrivate     ? Member::Visibility::Private
                         : r->isProtected ? Member::Visibility::Protected
                                          : Member::Visibility::Public;
        if (visibleHere(one)) seen.push_back(r);
      }
    }
    if (seen.empty()) checkVisible(*m, nameTok);
    switch (m->kind) {
      case Member::Field: {
        if (m->field->isClassVar) {
          VarExpr* v = at<VarExpr>(nameTok);
          v->slot = m->field->globalSlot;
        m->field->used = true;
          v->level = 0;
          v->type = m->field->type;
          return v;
        }
        FieldExpr* f = at<FieldExpr>(nameTok);
        f->base = base;
        f->index = m->field->index;
        f->readOnly = m->field->readOnly;
        fieldRefs_.push_back({f, m->field});
        m->field->used = true;
        f->isObject = st->isClass;
        f->type = m->field->type;
        return f;
      }
      case Member::Method: {
        // a constructor called on an instance makes a new object of that instance's class
        bool ctor = m->methods.front()->isConstructor && st->isClass;
        if (ctor && !(fn() && fn()->r && fn()->r->isConstructor))
          warnAt("Constructor invoked on instance outside of constructor", nameTok);
        std::vector<Routine*> all = methodsOf(st, lower, m->methods);
        // When only some overloads are visible, the call is flagged as overloaded so a failure
        // names overloaded versions.
        const bool fewer = !seen.empty() && seen.size() < all.size();
        Expr* call = parseCallTo(seen.empty() ? all : seen, base, nameTok, true, ctor, nullptr, fewer);
        if (ctor) call->type = st->type;
        return call;
      }
      case Member::Property: {
        PropertyExpr* pe = at<PropertyExpr>(nameTok);
        pe->prop = m->prop;
        pe->obj = base;
        pe->type = m->prop->type;
        // An indexed property requires "[" with its indices.
        if (!m->prop->indexParams.empty()) {
          expect(Tok::LBracket, "\"[\"");
          do pe->index.push_back(parseExpr());
          while (accept(Tok::Comma));
          expect(Tok::RBracket, "\"]\"");
        } else if (m->prop->reintroduced && tok().kind == Tok::LParen) {
          // code written for the method the property replaced still reads
          hintAt("Property \"" + m->prop->name + "\" reintroduced a method, you should remove empty brackets ()",
                 tok());
          ++p_;
          if (!accept(Tok::RParen)) stop("\")\" expected");
        } else if (tok().kind == Tok::LParen && !(m->prop->type && m->prop->type->kind == TK::FuncPtr)) {
          stop("Not a method");
        }
        checkPropertyRead(m->prop, nameTok);
        return pe;
      }
      case Member::Const: return makeConst(m->cnst->value, m->cnst->type, nameTok);
    }
  }
  if (k == TK::ClassRef) return parseStaticMember(bt->info, bt, nameTok, base);
  // Set methods Include, Exclude and Contains take exactly one argument; a missing one is replaced
  // by 0 after the error, and Include and Exclude also need an assignable set.
  if (k == TK::Set && (lower == "include" || lower == "exclude" || lower == "contains")) {
    std::vector<Expr*> args = parseArgs();
    SetExpr* se = at<SetExpr>(nameTok);
    se->op = lower == "include" ? SetOp::Include : lower == "exclude" ? SetOp::Exclude : SetOp::In;
    se->l = base;
    se->r = args.empty() ? makeConst(Value::fromInt(0), tInt, nameTok) : args[0];
    se->setType = bt;
    se->type = se->op == SetOp::In ? tBool : tVoid;
    if (args.size() != 1) errorAt("One argument expected", nameTok);
    if (se->op != SetOp::In && !base->isLValue()) errorAt("Variable expected", nameTok);
    return se;
  }
  if (k == TK::Assoc) {
    static const std::pair<const char*, ArrOp> ops[] = {{"length", ArrOp::Length}, {"count", ArrOp::Length},
                                                        {"keys", ArrOp::Keys}, {"delete", ArrOp::Delete},
                                                        {"clear", ArrOp::Clear}, {"contains", ArrOp::Contains}};
    for (auto& [name, op] : ops) {
      if (lower != name) continue;
      ArrayMethodExpr* am = at<ArrayMethodExpr>(nameTok);
      am->op = op;
      am->arr = base;
      std::vector<Token> argToks;
      Token closeTok;
      am->args = parsePseudoArgs(op, bt, argToks, closeTok);
      checkPseudoArgs(op, bt, am->args, argToks, closeTok);
      // Keys gives a dynamic array of the key type; Length an Integer, Clear nothing, Delete and
      // Contains a Boolean.
      if (op == ArrOp::Keys) {
        Type* d = pd_.newType(TK::DynArray, "");
        d->elem = bt->key;
        am->type = d;
      } else {
        am->type = op == ArrOp::Length ? tInt : op == ArrOp::Clear ? tVoid : tBool;
      }
      return am;
    }
    noMember(bt, nameTok);
    if (tok().kind == Tok::LParen) parseArgs();
    return makeConst(Value(), tVariant, nameTok);
  }
  if (k == TK::DynArray || k == TK::StaticArray) {
    static const std::pair<const char*, ArrOp> ops[] = {
        {"length", ArrOp::Length}, {"count", ArrOp::Length}, {"high", ArrOp::High}, {"low", ArrOp::Low},
        {"add", ArrOp::Add}, {"push", ArrOp::Push}, {"pop", ArrOp::Pop}, {"peek", ArrOp::Peek},
        {"indexof", ArrOp::IndexOf}, {"contains", ArrOp::Contains}, {"delete", ArrOp::Delete},
        {"insert", ArrOp::Insert}, {"join", ArrOp::Join}, {"reverse", ArrOp::Reverse}, {"sort", ArrOp::Sort},
        {"setlength", ArrOp::SetLength}, {"clear", ArrOp::Clear}, {"copy", ArrOp::Copy}, {"remove", ArrOp::Remove},
        {"swap", ArrOp::Swap}, {"map", ArrOp::Map}, {"filter", ArrOp::Filter}, {"foreach", ArrOp::ForEach},
        {"move", ArrOp::Move}, {"offset", ArrOp::Offset}, {"multiply", ArrOp::Multiply}, {"min", ArrOp::Min},
        {"max", ArrOp::Max}, {"pack", ArrOp::Pack}, {"reciprocal", ArrOp::Reciprocal}, {"multiplyadd", ArrOp::MultiplyAdd},
        {"offsetscaled", ArrOp::OffsetScaled}, {"dedup", ArrOp::Dedup}};
    static const char* proper[] = {"Length", "Count", "High", "Low", "Add", "Push", "Pop", "Peek", "IndexOf", "Contains",
                                   "Delete", "Insert", "Join", "Reverse", "Sort", "SetLength", "Clear", "Copy", "Remove", "Swap",
                                   "Map", "Filter", "ForEach", "Move", "Offset", "Multiply", "Min", "Max", "Pack",
                                   "Reciprocal", "MultiplyAdd", "OffsetScaled", "Dedup"};
    // The spelling of a known array method is compared with its proper form, whether or not the
    // method is then found.
    for (const char* pn : proper) {
      std::string l = pn;
      for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (l == lower) checkCase(nameTok.text, pn, nameTok);
    }
    for (auto& [name, op] : ops) {
      if (lower != name) continue;
      // a static array's bounds and size are known while compiling
      if (k == TK::StaticArray && (op == ArrOp::Low || op == ArrOp::High || op == ArrOp::Length) &&
          !(tok().kind == Tok::LParen && peek().kind != Tok::RParen)) {
        if (tok().kind == Tok::LParen) p_ += 2;
        if (dynamic_cast<VarExpr*>(base)) --varRefs_;  // the variable itself is not read
        return makeConst(Value::fromInt(op == ArrOp::Low ? bt->low : op == ArrOp::High ? bt->high : bt->high - bt->low + 1),
                         tInt, nameTok);
      }
      ArrayMethodExpr* am = at<ArrayMethodExpr>(nameTok);
      am->op = op;
      am->arr = base;
      std::vector<Token> argToks;
      Token closeTok;
      am->args = parsePseudoArgs(op, bt, argToks, closeTok);
      // Sort without a comparer needs elements of a kind with a natural order.
      if (op == ArrOp::Sort && am->args.empty() && bt->elem) {
        TK ek = bt->elem->kind;
        if (ek != TK::Integer && ek != TK::Float && ek != TK::String && ek != TK::Boolean && ek != TK::Enum &&
            ek != TK::Variant)
          errorAt("Array does not have a natural sort order", nameTok);
      }
      checkPseudoArgs(op, bt, am->args, argToks, closeTok);
      for (Expr* a : am->args)
        if (auto* ce = dynamic_cast<CastExpr*>(a)) ce->bareError = true;
      switch (op) {
        case ArrOp::Length:
        case ArrOp::High:
        case ArrOp::Low:
        case ArrOp::IndexOf:
        case ArrOp::Remove: am->type = tInt; break;
        case ArrOp::Contains: am->type = tBool; break;
        case ArrOp::Pop:
        // Pop and Peek give the element type; Copy and Filter a dynamic array of the same
        // elements; Map a dynamic array of the mapping routine's result type, or of Variant.
        case ArrOp::Peek: am->type = bt->elem; break;
        case ArrOp::Join: am->type = tStr; break;
        case ArrOp::Copy:
        case ArrOp::Filter: {
          Type* d = pd_.newType(TK::DynArray, "");
          d->elem = bt->elem;
          am->type = d;
          break;
        }
        case ArrOp::Map: {
          const Type* rt = !am->args.empty() && am->args[0]->type && am->args[0]->type->kind == TK::FuncPtr &&
                                   am->args[0]->type->sig && am->args[0]->type->sig->result
                               ? am->args[0]->type->sig->result
                               : tVariant;
          Type* d = pd_.newType(TK::DynArray, "");
          d->elem = rt;
          am->type = d;
          break;
        }
        case ArrOp::Offset:
        case ArrOp::Multiply:
        case ArrOp::Min:
        case ArrOp::Max:
        case ArrOp::Reciprocal:
        case ArrOp::MultiplyAdd:
        case ArrOp::OffsetScaled:
        case ArrOp::Reverse:
        case ArrOp::Swap:
        case ArrOp::Sort: am->type = bt; break;
        default: am->type = tVoid; break;
      }
      // Methods that resize, move elements or read from the end are refused on static arrays, and
      // the name is shown in its proper spelling.
      if ((op == ArrOp::Add || op == ArrOp::Push || op == ArrOp::Delete || op == ArrOp::Insert || op == ArrOp::SetLength ||
           op == ArrOp::Clear || op == ArrOp::Pop || op == ArrOp::Peek || op == ArrOp::Copy || op == ArrOp::Swap ||
           op == ArrOp::Remove || op == ArrOp::Move) &&
          k == TK::StaticArray) {
        std::string shown = nameTok.text;
        for (const char* pn : proper)
          if (lowerOf(pn) == lower) shown = pn;
        errorAt("Array method \"" + shown + "\" is restricted to dynamic arrays", nameTok);
      }
      return am;
    }
    noMember(bt, nameTok);
    if (tok().kind == Tok::LParen) parseArgs();
    return makeConst(Value(), tVariant, nameTok);
  }
  return parseHelperCall(base, nameTok);
}

Expr* Parser::parseHelperCall(Expr* base, const Token& nameTok) {
  const Type* bt = base->type;
  TK k = bt ? bt->kind : TK::Variant;
  const std::string& lower = nameTok.lower;
  // Length, High and Low on a string are built-in, and arguments after them are refused.
  if (k == TK::String && (lower == "length" || lower == "high" || lower == "low")) {
    checkCase(nameTok.text, lower == "length" ? "Length" : lower == "high" ? "High" : "Low", nameTok);
    ArrayMethodExpr* am = at<ArrayMethodExpr>(nameTok);
    am->op = lower == "length" ? ArrOp::Length : lower == "high" ? ArrOp::High : ArrOp::Low;
    am->arr = base;
    am->type = tInt;
    if (tok().kind == Tok::LParen && peek().kind == Tok::RParen) p_ += 2;
    else if (tok().kind == Tok::LParen) {
      errorAt("No parameters expected", peek());
      parseArgs();
    }
    return am;
  }
  // Name, ToString and QualifiedName on an enumeration build a name table from the type's
  // elements; only the qualified form sets an unknown text with the type name.
  if (k == TK::Enum && (lower == "name" || lower == "tostring" || lower == "qualifiedname")) {
    EnumNameExpr* en = at<EnumNameExpr>(nameTok);
    en->e = base;
    en->type = tStr;
    for (auto& ev : bt->enumValues)
      en->names.push_back({ev.second, lower == "qualifiedname" ? bt->name + "." + ev.first : ev.first});
    if (lower == "qualifiedname") en->unknown = bt->name + ".?";
    if (tok().kind == Tok::LParen && peek().kind == Tok::RParen) p_ += 2;
    return en;
  }
  // ".Value" on an enumeration value is the value itself.
  if (k == TK::Enum && lower == "value") return base;
  if (k == TK::String && lower == "setlength" && tok().kind == Tok::LParen) {
    // the method form of SetLength(s, n): the string is written in place
    std::vector<Expr*> args = parseArgs();
    if (args.size() != 1) {
      errorAt(args.empty() ? "More arguments expected" : "Too many arguments", nameTok);
      return makeConst(Value(), tVoid, nameTok);
    }
    if (kindOf(args[0]) != TK::Integer && kindOf(args[0]) != TK::Variant) errorAt("Integer expression expected", args[0]);
    ArrayMethodExpr* am = at<ArrayMethodExpr>(nameTok);
    am->op = ArrOp::SetLength;
    am->arr = base;
    am->args = {args[0]};
    am->type = tVoid;
    return am;
  }
  const Helper* table = nullptr;
  size_t n = 0;
  if (k == TK::String) {
    table = kStrHelpers;
    n = std::size(kStrHelpers);
  } else if (k == TK::Integer || k == TK::Enum) {
    table = kIntHelpers;
    n = std::size(kIntHelpers);
  } else if (k == TK::Float) {
    table = kFloatHelpers;
    n = std::size(kFloatHelpers);
  } else if (k == TK::Boolean) {
    table = kBoolHelpers;
    n = std::size(kBoolHelpers);
  }
  std::string fnName;
  int selfPos = 0;
  // The last matching entry wins; tables list some names twice with the same target.
  for (size_t i = 0; i < n; ++i)
    if (lower == table[i].name) {
      fnName = table[i].fn;
      selfPos = table[i].selfPos;
    }
  // A name not in the table is taken as the routine's own name, so "s.Foo(x)" calls a library
  // routine Foo(s, x) when one exists.
  if (fnName.empty()) fnName = nameTok.text;
  std::string fl = fnName;
  for (char& ch : fl) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  Symbol* s = lookupIn(builtinScope, fl);
  // On a variant, a name that is no library routine and has no "(" reads a member of a JSON object
  // held by the variant.
  if ((!s || s->kind != Symbol::Routines) && k == TK::Variant && tok().kind != Tok::LParen) {
    // a member of a JSON object held by the variant
    JsonMemberExpr* jm = at<JsonMemberExpr>(nameTok);
    jm->base = base;
    jm->name = nameTok.text;
    jm->type = tVariant;
    return jm;
  }
  if (!s || s->kind != Symbol::Routines) {
    if (k == TK::Variant)
      errorAt("Unknown name \"" + nameTok.text + "\"", nameTok);
    else
      noMember(bt, nameTok);
    if (tok().kind == Tok::LParen) parseArgs();
    return makeConst(Value(), tVariant, nameTok);
  }
  std::vector<Expr*> args;
  if (tok().kind == Tok::LParen) args = parseArgs(&s->routines);
  // The base goes in at selfPos, clamped to the argument count: "s.IndexOf('a')" becomes Pos('a',
  // s), and with no arguments the base is the only one.
  args.insert(args.begin() + std::min<size_t>(static_cast<size_t>(selfPos), args.size()), base);
  return makeCall(s->routines, args, nullptr, nameTok, false, false, nullptr);
}

Expr* Parser::parseBuiltinSpecial(const std::string& lower, const Token& t, bool& handled) {
  handled = false;
  static const std::set<std::string> names = {"inc", "dec", "length", "high", "low", "setlength", "ord", "succ", "pred",
                                               "assigned", "copy", "delete", "swap", "exceptobject", "insert",
                                               "print", "println", "default", "include", "exclude", "declared",
                                               "conditionaldefined"};
  // The flag is read and cleared first, so a return here never leaves it set for the next name.
  bool skipMembers = skipMembers_;
  skipMembers_ = false;
  if (!names.count(lower)) return nullptr;
  Symbol* s = lookup(lower);
  // A name declared by the script, or a member of the current class (unless members are skipped),
  // hides the built-in.
  if (s && !s->builtin) return nullptr;
  if (!skipMembers && fn() && fn()->st && fn()->st->findMember(lower)) return nullptr;
  static const std::set<std::string> bracketed = {"inc", "dec", "length", "high", "low", "setlength", "ord", "succ",
                                                   "pred", "assigned", "swap", "include", "exclude"};
  // These built-ins cannot stand without "(": the spelling is checked, the name consumed and the
  // missing bracket reported.
  if (!s && bracketed.count(lower) && peek().kind != Tok::LParen) {
    // these are no routines to name alone: they are always called
    handled = true;
    static const char* proper[] = {"Inc", "Dec", "Length", "High", "Low", "SetLength", "Ord", "Succ", "Pred",
                                   "Assigned", "Swap", "Include", "Exclude"};
    for (const char* n : proper)
      if (lowerOf(n) == lower) checkCase(t.text, n, t);
    ++p_;
    error("\"(\" expected");
    return makeConst(Value(), tVariant, t);
  }
  // ConditionalDefined compares a lowercased constant string with the defines in force at the end
  // of the text, and folds into a Boolean constant.
  if (lower == "conditionaldefined") {
    // whether the text defines the name (by the end of it): decided while compiling
    if (peek().kind != Tok::LParen) return nullptr;
    handled = true;
    ++p_;
    std::vector<Expr*> args = parseArgs();
    bool ok = false;
    if (args.size() == 1 && kindOf(args[0]) != TK::String && kindOf(args[0]) != TK::Variant) {
      errorAt("String expected", args[0]);
      return makeConst(Value::fromBool(false), tBool, t);
    }
    Value v = args.size() == 1 ? constValue(args[0], ok) : Value();
    if (!ok || v.t != VT::Str) {
      errorAt("Constant string expected", t);
      return makeConst(Value::fromBool(false), tBool, t);
    }
    std::string name;
    for (char ch : v.s) name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return makeConst(Value::fromBool(finalDefines.count(name) > 0), tBool, t);
  }
  // Declared folds into whether the constant string names something declared at this point.
  if (lower == "declared") {
    // whether a name is declared at this point of the text: decided while compiling
    if (peek().kind != Tok::LParen) return nullptr;
    handled = true;
    ++p_;
    std::vector<Expr*> args = parseArgs();
    bool ok = false;
    if (args.size() == 1 && kindOf(args[0]) != TK::String && kindOf(args[0]) != TK::Variant) {
      errorAt("String expected", args[0]);
      return makeConst(Value::fromBool(false), tBool, t);
    }
    Value v = args.size() == 1 ? constValue(args[0], ok) : Value();
    if (!ok || v.t != VT::Str) {
      errorAt("Constant string expected", t);
      return makeConst(Value::fromBool(false), tBool, t);
    }
    return makeConst(Value::fromBool(declaredName(v.s)), tBool, t);
  }
  if (lower == "print" || lower == "println") {
    // any number of values, printed one after the other
    if (peek().kind != Tok::LParen || peek(2).kind == Tok::RParen) {
      if (peek().kind != Tok::LParen || lower != "println") return nullptr;
    }
    handled = true;
    checkCase(t.text, lower == "print" ? "Print" : "PrintLn", t);
    ++p_;
    std::vector<Expr*> args = parseArgs();
    Expr* text = nullptr;
    // Each argument becomes a String cast that shows null values, and the pieces are joined with
    // "+", so one string goes to the library routine; no arguments give an empty string.
    for (size_t k = 0; k < args.size(); ++k) {
      Expr* a = args[k];
      if (a->type && a->type->kind == TK::Void && dynamic_cast<ArrayMethodExpr*>(a) && k + 1 == args.size())
        errorAt("Expression expected", toks_[p_ - 1]);  // an array method that gives nothing: no value at all
      else if (a->type && a->type->kind == TK::Void)
        errorAt("Argument " + std::to_string(k) + " expects type \"Variant\"", a);
      else if (a->type && a->type->kind == TK::ClassRef) {
        // said where the argument starts: at its left operand's start
        const Expr* first = a;
        while (auto* be = dynamic_cast<const BinaryExpr*>(first)) first = be->l;
        errorAt("Argument " + std::to_string(k) + " expects type \"Variant\" instead of \"" + a->type->displayName() + "\"",
                first);
      }
      CastExpr* cs = at<CastExpr>(t);
      cs->kind = CastKind::ToStr;
      // a class reference was refused above, in the words said for arguments
      cs->e = a->type && a->type->kind == TK::ClassRef ? a : coerce(a, tVariant, t);
      cs->showNull = true;
      cs->type = tStr;
      text = text ? makeBinary(Op::Add, text, cs, t) : cs;
    }
    if (!text) text = makeConst(Value::fromStr(""), tStr, t);
    return makeCall(s->routines, {text}, nullptr, t, false, false, nullptr);
  }
  // "Default(T)" for a known type folds into that type's default value.
  if (lower == "default" && peek().kind == Tok::LParen && peek(2).kind == Tok::Ident && peek(3).kind == Tok::RParen) {
    const Type* ty = findType(peek(2).lower);
    if (ty) {
      handled = true;
      p_ += 4;
      return makeConst(ty->defaultValue(), ty, t);
    }
  }
  if (lower == "exceptobject") {
    handled = true;
    ++p_;
    ExceptObjectExpr* e = at<ExceptObjectExpr>(t);
    const Type* et = findType("exception");
    e->type = et ? et : tVariant;
    return e;
  }
  // Everything after this needs "(" after the name.
  if (peek().kind != Tok::LParen) return nullptr;
  // High/Low of a type name
  if ((lower == "high" || lower == "low") && peek(2).kind == Tok::Ident && peek(3).kind == Tok::RParen) {
    const Token argTok = peek(2);
    const Type* ty = findType(peek(2).lower);
    if (ty) {
      handled = true;
      p_ += 4;
      bool hi = lower == "high";
      // For the Integer type, High and Low are the Int64 extremes; for enumerations and static
      // arrays, their bounds; for Boolean, True and False; other types are refused.
      if (ty->kind == TK::Integer) return makeConst(Value::fromInt(hi ? INT64_MAX : INT64_MIN), tInt, t);
      if (ty->kind == TK::Enum || ty->kind == TK::StaticArray) return makeConst(Value::fromInt(hi ? ty->high : ty->low), ty->kind == TK::Enum ? ty : tInt, t);
      if (ty->kind == TK::Boolean) return makeConst(Value::fromBool(hi), tBool, t);
      errorAt("Invalid argument type", argTok);
      return makeConst(Value(), tVariant, t);
    }
  }
  handled = true;
  {
    static const char* proper[] = {"Inc", "Dec", "Length", "High", "Low", "SetLength", "Ord", "Succ", "Pred",
                                   "Assigned", "Copy", "Delete", "Swap", "Insert"};
    for (const char* n : proper) {
      std::string l = n;
      for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (l == lower) checkCase(t.text, n, t);
    }
  }
  ++p_;
  // The position after the name is saved, so an unrecognised case can go back and parse a plain
  // library call.
  size_t save = p_;
  if (lower == "include" || lower == "exclude") {
    // Include(set, element): both are always there
    expect(Tok::LParen, "\"(\"");
    Token st = tok();
    Expr* set = parseExpr();
    expect(Tok::Comma, "\",\"");
    Expr* elem = parseExpr();
    expect(Tok::RParen, "\")\"");
    if (kindOf(set) != TK::Set) {
      errorAt("Set expected", st);
      return makeConst(Value(), tVoid, t);
    }
    checkCase(t.text, lower == "include" ? "Include" : "Exclude", t);
    SetExpr* se = at<SetExpr>(t);
    se->op = lower == "include" ? SetOp::Include : SetOp::Exclude;
    se->l = set;
    se->r = elem;
    se->setType = set->type;
    se->type = tVoid;
    if (!set->isLValue()) errorAt("Variable expected", set);
    return se;
  }
  std::vector<Expr*> args;
  if (lower == "swap") {
    // Swap(a, b): always two
    expect(Tok::LParen, "\"(\"");
    args.push_back(parseExpr());
    if (!accept(Tok::Comma)) {
      error("\",\" expected");
      accept(Tok::RParen);
      return makeConst(Value(), tVoid, t);
    }
    args.push_back(parseExpr());
    expect(Tok::RParen, "\")\"");
  } else {
    args = parseArgs();
  }
  auto need = [&](size_t lo, size_t hi) {
    if (args.size() < lo || args.size() > hi) {
      errorAt(args.size() < lo ? "More arguments expected" : "Too many arguments", t);
      return false;
    }
    return true;
  };
  if (lower == "inc" || lower == "dec") {
    if (!need(1, 2)) return makeConst(Value(), tVoid, t);
    // Inc and Dec become a compound assignment wrapped so the expression's value is the target
    // after the change; the step defaults to 1, and the target must be a writable variable.
    CompoundAssignStmt* ca = at<CompoundAssignStmt>(t);
    ca->target = args[0];
    ca->op = lower == "inc" ? Op::Add : Op::Sub;
    ca->value = args.size() > 1 ? args[1] : makeConst(Value::fromInt(1), tInt, t);
    if (!args[0]->isLValue() || args[0]->isConstant())
      errorAt("Argument 0 (a) cannot be passed as Var-parameter", args[0]);
    else if (args.size() > 1 && kindOf(args[0]) == TK::Integer && kindOf(args[1]) != TK::Integer &&
             kindOf(args[1]) != TK::Variant)
      errorAt("Integer expected", toks_[p_ - 1]);  // where the argument ends
    checkNotCapturedByRef(args[0]);
    StmtExpr* se = at<StmtExpr>(t);
    se->s = ca;
    se->after = args[0];
    se->type = args[0]->type;
    return se;
  }
  if (lower == "swap") {
    if (!need(2, 2)) return makeConst(Value(), tVoid, t);
    // two variables of one type; a routine's address stands as a value to check the types of
    auto variable = [](const Expr* e) { return e->isLValue() || dynamic_cast<const FuncRefExpr*>(e); };
    const Type* t0 = args[0]->type;
    const Type* t1 = args[1]->type;
    if (!variable(args[0])) {
      errorAt("Variable expected", args[0]);
      return makeConst(Value(), tVoid, t);
    }
    if (!variable(args[1])) {
      errorAt("Variable expected", args[1]);
      return makeConst(Value(), tVoid, t);
    }
    if (t0 && t1 && t0 != t1 && t0->displayName() != t1->displayName()) {
      errorAt("Incompatible types: \"" + t0->displayName() + "\" and \"" + t1->displayName() + "\"", t);
      return makeConst(Value(), tVoid, t);
    }
    // swap through a hidden temporary
    int slot = newSlot(args[0]->type);
    Symbol tmp;
    tmp.slot = slot;
    tmp.level = level();
    tmp.type = args[0]->type;
    BlockStmt* b = at<BlockStmt>(t);
    AssignStmt* a1 = at<AssignStmt>(t);
    a1->target = varRef(&tmp, t);
    a1->value = args[0];
    AssignStmt* a2 = at<AssignStmt>(t);
    a2->target = args[0];
    a2->value = args[1];
    AssignStmt* a3 = at<AssignStmt>(t);
    a3->target = args[1];
    a3->value = varRef(&tmp, t);
    b->body = {a1, a2, a3};
    StmtExpr* se = at<StmtExpr>(t);
    se->s = b;
    se->type = tVoid;
    return se;
  }
  if (lower == "length" || lower == "high" || lower == "low") {
    if (!need(1, 1)) return makeConst(Value(), tInt, t);
    TK k = kindOf(args[0]);
    // High and Low of an enumeration or integer value fold into the type's bounds, and of a static
    // array into its index bounds; Length of these stays a run-time operation.
    if (k == TK::Enum && lower != "length") {
      const Type* ty = args[0]->type;
      return makeConst(Value::fromInt(lower == "high" ? ty->high : ty->low), ty, t);
    }
    // the range of the integer type itself
    if (k == TK::Integer && lower != "length")
      return makeConst(Value::fromInt(lower == "high" ? std::numeric_limits<int64_t>::max()
                                                      : std::numeric_limits<int64_t>::min()),
                       tInt, t);
    if (k == TK::Void)
      errorAt("Invalid Operands", args[0]);
    else if (k != TK::String && k != TK::DynArray && k != TK::StaticArray && k != TK::Variant && k != TK::Assoc)
      errorAt("Invalid argument type", args[0]);
    if (k == TK::StaticArray && lower != "length") {
      const Type* ty = args[0]->type;
      return makeConst(Value::fromInt(lower == "high" ? ty->high : ty->low), tInt, t);
    }
    ArrayMethodExpr* am = at<ArrayMethodExpr>(t);
    am->op = lower == "length" ? ArrOp::Length : lower == "high" ? ArrOp::High : ArrOp::Low;
    am->arr = args[0];
    am->type = tInt;
    return am;
  }
  if (lower == "setlength") {
    if (!need(2, 2)) return makeConst(Value(), tVoid, t);
    ArrayMethodExpr* am = at<ArrayMethodExpr>(t);
    am->op = ArrOp::SetLength;
    am->arr = args[0];
    am->args = {args[1]};
    am->type = tVoid;
    // For a dynamic array the new length goes through the shared pseudo-method argument check; for
    // other targets it must be an integer or a variant.
    if (kindOf(args[0]) == TK::DynArray) checkPseudoArgs(am->op, args[0]->type, am->args, argStarts(am->args), t);
    else if (kindOf(args[1]) != TK::Integer && kindOf(args[1]) != TK::Variant) errorAt("Integer expression expected", args[1]);
    return am;
  }
  if (lower == "ord") {
    if (!need(1, 1)) return makeConst(Value(), tInt, t);
    // an ordinal value (or a character, or what a variant holds)
    if (TK k = kindOf(args[0]); k != TK::Integer && k != TK::Enum && k != TK::Boolean && k != TK::String &&
                                k != TK::Variant && k != TK::Float) {
      errorAt("Invalid Operands", args[0]);
      return makeConst(Value::fromInt(0), tInt, t);
    }
    CastExpr* c = at<CastExpr>(t);
    c->kind = CastKind::ToInt;
    c->e = args[0];
    c->type = tInt;
    if (args[0]->isConstant()) {
      bool ok = true;
      Value v = constValue(c, ok);
      if (ok) return makeConst(v, tInt, t);
    }
    return c;
  }
  if (lower == "succ" || lower == "pred") {
    if (!need(1, 2)) return makeConst(Value(), tInt, t);
    // Succ and Pred are built as addition or subtraction of the step (default 1), and keep an
    // enumeration's type.
    Expr* e = makeBinary(lower == "succ" ? Op::Add : Op::Sub, args[0],
                         args.size() > 1 ? args[1] : makeConst(Value::fromInt(1), tInt, t), t);
    if (kindOf(args[0]) == TK::Enum) e->type = args[0]->type;
    return e;
  }
  if (lower == "assigned") {
    if (!need(1, 1)) return makeConst(Value(), tBool, t);
    // a reference: an object, a class, a routine, an array or what a variant holds
    if (TK k = kindOf(args[0]); k != TK::Class && k != TK::ClassRef && k != TK::FuncPtr && k != TK::Nil &&
                                k != TK::Variant && k != TK::DynArray) {
      errorAt("Invalid argument type", args[0]);
      return makeConst(Value::fromBool(false), tBool, t);
    }
    BinaryExpr* b = at<BinaryExpr>(t);
    b->op = Op::Ne;
    b->l = args[0];
    b->r = makeConst(Value::nilObj(), tNil, t);
    b->type = tBool;
    return b;
  }
  // Copy, Delete and Insert on dynamic arrays become array methods; Insert(value, arr, index)
  // reorders its arguments to (index, value), with a missing index becoming 0.
  if ((lower == "copy" || lower == "delete" || lower == "insert") && !args.empty()) {
    int arrArg = lower == "insert" ? 1 : 0;
    if (static_cast<int>(args.size()) > arrArg) {
      TK k = kindOf(args[arrArg]);
      if (k == TK::DynArray) {
        ArrayMethodExpr* am = at<ArrayMethodExpr>(t);
        am->op = lower == "copy" ? ArrOp::Copy : lower == "delete" ? ArrOp::Delete : ArrOp::Insert;
        am->arr = args[arrArg];
        if (lower == "insert") am->args = {args.size() > 2 ? args[2] : makeConst(Value::fromInt(0), tInt, t), args[0]};
        else am->args.assign(args.begin() + 1, args.end());
        am->type = lower == "copy" ? args[0]->type : tVoid;
        checkPseudoArgs(am->op, am->arr->type, am->args, argStarts(am->args), t);
        return am;
      }
    }
  }
  // the ordinary library routine
  p_ = save;
  if (!s || s->kind != Symbol::Routines) {
    errorAt("Unknown name \"" + t.text + "\"", t);
    parseArgs();
    return makeConst(Value(), tVariant, t);
  }
  return makeCall(s->routines, parseArgs(&s->routines), nullptr, t, false, false, nullptr);
}

}  // namespace vscript
