/*
 * Turns the token list into typed declarations and tree nodes, routing every diagnostic through
 * one place. errorAt, hintAt and warnAt can hold messages while a parse attempt is tentative, skip
 * repeats while a generic is instantiated, and first emit the lexer's messages up to the current
 * token, so all messages come out in text order. Scopes and symbols are kept in ProgramData, which
 * owns them so pointers stay valid; variables get global or frame slots as they are declared.
 * Conditional-compilation tokens are resolved by splicing the token list in place. Type
 * declarations build Type and StructInfo records, and finishClass then fills virtual tables and
 * interface slots. Constants are folded by evaluating an expression in a throwaway context.
 */
#include "ScriptParser.h"

#include <algorithm>
#include <set>

#include "ScriptInterpreter.h"
#include "ScriptLibrary.h"

namespace vscript {

namespace {

// Every reserved word, including the soft ones that isKeyword lets through as names.
const std::set<std::string>& keywords() {
  static const std::set<std::string> k = {
      "and", "array", "as", "begin", "case", "class", "const", "constructor", "destructor", "div", "do", "downto",
      "else", "end", "except", "finally", "for", "function", "if", "in", "inherited", "is", "mod", "not", "of", "or",
      "procedure", "property", "raise", "record", "repeat", "set", "shl", "shr", "then", "to", "try", "type", "until",
      "uses", "var", "while", "xor", "implementation", "interface", "initialization", "finalization", "resourcestring",
      "sar", "implies", "step", "lambda", "operator", "exit", "break", "continue", "nil", "out", "unit", "program"};
  return k;
}

// Lower-cases byte by byte with std::tolower, so multi-byte characters are compared as they are
// written.
std::string lowerOf(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// A token is appended when the list is empty or not closed by Tok::End, so that scans such as
// skipTo and the closing checks have a final token to stop on.
Parser::Parser(ProgramData& pd, std::vector<Token> toks, const CompileOptions& opts)
    : pd_(pd), toks_(std::move(toks)), opts_(opts) {
  if (toks_.empty() || toks_.back().kind != Tok::End) toks_.push_back(Token{});
}

// For example "begin" is a keyword here, while "step" is also in keywords() but is in the soft set
// and so can still name a variable.
bool Parser::isKeyword(const std::string& lower) const {
  // words that only act as keywords in some places are still usable as names
  static const std::set<std::string> soft = {"step", "lambda", "operator", "exit", "break", "continue", "out", "sar", "set",
                                             "implies", "unit", "program", "interface", "implementation",
                                             "initialization", "finalization", "resourcestring"};
  return keywords().count(lower) && !soft.count(lower);
}

// Consumes the token only on a match; a mismatch leaves p_ where it was and reports nothing.
bool Parser::accept(Tok k) {
  if (tok().kind == k) {
    ++p_;
    return true;
  }
  return false;
}

bool Parser::acceptKw(const char* kw) {
  if (isKw(kw)) {
    ++p_;
    return true;
  }
  return false;
}

// For example, expect(Tok::Colon, "\":\"") on a mismatch passes Colon ":" expected to stop, while
// other signs get only their quoted form.
void Parser::expect(Tok k, const char* what) {
  if (accept(k)) return;
  // some signs are named in the message
  const char* named = k == Tok::Colon ? "Colon " : k == Tok::Dot ? "Dot " : "";
  stop(std::string(named) + what + " expected");
}

bool Parser::visibleHere(const Member& m) const {
  // inside a unit, private and protected mean "this unit's code": all of the text
  if (m.visibility == Member::Visibility::Public || !m.owner || inPrelude_ || isUnit_) return true;
  // the class whose code this is: the body being declared, else the nearest method's
  const StructInfo* here = bodyStruct_;
  // The routine stack fns_ is searched from the innermost routine outward, and the first one that
  // belongs to a struct gives the class.
  for (size_t k = fns_.size(); !here && k > 0; --k) here = fns_[k - 1].st;
  if (here && here->helperFor) return true;  // a helper reaches into what it helps
  // Private needs the very owner class. Protected needs a class that inheritsFrom the owner, and
  // fails when no class is in force at all.
  return m.visibility == Member::Visibility::Private ? here == m.owner : here && here->inheritsFrom(m.owner);
}

// Reports a property with no read accessor, unless the next token is an assignment operator; that
// is a write, so the property is not read there.
void Parser::checkPropertyRead(const PropertyInfo* pi, const Token& nameTok) {
  if (pi->readField || pi->readMethod) return;
  switch (tok().kind) {
    case Tok::Assign:
    case Tok::PlusAssign:
    case Tok::MinusAssign:
    case Tok::MulAssign:
    case Tok::DivAssign: return;
    default: break;
  }
  errorAt(pi->writeField || pi->writeMethod ? "Cannot read a write only property" : "Property cannot be read-accessed", nameTok);
}

// firstDeclaredAs records the kind of the first member of each lower-case name. A later member of
// that name is an error, except a second method, which is an overload and is judged elsewhere.
void Parser::checkDuplicateMember(StructInfo* st, const Token& nameTok, const char* kind) {
  if (inPrelude_ || nameTok.kind != Tok::Ident) return;
  auto [it, fresh] = st->firstDeclaredAs.emplace(nameTok.lower, kind);
  if (fresh) return;
  if (it->second == "method" && std::string(kind) == "method") return;  // overloads are judged elsewhere
  if (st->helperFor) errorAt("Name \"" + nameTok.text + "\" already exists", nameTok);
  else errorAt("There is already a " + it->second + " with name \"" + nameTok.text + "\"", nameTok);
}

// A class is static when it or any ancestor was declared static.
bool Parser::isStaticClass(const StructInfo* st) {
  for (; st; st = st->parent)
    if (st->isStatic) return true;
  return false;
}

void Parser::checkVisible(const Member& m, const Token& at) {
  if (!visibleHere(m)) errorAt("Member symbol \"" + m.declaredName + "\" is not visible from this scope", at);
}


void Parser::stopAt(const std::string& msg, const Token& t) {
  // The message is recorded (or held) through errorAt before the fault unwinds the parse.
  errorAt(msg, t);
  // the text can no longer be read as the dialect: nothing after it would make sense
  throw EngineFault{"stop"};
}

// Upper-cases the keyword for the message, so expectKw("of") reports OF expected.
void Parser::expectKw(const char* kw) {
  if (!acceptKw(kw)) {
    std::string k = kw;
    for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    stop(k + " expected");
  }
}

// On failure the error is recorded but p_ does not move, and an empty string is returned, so
// callers carry on with an empty name.
std::string Parser::expectIdent() {
  if (tok().kind == Tok::Ident && (!isKeyword(tok().lower) || tok().escaped || inPrelude_)) {
    std::string s = tok().text;
    ++p_;
    return s;
  }
  error("Name expected");
  return {};
}

// Uses the same test as expectIdent, but a missing name goes to stop instead of yielding an empty
// string.
std::string Parser::expectName() {
  if (tok().kind == Tok::Ident && (!isKeyword(tok().lower) || tok().escaped || inPrelude_)) return expectIdent();
  stop("Name expected");
}

// Must run before parsing starts. lexMsgTokens_[k] is the token index that the lexer's k-th
// message belongs to, and lexNext_ is the first message not yet copied into pd_.msgs.
void Parser::setLexerMessages(const Lexer& lexer, const Messages& msgs) {
  lexMsgs_ = msgs.items();
  lexMsgTokens_ = lexer.messageTokens();
  lexNext_ = 0;
  lexFatal_ = lexer.fatal();
  hintLevels_ = lexer.hintLevels();
}

bool Parser::hintWanted(const std::string& msg) const {
  // the fussier hints want a stricter {$HINTS} level than the ordinary ones
  const int wants = msg.find("does not match case of declaration") != std::string::npos ? 3
                    : msg.rfind("Redundant specifier", 0) == 0 || msg.find("declared but not used") != std::string::npos
                        ? 2
                        : 1;
  // The level in force is the last {$HINTS} entry at or before p_; the loop depends on hintLevels_
  // being in ascending position order. With no entry, level 3 lets every hint through. Under
  // {$HINTS} level 1, an unused-variable hint (wants 2) is dropped.
  int level = 3;
  for (const auto& [at, lv] : hintLevels_) {
    if (at > p_) break;
    level = lv;
  }
  return level >= wants;
}

// Copies the lexer's messages, in order, whose token index is at most upto. This keeps them ahead
// of the parser's own messages at later tokens.
void Parser::flushLexerMessages(size_t upto) {
  for (; lexNext_ < lexMsgs_.size() && lexNext_ < lexMsgTokens_.size() && lexMsgTokens_[lexNext_] <= upto; ++lexNext_) {
    const Message& m = lexMsgs_[lexNext_];
    pd_.msgs.add(m.kind, m.text, m.line, m.col, m.file);
    // text that cannot be cut into tokens ends the compile there, as does a {$FATAL}
    if ((m.kind == MsgKind::Error && Lexer::endsCompile(m.text)) || (lexFatal_ && lexNext_ + 1 == lexMsgs_.size())) {
      // lexNext_ moves past the fatal message before the throw, so a later flush does not add it
      // again.
      ++lexNext_;
      throw EngineFault{"stop"};
    }
  }
}

void Parser::errorAt(const std::string& msg, const Token& t) {
  // While a tentative parse holds messages, errors are queued and counted instead of recorded, so
  // a parse that is taken back leaves no trace.
  if (holdMessages_ > 0) {
    ++heldErrors_;
    held_.back().push_back({MsgKind::Error, msg, t, false});
    return;
  }
  // Inside a generic instantiation, the same error at the same place is said only once.
  if (instDepth_ > 0 && alreadySaid(MsgKind::Error, msg, t)) return;
  flushLexerMessages(p_);
  // The file name is given only when the token's file index falls within pd_.files; otherwise the
  // message is treated as belonging to the main text.
  pd_.msgs.error(msg, t.line, t.col, pd_.files.size() > static_cast<size_t>(t.file) ? pd_.files[t.file].name : std::string());
  // The count includes the lexer's errors flushed just before, and all non-hint, non-warning
  // messages; at 51 the compile is abandoned.
  if (pd_.msgs.errorCount() > 50) throw EngineFault{"Too many errors"};
}

void Parser::errorAt(const std::string& msg, const Node* n) {
  // Only the node's position is carried over; the token's other fields stay default.
  Token t;
  t.line = n->line;
  t.col = n->col;
  t.file = n->file;
  errorAt(msg, t);
}

void Parser::notDefinedCompletely(const StructInfo* st, const Token& t) {
  errorAt(std::string(st->isInterface ? "Interface" : "Class") + " \"" + st->name + "\" isn't defined completely", t);
}

void Parser::semanticErrorAt(const std::string& msg, const Token& t) {
  // Goes straight to the list, with no holding, no check for repeats, no lexer flush and no error
  // limit.
  pd_.msgs.add(MsgKind::SemanticError, msg, t.line, t.col,
               pd_.files.size() > static_cast<size_t>(t.file) ? pd_.files[t.file].name : std::string());
}

bool Parser::isAbstractClass(const StructInfo* st) {
  // vtable starts as the parent's copy in finishClass, so an abstract method inherited and never
  // overridden also makes the class abstract.
  if (st->isAbstract) return true;
  for (const Routine* r : st->vtable)
    if (r && r->isAbstract) return true;
  return false;
}

void Parser::hintAt(const std::string& msg, const Token& t) {
  // Hints are filtered before holding, so a held hint was already wanted. Held hints are not
  // counted in heldErrors_.
  if (inPrelude_ || (instDepth_ > 0 && alreadySaid(MsgKind::Hint, msg, t)) || !hintWanted(msg)) return;
  if (holdMessages_ > 0) return held_.back().push_back({MsgKind::Hint, msg, t, false});
  flushLexerMessages(p_);
  pd_.msgs.hint(msg, t.line, t.col, pd_.files.size() > static_cast<size_t>(t.file) ? pd_.files[t.file].name : std::string());
}

void Parser::hintAt(const std::string& msg, const Node* n) {
  Token t;
  t.line = n->line;
  t.col = n->col;
  t.file = n->file;
  hintAt(msg, t);
}

void Parser::warnAt(const std::string& msg, const Token& t) {
  // Same path as hintAt, except that warnings are never filtered by the {$HINTS} level.
  if (inPrelude_ || (instDepth_ > 0 && alreadySaid(MsgKind::Warning, msg, t))) return;
  if (holdMessages_ > 0) return held_.back().push_back({MsgKind::Warning, msg, t, false});
  flushLexerMessages(p_);
  pd_.msgs.warning(msg, t.line, t.col, pd_.files.size() > static_cast<size_t>(t.file) ? pd_.files[t.file].name : std::string());
}

// Stops on the first token of kind k without consuming it, or on the end token when there is none.
void Parser::skipTo(Tok k) {
  while (tok().kind != Tok::End && tok().kind != k) ++p_;
}

// ---- scopes

void Parser::pushScope() {
  // The new scope is owned by pd_.scopes, so popScope only moves scope_ back. Pointers kept to a
  // popped scope, such as a struct's nestedTypes, stay valid.
  pd_.scopes.push_back(std::make_unique<Scope>());
  Scope* s = pd_.scopes.back().get();
  s->parent = scope_;
  scope_ = s;
}

void Parser::popScope() {
  // With strictHints on, every local still unused when its scope closes gets a hint at its
  // declaration.
  if (opts_.strictHints)
    for (const Symbol* v : scope_->locals)
      if (!v->used) {
        Token at;
        at.line = v->line;
        at.col = v->col;
        at.file = v->file;
        hintAt("Variable \"" + v->name + "\" declared but not used", at);
      }
  scope_ = scope_->parent;
}

// Declares a name in the current scope only; the same name in an outer scope is shadowed without
// comment.
Symbol* Parser::declare(const std::string& name, Symbol::Kind kind, const Token& where) {
  std::string lower = lowerOf(name);
  auto it = scope_->names.find(lower);
  if (it != scope_->names.end()) {
    Symbol* old = it->second;
    // A second routine of a taken routine name joins the existing overload set instead of making a
    // new symbol.
    if (kind == Symbol::Routines && old->kind == Symbol::Routines) return old;
    if (!inPrelude_) errorAt("Name \"" + name + "\" already exists", where);
  }
  // A duplicate name still gets its own symbol after the error, so the declaration's type and slot
  // can be filled in and parsing can go on.
  pd_.symbols.push_back(std::make_unique<Symbol>());
  Symbol* s = pd_.symbols.back().get();
  s->kind = kind;
  s->name = name;
  s->line = where.line;
  s->col = where.col;
  s->file = where.file;
  s->builtin = inPrelude_;
  // a second variable of a name already taken here is refused: the first one keeps the name
  if (!(kind == Symbol::Var && it != scope_->names.end() && it->second->kind == Symbol::Var && !inPrelude_))
    scope_->names[lower] = s;
  return s;
}

Symbol* Parser::lookupIn(Scope* s, const std::string& lower) {
  auto it = s->names.find(lower);
  return it == s->names.end() ? nullptr : it->second;
}

// The qualified form lets the built-in scope hold entries keyed as "unit.name" as well as plain
// names.
bool Parser::unitHas(const Symbol* unit, const std::string& lower) {
  const std::string unitLower = lowerOf(unit->name);
  if (lookupIn(builtinScope, lower) || lookupIn(builtinScope, unitLower + "." + lower)) return true;
  // the program's own names are in the default unit
  return unitLower == "default" && lookup(lower);
}

Symbol* Parser::lookup(const std::string& lower) {
  // Innermost scope first, so a local hides a global of the same name.
  for (Scope* s = scope_; s; s = s->parent)
    if (Symbol* r = lookupIn(s, lower)) return r;
  return nullptr;
}

// Outside every routine, the slot is a new global recorded in globalInits so it can be initialised
// by its type. Inside a routine, slots only grow, and frameSize tracks the highest count reached.
int Parser::newSlot(const Type* t) {
  if (fns_.empty()) {
    int slot = pd_.globalCount++;
    pd_.globalInits.push_back({slot, t});
    return slot;
  }
  Fn* f = fn();
  int slot = f->nextSlot++;
  if (f->r->frameSize < f->nextSlot) f->r->frameSize = f->nextSlot;
  return slot;
}

VarExpr* Parser::varRef(Symbol* s, const Token& t) {
  VarExpr* v = at<VarExpr>(t);
  v->slot = s->slot;
  v->level = s->level;
  v->type = s->type;
  v->readOnly = s->readOnly;
  // integer variables always hold integers: stores into them are converted
  v->intPure = s->type && s->type->kind == TK::Integer;
  // Callers compare varRefs_ before and after parsing an expression; any change means it reads a
  // variable and cannot be a constant.
  ++varRefs_;
  s->used = true;
  markOuterUse(s->level);
  // an anonymous routine keeps no frame of the code around it alive; the main program's variables it
  // may read, but not hand on by reference
  for (const Fn& f : fns_)
    if (f.level > s->level && f.r && f.r->name == "anonymous" && !inPrelude_) {
      // An anonymous routine between this use and the variable's frame cannot reach a routine's
      // local at all. A global is allowed but remembered, so checkNotCapturedByRef can refuse it
      // as a var argument.
      if (s->level > 0)
        errorAt("Symbol \"" + s->name + "\" cannot be captured", t);
      else
        capturedGlobals_[v] = s->name;
      break;
    }
  return v;
}

void Parser::checkNotCapturedByRef(const Expr* arg) {
  auto it = capturedGlobals_.find(arg);
  if (it != capturedGlobals_.end()) errorAt("Symbol \"" + it->second + "\" cannot be captured", arg);
}

// Routines nested deeper than the frame at that level reach outside themselves.
void Parser::markOuterUse(int frameLevel) {
  // Globals (level 0) never count as outer use. For a level-1 variable, each open routine at level
  // 2 or deeper is flagged usesOuter.
  if (frameLevel <= 0) return;
  for (Fn& f : fns_)
    if (f.level > frameLevel && f.r) f.r->usesOuter = true;
}

void Parser::checkCase(const std::string& written, const std::string& declared, const Token& t) {
  // True and False are reserved words: any case is theirs
  if (declared == "True" || declared == "False") return;
  if (opts_.pedanticHints && !inPrelude_ && written != declared && !declared.empty())
    hintAt("\"" + written + "\" does not match case of declaration (\"" + declared + "\")", t);
}

// ---- types

void Parser::resolveConditions() {
  // Each pass removes tokens at p_ itself, so the loop ends only when the token now at p_ is not a
  // conditional one.
  while (isCondToken(toks_[p_].kind)) {
    // the matching else (when wanted) or end of the block at p_; the lexer keeps them balanced
    auto match = [&](bool stopAtElse) {
      // Nested CondIf tokens raise depth, so only the CondElse or CondEnd belonging to the block
      // at p_ is returned. With If A Else B End, match(true) finds the Else and match(false) finds
      // the End.
      int depth = 0;
      for (size_t i = p_ + 1; i + 1 < toks_.size(); ++i) {
        Tok x = toks_[i].kind;
        if (x == Tok::CondIf) {
          ++depth;
        } else if (x == Tok::CondEnd) {
          if (depth == 0) return i;
          --depth;
        } else if (x == Tok::CondElse && depth == 0 && stopAtElse) {
          return i;
        }
      }
      // The index just before the final end token, so drop never removes that token.
      return toks_.size() - 2;  // never past the end token
    };
    auto drop = [&](size_t last) {
      // Removes the tokens from p_ through last inclusive; the token after them becomes the one at
      // p_.
      toks_.erase(toks_.begin() + static_cast<std::ptrdiff_t>(p_), toks_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
      // the lexer's messages and {$HINTS} levels found after the dropped tokens keep their place
      const size_t gone = last + 1 - p_;
      // Positions after the cut move down by gone; positions inside it move to p_. With p_ = 10
      // and last = 14 (gone = 5), a message at token 20 moves to 15, and one at 12 moves to 10.
      auto shift = [&](size_t& at) {
        if (at > last) at -= gone;
        else if (at > p_) at = p_;
      };
      for (size_t& at : lexMsgTokens_) shift(at);
      for (auto& lv : hintLevels_) shift(lv.first);
    };
    Tok k = toks_[p_].kind;
    // The directive's text holds the message kind, a newline, then the message.
    if (k == Tok::CondMsg) {
      Token d = toks_[p_];
      drop(p_);
      size_t nl = d.text.find('\n');
      std::string kind = d.text.substr(0, nl), text = d.text.substr(nl + 1);
      // A hint directive is added directly, so it is not subject to the {$HINTS} level or to
      // holding.
      if (kind == "hint") pd_.msgs.hint(text, d.line, d.col, pd_.files.size() > static_cast<size_t>(d.file) ? pd_.files[d.file].name : std::string());
      else if (kind == "warning") warnAt(text, d);
      else if (kind == "error") errorAt(text, d);
      else {
        // a fatal message ends the compile
        flushLexerMessages(p_);
        pd_.msgs.add(MsgKind::CompileError, text, d.line, d.col,
                     pd_.files.size() > static_cast<size_t>(d.file) ? pd_.files[d.file].name : std::string());
        throw EngineFault{"stop"};
      }
    } else if (k == Tok::CondEnd) {
      // The end of a branch that is being read just disappears.
      drop(p_);
    } else if (k == Tok::CondElse) {
      // Reaching CondElse means the true branch was read to its end, so everything through the
      // matching end goes: If A Else B End leaves only A.
      drop(match(false));  // the branch taken ended here: the other one goes
    } else {
      Token d = toks_[p_];
      // A true condition drops only the directive and reads the block. A false one drops up to and
      // including its Else, or its End when there is none, so Else B is read.
      if (conditionHolds(d)) drop(p_);
      else drop(match(true));
    }
  }
}

bool Parser::conditionHolds(const Token& d) {
  std::vector<SourceFile> files;
  files.push_back(SourceFile{});
  Messages local;
  // The condition text is lexed on its own, with a private message list and file table, so lexing
  // problems in it only become one "Invalid conditional expression" error.
  Lexer lx(local, files, nullptr);
  std::vector<Token> toks = lx.run(d.text);
  for (Token& t : toks) {
    t.line = d.line;
    t.col = d.col;
    t.file = d.file;
  }
  // Two tokens at least: fewer means only the end token, an empty condition.
  if (!local.items().empty() || toks.size() < 2) {
    errorAt("Invalid conditional expression", d);
    return false;
  }
  // The parser's own token list is swapped out so that parseExpr reads the condition; p_ and the
  // list are restored before any further messages.
  std::swap(toks, toks_);
  size_t savedP = p_;
  p_ = 0;
  int errorsBefore = pd_.msgs.errorCount();
  Expr* e = tentatively([&] { return parseExpr(); });
  bool atEnd = e && tok().kind == Tok::End;
  std::swap(toks, toks_);
  p_ = savedP;
  // A condition that failed to parse makes the block skipped; its errors are already recorded.
  if (pd_.msgs.errorCount() != errorsBefore) return false;
  bool ok = false;
  Value v = atEnd ? constValue(e, ok) : Value();
  // a condition that cannot be decided lets its block be read
  if (!ok) {
    errorAt("Constant expression expected", d);
    return true;
  }
  if (v.t != VT::Bool && v.t != VT::Int) {
    errorAt("Boolean expected", d);
    return true;
  }
  // An integer condition holds when it is non-zero, so {$IF 2} reads its block.
  return v.t == VT::Bool ? v.b : v.i != 0;
}

// Decides whether a dotted name resolves. An optional unit prefix comes first, then a symbol, then
// members, helper members or enumeration values one part at a time. For example, "TFoo.Bar" holds
// when TFoo is a type and Bar is its field, property or enumeration value.
bool Parser::declaredName(const std::string& name) {
  std::vector<std::string> parts;
  std::string lowerName;
  for (char ch : name) lowerName += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (size_t i = 0;;) {
    size_t dot = lowerName.find('.', i);
    parts.push_back(lowerName.substr(i, dot == std::string::npos ? std::string::npos : dot - i));
    if (dot == std::string::npos) break;
    i = dot + 1;
  }
  size_t k = 0;
  if (parts.size() > 1) {
    // a unit name in front: the built-in one or a host unit
    Symbol* u = lookup(parts[0]);
    // An unbound first part also counts as a unit when it is "internal" or "system".
    if ((u && u->kind == Symbol::Unit) || (!u && (parts[0] == "internal" || parts[0] == "system"))) k = 1;
  }
  Symbol* s = lookup(parts[k]);
  // A symbol followed by more parts must be a type name to have members.
  if (!s || (k + 1 < parts.size() && s->kind != Symbol::TypeName)) return false;
  const Type* t = s->type;
  for (++k; k < parts.size(); ++k) {
    if (!t) return false;
    const Member* m = t->info ? t->info->findMember(parts[k]) : nullptr;
    if (!m) m = helperMember(t, parts[k]);
    // A method or constant member gives no type, so t becomes null and any further part fails.
    if (m) {
      // a nested member only through a member's type
      t = m->field ? m->field->type : m->prop ? m->prop->type : nullptr;
      continue;
    }
    bool isEnumValue = false;
    for (const auto& ev : t->enumValues) {
      std::string lower;
      for (char ch : ev.first) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (lower == parts[k]) isEnumValue = true;
    }
    // An enumeration value has no members, so it may only be the last part.
    if (!isEnumValue || k + 1 < parts.size()) return false;
  }
  return true;
}

const Type* Parser::findType(const std::string& lower) {
  Symbol* s = lookup(lower);
  if (s && s->kind == Symbol::TypeName) return s->type;
  return nullptr;
}

// Looks in the class's own nested types and then each ancestor's, nearest first.
Symbol* Parser::nestedTypeSymbol(const Type* outer, const std::string& lower) {
  if (!outer || (outer->kind != TK::Class && outer->kind != TK::Record)) return nullptr;
  for (const StructInfo* k = outer->info; k; k = k->parent)
    if (k->nestedTypes)
      if (Symbol* s = lookupIn(k->nestedTypes, lower); s && s->kind == Symbol::TypeName) return s;
  return nullptr;
}

// Resolves "outer.inner.deeper" by finding the first part as a type and each later part as a
// nested type of the previous one; null as soon as one is missing.
const Type* Parser::findDottedType(const std::string& lower) {
  size_t dot = lower.find('.');
  const Type* t = findType(lower.substr(0, dot));
  while (t && dot != std::string::npos) {
    size_t next = lower.find('.', dot + 1);
    Symbol* s = nestedTypeSymbol(t, lower.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1));
    t = s ? s->type : nullptr;
    dot = next;
  }
  return t;
}

const Type* Parser::parseType(const std::string& forName) {
  // Nest decrements depth_ on every exit, including the throw below, so the count stays balanced.
  ++depth_;
  struct Nest {
    int& d;
    ~Nest() { --d; }
  } nest{depth_};
  if (depth_ > 200) {
    error("Type nested too deeply");
    throw EngineFault{"nesting"};
  }
  Token t = tok();
  // An anonymous dynamic array type given in a type declaration takes the declared name.
  if (isKw("array")) {
    const Type* at = parseArrayType();
    // a dynamic array type declared by name goes by that name
    if (!forName.empty() && at && at->kind == TK::DynArray && at->name.empty() && !at->isConstArray)
      const_cast<Type*>(at)->name = forName;
    return at;
  }
  if (isKw("record")) {
    ++p_;
    return parseRecordType(forName);
  }
  if (isKw("class")) {
    ++p_;
    // a class is declared in a type section; elsewhere only "class of" names a type
    if (forName.empty() && !isKw("of")) stop("Type expected");
    return parseClassType(forName, t);
  }
  if (isKw("interface")) {
    if (forName.empty()) stop("Type expected");
    ++p_;
    return parseClassType(forName, t, false, true);
  }
  // "set X" without "of" is reported at the name after "set".
  if (isKw("set") && peek().kind == Tok::Ident && !isKwAt(p_ + 1, "of")) {
    ++p_;
    stop("OF expected");
  }
  if (isKw("set") && isKwAt(p_ + 1, "of")) {
    const Token ofTok = toks_[p_ + 1];
    p_ += 2;
    const Type* e = parseType();
    if (e->kind != TK::Enum && e->kind != TK::Boolean && e->kind != TK::Integer) errorAt("Enumeration expected", ofTok);
    Type* st = pd_.newType(TK::Set, forName);
    st->elem = e;
    // Integer sets allow 0..255, Boolean sets 0..1, and enumeration sets the enumeration's own
    // range.
    st->low = 0;
    st->high = 255;
    if (e->kind == TK::Enum) {
      st->low = e->low;
      st->high = e->high;
    } else if (e->kind == TK::Boolean) {
      st->high = 1;
    }
    // A range wider than 65535 is refused, and the set shrinks to a single element so later code
    // has a bounded set.
    if (st->high - st->low > 65535) {
      errorAt("Set type too large", t);
      st->high = st->low;
    }
    return st;
  }
  if (tok().kind == Tok::LParen) return parseEnumType(forName);
  // "enum" and "flags" open a scoped enumeration (unless a type of that name is meant)
  if ((isKw("enum") || isKw("flags")) &&
      (peek().kind == Tok::LParen || (peek().kind == Tok::Ident && !findType(tok().lower)))) {
    // Reached when "enum" or "flags" is followed by "(", or by a name when no type named "enum" or
    // "flags" is in scope.
    bool flags = isKw("flags");
    ++p_;
    return parseEnumType(forName, flags, true);
  }
  if (isKw("function") || isKw("procedure") || isKw("reference")) return parseFuncPtrType();
  // The bounds are parsed and dropped; an integer subrange is plain Integer.
  if (tok().kind == Tok::Int || tok().kind == Tok::Minus) {
    // subrange of integers
    Expr* lo = parseAdditive();
    expect(Tok::DotDot, "\"..\"");
    Expr* hi = parseAdditive();
    (void)lo;
    (void)hi;
    return tInt;
  }
  if (tok().kind == Tok::Ident) {
    std::string lower = tok().lower;
    Symbol* s = lookup(lower);
    if (s && s->kind == Symbol::TypeName) {
      ++p_;
      if (s->isDeprecated) warnAt("\"" + s->name + "\" has been deprecated" + (s->deprecated.empty() ? "" : ": " + s->deprecated), t);
      if (s->generic) return genericType(s, t);
      // Follows "Outer.Inner" as far as each part names a nested type, and stops before the first
      // that does not.
      while (tok().kind == Tok::Dot && peek().kind == Tok::Ident) {
        Symbol* inner = nestedTypeSymbol(s->type, peek().lower);
        if (!inner) break;
        p_ += 2;
        s = inner;
      }
      // The upper bound is parsed and dropped; an enumeration subrange is the whole enumeration
      // type.
      if (tok().kind == Tok::DotDot) {
        // enum subrange: Low..High of an enumeration
        ++p_;
        parseAdditive();
        return s->type;
      }
      if (s->type && s->type->kind == TK::Record && s->type->info && s->type->info->helperFor) {
        // a helper adds members to a type; it holds no values of its own
        errorAt(t.text + " is not a Type", t);
        return tVariant;
      }
      return s->type;
    }
    // A subrange that starts with a named constant, such as Lo..Hi, is also plain Integer.
    if (s && s->kind == Symbol::Const && peek().kind == Tok::DotDot) {
      parseAdditive();
      expect(Tok::DotDot, "\"..\"");
      parseAdditive();
      return tInt;
    }
    // qualified type names (Unit.Type)
    if (s && s->kind == Symbol::Unit) {
      // After checking that the unit has the name, the name is parsed again through the normal
      // scope lookup.
      ++p_;
      if (!accept(Tok::Dot)) stop("Dot \".\" expected");
      if (tok().kind != Tok::Ident) stop("Name expected");
      if (!unitHas(s, tok().lower)) stop("Unknown name \"" + t.text + "." + tok().text + "\"");
      return parseType(forName);
    }
    // a routine or a value where a type is wanted
    if (s && (s->kind == Symbol::Routines || s->kind == Symbol::Var || s->kind == Symbol::Const))
      error(t.text + " is not a Type");
    else
      error("Unknown name \"" + t.text + "\"");
    // The unknown name is skipped and Variant returned, so parsing continues after the error.
    ++p_;
    return tVariant;
  }
  error("Type expected");
  return tVariant;
}

const Type* Parser::parseArrayType() {
  Token t = tok();
  ++p_;  // array
  // array [String] of Integer is associative; an enumeration or Boolean name in the brackets
  // instead becomes a static index below.
  if (tok().kind == Tok::LBracket && peek().kind == Tok::Ident && peek(2).kind == Tok::RBracket) {
    // array [KeyType] of T: an associative array
    const Type* kt = findType(peek().lower);
    if (kt && kt->kind != TK::Enum && kt->kind != TK::Boolean) {
      p_ += 3;
      expectKw("of");
      Type* at2 = pd_.newType(TK::Assoc, "");
      at2->key = kt;
      at2->elem = parseType();
      return at2;
    }
  }
  if (accept(Tok::LBracket)) {
    struct Dim {
      int64_t lo, hi;
      const Type* index = nullptr;
    };
    std::vector<Dim> dims;
    do {
      // either lo..hi or an ordinal type name; a bound is reported where the parse stood before it
      const Token before = toks_[p_ - 1];
      // A single ordinal type name in the brackets gives its whole range: array [Boolean] of T has
      // indexes 0..1.
      if (tok().kind == Tok::Ident && peek().kind != Tok::Dot) {
        const Type* it = findType(tok().lower);
        if (it && (it->kind == TK::Enum || it->kind == TK::Boolean) && peek().kind != Tok::DotDot) {
          checkCase(tok().text, it->name, tok());
          ++p_;
          if (it->kind == TK::Boolean) dims.push_back({0, 1, tBool});
          else dims.push_back({it->low, it->high, it});
          continue;
        }
        // Any other known type name is not an ordinal: the error is given and the dimension
        // becomes 0..0.
        if (it && it->kind != TK::Enum && it->kind != TK::Boolean) {
          // a type that cannot be counted
          ++p_;
          errorAt("Bound isn't of an ordinal type", tok());
          if (tok().kind != Tok::RBracket && tok().kind != Tok::Comma) stop("\"]\" expected");
          dims.push_back({0, 0});
          continue;
        }
      }
      // a bound is a constant of an ordinal type
      auto bound = [&](Expr* e, bool readsVariables, const Token& at, Value& v) {
        // An expression that reads a variable is never a constant, even if it could be evaluated.
        bool ok = !readsVariables;
        if (ok) v = constValue(e, ok);
        if (!ok) {
          errorAt("Bound isn't a constant expression", at);
          return false;
        }
        if (v.t != VT::Int && v.t != VT::Bool) {
          errorAt("Bound isn't of an ordinal type", at);
          return false;
        }
        return true;
      };
      // Each bound's variable reads are counted separately, so the error names the bound that has
      // them.
      int refs = varRefs_;
      Expr* lo = parseAdditive();
      const bool varLo = varRefs_ != refs;
      const Token dd = tok();
      expect(Tok::DotDot, "\"..\"");
      refs = varRefs_;
      Expr* hi = parseAdditive();
      const bool varHi = varRefs_ != refs;
      Value a, b;
      const bool okLo = bound(lo, varLo, before, a);
      const bool okHi = bound(hi, varHi, dd, b);
      if (!okLo || !okHi) {
        dims.push_back({0, 0});
        continue;
      }
      const bool enumLo = lo->type && lo->type->kind == TK::Enum, enumHi = hi->type && hi->type->kind == TK::Enum;
      if (a.t != b.t || enumLo != enumHi) errorAt("Array bounds are of different types", dd);
      // The index type is left null when the two bounds disagree in kind, so no index type is
      // enforced for that dimension.
      const Type* indexType = a.t != b.t || enumLo != enumHi ? nullptr : a.t == VT::Bool ? tBool : enumLo ? lo->type : tInt;
      // Boolean bounds are used as 0 and 1, so array [False..True] matches array [Boolean].
      if (a.t == VT::Bool) a = Value::fromInt(a.b ? 1 : 0);
      if (b.t == VT::Bool) b = Value::fromInt(b.b ? 1 : 0);
      int64_t l = a.i, h = b.i;
      // Spans above 2^26 are refused and collapsed to one element, so a large static array is
      // never allocated.
      if (h - l > (int64_t{1} << 26)) {
        errorAt("Array too large", dd);
        h = l;
      }
      if (h < l) errorAt("Lower bound is greater than upper bound", dd);
      dims.push_back({l, h, indexType});
    } while (accept(Tok::Comma));
    expect(Tok::RBracket, "\"]\"");
    expectKw("of");
    // Bounded arrays "of const" are an error but still give the open-array type, so parsing goes
    // on.
    if (isKw("const")) {
      errorAt("No indices expected for open array", tok());
      ++p_;
      return tConstArray;
    }
    const Type* e = parseType();
    // Built from the last dimension outward: array [1..2, 0..3] of T becomes an array 1..2 of
    // (array 0..3 of T).
    for (size_t k = dims.size(); k-- > 0;) {
      Type* at2 = pd_.newType(TK::StaticArray, "");
      at2->low = dims[k].lo;
      at2->high = dims[k].hi;
      at2->index = dims[k].index;
      at2->elem = e;
      e = at2;
    }
    return e;
  }
  expectKw("of");
  if (isKw("const")) {
    // an open array of any values: only what a parameter or a named type says
    if (!constArrayOk_ && !inPrelude_) errorAt("Type expected", tok());
    ++p_;
    return tConstArray;
  }
  // Without brackets the array is dynamic.
  const Type* e = parseType();
  Type* at2 = pd_.newType(TK::DynArray, "");
  at2->elem = e;
  (void)t;
  return at2;
}

const Type* Parser::parseEnumType(const std::string& name, bool flags, bool scoped) {
  expect(Tok::LParen, "\"(\"");
  Type* et = pd_.newType(TK::Enum, name);
  // Values follow on from the previous one: (a, b = 5, c) gives 0, 5, 6.
  int64_t next = 0;
  std::map<std::string, std::string> deprecatedValues;  // name -> message
  do {
    Token nt = tok();
    std::string n = expectName();
    for (const auto& ev : et->enumValues)
      if (lowerOf(ev.first) == nt.lower) errorAt("Name \"" + n + "\" already exists", nt);
    int64_t v = next;
    // A deprecated value's message is kept by name and put on its constant symbol below.
    if (acceptKw("deprecated")) {
      std::string msg;
      if (tok().kind == Tok::Str) {
        msg = tok().text;
        ++p_;
      }
      deprecatedValues[n] = msg;
    }
    if (flags && tok().kind == Tok::Eq) errorAt("Flags enumerations cannot have user values", tok());
    // A value that is not constant, or not an integer, becomes 0 so that numbering can go on.
    if (accept(Tok::Eq)) {
      int refs = varRefs_;
      Expr* ve = parseExpr();
      bool ok = varRefs_ == refs;
      Value cv = ok ? constValue(ve, ok) : Value();
      if (!ok) {
        error("Constant expression expected");
      } else if (cv.t != VT::Int) {
        error("Integer expression expected");
        ok = false;
      }
      v = ok ? cv.i : 0;
    }
    // Flags take one bit each by position and ignore given values: (a, b, c) gives 1, 2, 4. The
    // 64th element would reach the sign bit, so it stops the parse.
    if (flags) {
      // one bit each, in a signed 64-bit integer
      if (et->enumValues.size() >= 63) stopAt("Enumeration element overflow", nt);
      v = int64_t{1} << et->enumValues.size();
    }
    next = v + 1;
    et->enumValues.push_back({n, v});
  } while (accept(Tok::Comma));
  expect(Tok::RParen, "\")\"");
  // low and high are the smallest and largest values, not the first and last: (a = 5, b = 1) gives
  // 1..5.
  et->low = et->enumValues.empty() ? 0 : et->enumValues.front().second;
  et->high = et->low;
  for (auto& ev : et->enumValues) {
    et->low = std::min(et->low, ev.second);
    et->high = std::max(et->high, ev.second);
  }
  // classic enumeration values are visible unqualified as well; "enum" and "flags" ones are scoped
  if (scoped) return et;
  for (auto& ev : et->enumValues) {
    Token w;
    Symbol* s = lookupIn(scope_, lowerOf(ev.first));
    // A name already in this scope is left as it is and the value gets no unqualified symbol, with
    // no error.
    if (s) continue;
    s = declare(ev.first, Symbol::Const, w);
    s->type = et;
    auto dep = deprecatedValues.find(ev.first);
    if (dep != deprecatedValues.end()) {
      s->isDeprecated = true;
      s->deprecated = dep->second;
    }
    s->value = Value::fromInt(ev.second);
  }
  return et;
}

// Parses a routine type. The signature is held in a nameless Routine whose parameters and result
// say what a value of the type accepts.
const Type* Parser::parseFuncPtrType() {
  bool isFunc = isKw("function");
  if (acceptKw("reference")) {
    // "reference to" is what every routine type is here
    if (isKw("to")) {
      hintAt("REFERENCE TO modifier is legacy and ignored", tok());
      ++p_;
    } else {
      error("TO expected");
    }
    isFunc = isKw("function");
    if (!isFunc && !isKw("procedure")) {
      error("PROCEDURE or FUNCTION expected");
      error("Function type expected");
      return tVariant;
    }
  }
  // Consumes "function" or "procedure".
  ++p_;
  Routine* r = pd_.newRoutine();
  r->name = "";
  if (tok().kind == Tok::LParen) parseParams(r);
  if (isFunc) {
    expect(Tok::Colon, "\":\"");
    r->result = parseType();
  }
  // "of object" is accepted with a hint. Another word after "of" is an error, but the parse
  // continues.
  if (acceptKw("of")) {
    // methods and plain routines alike go into any routine type
    if (isKw("object")) hintAt("OF OBJECT modifier is legacy and ignored", tok());
    else error("OF OBJECT expected");
    acceptKw("object");
  }
  // a routine type has one signature: it cannot be overloaded
  if (tok().kind == Tok::Semi && peek().kind == Tok::Ident && !peek().escaped && peek().lower == "overload") {
    // Both ";" and "overload" are consumed, so the declaration goes on after them.
    ++p_;
    error("Unexpected \"overload\"");
    ++p_;
  }
  Type* t = pd_.newType(TK::FuncPtr, "");
  t->sig = r;
  return t;
}

// Records are StructInfo with isClass false. Their members come from parseClassBody just as a
// class's do.
const Type* Parser::parseRecordType(const std::string& name) {
  pd_.structs.push_back(std::make_unique<StructInfo>());
  StructInfo* st = pd_.structs.back().get();
  st->name = name;
  st->isClass = false;
  Type* t = pd_.newType(TK::Record, name);
  t->info = st;
  st->type = t;
  // visible to its own methods while the body is parsed
  if (!name.empty() && !lookupIn(scope_, lowerOf(name))) {
    Token w = tok();
    Symbol* s = declare(name, Symbol::TypeName, w);
    s->type = t;
  }
  parseClassBody(st);
  return t;
}

const Type* Parser::parseTypeName() {
  if (tok().kind != Tok::Ident || (isKeyword(tok().lower) && !tok().escaped)) {
    error("Name expected");
    if (tok().kind != Tok::End) ++p_;
    return nullptr;
  }
  const int errorsBefore = pd_.msgs.errorCount();
  const Type* t = parseType();
  // Null whenever the parse raised any error, even a recovered one, so callers skip checks that
  // need the type.
  return pd_.msgs.errorCount() > errorsBefore ? nullptr : t;
}

Type* Parser::parseClassType(const std::string& name, const Token& nameTok, bool partial, bool intf) {
  // "class of T" is a class-reference type; if T failed to parse it is left with no class info.
  if (!intf && acceptKw("of")) {
    Token ct = tok();
    const Type* target = parseTypeName();
    Type* t = pd_.newType(TK::ClassRef, name);
    if (!target) return t;
    if (target->kind != TK::Class) errorAt("\"" + target->displayName() + "\" is not a class", ct);
    t->info = target->info;
    return t;
  }
  // reuse a forward declaration
  StructInfo* st = nullptr;
  // A forward or partial class of this name in the same scope is completed or extended, not
  // declared again.
  Symbol* existing = lookupIn(scope_, lowerOf(name));
  if (existing && existing->kind == Symbol::TypeName && existing->type->kind == TK::Class &&
      (existing->type->info->isForward || existing->type->info->isPartial))
    st = existing->type->info;
  bool reopened = st != nullptr;
  if (!st) {
    pd_.structs.push_back(std::make_unique<StructInfo>());
    st = pd_.structs.back().get();
    st->name = name;
    st->isClass = true;
    st->isInterface = intf;
    Type* t = pd_.newType(TK::Class, name);
    t->info = st;
    st->type = t;
    // Each class also gets its class-reference type, used for class methods and "class of" values.
    Type* mt = pd_.newType(TK::ClassRef, "");
    mt->info = st;
    st->metaType = mt;
    if (!name.empty()) {
      Symbol* s = declare(name, Symbol::TypeName, nameTok);
      s->type = t;
      pd_.classes[lowerOf(name)] = st;
    }
  }
  // wasPartial tells a later part of a partial class from its first part, which sets the modifiers
  // the others must repeat.
  const bool wasPartial = reopened && st->isPartial;
  bool saysPartial = partial;
  if (partial) st->isPartial = true;
  // A static marker set before the declaration applies to this class only.
  if (staticClassNext_) st->isStatic = true;
  staticClassNext_ = false;
  // modifiers
  std::string mods;
  Token partialTok = tok();
  // mods lists the modifiers in order as written, such as " abstract external". Later partial
  // parts must produce the same string, so the order counts too.
  for (;;) {
    if (isKw("abstract") || isKw("sealed") || isKw("static") || isKw("external")) mods += " " + tok().lower;
    if (isKw("partial")) partialTok = tok();
    if (acceptKw("abstract")) st->isAbstract = true;
    else if (acceptKw("sealed")) {}
    else if (acceptKw("static")) st->isStatic = true;
    else if (acceptKw("external")) {
      st->isExternal = true;
      // The external name text is skipped.
      if (tok().kind == Tok::Str) ++p_;  // the name outside
    } else if (acceptKw("partial")) {
      st->isPartial = saysPartial = true;
    } else
      break;
  }
  // every part of a partial class says the same of it
  if (wasPartial && mods != st->modifiers) errorAt("Modifiers do not match previous \"partial\" declaration of class", partialTok);
  // Only the first part of a partial class sets the modifiers that later parts are checked
  // against.
  if (!wasPartial) st->modifiers = mods;
  // the rest of a partial class is best marked so too
  if (wasPartial && !saysPartial && tok().kind != Tok::Semi)
    hintAt("Previous declaration of class was \"partial\"", tok());
  // "class;" is a forward declaration; it is recorded in forwards_ unless the class was already
  // declared.
  if (tok().kind == Tok::Semi && !accept(Tok::LParen)) {
    // forward declaration
    if (!reopened) {
      st->isForward = true;
      forwards_.push_back({st, tok()});
    }
    return st->type;
  }
  st->isForward = false;
  // An interface's parent must be a complete interface and not the interface itself or a
  // descendant of it.
  if (intf) {
    if (accept(Tok::LParen)) {
      Token pt = tok();
      // a bracket left open is said where the parent's name stands
      if (pt.kind != Tok::Ident) {
        errorAt("Name expected", pt);
        stopAt("\")\" expected", pt);
      }
      const Type* parent = parseType();
      if (parent->kind == TK::Class && !parent->info->isInterface)
        errorAt("\"" + parent->displayName() + "\" is not an interface", pt);
      else if (parent->kind != TK::Class) errorAt("Interface type expected", pt);
      else if (parent->info->isForward) notDefinedCompletely(parent->info, pt);
      else if (parent->info == st || parent->info->inheritsFrom(st)) errorAt("Circular interface inheritance", pt);
      else st->parent = parent->info;
      if (!accept(Tok::RParen)) stopAt("\")\" expected", pt);
    } else if (name != "IInterface") {
      // Every interface other than IInterface derives from it when none is given.
      const Type* base = findType("iinterface");
      if (base && base->info != st) st->parent = base->info;
    }
    if (accept(Tok::LBracket)) {
      // the GUID: any text, but a text
      if (tok().kind == Tok::Str) {
        ++p_;
      } else {
        error("String expected");
        while (tok().kind != Tok::RBracket && tok().kind != Tok::End && tok().kind != Tok::Semi && !isKw("end")) ++p_;
      }
      expect(Tok::RBracket, "\"]\"");
    }
    if (tok().kind != Tok::Semi) parseClassBody(st);
    // interface methods are slots every implementing class fills
    for (auto& [lower, m] : st->members) {
      if (m.kind != Member::Method) continue;
      for (Routine* r : m.methods) {
        // Each interface method is abstract and gets a program-wide slot index, which implementing
        // classes fill in fillInterfaceSlots.
        r->isAbstract = true;
        if (r->vIndex < 0) r->vIndex = nextVIndex_++;
      }
    }
    return st->type;
  }
  // Of the names in brackets, only the first may be a parent class; the rest must all be
  // interfaces.
  if (accept(Tok::LParen)) {
    Token pt = tok();
    const Type* parent = parseTypeName();
    if (!parent) {
      // an unknown parent was said; the class still derives from TObject
      const Type* obj = findType("tobject");
      if (obj && obj->info != st) st->parent = obj->info;
    } else if (parent->kind != TK::Class) errorAt("\"" + parent->displayName() + "\" is not a class", pt);
    else if (parent->info->isInterface) {
      // An interface given first means the class still derives from TObject.
      if (parent->info->isForward) notDefinedCompletely(parent->info, pt);
      st->interfaces.push_back(parent->info);
      const Type* obj = findType("tobject");
      if (obj && obj->info != st) st->parent = obj->info;
    } else if (parent->info == st || parent->info->inheritsFrom(st) || parent->info->isForward) {
      // a parent must be complete before a class derives from it
      notDefinedCompletely(parent->info, pt);
    }
    else st->parent = parent->info;
    // The same interface listed twice is an error; a forward-declared one is reported but still
    // added.
    while (accept(Tok::Comma)) {
      Token it = tok();
      const Type* i = parseTypeName();
      if (!i) continue;
      if (i->kind != TK::Class || !i->info->isInterface) errorAt("Interface type expected", it);
      else if (std::find(st->interfaces.begin(), st->interfaces.end(), i->info) != st->interfaces.end())
        errorAt("Interface \"" + i->info->name + "\" already implemented", it);
      else {
        if (i->info->isForward) notDefinedCompletely(i->info, it);
        st->interfaces.push_back(i->info);
      }
    }
    expect(Tok::RParen, "\")\"");
  } else if (!st->parent && name != "TObject") {
    // With no brackets, every class except TObject itself derives from TObject.
    const Type* obj = findType("tobject");
    if (obj && obj->info != st) st->parent = obj->info;
  }
  if (st->parent) {
    // Inherited fields are copied only when the class has none yet, so a reopened partial class
    // keeps the fields it already has. Exception status also comes from the parent.
    if (st->fields.empty()) st->fields = st->parent->fields;
    st->isException = st->parent->isException;
  }
  // "class(TParent);" is a complete class without members.
  if (tok().kind == Tok::Semi) {
    finishClass(st);
    return st->type;
  }
  parseClassBody(st);
  // a part of a partial class that says it lives outside: its parent must too
  if (wasPartial && st->isExternal && st->parent && !st->parent->isExternal && p_ > 0)
    errorAt("External classes must inherit from an external class or Object", toks_[p_ - 1]);
  finishClass(st);
  return st->type;
}

// A field goes after the type's own fields. A partial class reopened after subclasses were declared
// makes room in each of them: their fields after it move up one place (field reads already parsed
// take the final places at the end of parsing).
void Parser::addInstanceField(StructInfo* st, FieldInfo* fi) {
  // The new field's index is its position in the type's field list, counting inherited fields.
  fi->index = static_cast<int>(st->fields.size());
  st->fields.push_back(fi);
  if (!st->isClass) return;
  for (const auto& other : pd_.structs) {
    StructInfo* d = other.get();
    if (d == st || !d->isClass || !d->parent || !d->parent->inheritsFrom(st)) continue;
    // A descendant whose field list is shorter than the new index has not yet taken its parent's
    // fields and is skipped.
    if (d->fields.size() < static_cast<size_t>(fi->index)) continue;
    d->fields.insert(d->fields.begin() + fi->index, fi);
    // Example: A has [x], and B derived from A has [x, y]; a reopened A gains z at index 1, and B
    // becomes [x, z, y] with y reindexed to 2.
    for (size_t k = static_cast<size_t>(fi->index) + 1; k < d->fields.size(); ++k)
      d->fields[k]->index = static_cast<int>(k);
  }
}

void Parser::finishClass(StructInfo* st) {
  // The vtable starts as the parent's, so slots not overridden dispatch to inherited methods.
  st->vtable = st->parent ? st->parent->vtable : std::vector<Routine*>{};
  // Interface slots are filled in the destructor, so it runs after the loop below whatever path
  // leaves this function.
  struct FillInterfaces {
    Parser* p;
    StructInfo* st;
    ~FillInterfaces() { p->fillInterfaceSlots(st); }
  } fill{this, st};
  // in the order they were declared, so that what is reported reads top to bottom
  std::vector<std::pair<std::string, Routine*>> declared;
  for (auto& [lower, m] : st->members)
    if (m.kind == Member::Method)
      for (Routine* r : m.methods) declared.emplace_back(lower, r);
  std::stable_sort(declared.begin(), declared.end(), [](const auto& a, const auto& b) {
    return a.second->line != b.second->line ? a.second->line < b.second->line : a.second->col < b.second->col;
  });
  for (auto& [lower, r] : declared) {
    {
      // An override takes the slot of an inherited virtual method. The preferred match has the
      // same parameter types, then the same count, then any virtual of that name.
      if (r->isOverride) {
        const Member* pm = st->parent ? st->parent->findMember(lower) : nullptr;
        Routine* base = nullptr;
        // the overridden method may sit further up, behind a parent's other overloads
        std::vector<Routine*> inherited;
        if (pm && pm->kind == Member::Method) inherited = methodsOf(st->parent, lower, pm->methods);
        for (Routine* c : inherited)
          if (!base && c->vIndex >= 0 && sameParams(c, r)) base = c;
        for (Routine* c : inherited)
          if (!base && c->vIndex >= 0 && c->params.size() == r->params.size()) base = c;
        for (Routine* c : inherited)
          if (!base && c->vIndex >= 0) base = c;
        // With no virtual method to override, the error is given and no slot is set, so the method
        // does not dispatch virtually.
        if (!base) {
          Token w;
          w.line = r->line;
          w.col = r->col;
          if (inherited.empty())
            errorAt("No method \"" + r->name + "\" found in class: \"override\" not applicable", w);
          else
            errorAt("Inherited method \"" + r->name + "\" isn't virtual. \"override\" not applicable", w);
          continue;
        }
        r->vIndex = base->vIndex;
      } else if (r->isVirtual || r->isAbstract) {
        // indexes are unique in the program: a partial class reopened after being derived from stays sound
        if (r->vIndex < 0) r->vIndex = nextVIndex_++;
      } else {
        continue;
      }
      // The vtable grows as needed, filling new slots with null.
      if (static_cast<size_t>(r->vIndex) >= st->vtable.size()) st->vtable.resize(static_cast<size_t>(r->vIndex) + 1, nullptr);
      st->vtable[static_cast<size_t>(r->vIndex)] = r;
    }
  }
}

const Type* Parser::parseHelperType(const std::string& name, const Token& nameTok) {
  // "class helper", "record helper" and "interface helper" say what kind of type they help
  std::string kind;
  // "strict" is skipped, and the last of "class", "record" or "interface" says what kind of type
  // is helped.
  for (;;) {
    if (acceptKw("strict")) continue;
    if (isKw("class") || isKw("record") || isKw("interface")) {
      kind = tok().lower;
      ++p_;
      continue;
    }
    break;
  }
  expectKw("helper");
  Token ft = tok();  // a helped type that does not fit is reported at "for"
  expectKw("for");
  const Type* target = parseType();
  const bool isIntf = target->kind == TK::Class && target->info && target->info->isInterface;
  // The helper is still built after a mismatch error, so its body is parsed and checked.
  if (target->kind == TK::FuncPtr)
    errorAt("Helpers not allowed for delegates or function pointers", ft);
  else if (kind == "record" && (target->kind == TK::Class || target->kind == TK::ClassRef))
    errorAt("Record type expected", ft);
  else if (kind == "interface" && !isIntf)
    errorAt("Interface expected", ft);
  else if (kind == "class" && ((target->kind != TK::Class && target->kind != TK::ClassRef) || isIntf))
    errorAt("Class reference expected", ft);
  pd_.structs.push_back(std::make_unique<StructInfo>());
  StructInfo* st = pd_.structs.back().get();
  st->name = name;
  st->helperFor = target;
  // members of a helped class or record are reachable inside the helper's methods
  if (target->kind == TK::Class || target->kind == TK::Record) {
    // Parenting the helper on the helped struct lets findMember inside the helper's methods reach
    // the helped type's members, and its fields are copied for the same reason.
    st->parent = target->info;
    st->isClass = target->info->isClass;
    st->fields = target->info->fields;
  }
  // A helper is a Record-kind type with helperFor set; parseType refuses it where a type of values
  // is wanted.
  Type* t = pd_.newType(TK::Record, name);
  t->info = st;
  st->type = t;
  Type* mt = pd_.newType(TK::ClassRef, "");
  mt->info = st;
  st->metaType = mt;
  Symbol* s = declare(name, Symbol::TypeName, nameTok);
  s->type = t;
  // helpers_ keeps declaration order, and helperMember takes the first helper that fits.
  helpers_.push_back(st);
  (void)ft;
  parseClassBody(st);
  return t;
}

const Member* Parser::helperMember(const Type* t, const std::string& lower, StructInfo** helper) {
  // Finds a member of name lower that a helper adds to t, and reports through helper which helper
  // it came from.
  if (!t) return nullptr;
  // helpers written for the very type (or the alias) come first, then those of what it names
  for (const Type* a = t; a; a = a->aliasOf)
    for (StructInfo* h : helpers_) {
      // First pass: helpers for t itself or for one of the types it is an alias of, nearest alias
      // first.
      if (h->helperFor != a) continue;
      auto it = h->members.find(lower);
      if (it == h->members.end()) continue;
      if (helper) *helper = h;
      return &it->second;
    }
  // Second pass: helpers for compatible types of the same kind.
  for (StructInfo* h : helpers_) {
    const Type* f = h->helperFor;
    // one written for an alias serves that alias only
    if (f->aliasOf) continue;
    bool fits = f == t;
    if (!fits && f->kind == t->kind) {
      switch (t->kind) {
        case TK::Class: fits = t->info && f->info && (t->info->inheritsFrom(f->info) || t->info->implements(f->info)); break;
        case TK::ClassRef: fits = t->info && f->info && t->info->inheritsFrom(f->info); break;
        case TK::Record: fits = t->info == f->info; break;
        case TK::DynArray:
        case TK::StaticArray: fits = t->elem && f->elem && t->elem->kind == f->elem->kind && t->elem->info == f->elem->info; break;
        case TK::Integer:
        case TK::Float:
        case TK::Boolean:
        case TK::Variant: fits = true; break;
        // A helper for String also serves Char, but a helper for Char serves only Char.
        case TK::String: fits = t->isChar == f->isChar || !f->isChar; break;
        default: break;
      }
    }
    // A class helper also serves class references to that class or its descendants.
    if (!fits && t->kind == TK::ClassRef && f->kind == TK::Class)
      fits = t->info && f->info && t->info->inheritsFrom(f->info);
    if (!fits) continue;
    auto it = h->members.find(lower);
    if (it == h->members.end()) continue;
    if (helper) *helper = h;
    return &it->second;
  }
  return nullptr;
}

Expr* Parser::helperMemberExpr(const Member& m, StructInfo* helper, Expr* base, const Type* baseType, const Token& nameTok) {
  checkCase(nameTok.text, m.declaredName, nameTok);
  switch (m.kind) {
    case Member::Method: {
      Routine* r = m.methods.front();
      // Called on the helper type itself, an instance method takes its subject as the first
      // argument, converted to the helped type: THelper.Proc(x) calls Proc on x.
      if (!base && baseType && baseType->info == helper && !r->isClassMethod && !r->isStatic) {
        // a helper's method called through the helper names its subject first: THelper.Proc(x)
        std::vector<Expr*> args;
        if (tok().kind == Tok::LParen) args = parseArgs();
        if (args.empty()) {
          errorAt("More arguments expected", nameTok);
          return makeConst(Value(), tVariant, nameTok);
        }
        Expr* subject = coerce(args.front(), helper->helperFor, nameTok);
        args.erase(args.begin());
        return makeCall(m.methods, args, subject, nameTok, false, false, nullptr);
      }
      // onType: the member is reached through a type rather than a value. A class reference counts
      // as a type unless the helper is itself for a class-reference type.
      bool onType = !base || (baseType && baseType->kind == TK::ClassRef && helper->helperFor->kind != TK::ClassRef);
      // Static methods never get a subject, and a method reached through a type has no instance to
      // run on.
      if (r->isStatic || (onType && !r->isClassMethod)) base = nullptr;
      if (onType && !r->isClassMethod && !r->isStatic) errorAt("Class method or constructor expected", nameTok);
      // a helped class's or interface's own virtual methods still dispatch on the object
      Expr* e = parseCallTo(m.methods, base, nameTok, r->owner != helper, false);
      // A class method of a class helper runs against the class, not an instance.
      if (auto* c = dynamic_cast<CallExpr*>(e)) c->selfIsClass = r->isClassMethod && helper->helperFor->kind == TK::Class;
      return e;
    }
    case Member::Property: {
      PropertyExpr* pe = at<PropertyExpr>(nameTok);
      pe->prop = m.prop;
      pe->obj = base;
      pe->type = m.prop->type;
      // An indexed helper property needs its bracketed index right after the name.
      if (!m.prop->indexParams.empty()) {
        expect(Tok::LBracket, "\"[\"");
        do pe->index.push_back(parseExpr());
        while (accept(Tok::Comma));
        expect(Tok::RBracket, "\"]\"");
      }
      return pe;
    }
    case Member::Const: return makeConst(m.cnst->value, m.cnst->type, nameTok);
    case Member::Field:
      // A helper's class variable is a global slot read like any global.
      if (m.field->isClassVar) {
        VarExpr* v = at<VarExpr>(nameTok);
        v->slot = m.field->globalSlot;
        m.field->used = true;
        v->level = 0;
        v->type = m.field->type;
        return v;
      }
      // Helpers have no instances of their own, so an instance field has no storage to read.
      errorAt("Helpers have no instance fields", nameTok);
      return makeConst(Value(), tVariant, nameTok);
  }
  return makeConst(Value(), tVariant, nameTok);
}

// A method named like inherited ones: an override of an overloaded method should say so, and a new
// method over a virtual one without "override" or "reintroduce" is likely a mistake.
void Parser::checkInheritedOverloads(StructInfo* st, Routine* r, const std::string& lower, const Token& kw,
                                     const Token& nameTok) {
  // With no parent, or no inherited member of this name, nothing is checked except for
  // "reintroduce".
  const Member* pm = st->parent ? st->parent->findMember(lower) : nullptr;
  if (r->isReintroduce) {
    // "reintroduce" hides a virtual method; with none to hide it is a mistake
    bool anyVirtual = false;
    if (pm && pm->kind == Member::Method)
      for (Routine* c : methodsOf(st->parent, lower, pm->methods)) anyVirtual = anyVirtual || c->vIndex >= 0;
    if (!anyVirtual) errorAt("Method \"" + r->name + "\" isn't overlapping a virtual method", nameTok);
    return;
  }
  if (!pm || pm->kind != Member::Method) return;
  std::vector<Routine*> inherited = methodsOf(st->parent, lower, pm->methods);
  // An override only needs "overload" when some inherited method of this name carries it.
  if (r->isOverride) {
    if (r->isOverload) return;
    for (Routine* c : inherited)
      if (c->isOverload) {
        hintAt("Overloaded method \"" + r->name + "\" should be marked with the \"overload\" directive", kw);
        return;
      }
    return;
  }
  const Routine* same = nullptr;
  bool anyVirtual = false;
  for (Routine* c : inherited) {
    if (!same && sameParams(c, r)) same = c;
    anyVirtual = anyVirtual || c->vIndex >= 0;
  }
  // A warning when the inherited method with the same parameter types is virtual or, with no such
  // method, when any inherited one is virtual.
  if (same ? same->vIndex >= 0 : anyVirtual) warnAt("Method \"" + r->name + "\" overlaps a virtual method", nameTok);
}

// Compares parameter type pointers only; parameter modes and names are not considered.
bool Parser::sameParams(const Routine* a, const Routine* b) {
  if (a->params.size() != b->params.size()) return false;
  for (size_t i = 0; i < a->params.size(); ++i)
    if (a->params[i].type != b->params[i].type) return false;
  return true;
}

std::vector<Routine*> Parser::methodsOf(const StructInfo* st, const std::string& lower, const std::vector<Routine*>& first) {
  // Collects the overloads of a name visible from a class. Parents are added level by level until
  // a level has a method that neither overloads nor overrides, which hides everything above it.
  std::vector<Routine*> out = first;
  // a method neither overloading nor overriding hides its parents' methods of that name
  auto hides = [](const std::vector<Routine*>& level) {
    for (const Routine* r : level)
      if (!r->isOverload && !r->isOverride) return true;
    return false;
  };
  if (hides(first)) return out;
  const StructInfo* owner = first.empty() ? nullptr : first.front()->owner;
  // Parents are walked only when st derives from the class that owns first.
  const StructInfo* k = owner && st && st->inheritsFrom(owner) ? owner->parent : nullptr;
  for (bool last = false; k && !last; k = k->parent) {
    auto it = k->members.find(lower);
    if (it == k->members.end() || it->second.kind != Member::Method) continue;
    last = hides(it->second.methods);  // this level is the last one seen
    for (Routine* r : it->second.methods) {
      // A parent method is left out when one already collected has its slot, or has the same
      // parameter types and the same class or instance kind.
      bool replaced = false;
      for (Routine* o : out)
        if ((r->vIndex >= 0 && o->vIndex == r->vIndex) || o->params.size() == r->params.size()) {
          // an instance method does not hide a class method of the same parameters
          bool same = o->params.size() == r->params.size() && o->isClassMethod == r->isClassMethod;
          for (size_t i = 0; same && i < r->params.size(); ++i)
            if (o->params[i].type != r->params[i].type) same = false;
          if (same || (r->vIndex >= 0 && o->vIndex == r->vIndex)) replaced = true;
        }
      if (!replaced) out.push_back(r);
    }
  }
  return out;
}

// Points every interface method slot of a class at the method that implements it (by name).
void Parser::fillInterfaceSlots(StructInfo* st) {
  // Walks every interface of the class and its ancestors, including the interfaces' own parents,
  // and points each interface slot at an implementation.
  for (const StructInfo* k = st; k; k = k->parent)
    for (StructInfo* i0 : k->interfaces)
      for (const StructInfo* i = i0; i; i = i->parent)
        for (const auto& [lower, m] : i->members) {
          if (m.kind != Member::Method) continue;
          // Implementations are matched by name and parameter count only; the first method that
          // fits is taken.
          const Member* cm = st->findMember(lower);
          for (Routine* ir : m.methods) {
            Routine* impl = nullptr;
            if (cm && cm->kind == Member::Method)
              for (Routine* r : cm->methods)
                if (r->params.size() == ir->params.size() && !impl) impl = r;
            if (!impl) {
              // A missing implementation is reported only for interfaces listed on this class
              // itself, and not for abstract or partial classes.
              if (k == st) {
                Token w;
                w.line = ir->line;
                w.col = ir->col;
                if (!st->isAbstract && !st->isPartial)
                  errorAt("Method \"" + ir->name + "\" of interface \"" + i->name + "\" not implemented in class \"" + st->name + "\"", w);
              }
              continue;
            }
            // Implementing a slot counts as a use, so the method is not later reported as unused.
            impl->used = true;
            // When the class has overridden the implementation, its own override goes into the
            // interface slot.
            if (impl->vIndex >= 0 && static_cast<size_t>(impl->vIndex) < st->vtable.size() && st->vtable[static_cast<size_t>(impl->vIndex)])
              impl = st->vtable[static_cast<size_t>(impl->vIndex)];
            if (static_cast<size_t>(ir->vIndex) >= st->vtable.size()) st->vtable.resize(static_cast<size_t>(ir->vIndex) + 1, nullptr);
            st->vtable[static_cast<size_t>(ir->vIndex)] = impl;
          }
        }
}

void Parser::parseClassBody(StructInfo* st) {
  // bodyStruct_, visibility_ and scope_ are put back by destructors, so nested records and
  // classes, or a thrown stop, leave the enclosing body's state intact.
  StructInfo* savedBody = bodyStruct_;
  bodyStruct_ = st;
  struct Restore {
    StructInfo*& ref;
    StructInfo* v;
    ~Restore() { ref = v; }
  } restore{bodyStruct_, savedBody};
  const Member::Visibility savedVisibility = visibility_;
  visibility_ = Member::Visibility::Public;
  struct RestoreVisibility {
    Member::Visibility& ref;
    Member::Visibility v;
    ~RestoreVisibility() { ref = v; }
  } restoreVisibility{visibility_, savedVisibility};
  struct RestoreScope {
    Scope*& ref;
    Scope* v;
    ~RestoreScope() { ref = v; }
  } restoreScope{scope_, scope_};
  if (st->parent && st->parent->nestedTypes && !st->nestedTypes) {
    // a derived class's code sees its parent's inner types
    pushScope();
    // A derived class's nested-type scope starts as a copy of the parent's names; types added
    // later to one do not appear in the other.
    st->nestedTypes = scope_;
    st->nestedTypes->names = st->parent->nestedTypes->names;
  }
  // Nested types are in scope for the rest of the body.
  if (st->nestedTypes) scope_ = st->nestedTypes;
  MemberSection section = MemberSection::Fields;
  // what a record's members are until a specifier says otherwise (a class's first one is never redundant)
  std::string lastSpecifier = st->isClass && !st->helperFor ? "" : "public";
  size_t lastPos = SIZE_MAX;
  while (tok().kind != Tok::End && !isKw("end")) {
    // every round consumes something, whatever the input
    if (p_ == lastPos) ++p_;
    lastPos = p_;
    if (tok().kind == Tok::End || isKw("end")) break;
    // Section words change how the following names are read and need no member parse.
    if (parseMemberSection(st, section, lastSpecifier)) continue;
    if (acceptKw("type")) {
      // types of the class's own: its code from here on (and its methods' bodies) sees them
      if (!st->nestedTypes) {
        pushScope();
        st->nestedTypes = scope_;
      }
      scope_ = st->nestedTypes;
      parseTypeSection();
      continue;
    }
    // "class" before a routine, property or operator word makes it a class member; before anything
    // else it stops the parse.
    bool classMethod = false;
    if (isKw("class") && (isKwAt(p_ + 1, "function") || isKwAt(p_ + 1, "procedure") || isKwAt(p_ + 1, "property") ||
                          isKwAt(p_ + 1, "method") ||
                          isKwAt(p_ + 1, "operator") || isKwAt(p_ + 1, "constructor") || isKwAt(p_ + 1, "destructor"))) {
      ++p_;
      classMethod = true;
    } else if (isKw("class")) {
      ++p_;
      stop("PROCEDURE or FUNCTION expected");
    }
    // A method ends any field, class-variable or constant section, so following names are fields
    // again.
    if (isKw("procedure") || isKw("function") || isKw("constructor") || isKw("destructor") || isKw("method")) {
      section = MemberSection::Fields;
      parseMethodDecl(st, classMethod);
    } else if (isKw("operator")) {
      parseClassOperatorDecl(st);
    } else if (acceptKw("property")) {
      parsePropertyDecl(st, classMethod);
    } else if (tok().kind != Tok::Ident) {
      // Anything else that is not a name cannot start a member.
      stop("Name expected");
    } else if (section == MemberSection::Consts) {
      parseClassConstDecl(st);
    } else {
      parseFieldDecl(st, section == MemberSection::ClassVars);
    }
  }
  // the text ended where the next member's name would be
  if (tok().kind == Tok::End && !st->isInterface) stop(st->isClass && !st->helperFor ? "Name expected" : "END expected");
  // Built-in records may be empty; a record in the script needs at least one field.
  if (!inPrelude_ && !st->isClass && !st->isInterface && !st->helperFor && st->fields.empty() && isKw("end"))
    errorAt("Record has no field members", tok());
  expectKw("end");
}

// Visibility specifiers and the words that open a section of fields, class variables or constants.
bool Parser::parseMemberSection(StructInfo* st, MemberSection& section, std::string& lastSpecifier) {
  // "class const" and "class var" are checked before "const" and "var", so the pair is read as one
  // section word.
  if (isKw("class") && isKwAt(p_ + 1, "const")) {
    p_ += 2;
    section = MemberSection::Consts;
    return true;
  }
  if (isKw("private") || isKw("protected") || isKw("public") || isKw("published")) {
    checkVisibilitySpecifier(st, lastSpecifier);
    // "published" is treated as "public".
    visibility_ = isKw("private")     ? Member::Visibility::Private
                  : isKw("protected") ? Member::Visibility::Protected
                                      : Member::Visibility::Public;
    ++p_;
    section = MemberSection::Fields;
    return true;
  }
  // "strict" is consumed alone; checkVisibilitySpecifier later looks back for it before the next
  // specifier.
  if (acceptKw("strict")) return true;
  if (isKw("class") && isKwAt(p_ + 1, "var")) {
    p_ += 2;
    section = MemberSection::ClassVars;
    return true;
  }
  if (acceptKw("var")) {
    section = MemberSection::Fields;
    return true;
  }
  if (acceptKw("const")) {
    section = MemberSection::Consts;
    return true;
  }
  return false;
}

void Parser::parseMethodDecl(StructInfo* st, bool classMethod) {
  // A name followed by "<" declares a generic method, unless this body is an instantiation of that
  // very generic, whose methods are then ordinary.
  if (peek(2).kind == Tok::Lt && peek().kind == Tok::Ident && !(instGeneric_ && instGeneric_->methodOf == st)) {
    parseGenericMethod(st, classMethod);
    return;
  }
  bool isFunc = isKw("function");
  bool ctor = isKw("constructor");
  bool dtor = isKw("destructor");
  Token kw = tok();
  ++p_;
  Token nt = tok();
  // Checked before the header is parsed, at the name token.
  checkDuplicateMember(st, nt, "method");
  if (st->isClass && !classMethod && isStaticClass(st))
    errorAt("Class \"" + st->name + "\" is static, no instances allowed", nt);
  Routine* r = parseRoutineHeader(isFunc, st, classMethod, ctor, dtor, nullptr, nullptr);
  // Built-in methods start as used, so they are never reported as unused.
  r->used = inPrelude_;
  r->isPrivate = visibility_ == Member::Visibility::Private;
  r->saysMethod = kw.lower == "method";
  r->isProtected = visibility_ == Member::Visibility::Protected;
  parseDirectives(r, true);
  // "overload" is refused when the class or any ancestor is external.
  for (const StructInfo* k = st; k && r->isOverload; k = k->parent)
    if (k->isExternal) {
      // what lives outside is called by its one name
      errorAt("Overload not allowed", kw);
      break;
    }
  std::string lower = lowerOf(r->name);
  if (st->isClass) checkInheritedOverloads(st, r, lower, kw, nt);
  Member& m = st->members[lower];
  // A second method of a name in the same class, where no earlier one carries "overload", gets a
  // hint.
  if (m.kind == Member::Method && m.owner == st && !m.methods.empty() && !r->isOverload && !inPrelude_) {
    bool marked = false;
    for (const Routine* c : m.methods) marked = marked || c->isOverload;
    if (!marked) hintAt("Overloaded method \"" + r->name + "\" should be marked with the \"overload\" directive", nt);
  }
  // A name that held no method, such as a field already reported as a duplicate, is replaced by a
  // fresh method member with the current visibility.
  if (m.kind != Member::Method || m.methods.empty()) {
    m = Member{};
    m.visibility = visibility_;
    m.owner = st;
  }
  m.kind = Member::Method;
  m.declaredName = r->name;
  // Overloads of one class are checked against each other; overrides are left out.
  if (r->isOverload) {
    // overloads in one class must be told apart by their arguments
    for (const Routine* c : m.methods)
      if (c->owner == r->owner && !c->isOverride && !r->isOverride && overloadsOverlap(c, r)) {
        errorAt("Overload of \"" + r->name + "\" will be ambiguous with a previously declared version", kw);
        break;
      }
  }
  m.methods.push_back(r);
  // A body given in the class declaration is parsed at once; inside a unit's interface section
  // that is an error.
  if (isKw("begin") || isKw("require")) {
    if (inUnitInterface_) errorAt("Unexpected implementation in interface section", tok());
    Routine* body = r;
    if (r->isAbstract) {
      // the body is read, and belongs to nothing
      errorAt("\"" + st->name + "." + r->name + "\" is declared \"abstract\", no implementation allowed", nt);
      // An abstract method's body is parsed into a copy, so the method itself stays bodiless and
      // abstract.
      body = pd_.newRoutine();
      *body = *r;
      body->isAbstract = false;
    }
    parseRoutineBody(body, st);
    accept(Tok::Semi);
  }
}

// class operator <op> <operand type> uses <method>;
void Parser::parseClassOperatorDecl(StructInfo* st) {
  // Parses "class operator <op> <type> uses <method>;". The operator is stored only when an
  // operand type was given.
  ++p_;
  std::string op;
  // Word operators such as "div" are compared in lower case; sign operators use their text.
  if (tok().kind == Tok::Ident) op = tok().lower;
  else op = tok().text;
  static const std::set<std::string> overloadable = {"+=", "-=", "*=", "/=", "+", "-", "*", "/", "div", "mod", "in",
                                                     "=", "<>", "<", ">", "<=", ">=", "and", "or", "xor", "shl",
                                                     "shr", "not", "implies", "<<", ">>", "^", "@", "??", "is", "as"};
  if (!overloadable.count(op)) stop("Overloadable operator expected");
  ++p_;
  ClassOperator co;
  co.op = op;
  const Token typeTok = tok();
  // A missing operand type is reported, but the "uses" part is still parsed.
  const bool typeGiven = !isKw("uses");
  if (typeGiven) co.operand = parseType();
  else errorAt("Type expected", typeTok);
  // The same operator for the same operand type may be declared only once per class.
  for (const ClassOperator& other : st->operators)
    if (typeGiven && other.op == op && other.operand == co.operand) {
      errorAt("Class operator already defined for type \"" + co.operand->displayName() + "\"", typeTok);
      break;
    }
  expectKw("uses");
  Token mt = tok();
  std::string mname = expectIdent();
  std::string ml = mname;
  for (char& ch : ml) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const Member* mm = st->findMember(ml);
  if (!mm || mm->kind != Member::Method) {
    // "x += v" runs a procedure; the other operators give a value
    const bool assigning = op.size() == 2 && op[1] == '=' && std::string("+-*/").find(op[0]) != std::string::npos;
    // "+=", "-=", "*=" and "/=" want a procedure, other operators a function, and the message
    // names which.
    errorAt(assigning ? "Procedure expected" : "Function expected", mt);
  } else {
    co.method = mm->methods.front();
    bool fits = false;
    // The last overload whose single parameter has the operand type wins; otherwise the first
    // method of the name is used.
    for (Routine* r : mm->methods)
      if (r->params.size() == 1 && r->params[0].type == co.operand) {
        co.method = r;
        fits = true;
      }
    co.method->used = true;
    if (!fits && !typeGiven) errorAt("Method \"" + mname + "\" has an incompatible parameter type", mt);
    if (typeGiven) st->operators.push_back(co);
  }
  expect(Tok::Semi, "\";\"");
}

void Parser::parsePropertyDecl(StructInfo* st, bool classMethod) {
  // PropertyInfo is owned by pd_.props, so Member and expression nodes can point at it.
  pd_.props.push_back(std::make_unique<PropertyInfo>());
  PropertyInfo* pi = pd_.props.back().get();
  Token pn = tok();
  pi->name = expectIdent();
  checkDuplicateMember(st, pn, "property");
  Member::Visibility vis = visibility_;
  pi->isClass = classMethod;
  // [const a, b: Integer; s: String] gives three index parameters, all passed as const; the const
  // word itself changes nothing.
  if (accept(Tok::LBracket)) {
    do {
      bool isConst = acceptKw("const");
      (void)isConst;
      std::vector<std::string> names;
      do names.push_back(expectIdent());
      while (accept(Tok::Comma));
      expect(Tok::Colon, "\":\"");
      const Type* pt = parseType();
      for (auto& n : names) pi->indexParams.push_back(Param{n, pt, ParamMode::Const, nullptr});
    } while (accept(Tok::Semi));
    expect(Tok::RBracket, "\"]\"");
  }
  if (accept(Tok::Colon)) {
    pi->type = parseType();
  } else {
    // redeclared property: promote the parent's
    const Member* pm = st->parent ? st->parent->findMember(lowerOf(pi->name)) : nullptr;
    // A property without a type, redeclared from the parent, copies the parent's whole
    // PropertyInfo, accessors included; the accessors given here then override those parts.
    if (pm && pm->kind == Member::Property) {
      *pi = *pm->prop;
      // When visibility_ compares greater than the parent member's, the error is given and the
      // parent's visibility is kept.
      if (visibility_ > pm->visibility) {
        errorAt("Cannot demote property visibility", pn);
        vis = pm->visibility;
      }
    } else if (tok().kind == Tok::Semi) {
      if (!pm) noMember(st->type, pn);
      else errorAt("\"" + pi->name + "\" is not a property", pn);
    } else if (!isKw("read") && !isKw("write") && !isKw("index")) {
      stop("Colon \":\" expected");
    }
  }
  // "index" passes a fixed value to the accessors; it must not read variables.
  if (acceptKw("index")) {
    const int refs = varRefs_;
    pi->indexValue = parseExpr();
    // said where the value ends
    if (varRefs_ != refs) errorAt("Constant expression expected", tok());
  }
  bool hasAccessor = isKw("read") || isKw("write");
  if (acceptKw("read")) bindPropertyAccessor(st, pi, true);
  if (acceptKw("write")) bindPropertyAccessor(st, pi, false);
  // A property with neither "read" nor "write" and a type of its own gets a hidden field behind
  // it, unless the name is already a member.
  if (!hasAccessor && st->isInterface && tok().kind == Tok::Semi)
    errorAt("Neither \"read\" nor \"write\" directive found", tok());
  else if (!hasAccessor && pi->type && !st->findMember(lowerOf(pi->name))) {
    // "property P : T;": a field of its own behind the property
    auto fi = std::make_unique<FieldInfo>();
    fi->name = pi->name;
    fi->type = pi->type;
    // For a class property or a helper, the field is a global slot, since neither has per-instance
    // storage for it.
    if (classMethod || st->helperFor) {
      fi->isClassVar = true;
      fi->globalSlot = pd_.globalCount++;
      pd_.globalInits.push_back({fi->globalSlot, pi->type});
    } else {
      addInstanceField(st, fi.get());
    }
    pi->readField = pi->writeField = fi.get();
    pd_.fields.push_back(std::move(fi));
  }
  if (acceptKw("reintroduce")) pi->reintroduced = true;
  // A default value right after the accessors is parsed and checked against the type; plainScore
  // below zero means the value cannot be converted.
  if (isKw("default") && peek().kind != Tok::Semi) {
    // "default <value>": what the property is taken to hold unless written (documentation only)
    const Token dt = tok();
    ++p_;
    Expr* dv = parseExpr(pi->type);
    if (pi->type && dv->type && dv->type->kind != TK::Variant && plainScore(pi->type, dv, ParamMode::Value) < 0)
      errorAt("Incompatible types: \"" + pi->type->displayName() + "\" and \"" + dv->type->displayName() + "\"", dt);
  }
  if (acceptKw("description")) {
    if (tok().kind == Tok::Str) ++p_;
    else errorAt("String expected", tok());
  }
  // a missing ";" is said, and the next member is looked for where it stands
  if (!accept(Tok::Semi)) errorAt("\";\" expected", tok());
  // "default;" after the ";" marks the class's default array property; only one property declared
  // in this class may have it.
  if (isKw("default")) {
    ++p_;
    const Token dt = tok();
    for (const auto& [lower, other] : st->members)
      if (other.kind == Member::Property && other.owner == st && other.prop->isDefault) {
        errorAt("\"" + st->name + "\" already has \"" + other.declaredName + "\" as default property", dt);
        break;
      }
    pi->isDefault = true;
    expect(Tok::Semi, "\";\"");
  }
  // A property whose type never resolved is treated as Variant from here on.
  if (!pi->type) pi->type = tVariant;
  Member m;
  m.kind = Member::Property;
  m.prop = pi;
  m.declaredName = pi->name;
  m.visibility = vis;
  m.owner = st;
  st->members[lowerOf(pi->name)] = m;
}

// "read"/"write" followed by a field, a method, another property or a parenthesised expression.
void Parser::bindPropertyAccessor(StructInfo* st, PropertyInfo* pi, bool read) {
  // Binds the read or write accessor of a property to an inline expression, a field, a method, a
  // class constant or another property's accessor.
  Token at2 = tok();
  if (at2.kind == Tok::LParen) {
    // "read (expression)" / "write (target)" or "write (statement)": an accessor made from the text
    if (st->isExternal) errorAt("Anonymous methods not allowed here", at2);
    // the expression sees the property itself, with the accessors it has so far
    const std::string lower = lowerOf(pi->name);
    // The property is registered for the time of the inline accessor, so the text can refer to it.
    // Hide erases it again on return or throw, and parsePropertyDecl adds it for good afterwards.
    const bool shown = !st->members.count(lower);
    if (shown) {
      Member& m = st->members[lower];
      m.kind = Member::Property;
      m.prop = pi;
      m.declaredName = pi->name;
      m.visibility = visibility_;
      m.owner = st;
    }
    struct Hide {
      StructInfo* st;
      const std::string& lower;
      bool shown;
      ~Hide() {
        if (shown) st->members.erase(lower);
      }
    } hide{st, lower, shown};
    Routine* r = pd_.newRoutine();
    r->name = pi->name;
    r->line = at2.line;
    r->col = at2.col;
    r->params = pi->indexParams;
    r->isClassMethod = pi->isClass;
    r->isStatic = false;
    r->owner = st;
    r->isMethod = true;
    // A read accessor is a method that returns the property type and takes the index parameters.
    if (read) {
      ++p_;
      r->result = pi->type ? pi->type : tVariant;
      parseRoutineBody(r, st, 2);
      if (!accept(Tok::RParen)) errorAt("\")\" expected", tok());
      pi->readMethod = r;
    } else {
      // A write accessor takes the index parameters and then a const parameter named Value.
      r->params.push_back(Param{"Value", pi->type ? pi->type : tVariant, ParamMode::Const, nullptr});
      parseRoutineBody(r, st, 3);
      pi->writeMethod = r;
    }
    return;
  }
  std::string an = lowerOf(expectName());
  const Member* am = st->findMember(an);
  if (am && am->kind == Member::Field) am->field->used = true;  // named, if not reachable
  // Private fields or methods that this code cannot see are reported as not found.
  if (!am || !visibleHere(*am)) {
    errorAt("Field/method \"" + at2.text + "\" not found", at2);
    return;
  }
  // the types must agree: simple ones by kind, others as the same type
  auto sameType = [](const Type* a, const Type* b) {
    // Simple types agree by kind, so two distinct Integer types match. Classes, records and
    // enumerations must be the very same type.
    if (!a || !b || a == b) return true;
    if (a->kind != b->kind) return false;
    return a->kind != TK::Class && a->kind != TK::Record && a->kind != TK::Enum;
  };
  if (am->kind == Member::Field && read && !pi->indexParams.empty()) {
    // an array property reads through a function of its indexes
    errorAt("Function expected", at2);
  } else if (am->kind == Member::Field) {
    // A readonly field can back only a read accessor.
    if (!read && am->field->readOnly) errorAt("Field \"" + am->declaredName + "\" is readonly", at2);
    if (pi->type && !sameType(am->field->type, pi->type))
      errorAt("Field/method \"" + am->declaredName + "\" has an incompatible type", at2);
    (read ? pi->readField : pi->writeField) = am->field;
    am->field->used = true;
  } else if (am->kind == Member::Const && read) {
    // a class constant read through the property: a class variable set to it at program start
    auto fi = std::make_unique<FieldInfo>();
    // A constant read through a property is copied into a readonly class variable, set by an
    // assignment appended to the main program's body.
    fi->name = am->cnst->name;
    fi->type = am->cnst->type;
    fi->readOnly = true;
    fi->isClassVar = true;
    fi->globalSlot = pd_.globalCount++;
    pd_.globalInits.push_back({fi->globalSlot, fi->type});
    VarExpr* v = at<VarExpr>(at2);
    v->slot = fi->globalSlot;
    v->level = 0;
    v->type = fi->type;
    AssignStmt* a = at<AssignStmt>(at2);
    a->target = v;
    a->value = makeConst(am->cnst->value, am->cnst->type, at2);
    pd_.main->body.push_back(a);
    pi->readField = fi.get();
    pd_.fields.push_back(std::move(fi));
  } else if (am->kind == Member::Method) {
    Routine* best = nullptr;
    // For a write with [i: Integer] as index, want = 1 + 0 + 1 = 2; an "index" value adds one
    // more.
    size_t want = pi->indexParams.size() + (pi->indexValue ? 1 : 0) + (read ? 0 : 1);
    for (Routine* r : am->methods)
      if (r->params.size() == want) best = r;
    // The last method with that parameter count is bound; if none has it, the first is bound and
    // the checks below report the mismatch.
    if (!best) best = am->methods.front();
    (read ? pi->readMethod : pi->writeMethod) = best;
    best->used = true;
    // the accessor's parameters: the index parameters (or the index value), then the value written
    auto paramsFit = [&]() {
      // The index value's parameter is skipped without a type check; only the index parameters and
      // the written value are compared.
      if (best->params.size() != want) return false;
      size_t k = 0;
      for (; k < pi->indexParams.size(); ++k)
        if (!sameType(best->params[k].type, pi->indexParams[k].type)) return false;
      if (pi->indexValue) ++k;
      return read || sameType(best->params[k].type, pi->type);
    };
    if (read && (!best->result || (pi->type && !sameType(best->result, pi->type))))
      errorAt("Field/method \"" + am->declaredName + "\" has an incompatible type", at2);
    else if (!read && best->result)
      errorAt("Procedure expected", at2);
    else if (pi->type && !paramsFit())
      errorAt("Method \"" + am->declaredName + "\" has incompatible parameters", at2);
  } else if (am->kind == Member::Property && am->prop != pi && !am->prop->indexValue &&
             am->prop->indexParams.size() == pi->indexParams.size() &&
             (read ? am->prop->readField || am->prop->readMethod
                   : am->prop->writeField || am->prop->writeMethod)) {
    // another property: its accessor serves this one too
    if (read) {
      // The other property must have the same number of index parameters and no index value, so
      // its accessor takes the same arguments.
      pi->readField = am->prop->readField;
      pi->readMethod = am->prop->readMethod;
    } else {
      pi->writeField = am->prop->writeField;
      pi->writeMethod = am->prop->writeMethod;
    }
  } else if (am->kind == Member::Const) {
    errorAt("Constant \"" + am->declaredName + "\" cannot be written to", at2);
  } else {
    errorAt("Field or method expected", at2);
  }
}

// Reads "Name [: Type] = value;" inside a class const section; ":=" is taken for "=" as well.
void Parser::parseClassConstDecl(StructInfo* st) {
  Token cn = tok();
  std::string n = expectIdent();
  checkDuplicateMember(st, cn, "class const");
  const Type* ct = nullptr;
  if (accept(Tok::Colon)) ct = parseType();
  if (!accept(Tok::Eq)) expect(Tok::Assign, "\"=\"");
  // A value that reads variables is reported as not constant before it is evaluated.
  int refs = varRefs_;
  Expr* e = parseExpr(ct);
  bool ok = varRefs_ == refs;
  Value v = ok ? constValue(e, ok) : Value();
  if (!ok) errorAt("Constant expression expected", cn);
  expect(Tok::Semi, "\";\"");
  auto cc = std::make_unique<ClassConst>();
  cc->name = n;
  // Without a declared type, the constant takes the type of its expression.
  cc->type = ct ? ct : e->type;
  cc->value = v;
  Member m;
  m.kind = Member::Const;
  m.cnst = cc.get();
  m.declaredName = n;
  m.visibility = visibility_;
  m.owner = st;
  st->members[lowerOf(n)] = m;
  pd_.consts.push_back(std::move(cc));
}

// Parses one line of fields, "a, b : T = init readonly;", giving every name the same type and the
// same initial expression.
void Parser::parseFieldDecl(StructInfo* st, bool classVars) {
  Token t = tok();
  std::vector<Token> names;
  do {
    names.push_back(tok());
    expectIdent();
  } while (accept(Tok::Comma));
  const Type* ft = nullptr;
  Expr* init = nullptr;
  bool initPure = true;
  if (accept(Tok::Colon)) ft = parseType();
  // With no type given, the field takes its initial value's type; nil has none.
  if (accept(Tok::Eq) || accept(Tok::Assign)) {
    int refs = varRefs_;
    init = parseExpr(ft);
    initPure = varRefs_ == refs;
    if (!ft) {
      ft = init->type;
      if (ft && ft->kind == TK::Nil) {
        // nil names no type for the field to take
        error("Type could not be inferenced");
        ft = tVariant;
        init = nullptr;
      }
    }
    // The initial value is converted to the field type once and shared by every name on the line.
    if (ft && init) init = coerce(init, ft, t);
  }
  if (!ft) {
    error("Colon \":\" expected");
    ft = tVariant;
  }
  // a record holding itself by value would never end
  if (!st->isClass) {
    const Type* inner = ft;
    while (inner && inner->kind == TK::StaticArray) inner = inner->elem;
    // Static arrays are looked through, so array [1..2] of the record itself is refused too.
    if (inner && inner->kind == TK::Record && inner->info == st) {
      errorAt("Record type \"" + st->name + "\" is not fully defined", tok());
      ft = tVariant;
    }
  }
  // "readonly" may stand before or after the ";".
  bool readOnly = acceptKw("readonly");
  accept(Tok::Semi);
  if (isKw("readonly")) {
    ++p_;
    readOnly = true;
    accept(Tok::Semi);
  }
  for (const Token& nt : names) {
    auto fi = std::make_unique<FieldInfo>();
    fi->name = nt.text;
    fi->line = nt.line;
    fi->col = nt.col;
    fi->used = inPrelude_;  // the built-in classes' own are nobody's concern
    fi->type = ft;
    fi->init = init;
    fi->readOnly = readOnly;
    // A record field's initial value must be a compile-time constant; a class field keeps its
    // expression in init.
    if (init && !st->isClass) {
      bool ok = false;
      Value cv = initPure ? constValue(init, ok) : Value();
      if (ok) {
        fi->hasConstInit = true;
        fi->constInit = cv;
      } else {
        errorAt("Constant expression expected", nt);
      }
    }
    // Class variables are global slots shared by all instances, not fields of the instance.
    if (classVars) {
      fi->isClassVar = true;
      fi->globalSlot = pd_.globalCount++;
      pd_.globalInits.push_back({fi->globalSlot, ft});
      if (init) {
        // class variables get their initial value at program start
        VarExpr* v = at<VarExpr>(nt);
        v->slot = fi->globalSlot;
        v->level = 0;
        v->type = ft;
        AssignStmt* a = at<AssignStmt>(nt);
        a->target = v;
        a->value = init;
        // The assignments run in declaration order, together with the rest of the main program's
        // body.
        pd_.main->body.push_back(a);
      }
    } else {
      addInstanceField(st, fi.get());
    }
    // Checked after the field is added, so a second field of one name is reported at the second
    // one.
    checkDuplicateMember(st, nt, classVars ? "class variable" : "field");
    // In a script record, fields declared after any of its methods are refused.
    if (!st->isClass && !st->helperFor && !classVars && !inPrelude_)
      for (const auto& [lower, m] : st->members)
        if (m.kind == Member::Method && m.owner == st) {
          errorAt("Record fields must be declared before record methods", nt);
          break;
        }
    Member m;
    m.kind = Member::Field;
    m.field = fi.get();
    m.declaredName = nt.text;
    m.visibility = visibility_;
    m.owner = st;
    st->members[nt.lower] = m;
    pd_.fields.push_back(std::move(fi));
  }
}

// Checks a visibility word at tok() and remembers it in last for the next specifier.
void Parser::checkVisibilitySpecifier(const StructInfo* st, std::string& last) {
  const std::string& visibilityWord = tok().lower;
  const bool record = !st->isClass && !st->isInterface && !st->helperFor;
  if ((record || st->helperFor) && visibilityWord == "protected") {
    errorAt(std::string(record ? "Records" : "Helpers") + " do not supported \"protected\" visibility specifier", tok());
    return;
  }
  // A specifier after "strict" is never called redundant, as "strict private" differs from
  // "private".
  const bool strictBefore = p_ > 0 && toks_[p_ - 1].kind == Tok::Ident && toks_[p_ - 1].lower == "strict";
  // With strictHints, repeating the visibility already in force, such as "public ... public", gets
  // a hint at the second word.
  if (visibilityWord == last && !strictBefore && opts_.strictHints)
    hintAt("Redundant specifier, visibility is already \"" + visibilityWord + "\"", tok());
  last = visibilityWord;
}

// ---- constants

Value Parser::constValue(Expr* e, bool& ok) {
  // Evaluates the expression at compile time, in a fresh context with a depth limit of 64 and a
  // budget of 100000 steps.
  ok = true;
  if (!e) {
    ok = false;
    return Value();
  }
  Ctx c;
  c.maxDepth = 64;
  c.stepBudget = 100000;
  // Any exception, including a run-time error or an exhausted budget, means the expression is not
  // a constant, and ok is false.
  try {
    return e->eval(c);
  } catch (...) {
    ok = false;
    return Value();
  }
}

Expr* Parser::makeConst(const Value& v, const Type* t, const Token& where) {
  ConstExpr* c = at<ConstExpr>(where);
  c->v = v;
  c->type = t;
  // Only an integer value typed as Integer is intPure, which allows the integer-only evaluation
  // paths.
  c->intPure = v.t == VT::Int && t && t->kind == TK::Integer;
  return c;
}

}  // namespace vscript
