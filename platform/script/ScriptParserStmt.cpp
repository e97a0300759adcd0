// Statements: blocks, assignments, conditionals, loops, case, exceptions and flow control.
#include <algorithm>
#include <cctype>
#include <set>

#include "ScriptInterpreter.h"
#include "ScriptParser.h"

namespace vscript {

namespace {

// Puts a value back when the scope ends (also when a compile stop passes through).
template <class T>
struct Restore {
  // The variable that gets its old value back when the Restore goes out of scope; it must outlive
  // the Restore.
  T& ref;
  // The value to write back, given when the Restore is built: Restore<int>{x, x} keeps x's value
  // from before any later change.
  T saved;
  // The write-back runs on a normal exit and also when a compile stop throws through the scope, so
  // an outer finally block's depth is never lost.
  ~Restore() { ref = saved; }
};

// Only an identifier token can close a list, because keywords arrive as identifiers; matching uses
// the lowered text, so "END" and "end" both match.
bool isEnder(const Token& t, std::initializer_list<const char*> enders) {
  if (t.kind != Tok::Ident) return false;
  for (const char* e : enders)
    if (t.lower == e) return true;
  return false;
}

}  // namespace

// A null expression or one with no type passes, and so does a Variant, whose kind is known only
// when run; only a typed expression of another kind fails.
bool isBooleanLike(const Expr* e) {
  return !e || !e->type || e->type->kind == TK::Boolean || e->type->kind == TK::Variant;
}

// Uses the same rule as the Boolean test: null, untyped and Variant expressions pass, and any
// other typed kind fails.
bool isStringLike(const Expr* e) {
  return !e || !e->type || e->type->kind == TK::String || e->type->kind == TK::Variant;
}

// The scope opens after "begin" and closes before "end", so variables declared among the block's
// statements are gone after it; the statement list stops at "end" without taking it, and expectKw
// takes it.
BlockStmt* Parser::parseBlock() {
  Token t = tok();
  BlockStmt* b = at<BlockStmt>(t);
  expectKw("begin");
  pushScope();
  parseStatementList(b->body, {"end"});
  popScope();
  expectKw("end");
  return b;
}

namespace {

// Whether a statement can leave the loop around it by a break (or, with exits, also by leaving the
// routine), looking into everything but nested loops (whose exits leave the routine all the same).
bool leavesLoop(const Stmt* s, bool exits = false, bool nested = false) {
  // Order inside a block is not looked at: a break anywhere in the statement tree counts, even
  // after an exit.
  if (!s) return false;
  // A break leaves only the innermost loop, so it counts only outside nested loops; an exit leaves
  // every loop, so it counts whenever exits are asked for.
  if (auto* f = dynamic_cast<const FlowStmt*>(s))
    return (f->flow == Flow::Break && !nested) || (exits && f->flow == Flow::Exit);
  // Nested loops are searched only when exits count, with nested set so that their own breaks are
  // ignored; without exits a nested loop reaches the final false.
  if (exits) {
    if (auto* w = dynamic_cast<const WhileStmt*>(s)) return leavesLoop(w->body, true, true);
    if (auto* r = dynamic_cast<const RepeatStmt*>(s)) return leavesLoop(r->body, true, true);
    if (auto* f = dynamic_cast<const ForStmt*>(s)) return leavesLoop(f->body, true, true);
    if (auto* f = dynamic_cast<const ForInStmt*>(s)) return leavesLoop(f->body, true, true);
  }
  // Passes the current flags unchanged to the children of blocks, branches and try statements.
  auto leaves = [&](const Stmt* x) { return leavesLoop(x, exits, nested); };
  // Example: "while true do begin x := 1; if x > 2 then break end" finds the break through the
  // block and the if, so no infinite-loop warning is given.
  if (auto* b = dynamic_cast<const BlockStmt*>(s)) return std::any_of(b->body.begin(), b->body.end(), leaves);
  if (auto* i = dynamic_cast<const IfStmt*>(s)) return leaves(i->then) || leaves(i->els);
  if (auto* c = dynamic_cast<const CaseStmt*>(s))
    return leaves(c->els) ||
           std::any_of(c->branches.begin(), c->branches.end(), [&](const CaseBranch& b) { return leaves(b.body); });
  if (auto* t = dynamic_cast<const TryExceptStmt*>(s))
    return leaves(t->body) || leaves(t->els) ||
           std::any_of(t->handlers.begin(), t->handlers.end(), [&](const ExceptHandler& h) { return leaves(h.body); });
  if (auto* t = dynamic_cast<const TryFinallyStmt*>(s)) return leaves(t->body) || leaves(t->fin);
  return false;
}

// Only a ConstExpr holding a Boolean equal to want passes; any other condition gives false, even
// one that always has that value when run.
bool constantBool(const Expr* e, bool want) {
  auto* c = dynamic_cast<const ConstExpr*>(e);
  return c && c->v.t == VT::Bool && c->v.b == want;
}

}  // namespace

namespace {

// Library functions whose result depends on their arguments only, and that do nothing else.
bool statelessFunction(const std::string& lower) {
  // The set is built on the first call; its names are all lower case, so callers must lower a
  // routine's name before asking.
  static const std::set<std::string> names = {
      "inttostr", "strtoint", "strtointdef", "strtofloat", "strtofloatdef", "floattostr", "inttohex", "hextoint",
      "booltostr", "strtobool", "chr", "ord", "uppercase", "lowercase", "ansiuppercase", "ansilowercase", "trim",
      "trimleft", "trimright", "copy", "pos", "posex", "stringofchar", "dupestring", "reversestring", "sametext",
      "comparetext", "comparestr", "quotedstr", "leftstr", "rightstr", "midstr", "strbeginswith", "strendswith",
      "strcontains", "abs", "sqr", "sqrt", "sin", "cos", "tan", "arctan", "exp", "ln", "log10", "log2", "power",
      "round", "trunc", "floor", "ceil", "frac", "int", "min", "max", "clamp", "sign", "odd", "isnan", "isinfinite"};
  return names.count(lower) > 0;
}

}  // namespace

// A call of such a function on constants: a value computed while compiling and dropped.
bool Parser::isStatelessCall(const CallExpr* call) {
  // Only native routines called without an object are looked at; a method call on an object never
  // counts as a constant instruction.
  if (!call->r || !call->r->native || call->self) return false;
  std::string lower = call->r->name;
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!statelessFunction(lower)) return false;
  // Example: IntToStr(5) passes, IntToStr(x) does not; a call with no arguments passes this test.
  return std::all_of(call->args.begin(), call->args.end(),
                     [](const Expr* a) { return a && dynamic_cast<const ConstExpr*>(a) != nullptr; });
}

namespace {

// Whether every way through a statement leaves the routine (an exit or a raise; a break or continue
// stays in the routine).
bool leavesRoutine(const Stmt* s) {
  // Here "leaves" means certainly leaves: any construct that can be skipped or run zero times
  // gives false, and for loops and try statements always give false.
  if (!s) return false;
  if (auto* f = dynamic_cast<const FlowStmt*>(s)) return f->flow == Flow::Exit;
  // A raise counts as leaving whether or not a handler around it would catch it.
  if (dynamic_cast<const RaiseStmt*>(s) != nullptr) return true;
  if (auto* b = dynamic_cast<const BlockStmt*>(s)) {
    // Statements are taken in order, so the first one that leaves decides; an exit returns true
    // before the FlowStmt test below, so that test only stops at a break or continue.
    for (const Stmt* x : b->body) {
      if (leavesRoutine(x)) return true;
      if (dynamic_cast<const FlowStmt*>(x) != nullptr) return false;  // a break or continue first
    }
    return false;
  }
  // An if without else can fall through, so both branches must leave.
  if (auto* i = dynamic_cast<const IfStmt*>(s)) return i->els && leavesRoutine(i->then) && leavesRoutine(i->els);
  // A case can fall through when no branch matches, so it needs an else part, and every branch and
  // the else must leave.
  if (auto* c = dynamic_cast<const CaseStmt*>(s))
    return c->els && leavesRoutine(c->els) &&
           std::all_of(c->branches.begin(), c->branches.end(), [](const CaseBranch& b) { return leavesRoutine(b.body); });
  // A while loop may run zero times, so only a literal true condition together with a leaving body
  // counts.
  if (auto* w = dynamic_cast<const WhileStmt*>(s)) return constantBool(w->cond, true) && leavesRoutine(w->body);
  // A repeat body always runs once, so the body alone decides.
  if (auto* r = dynamic_cast<const RepeatStmt*>(s)) return leavesRoutine(r->body);
  return false;
}

}  // namespace

// Unlike leavesRoutine, a break or continue also ends the flow here, since nothing after it in the
// same list runs.
bool Parser::endsFlow(const Stmt* s) {
  if (!s) return false;
  if (dynamic_cast<const FlowStmt*>(s) != nullptr || dynamic_cast<const RaiseStmt*>(s) != nullptr) return true;
  // nothing after it runs when every way through it ends the flow
  if (auto* b = dynamic_cast<const BlockStmt*>(s)) return !b->body.empty() && endsFlow(b->body.back());
  // Example: "if a then exit else raise E" ends the flow; without the else part, the code after it
  // is reachable.
  if (auto* i = dynamic_cast<const IfStmt*>(s)) return i->els && endsFlow(i->then) && endsFlow(i->els);
  if (auto* c = dynamic_cast<const CaseStmt*>(s))
    return c->els && endsFlow(c->els) &&
           std::all_of(c->branches.begin(), c->branches.end(), [](const CaseBranch& b) { return endsFlow(b.body); });
  // a loop whose body always leaves the routine (a loop that merely never ends is warned about as such)
  if (dynamic_cast<const WhileStmt*>(s) != nullptr || dynamic_cast<const RepeatStmt*>(s) != nullptr)
    return leavesRoutine(s);
  // For and for-in loops, try statements and everything else give false, so no unreachable-code
  // warning follows them.
  return false;
}

// '"end" expected but "else" found': what closes the list, and what stands there instead.
std::string Parser::enderExpected(std::initializer_list<const char*> enders) {
  // Example: enders {"except", "finally"} with "end" next give "\"except\" or \"finally\" expected
  // but \"end\" found".
  std::string s;
  for (const char* e : enders) s += (s.empty() ? "\"" : " or \"") + std::string(e) + "\"";
  const Token& t = tok();
  // A plain identifier, or an escaped keyword, is shown only as "identifier"; a keyword is shown
  // quoted in lower case; any other token is shown quoted as written.
  std::string found = t.kind == Tok::Ident && (!isKeyword(t.lower) || t.escaped) ? "identifier"
                      : t.kind == Tok::Ident                                    ? "\"" + t.lower + "\""
                                                                                : "\"" + t.text + "\"";
  return s + " expected but " + found + " found";
}

// A statement that starts with a keyword is placed at that keyword; otherwise at the first
// top-level "(" after the first token (a call's arguments), or at the first top-level assignment
// operator, or else at its first token.
const Token& Parser::statementPlace(size_t from, size_t to) const {
  const Token& first = toks_[from];
  if (first.kind != Tok::Ident || (isKeyword(first.lower) && !first.escaped)) return first;
  // Depth counts open parentheses and brackets. For "a[i] := 1", "[" raises it to 1 and "]" lowers
  // it to 0, so ":=" is found at depth 0 and returned.
  int depth = 0;
  // The scan stops at the statement's end and never reads past the token vector.
  for (size_t k = from; k < to && k < toks_.size(); ++k) {
    const Tok x = toks_[k].kind;
    if (depth == 0 && x == Tok::LParen && k > from) return toks_[k];
    if (depth == 0 && (x == Tok::Assign || x == Tok::PlusAssign || x == Tok::MinusAssign || x == Tok::MulAssign ||
                       x == Tok::DivAssign))
      return toks_[k];
    if (x == Tok::LParen || x == Tok::LBracket) ++depth;
    else if ((x == Tok::RParen || x == Tok::RBracket) && depth > 0) --depth;
  }
  return first;
}

// Parses statements until one of the enders or the end of the text; the ender is left for the
// caller to take.
void Parser::parseStatementList(std::vector<Stmt*>& out, std::initializer_list<const char*> enders, bool routineBody) {
  // These words can only follow a statement, so meeting one where a statement should begin stops
  // with the "expected but ... found" message.
  static const char* const notStatements[] = {"else", "until", "then", "do", "of", "except", "finally", "end", "ensure"};
  // Only the first unreachable statement of each list is warned about.
  bool warnedUnreachable = false;
  while (tok().kind != Tok::End && !isEnder(tok(), enders)) {
    for (const char* w : notStatements)
      if (isKw(w)) stop(enderExpected(enders));
    // The declared variables are appended to out as statements, so their initialisation runs in
    // order with the other statements.
    if (isKw("var")) {
      ++p_;
      parseVarDecl(false, &out, true);
    } else if (isKw("const")) {
      ++p_;
      parseConstDecl(&out);
    } else if (isKw("operator") && globalOperatorAhead()) {
      parseGlobalOperator();
      continue;
    } else if (isKw("type") && !fns_.empty()) {
      ++p_;
      parseTypeSection();
      continue;
    } else if ((isKw("procedure") || isKw("function")) && peek().kind == Tok::Ident && !fns_.empty()) {
      // a nested routine declared among the statements
      parseDeclaration(&out, false);
      continue;
    } else {
      Token st = tok();
      const size_t from = p_;
      Stmt* s = parseStatement();
      if (s) {
        // Example: "exit; x := 1" warns at "x := 1", because the previous statement, the exit,
        // ends the flow.
        if (!out.empty() && !warnedUnreachable && endsFlow(out.back())) {
          // In a routine body the warning points at the statement's first token; elsewhere it
          // points at the place statementPlace picks.
          warnAt("Unreachable code", routineBody ? st : statementPlace(from, p_));
          warnedUnreachable = true;
        }
        // An empty statement gives null: it is neither stored nor checked as unreachable.
        out.push_back(s);
      }
    }
    // The last statement before an ender may go without a semicolon.
    if (isEnder(tok(), enders)) break;
    // When a semicolon is missing at the end of the text, the loop breaks so that the check below
    // gives "End of block expected"; any other token there stops with the ender message.
    if (!accept(Tok::Semi)) {
      if (tok().kind == Tok::End) break;
      stop(enderExpected(enders));
    }
  }
  // the text ended inside the block
  if (tok().kind == Tok::End) stop("End of block expected");
}

Stmt* Parser::parseStatement() {
  // Caps recursion at 200 nested statements; the counter is lowered here by hand because the Dec
  // guard below is not built yet.
  if (++depth_ > 200) {
    --depth_;
    error("Statement nested too deeply");
    // Thrown as EngineFault rather than through stop, after the error has been recorded.
    throw EngineFault{"nesting"};
  }
  // Lowers the depth on every return and when a stop or fault throws through.
  struct Dec {
    int& d;
    ~Dec() { --d; }
  } dec{depth_};
  Token t = tok();
  // A bare semicolon is an empty statement: null, with the semicolon left for the list to take.
  if (t.kind == Tok::Semi) return nullptr;
  if (t.kind == Tok::End) stop("End of block expected");
  // Tokens that are not identifiers, such as "(" or a literal, can only begin an expression
  // statement.
  if (t.kind != Tok::Ident) return parseSimpleStatement();
  if (isKw("begin")) return parseBlock();
  if (isKw("if")) return parseIf();
  if (isKw("while")) return parseWhile();
  if (isKw("repeat")) return parseRepeat();
  if (isKw("for")) return parseFor();
  if (isKw("case")) return parseCase();
  if (isKw("try")) return parseTry();
  if (isKw("raise")) return parseRaise();
  // "exit" is the flow statement unless a non-builtin symbol of that name is declared; then it is
  // parsed as an ordinary call.
  if (isKw("exit") && !(lookup("exit") && !lookup("exit")->builtin)) return parseExit();
  // A following ":=" means a variable named break or continue is being assigned, so these words
  // stay names there.
  if ((isKw("break") || isKw("continue")) && peek().kind != Tok::Assign) {
    ++p_;
    // Misplaced break or continue still builds the node after the error, so parsing goes on.
    if (loopDepth_ == 0)
      errorAt(std::string(t.lower == "break" ? "\"Break\"" : "\"Continue\"") + " outside of loop", t);
    else if (loopDepth_ == finallyLoopDepth_)
      errorAt("Direct \"Break\" or \"Continue\" not allowed in \"Finally\" block", t);
    FlowStmt* f = at<FlowStmt>(t);
    f->flow = t.lower == "break" ? Flow::Break : Flow::Continue;
    return f;
  }
  // Uses the same rule as exit: a user declaration of "assert" makes it an ordinary call. The
  // condition must be Boolean-like, and the optional second argument string-like.
  if (isKw("assert") && !(lookup("assert") && !lookup("assert")->builtin)) {
    ++p_;
    AssertStmt* a = at<AssertStmt>(t);
    expect(Tok::LParen, "\"(\"");
    Token ct = tok();
    a->cond = parseExpr();
    if (!isBooleanLike(a->cond)) errorAt("Boolean expected", ct);
    if (accept(Tok::Comma)) {
      Token mt = tok();
      a->msg = parseExpr();
      if (!isStringLike(a->msg)) errorAt("String expected", mt);
    }
    expect(Tok::RParen, "\")\"");
    return a;
  }
  // Each declaration goes into the statement's own block and scope, so the variables are visible
  // to the body only.
  if (isKw("with")) {
    // "with a := expr, b : T = expr do stmt": variables scoped to the statement
    ++p_;
    BlockStmt* b = at<BlockStmt>(t);
    pushScope();
    do parseVarDecl(false, &b->body, true);
    while (accept(Tok::Comma));
    expectKw("do");
    Stmt* body = parseStatement();
    if (body) b->body.push_back(body);
    popScope();
    return b;
  }
  // These words close an enclosing construct, so an empty statement is returned and the caller
  // sees them; "if c then else x" gets a null then part this way.
  if (isKw("end") || isKw("else") || isKw("until") || isKw("except") || isKw("finally")) return nullptr;
  return parseSimpleStatement();
}

namespace {

// A property of an object in a variable whose write needs the object itself: a field or a virtual setter.
bool writeNeedsObject(Expr* target) {
  // Only an unindexed property reached straight through a class-typed variable qualifies; indexed
  // properties and ones reached through other expressions give false.
  auto* pe = dynamic_cast<PropertyExpr*>(target);
  if (!pe || !dynamic_cast<VarExpr*>(pe->obj) || !pe->obj->type || pe->obj->type->kind != TK::Class ||
      !pe->index.empty())
    return false;
  const PropertyInfo* p = pe->prop;
  // True for an instance field (not a class variable) or for a setter with a virtual slot (vIndex
  // >= 0); makeAssign builds a PropertyAssignStmt for these.
  return (p->writeField && !p->writeField->isClassVar) || (p->writeMethod && p->writeMethod->vIndex >= 0);
}

}  // namespace

namespace {

// Whether a FOR..IN variable of type v can take the array's elements of type e.
bool forInAccepts(const Type* v, const Type* e) {
  // The same type, or a Variant on either side, always fits.
  if (v == e || v->kind == TK::Variant || e->kind == TK::Variant) return true;
  // Class elements must inherit from the variable's class; when either side has no class info, the
  // pair is accepted.
  if (v->kind == TK::Class && e->kind == TK::Class) return !v->info || !e->info || e->info->inheritsFrom(v->info);
  const bool simple = v->kind == TK::Integer || v->kind == TK::Float || v->kind == TK::String || v->kind == TK::Boolean;
  const bool simpleE =
      e->kind == TK::Integer || e->kind == TK::Float || e->kind == TK::String || e->kind == TK::Boolean;
  // If either side is a simple scalar, the kinds must match exactly: an Integer variable over
  // Float elements is rejected.
  if (simple || simpleE) return v->kind == e->kind;
  return true;
}

}  // namespace

// For-loop counters are kept as (level, slot) pairs for the loops open around the current point,
// so two references to the same variable match whatever their spelling.
bool Parser::isForVar(const Expr* target) const {
  auto* v = dynamic_cast<const VarExpr*>(target);
  return v && std::find(forVars_.begin(), forVars_.end(), std::make_pair(v->level, v->slot)) != forVars_.end();
}

// A hint is given only when the body is a bare semicolon, and only if a hint text is passed;
// loopDepth_ is raised for the body alone, so break and continue are accepted there.
Stmt* Parser::parseLoopBody(const char* hint) {
  if (hint && tok().kind == Tok::Semi) hintAt(hint, tok());
  ++loopDepth_;
  Stmt* body = parseStatement();
  --loopDepth_;
  return body;
}

// On the errors below, the value is still kept, in an ExprStmt, so the statement tree stays
// complete; otherwise it picks a specialised assignment node when one fits.
Stmt* Parser::makeAssign(Expr* target, Expr* value, const Token& t) {
  // failedOps_ holds expressions whose operator could not be resolved, so they have no value to
  // store.
  if (!failedOps_.empty() && failedOps_.count(value)) {
    errorAt("Assignment's right-side-argument has no return type", t);
    ExprStmt* es = at<ExprStmt>(t);
    es->e = value;
    return es;
  }
  if (dynamic_cast<ArrayMethodExpr*>(value) && value->type && value->type->kind == TK::Void) {
    // an array method that gives nothing leaves the assignment without a value where it ends
    errorAt("Expression expected", tok());
    ExprStmt* es = at<ExprStmt>(t);
    es->e = value;
    return es;
  }
  // Records the target variable as written, by level and slot.
  if (auto* v = dynamic_cast<const VarExpr*>(target)) writtenVars_.insert({v->level, v->slot});
  // The warning points at the target itself rather than at ":=".
  if (isForVar(target)) {
    Token at = t;
    at.line = target->line;
    at.col = target->col;
    at.file = target->file;
    warnAt("Assignment to FOR-Loop variable", at);
  }
  // A read-only field can be assigned only inside a constructor.
  if (auto* fe = dynamic_cast<FieldExpr*>(target); fe && fe->readOnly && !(fn() && fn()->r && fn()->r->isConstructor))
    errorAt("Cannot assign a value to the left-side argument", t);
  // Names already reported through reportedNames_ get no second message; each kind of
  // non-assignable target gets its own message.
  if (!target->isLValue() && !reportedNames_.count(target)) {
    if (dynamic_cast<LazyParamExpr*>(target))
      errorAt("Cannot assign a value to the left-side argument", target);  // said at the parameter
    else if (auto* v = dynamic_cast<VarExpr*>(target); v && v->readOnly)
      errorAt("Cannot assign a value to the left-side argument", t);
    else if (auto* pe = dynamic_cast<PropertyExpr*>(target); pe)
      errorAt("Cannot set a value for a read-only property", target);
    else if (!dynamic_cast<FieldExpr*>(target))
      errorAt("Cannot assign a value to the left-side argument", t);
  } else if (auto* ix = dynamic_cast<IndexExpr*>(target); ix && !ix->isAssoc) {
    // an element of a constant, or of a value a const parameter holds, stays as it is
    const Expr* root = ix->base;
    while (auto* inner = dynamic_cast<const IndexExpr*>(root)) root = inner->base;
    const TK rk = root->type ? root->type->kind : TK::Variant;
    const auto* rv = dynamic_cast<const VarExpr*>(root);
    // The chain of indexes is climbed first, so a[1][2] is judged by a; a constant root, or a
    // read-only variable holding a static array, a string or a constant array, is rejected.
    if (dynamic_cast<const ConstExpr*>(root) ||
        (rv && rv->readOnly && root->type &&
         (rk == TK::StaticArray || rk == TK::String || root->type->isConstArray)))
      errorAt("Cannot assign a value to the left-side argument", t);
  }
  // The value is scored against the setter's last parameter; for a setter taking (index, value), k
  // is 1.
  if (auto* pe = dynamic_cast<PropertyExpr*>(target); pe && pe->prop->writeMethod && !pe->prop->writeMethod->params.empty()) {
    // a write through a setter passes the value as the setter's last argument
    const Routine* w = pe->prop->writeMethod;
    const size_t k = w->params.size() - 1;
    if (paramScore(w->params[k], value) < 0) {
      const Type* vt = value->type;
      errorAt("Argument " + std::to_string(k) + " expects type \"" + w->params[k].type->displayName() + "\"" +
                  (vt && vt->kind != TK::Void ? " instead of \"" + vt->displayName() + "\"" : std::string()),
              target);
      ExprStmt* es = at<ExprStmt>(t);
      es->e = value;
      return es;
    }
  }
  {
    // a literal that does not fit a static array variable is pointed at itself
    Token where = t;
    const TK tk = target->type ? target->type->kind : TK::Variant;
    const TK vk = value->type ? value->type->kind : TK::Variant;
    auto scalarKind = [](TK k) { return k == TK::Integer || k == TK::Float || k == TK::String || k == TK::Boolean; };
    // An array literal into a static-array variable, a scalar into a scalar, or a class into a
    // class where neither is an interface, all with an unindexed target, get coercion errors at
    // the value; other cases are reported at ":=".
    if ((dynamic_cast<ArrayLiteralExpr*>(value) && dynamic_cast<VarExpr*>(target) && target->type &&
         target->type->kind == TK::StaticArray) ||
        (((scalarKind(tk) && scalarKind(vk)) ||
          (tk == TK::Class && vk == TK::Class && !target->type->info->isInterface && !value->type->info->isInterface)) &&
         !dynamic_cast<IndexExpr*>(target))) {
      // a value that does not fit a variable, field or property is pointed at itself
      where.line = value->line;
      where.col = value->col;
      where.file = value->file;
    }
    // The value is coerced to the target's type before any specialised node is built, so the nodes
    // below always hold a fitted value.
    value = coerce(value, target->type, where);
  }
  // s := s + x appends in place
  if (auto* b = dynamic_cast<BinaryExpr*>(value);
      b && b->op == Op::Add && target->type && target->type->kind == TK::String) {
    auto* tv = dynamic_cast<VarExpr*>(target);
    auto* lv = dynamic_cast<VarExpr*>(b->l);
    // Both sides must be the same variable by level and slot: "s := s + 'a'" becomes an in-place
    // append of 'a', while "s := t + s" stays a plain assignment.
    if (tv && lv && tv->slot == lv->slot && tv->level == lv->level) {
      CompoundAssignStmt* ca = at<CompoundAssignStmt>(t);
      ca->target = target;
      ca->value = b->r;
      ca->op = Op::Add;
      return ca;
    }
  }
  // integer arithmetic between variables and constants into a variable
  if (auto* tv = dynamic_cast<VarExpr*>(target); tv && tv->intPure && !tv->readOnly && value->intPure) {
    auto operand = [](Expr* e, IntAssignStmt::Operand& o) {
      if (auto* ce = dynamic_cast<ConstExpr*>(e); ce && ce->v.t == VT::Int) {
        o.isConst = true;
        o.k = ce->v.i;
        return true;
      }
      if (auto* ve = dynamic_cast<VarExpr*>(e); ve && ve->intPure) {
        o.level = ve->level;
        o.slot = ve->slot;
        return true;
      }
      return false;
    };
    auto* b = dynamic_cast<BinaryExpr*>(value);
    IntAssignStmt::Operand x, y;
    // Example: "i := j * 4", with i and j integer-only locals, gives an IntAssignStmt with a the
    // variable j, b the constant 4, and op Mul; division and other operators fall through.
    if (b && (b->op == Op::Add || b->op == Op::Sub || b->op == Op::Mul) && operand(b->l, x) && operand(b->r, y)) {
      IntAssignStmt* ia = at<IntAssignStmt>(t);
      ia->level = tv->level;
      ia->slot = tv->slot;
      ia->a = x;
      ia->b = y;
      ia->op = b->op;
      return ia;
    }
  }
  // A PropertyAssignStmt is used when the write needs the object, and a plain AssignStmt
  // otherwise.
  AssignStmt* a = writeNeedsObject(target) ? at<PropertyAssignStmt>(t) : at<AssignStmt>(t);
  a->target = target;
  a->value = value;
  return a;
}

Stmt* Parser::parseSimpleStatement() {
  const size_t startAt = p_;
  Token t = tok();
  // If varRefs_ has not grown after parsing, the expression read no variable.
  const int refs = varRefs_;
  // Hints further on are given only when this statement added no errors.
  const int errorsBefore = pd_.msgs.errorCount();
  // Only the left side is parsed here; the token after it decides between assignment, compound
  // assignment and an expression statement.
  Expr* e = parseUnary();
  // "stream << value << value;": a chain of declared operators as a statement
  while (!globalOps_.empty() && streamOperatorAhead()) e = parseStreamOperator(e);
  Token ot = tok();
  if (accept(Tok::Assign)) {
    const Type* tt = e->type;
    if (auto* pe = dynamic_cast<PropertyExpr*>(e); pe && !pe->isLValue()) {
      // nothing takes the value: the statement ends at the property, a literal after it stands alone
      errorAt("Cannot set a value for a read-only property", e);
      // A literal after ":=" gets its own "Unexpected ... Literal" error, besides the read-only
      // one.
      const Tok vk = tok().kind;
      if (vk == Tok::Int || vk == Tok::Float || vk == Tok::Str)
        errorAt(std::string("Unexpected \"") + (vk == Tok::Int ? "Integer" : vk == Tok::Float ? "Float" : "String") +
                    " Literal\"",
                tok());
      ExprStmt* es = at<ExprStmt>(ot);
      // The value is still parsed with the property's type, so parsing goes on after the
      // statement.
      es->e = parseExpr(tt);
      return es;
    }
    const size_t valueAt = p_;
    Expr* v = parseExpr(tt);
    // "a := a": one name on both sides naming the same variable or field (said while the program
    // has no errors)
    if (pd_.msgs.errorCount() == 0 && p_ == valueAt + 1 && toks_[valueAt].kind == Tok::Ident &&
        toks_[valueAt].lower == t.lower && valueAt == startAt + 2) {
      // Reached only with no errors so far, with a one-token value of the same spelling that
      // starts two tokens after the statement: for "x := x" the tokens are x, :=, x, with valueAt
      // equal to startAt + 2 and p_ equal to valueAt + 1.
      const auto* tv = dynamic_cast<const VarExpr*>(e);
      const auto* vv = dynamic_cast<const VarExpr*>(v);
      const auto* tf = dynamic_cast<const FieldExpr*>(e);
      const auto* vf = dynamic_cast<const FieldExpr*>(v);
      std::string name;
      if (tv && vv && tv->level == vv->level && tv->slot == vv->slot) {
        name = t.text;
      } else if (tf && vf && tf->index == vf->index && fn() && fn()->st) {
        // Same field index inside a method of a structured type: the hint names it as Type.Member,
        // using the declared spelling when the member is found.
        const Member* m = fn()->st->findMember(t.lower);
        name = fn()->st->name + "." + (m ? m->declaredName : t.text);
      }
      if (!name.empty()) hintAt("Assigning " + name + " to itself", ot);
    }
    return makeAssign(e, v, ot);
  }
  Op op;
  bool compound = true;
  switch (ot.kind) {
    case Tok::PlusAssign:
      op = Op::Add;
      break;
    case Tok::MinusAssign:
      op = Op::Sub;
      break;
    case Tok::MulAssign:
      op = Op::Mul;
      break;
    case Tok::DivAssign:
      op = Op::FDiv;
      break;
    default:
      compound = false;
      // op gets a value even when the operator is not compound, so it is never read uninitialised.
      op = Op::Add;
      break;
  }
  if (compound) {
    // Steps over the operator token, which is still kept in ot for messages and node positions.
    ++p_;
    if (dynamic_cast<PropertyExpr*>(e)) {
      errorAt("Cannot use combined assignment on property", ot);
      ExprStmt* es = at<ExprStmt>(ot);
      es->e = parseExpr(e->type);
      return es;
    }
    // Class targets go through a class operator found for the operator text; without one, the
    // statement keeps only the value.
    if (e->type && e->type->kind == TK::Class) {
      // "obj += value" through a class operator
      Expr* v = parseExpr();
      if (Expr* co = classOperator(e, ot.text, v, ot)) {
        ExprStmt* es = at<ExprStmt>(ot);
        es->e = co;
        return es;
      }
      errorAt("Incompatible operands", ot);
      ExprStmt* es = at<ExprStmt>(ot);
      es->e = v;
      return es;
    }
    // A dynamic-array target parses its value expecting the element type, so literals and routine
    // references take the array's element shape.
    Expr* v = parseExpr(e->type && (e->type->kind == TK::DynArray) ? e->type->elem : nullptr);
    if (!e->isLValue()) errorAt("Cannot assign a value to the left-side argument", ot);
    TK k = e->type ? e->type->kind : TK::Variant;
    // "/=" divides as floats, so an Integer target cannot hold the result.
    if (op == Op::FDiv && k == TK::Integer) errorAt("Incompatible types", ot);
    if (k == TK::String && v->type) {
      // a string only joins other text; what it is given must also fit it
      const TK vk = v->type->kind;
      // A string target allows only "+=" with a string or Variant; an offending value of another
      // kind is coerced at its own position, so that error points at it, and a node is still
      // built.
      if (op != Op::Add || (vk != TK::String && vk != TK::Variant)) {
        errorAt("Incompatible operands", ot);
        if (vk != TK::String && vk != TK::Variant) {
          Token vt = ot;
          vt.line = v->line;
          vt.col = v->col;
          vt.file = v->file;
          v = coerce(v, e->type, vt);
        }
        CompoundAssignStmt* bad = at<CompoundAssignStmt>(ot);
        bad->target = e;
        bad->value = v;
        bad->op = Op::Add;
        return bad;
      }
    }
    // "a += x" turns into a.Add(x), checked by the same rules as a call; the operator token serves
    // as both the argument and the closing position for messages.
    if (k == TK::DynArray && op == Op::Add && e->type->elem) {
      // "a += x" is a.Add(x): an element, or another array's elements
      ExprStmt* es = at<ExprStmt>(ot);
      // A void value (a call that gives nothing) cannot be added.
      if (v->type && v->type->kind == TK::Void) {
        errorAt("Assignment's right-side-argument has no return type", ot);
        es->e = v;
        return es;
      }
      std::vector<Expr*> args{v};
      // On a failed check only the array itself is kept, so the statement still has a node.
      if (!checkPseudoArgs(ArrOp::Add, e->type, args, {ot}, ot)) {
        es->e = e;
        return es;
      }
      ArrayMethodExpr* am = at<ArrayMethodExpr>(ot);
      am->op = ArrOp::Add;
      am->arr = e;
      am->args = args;
      am->type = tVoid;
      es->e = am;
      return es;
    }
    if (k == TK::DynArray && op == Op::Add) {
      v = coerce(v, e->type->elem, ot);
    } else if (k == TK::String && op != Op::Add) {
      errorAt("Incompatible types", ot);
    } else if (k == TK::Float || (k == TK::Integer && op != Op::FDiv)) {
      // what "x op= v" stores must fit x, as for "x := x op v": caught here, not when it runs
      v = coerce(v, e->type, ot);
    }
    CompoundAssignStmt* ca = at<CompoundAssignStmt>(ot);
    ca->target = e;
    ca->value = v;
    ca->op = op;
    return ca;
  }
  // a routine value as a statement is called; a call that gives a procedure calls it in turn
  const bool givesProcedure =
      e->type && e->type->kind == TK::FuncPtr && e->type->sig && !e->type->sig->result && e->type->sig->minArgs() == 0;
  // A routine value that is not a call, or a call whose result is a procedure needing no
  // arguments, is wrapped in a call: "p;" calls the procedure in p, and "getProc;" calls the
  // procedure getProc returns as well.
  if (e->type && e->type->kind == TK::FuncPtr &&
      ((!dynamic_cast<CallExpr*>(e) && !dynamic_cast<FuncPtrCallExpr*>(e)) || givesProcedure)) {
    // the call stands where its missing argument list would begin
    FuncPtrCallExpr* fc = at<FuncPtrCallExpr>(tok());
    fc->fn = e;
    fc->sig = e->type->sig;
    fc->type = fc->sig->result ? fc->sig->result : tVoid;
    e = fc;
  }
  // Hinted only when the call read no variable, matches the stateless list with all-constant
  // arguments, and added no errors.
  if (auto* call = dynamic_cast<const CallExpr*>(e); call && varRefs_ == refs && isStatelessCall(call) &&
                                                     pd_.msgs.errorCount() == errorsBefore)
    hintAt("Constant Instruction - has no effect", t);
  // Calls, statement expressions, array methods and set operations are statements in their own
  // right; anything else is a value computed and dropped.
  if (!dynamic_cast<CallExpr*>(e) && !dynamic_cast<FuncPtrCallExpr*>(e) && !dynamic_cast<StmtExpr*>(e) &&
      !dynamic_cast<ArrayMethodExpr*>(e) && !dynamic_cast<SetExpr*>(e)) {
    // a value that is computed and dropped
    bool constant = varRefs_ == refs && !dynamic_cast<FieldExpr*>(e);
    if (constant) constValue(e, constant);
    if (pd_.msgs.errorCount() > errorsBefore) {
      // already reported
    } else if (constant)
      hintAt("Constant Instruction - has no effect", t);
    else if (!dynamic_cast<FieldExpr*>(e))
      errorAt("Invalid Instruction - function or assignment expected", e);
  }
  ExprStmt* s = at<ExprStmt>(t);
  s->e = e;
  return s;
}

Stmt* Parser::parseIf() {
  Token t = tok();
  ++p_;
  IfStmt* s = at<IfStmt>(t);
  Token ct = tok();
  s->cond = parseExpr();
  // An untyped condition passes, and so does a Variant.
  if (s->cond->type && s->cond->type->kind != TK::Boolean && s->cond->type->kind != TK::Variant)
    errorAt("Boolean expected", ct);
  expectKw("then");
  Token tt = tok();
  s->then = parseStatement();
  // Example: "if a then else b" and "if a then;" both have a null then part with "else" or ";"
  // next, and get the hint.
  if (!s->then && (isKw("else") || tok().kind == Tok::Semi)) hintAt("Empty THEN block", tt);
  if (acceptKw("else")) {
    Token et = tok();
    s->els = parseStatement();
    // et is the token right after "else"; the hint appears only under strictHints and only when it
    // is ";" or "end".
    if (opts_.strictHints && !s->els && (et.kind == Tok::Semi || (et.kind == Tok::Ident && et.lower == "end")))
      hintAt("Empty ELSE block", et);
  }
  return s;
}

Stmt* Parser::parseWhile() {
  Token t = tok();
  ++p_;
  WhileStmt* s = at<WhileStmt>(t);
  s->cond = parseExpr();
  // The error points at the "while" keyword rather than the condition.
  if (!isBooleanLike(s->cond)) errorAt("Boolean expected", t);
  expectKw("do");
  ++loopDepth_;
  s->body = parseStatement();
  --loopDepth_;
  // Example: "while true do x := x + 1" warns; adding "if x > 9 then break" inside a block removes
  // the warning, and so does an exit.
  if (constantBool(s->cond, true) && !leavesLoop(s->body, true)) warnAt("Infinite loop", t);
  return s;
}

// The body's statements go into a block with its own scope, popped before "until"; so the
// condition is parsed after that scope is gone, and names declared in the body are not visible to
// it.
Stmt* Parser::parseRepeat() {
  Token t = tok();
  ++p_;
  RepeatStmt* s = at<RepeatStmt>(t);
  BlockStmt* b = at<BlockStmt>(t);
  ++loopDepth_;
  pushScope();
  parseStatementList(b->body, {"until"});
  popScope();
  --loopDepth_;
  Token ut = tok();
  expectKw("until");
  s->body = b;
  s->cond = parseExpr();
  if (!isBooleanLike(s->cond)) errorAt("Boolean expected", ut);
  // "until false" with no break or exit in the body never ends, so it is warned about at "until".
  if (constantBool(s->cond, false) && !leavesLoop(b, true)) warnAt("Infinite loop", ut);
  return s;
}

Stmt* Parser::parseFor() {
  const int errorsBefore = pd_.msgs.errorCount();
  Token t = tok();
  ++p_;
  // The loop's own scope holds an inline counter; the Pop guard closes it on every return and when
  // a stop throws.
  pushScope();
  struct Pop {
    Parser* p;
    ~Pop() { p->popScope(); }
  } pop{this};
  Expr* var;
  Token vt = tok();
  bool inlineVar = acceptKw("var");
  Symbol* inl = nullptr;
  // "for var i" declares an Integer counter in the loop scope; the enum and for-in branches below
  // may change its type.
  if (inlineVar) {
    vt = tok();
    std::string n = expectIdent();
    inl = declare(n, Symbol::Var, vt);
    inl->level = level();
    inl->type = tInt;
    inl->slot = newSlot(tInt);
    var = varRef(inl, vt);
  } else {
    var = parseUnary();
    // what the loop counts with is judged where its ":=" stands
    const Token& at = isKw("in") ? vt : tok();
    const auto* v = dynamic_cast<const VarExpr*>(var);
    if (!var->isLValue())
      errorAt("Variable expected", at);
    else if (v && v->level == 0 && level() > 0 && !isKw("in"))
      errorAt("For loop control variable must be simple local variable", at);
    else if (!isKw("in") && var->type && var->type->kind != TK::Integer && var->type->kind != TK::Variant &&
             var->type->kind != TK::Enum)
      errorAt("Integer expected", at);
  }
  // When the header already has errors, the empty-loop hint is not given.
  const bool headerBroken = pd_.msgs.errorCount() > errorsBefore;
  if (isKw("in")) {
    Token it = tok();
    ++p_;
    ForInStmt* s = at<ForInStmt>(t);
    Token ct = tok();
    // enumeration type: every value
    if (tok().kind == Tok::Ident) {
      const Type* ty = findType(tok().lower);
      // After "in", an identifier naming a type makes the loop run over that type's values (mode
      // 2) unless a "." follows. A non-enum type name gives an error, and its token is skipped
      // with mode 2 so no collection is parsed.
      if (ty && ty->kind != TK::Enum && peek().kind != Tok::Dot && peek().kind != Tok::LParen) {
        errorAt("Enumeration expected", it);
        ++p_;
        s->mode = 2;
      } else if (ty && ty->kind == TK::Enum && peek().kind != Tok::Dot) {
        if (!inl && var->type && var->type != ty && var->type->kind != TK::Variant && var->type->kind != TK::Integer)
          errorAt("Incompatible types: \"" + var->type->displayName() + "\" and \"" + ty->displayName() + "\"", it);
        // An explicit variable must be of this enum, Integer or Variant; an inline counter takes
        // the enum type and stops being integer-only.
        ++p_;
        s->mode = 2;
        s->low = ty->low;
        s->high = ty->high;
        if (inl) {
          inl->type = ty;
          var->type = ty;
          var->intPure = false;
        }
      }
    }
    if (s->mode != 2) {
      s->coll = parseExpr();
      const Type* ct2 = s->coll->type;
      const Type* elem = tVariant;
      // A set iterates its range (mode 4) giving enum or Integer values, an array iterates its
      // elements (mode 0), and a string its characters (mode 1); any other typed collection other
      // than a Variant is an error.
      if (ct2 && ct2->kind == TK::Set) {
        s->mode = 4;
        s->low = ct2->low;
        s->high = ct2->high;
        elem = ct2->elem && ct2->elem->kind == TK::Enum ? ct2->elem : tInt;
      } else if (ct2 && (ct2->kind == TK::DynArray || ct2->kind == TK::StaticArray)) {
        s->mode = 0;
        elem = ct2->elem;
      } else if (ct2 && ct2->kind == TK::String) {
        s->mode = 1;
        elem = tChar;
      } else if (ct2 && ct2->kind != TK::Variant) {
        errorAt("Array or string expected", ct);
      }
      // An inline variable takes the element type and is integer-only only for Integer elements;
      // an explicit variable is checked against the elements only over arrays.
      if (inl) {
        inl->type = elem;
        var->type = elem;
        var->intPure = elem && elem->kind == TK::Integer;
      } else if (s->mode == 0 && elem && var->type && !forInAccepts(var->type, elem)) {
        errorAt("Incompatible types: \"" + var->type->displayName() + "\" and \"" + elem->displayName() + "\"", it);
      }
    }
    s->var = var;
    if (acceptKw("step")) s->step = parseExpr();
    expectKw("do");
    // over a string the body also takes the character: never empty
    s->body = parseLoopBody(s->mode == 1 || headerBroken ? nullptr : "Empty FOR loop");
    return s;
  }
  ForStmt* s = at<ForStmt>(t);
  s->var = var;
  const Token assignTok = tok();
  // A missing ":=" stops compiling; a missing "to" or "downto" further on is only an error.
  if (!expectAssignFor()) stop("\":=\" expected");
  s->from = parseExpr();
  // a loop variable declared here takes an enumeration's type from its start
  if (inl && s->from->type && s->from->type->kind == TK::Enum) {
    inl->type = s->from->type;
    var->type = s->from->type;
  }
  // "downto" sets down; with neither word, the upper bound is still read.
  if (acceptKw("downto"))
    s->down = true;
  else if (!acceptKw("to"))
    error("TO or DOWNTO expected");  // read on as if it were there
  s->to = parseExpr();
  if (acceptKw("step")) {
    Token st = tok();
    s->step = parseExpr();
    // The step must be Integer, Enum or Variant; an untyped step passes.
    if (s->step && s->step->type && s->step->type->kind != TK::Integer && s->step->type->kind != TK::Variant &&
        s->step->type->kind != TK::Enum)
      errorAt("Integer expected", st);
  }
  expectKw("do");
  auto* fv = dynamic_cast<VarExpr*>(var);
  // Reusing a counter already counting an outer loop warns at ":=". The counter is then pushed for
  // the body, so assignments to it inside warn, and popped after the body.
  if (fv) {
    if (isForVar(fv)) warnAt("Assignment to FOR-Loop variable", assignTok);
    forVars_.emplace_back(fv->level, fv->slot);
  }
  s->body = parseLoopBody(headerBroken ? nullptr : "Empty FOR loop");
  if (fv) forVars_.pop_back();
  return s;
}

// Only accepts ":="; the caller stops when it returns false.
bool Parser::expectAssignFor() { return accept(Tok::Assign); }

// Only two constants are compared. Integers and floats compare as doubles, and strings by their
// contents: 5..1 and 'b'..'a' are reversed, while 1..'a' gives false.
bool Parser::rangeReversed(const Expr* lo, const Expr* hi) {
  auto* a = dynamic_cast<const ConstExpr*>(lo);
  auto* b = dynamic_cast<const ConstExpr*>(hi);
  if (!a || !b) return false;
  auto num = [](const Value& v, double& d) {
    if (v.t == VT::Int) d = static_cast<double>(v.i);
    else if (v.t == VT::Float) d = v.f;
    else return false;
    return true;
  };
  double x = 0, y = 0;
  if (num(a->v, x) && num(b->v, y)) return x > y;
  return a->v.t == VT::Str && b->v.t == VT::Str && a->v.s > b->v.s;
}

// A reversed range only gets a hint; ends of different kinds, unless both are numeric, or a Void
// end, are errors, and the return keeps that to one message.
void Parser::checkCaseLabel(const Expr* sel, const Expr* a, const Expr* c, const Token& at) {
  if (c && rangeReversed(a, c)) hintAt("Case range condition lower bound is greater than higher bound", at);
  const Type* st = sel ? sel->type : nullptr;
  const Type* at1 = a ? a->type : nullptr;
  if (c && at1 && c->type && at1->kind != TK::Variant && c->type->kind != TK::Variant &&
      (at1->kind == TK::Void || c->type->kind == TK::Void ||
       !(at1->kind == c->type->kind || (at1->isNumeric() && c->type->isNumeric())))) {
    errorAt("Range start and range stop are of incompatible types: \"" + at1->displayName() + "\" and \"" +
                c->type->displayName() + "\"",
            at);
    return;
  }
  // Variant selectors and labels are left to be checked when run; otherwise the first label must
  // be comparable with the selector.
  if (!st || !at1 || st->kind == TK::Variant || at1->kind == TK::Variant) return;
  if (at1->kind == TK::Void || !scalarsComparable(st, at1))
    errorAt("Incompatible types: \"" + st->displayName() + "\" and \"" + at1->displayName() + "\"", at);
}

Stmt* Parser::parseCase() {
  Token t = tok();
  ++p_;
  CaseStmt* s = at<CaseStmt>(t);
  s->sel = parseExpr();
  // A selector that gives nothing stops compiling, since no branch could match it.
  if (s->sel->type && s->sel->type->kind == TK::Void) stop("Expression expected");
  expectKw("of");
  while (tok().kind != Tok::End && !isKw("end") && !isKw("else")) {
    CaseBranch b;
    // Each branch takes labels separated by commas, each a value or a lo..hi range, all checked
    // against the selector.
    do {
      Token lt = tok();
      Expr* a = parseExpr();
      Expr* c = nullptr;
      if (accept(Tok::DotDot)) c = parseExpr();
      checkCaseLabel(s->sel, a, c, lt);
      b.ranges.push_back({a, c});
    } while (accept(Tok::Comma));
    expect(Tok::Colon, "\":\"");
    // a value where the branch's statement would be is none: the branch ends there
    const Tok bk = tok().kind;
    // A literal where the statement would be leaves the branch body null and is not consumed, so
    // the ";" test below stops at it.
    b.body = bk == Tok::Int || bk == Tok::Float || bk == Tok::Str ? nullptr : parseStatement();
    s->branches.push_back(b);
    // The last branch may omit ";" before "end" or "else"; anything else there stops compiling.
    if (!accept(Tok::Semi)) {
      if (!isKw("end") && !isKw("else")) stop("\";\" expected");
      break;
    }
  }
  if (acceptKw("else")) {
    // the else part takes a list of statements: a block there is one too many
    if (opts_.strictHints && isKw("begin")) hintAt("Redundant \"begin\" in clause of a case..of", tok());
    // The else part's block sits at the token after "else" and has its own scope.
    BlockStmt* b = at<BlockStmt>(tok());
    pushScope();
    parseStatementList(b->body, {"end"});
    popScope();
    s->els = b;
  }
  expectKw("end");
  return s;
}

// The try body has its own scope and ends at "except" or "finally", which is left for the code
// below to take.
Stmt* Parser::parseTry() {
  Token t = tok();
  ++p_;
  BlockStmt* body = at<BlockStmt>(t);
  pushScope();
  parseStatementList(body->body, {"except", "finally"});
  popScope();
  if (acceptKw("finally")) {
    TryFinallyStmt* s = at<TryFinallyStmt>(t);
    s->body = body;
    BlockStmt* fin = at<BlockStmt>(tok());
    pushScope();
    // Inside finally, finallyLoopDepth_ holds the loop depth at its start, which is also never
    // negative; parseExit uses that to reject exit, and parseStatement to reject break or continue
    // not inside a loop opened there. The Restore puts back the outer value afterwards.
    const Restore<int> restore{finallyLoopDepth_, finallyLoopDepth_};
    finallyLoopDepth_ = loopDepth_;
    parseStatementList(fin->body, {"end"});
    popScope();
    expectKw("end");
    s->fin = fin;
    return s;
  }
  expectKw("except");
  TryExceptStmt* s = at<TryExceptStmt>(t);
  Stmt* result = s;
  s->body = body;
  ++exceptDepth_;  // a bare "raise" re-raises what is being handled here
  // With "on" handlers, each handler has its own scope holding its exception variable.
  if (isKw("on")) {
    while (acceptKw("on")) {
      ExceptHandler h;
      pushScope();
      Token nt = tok();
      std::string name;
      // "on" must be followed by a name, a colon and a class type; a non-class type is an error,
      // and h.cls then stays unset.
      if (tok().kind != Tok::Ident) stop("Name expected");
      // "on E : EClass do": the name, then its class
      name = expectIdent();
      if (!accept(Tok::Colon)) stop("Colon \":\" expected");
      Token ct = tok();
      const Type* ty = parseType();
      if (ty->kind != TK::Class)
        errorAt("Class type expected", ct);
      else
        h.cls = ty->info;
      if (!name.empty()) {
        // The exception variable gets a slot in the handler's scope, typed with the declared
        // class.
        Symbol* sym = declare(name, Symbol::Var, nt);
        sym->type = ty;
        sym->level = level();
        sym->slot = newSlot(ty);
        h.var = varRef(sym, nt);
      }
      expectKw("do");
      h.body = parseStatement();
      popScope();
      s->handlers.push_back(h);
      // Handlers are separated by ";"; one without it ends the list.
      if (!accept(Tok::Semi)) break;
    }
    if (acceptKw("else")) {
      BlockStmt* b = at<BlockStmt>(tok());
      pushScope();
      parseStatementList(b->body, {"end", "finally"});
      popScope();
      s->els = b;
    }
  } else {
    // Without handlers, the statements form a bare except part that handles every exception;
    // "finally" is an ender too for the try-except-finally form.
    BlockStmt* b = at<BlockStmt>(tok());
    pushScope();
    parseStatementList(b->body, {"end", "finally"});
    popScope();
    s->els = b;
    s->bare = true;
  }
  // Lowered before any finally part, so a bare "raise" there is not taken as a re-raise.
  --exceptDepth_;
  // try ... except ... finally ... end: the except part runs inside the finally
  if (acceptKw("finally")) {
    // The whole try-except becomes the body of the finally statement, so the finally part runs
    // after the handlers.
    TryFinallyStmt* tf = at<TryFinallyStmt>(t);
    tf->body = s;
    BlockStmt* fin = at<BlockStmt>(tok());
    pushScope();
    const Restore<int> restore{finallyLoopDepth_, finallyLoopDepth_};
    finallyLoopDepth_ = loopDepth_;
    parseStatementList(fin->body, {"end"});
    popScope();
    tf->fin = fin;
    result = tf;
  }
  expectKw("end");
  return result;
}

Stmt* Parser::parseRaise() {
  Token t = tok();
  ++p_;
  RaiseStmt* s = at<RaiseStmt>(t);
  // A bare raise (the next token ends the statement) is allowed only inside an except part;
  // elsewhere an expression must follow.
  if (exceptDepth_ > 0 && (tok().kind == Tok::Semi || isKw("end") || isKw("else") || isKw("until"))) return s;
  Token et = tok();
  s->e = parseExpr();
  // an uncaught raise is reported after the raised expression
  s->line = tok().line;
  s->col = tok().col;
  s->file = tok().file;
  // A class instance or Variant passes; an untyped expression passes too.
  if (s->e->type && s->e->type->kind != TK::Class && s->e->type->kind != TK::Variant)
    errorAt("Exception object expected", et);
  return s;
}

Stmt* Parser::parseExit() {
  Token t = tok();
  ++p_;
  // finallyLoopDepth_ is not negative only while a finally part is parsed, so exit is rejected
  // anywhere inside one, loops included.
  if (finallyLoopDepth_ >= 0) errorAt("\"Exit\" not allowed in \"Finally\" block", t);
  FlowStmt* f = at<FlowStmt>(t);
  f->flow = Flow::Exit;
  bool hasValue = false;
  // "exit()" in a function reports the missing value at ")" and marks result as used; both
  // parentheses are skipped.
  if (tok().kind == Tok::LParen) {
    if (peek().kind == Tok::RParen) {
      // empty parentheses in a function: the value is missing
      if (fn() && fn()->r->result) {
        errorAt("Expression expected", peek());
        if (Symbol* r = lookup("result")) r->used = true;
      }
      p_ += 2;
    } else {
      // With "exit(x)" the parentheses are left in place and parsed as part of the value
      // expression.
      hasValue = true;
    }
  } else if (tok().kind != Tok::Semi && tok().kind != Tok::End && !isKw("end") && !isKw("else") && !isKw("until") &&
             !isKw("except") && !isKw("finally")) {
    // A value without parentheses, as in "exit 5", is read when the next token does not end the
    // statement.
    hasValue = true;
  }
  if (hasValue) {
    Symbol* r = nullptr;
    // Searches the enclosing scopes up to, but not including, the global scope for a "result"
    // symbol.
    for (Scope* sc = scope_; sc && sc != globalScope; sc = sc->parent)
      if ((r = lookupIn(sc, "result"))) break;
    const Token vt = tok();
    // The value is parsed expecting the result's type, so literals take that shape.
    Expr* v = parseExpr(r ? r->type : nullptr);
    if (v->type && v->type->kind == TK::Void) {
      errorAt("Invalid Exit argument", vt);  // a call that gives nothing
      if (r) r->used = true;
    } else if (fn() && !fn()->r->result) {
      errorAt("No result required", vt);
    } else if (!r || !fn()) {
      errorAt("Exit with a value outside of a function", t);
    } else {
      // The flow statement stores the result variable and the value coerced to its type,
      // positioned at "exit".
      f->result = varRef(r, t);
      f->value = coerce(v, r->type, t);
    }
  }
  return f;
}

}  // namespace vscript
