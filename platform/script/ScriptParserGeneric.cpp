// Generics: generic types are read again from their declaration's text for each list of type
// arguments, with the parameters bound to those types; the instance is cached per list.
#include <cstdio>

#include "ScriptParser.h"

namespace vscript {

namespace {

// Lowercases byte by byte; the cast to unsigned char keeps std::tolower defined for bytes above
// 127. The result is the case-insensitive key used for scope lookups and for pd_.classes.
std::string lowerOf(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Generics instantiated inside instances (a field of TTest<TTest<T>>...) end here.
constexpr int kMaxInstanceDepth = 32;

}  // namespace

// What reading another part of the text takes away and gives back.
struct Parser::GenericState {
  // Token index that the caller's reading goes back to once the other text has been read.
  size_t p = 0;
  Scope* scope = nullptr;
  // Moved out by saveState, so the other text starts with an empty list; restoreState moves the
  // caller's entries back.
  std::vector<Fn> fns;
  StructInfo* bodyStruct = nullptr;
  Member::Visibility visibility = Member::Visibility::Public;
  int loopDepth = 0;
  std::vector<std::pair<int, int>> forVars;
  const Type* expectType = nullptr;
  bool wantFuncRef = false;
  bool resourceStrings = false;
  std::vector<Stmt*>* oldCaptures = nullptr;
  // These fields are saved and restored, but saveState leaves them set, so a nested read still
  // sees the enclosing instance unless its caller changes them.
  GenericDecl* instGeneric = nullptr;
  const Type* instOwner = nullptr;
  const Type* implOwner = nullptr;
  GenericDecl* implGeneric = nullptr;
  // Position of the outermost use that started an instantiation; the depth-limit error points at
  // it.
  Token instAt;
};

// Must be paired with restoreState on every exit path. p_ and scope_ are saved but not changed
// here, so the caller sets the new position and scope. The state that describes the current body
// (struct, visibility, loops, expected type, captures, impl owner) is reset to its defaults, so
// the other text is read as if at top level.
Parser::GenericState Parser::saveState() {
  GenericState s;
  s.p = p_;
  s.scope = scope_;
  s.fns = std::move(fns_);
  // A moved-from vector is only valid and unspecified, so it is cleared to make sure the new
  // reading starts empty.
  fns_.clear();
  s.bodyStruct = bodyStruct_;
  s.visibility = visibility_;
  s.loopDepth = loopDepth_;
  s.forVars = std::move(forVars_);
  forVars_.clear();
  s.expectType = expectType_;
  s.wantFuncRef = wantFuncRef_;
  s.resourceStrings = resourceStrings_;
  s.oldCaptures = oldCaptures_;
  s.instGeneric = instGeneric_;
  s.instOwner = instOwner_;
  s.implOwner = implOwner_;
  s.implGeneric = implGeneric_;
  s.instAt = instAt_;
  bodyStruct_ = nullptr;
  visibility_ = Member::Visibility::Public;
  loopDepth_ = 0;
  expectType_ = nullptr;
  wantFuncRef_ = false;
  resourceStrings_ = false;
  oldCaptures_ = nullptr;
  implOwner_ = nullptr;
  implGeneric_ = nullptr;
  return s;
}

// Hands the vectors back by move, so the same GenericState must not be restored twice.
void Parser::restoreState(GenericState& s) {
  p_ = s.p;
  scope_ = s.scope;
  fns_ = std::move(s.fns);
  bodyStruct_ = s.bodyStruct;
  visibility_ = s.visibility;
  loopDepth_ = s.loopDepth;
  forVars_ = std::move(s.forVars);
  expectType_ = s.expectType;
  wantFuncRef_ = s.wantFuncRef;
  resourceStrings_ = s.resourceStrings;
  oldCaptures_ = s.oldCaptures;
  instGeneric_ = s.instGeneric;
  instOwner_ = s.instOwner;
  implOwner_ = s.implOwner;
  implGeneric_ = s.implGeneric;
  instAt_ = s.instAt;
}

// A linear scan for an identical message of the same kind at the same line and column. Reading one
// text again for each instance would otherwise repeat it.
bool Parser::alreadySaid(MsgKind k, const std::string& msg, const Token& t) const {
  for (const Message& m : pd_.msgs.items())
    if (m.kind == k && m.line == t.line && m.col == t.col && m.text == msg) return true;
  return false;
}

// Holds nest: each level gets its own buffer, and while the count is above zero new messages go
// into the innermost buffer.
void Parser::holdMessages() {
  ++holdMessages_;
  held_.emplace_back();
}

// The count is lowered before the replay, so kept messages go into the next outer buffer if one is
// still held, else into the message list. With keep false they are dropped.
void Parser::releaseMessages(bool keep) {
  std::vector<HeldMessage> msgs = std::move(held_.back());
  held_.pop_back();
  --holdMessages_;
  if (!keep) return;
  for (const HeldMessage& m : msgs) {
    // Each message is re-sent through the function that first recorded it, so follow-ups stay
    // follow-ups.
    if (m.followUp) followUpAt(m.text, m.at);
    else if (m.kind == MsgKind::Error) errorAt(m.text, m.at);
    else if (m.kind == MsgKind::Warning) warnAt(m.text, m.at);
    else hintAt(m.text, m.at);
  }
}

// Parameter names are separated by ";" or ","; a ":" starts a comma-separated constraint list.
// Once a parameter has constraints, a comma belongs to that list, so only ";" can start the next
// parameter. For example, "<A, B>" and "<T: class; U>" are read, and "<T: class, U>" is read as an
// unknown constraint U.
void Parser::parseGenericParams(GenericDecl* g) {
  ++p_;  // "<"
  for (;;) {
    GenericDecl::Param prm;
    prm.tok = tok();
    if (tok().kind != Tok::Ident || isKeyword(tok().lower)) {
      error("Name expected");
      break;
    }
    prm.name = tok().text;
    ++p_;
    if (accept(Tok::Colon)) {
      // constraints: "record", "class", "constructor" or a class the argument must derive from
      do {
        if (acceptKw("record")) {
          prm.constraints.push_back({GenericDecl::Constraint::Record, nullptr});
        } else if (acceptKw("class")) {
          prm.constraints.push_back({GenericDecl::Constraint::Class, nullptr});
        } else if (acceptKw("constructor")) {
        } else if (tok().kind == Tok::Ident && !isKeyword(tok().lower)) {
          Token ct = tok();
          Symbol* s = lookup(ct.lower);
          ++p_;
          if (!s) {
            errorAt("Unknown name \"" + ct.text + "\"", ct);
          } else if (s->kind != Symbol::TypeName || s->generic) {
            errorAt(ct.text + " is not a Type", ct);
          } else {
            checkCase(ct.text, s->name, ct);
            prm.constraints.push_back({GenericDecl::Constraint::Type, s->type});
          }
        } else {
          error("Type expected");
          break;
        }
      } while (accept(Tok::Comma));
    }
    g->params.push_back(prm);
    if (accept(Tok::Semi)) continue;
    // Without a ";", a comma continues only after a parameter that has no constraints; anything
    // else ends the list.
    if (!prm.constraints.empty() || tok().kind != Tok::Comma) break;
    ++p_;
  }
  if (!accept(Tok::Gt)) closeExpected();
}

void Parser::closeExpected() { followUpAt("\">\" expected", tok()); }

// Inside an instance, an error with the same text already at the same place is not reported again.
// A held message is buffered with its follow-up flag. The file name is left empty when the token's
// file index is out of range.
void Parser::followUpAt(const std::string& msg, const Token& t) {
  if (instDepth_ > 0 && alreadySaid(MsgKind::Error, msg, t)) return;
  if (holdMessages_ > 0) return held_.back().push_back({MsgKind::Error, msg, t, true});
  pd_.msgs.addFollowUp(msg, t.line, t.col, pd_.files.size() > static_cast<size_t>(t.file) ? pd_.files[t.file].name : std::string());
}

// One symbol per type, created on first request and owned by pd_.symbols. A later call for the
// same type returns the first symbol, whatever name it passes.
Symbol* Parser::instanceSymbol(const Type* t, const std::string& name) {
  auto it = instanceSymbols_.find(t);
  if (it != instanceSymbols_.end()) return it->second;
  pd_.symbols.push_back(std::make_unique<Symbol>());
  Symbol* s = pd_.symbols.back().get();
  s->kind = Symbol::TypeName;
  s->name = name;
  s->type = t;
  instanceSymbols_[t] = s;
  return s;
}

const Type* Parser::genericType(Symbol* s, const Token& nameTok) {
  GenericDecl* g = s->generic;
  // Set before any check and cleared only after the argument list parses, so every early return
  // leaves it true.
  badGenericType_ = true;
  if (g->routine) {
    errorAt("Type expected", nameTok);
    return tVariant;
  }
  if (tok().kind != Tok::Lt) {
    errorAt("Generic parameters list expected", nameTok);
    // "<>" is lexed as one not-equal token; it is stepped over so reading goes on after it.
    if (tok().kind == Tok::Ne) ++p_;  // "<>"
    return tVariant;
  }
  std::vector<const Type*> args;
  if (!parseTypeArgs(g, args)) return tVariant;
  badGenericType_ = false;
  Token savedAt = instAt_;
  // Only the outermost use is recorded; nested instantiations keep the position of the use that
  // started them.
  if (instDepth_ == 0) instAt_ = nameTok;
  const Type* t = instantiate(g, args);
  instAt_ = savedAt;
  return t;
}

// Returns false and leaves the instance unmade when the list is malformed or has the wrong number
// of types; constraints are checked only when it is well formed.
bool Parser::parseTypeArgs(GenericDecl* g, std::vector<const Type*>& args) {
  ++p_;  // "<"
  std::vector<Token> argAt;
  bool bad = false;
  for (;;) {
    // The token before each argument, "<" for the first and "," for later ones, is where a
    // constraint error for that argument is reported.
    argAt.push_back(toks_[p_ - 1]);
    const Token& a = tok();
    static const char* typeWords[] = {"array", "set", "function", "procedure", "reference", "record", "class"};
    bool typeStart = a.kind == Tok::LParen || (a.kind == Tok::Ident && (a.escaped || !isKeyword(a.lower)));
    for (const char* w : typeWords) typeStart = typeStart || (a.kind == Tok::Ident && a.lower == w);
    if (!typeStart) {
      error("Type expected");
      bad = true;
      break;
    }
    size_t before = p_;
    args.push_back(parseType());
    // parseType consumed nothing, so reading on would loop on the same token.
    if (p_ == before) {
      bad = true;
      break;
    }
    if (!accept(Tok::Comma)) break;
  }
  if (!bad && args.size() != g->params.size())
    error("Expected " + std::to_string(g->params.size()) + " parameters (instead of " + std::to_string(args.size()) + ")");
  if (!accept(Tok::Gt)) {
    closeExpected();
    bad = true;
    // an unclosed list of type arguments leaves nothing after it readable
    if (holdMessages_ == 0 && instDepth_ == 0) throw EngineFault{"stop"};
  }
  // A count mismatch has already been reported above, but it still stops instantiation here.
  if (bad || args.size() != g->params.size()) return false;
  checkConstraints(g, args, argAt);
  return true;
}

// Constraints are checked where the arguments are given.
void Parser::checkConstraints(GenericDecl* g, const std::vector<const Type*>& args, const std::vector<Token>& argAt) {
  // Each constraint is checked independently, so one argument can get several errors.
  for (size_t k = 0; k < args.size() && k < g->params.size() && k < argAt.size(); ++k) {
    const Type* a = args[k];
    for (const auto& [kind, ct] : g->params[k].constraints) {
      std::string want;
      switch (kind) {
        case GenericDecl::Constraint::Record:
          // A record helper is not accepted as a record.
          if (a->kind != TK::Record || !a->info || a->info->helperFor) want = "record";
          break;
        case GenericDecl::Constraint::Class:
          if (a->kind != TK::Class) want = "class";
          break;
        case GenericDecl::Constraint::Type:
          // A class constraint accepts the class itself, any descendant, or, for an interface, a
          // class implementing it. Any other type constraint needs the identical type object.
          if (ct->kind == TK::Class) {
            if (a->kind != TK::Class || !a->info || !ct->info ||
                !(a->info->inheritsFrom(ct->info) || (ct->info->isInterface && a->info->implements(ct->info))))
              want = ct->displayName();
          } else if (a != ct) {
            want = ct->displayName();
          }
          break;
      }
      if (!want.empty())
        errorAt("Incompatible parameter types - \"" + want + "\" expected (instead of \"" + a->displayName() + "\")",
                argAt[k]);
    }
  }
}

// A generic method read with its parameters bound: a method of its class under the instance's name,
// kept out of the class's members.
Routine* Parser::genericMethodInstance(GenericDecl* g) {
  // p_ is at the routine word stored as bodyStart. bodyStruct_ is set again because saveState
  // cleared it. The header is read with the instance name, because instName_ is set by
  // instantiate.
  StructInfo* st = g->methodOf;
  bool isFunc = isKw("function");
  bool ctor = isKw("constructor");
  bool dtor = isKw("destructor");
  ++p_;
  std::string qualified;
  bodyStruct_ = st;
  Routine* r = parseRoutineHeader(isFunc, st, g->classMethod, ctor, dtor, &qualified, nullptr);
  parseDirectives(r, true);
  // one without a body was reported where it is declared
  instanceRoutines_.insert(r);
  // Only a following "begin" or "require" means a body; otherwise the instance is just the
  // declared header.
  if (isKw("begin") || isKw("require")) {
    parseRoutineBody(r, st);
    accept(Tok::Semi);
  }
  return r;
}

// A finished instance returns its routine. While one is being read its entry is null, and the
// header already declared in the instance scope under the instance name is looked up instead. An
// unknown key gives nullptr.
Routine* Parser::routineInstance(GenericDecl* g, const std::string& key) {
  auto done = g->routines.find(key);
  if (done != g->routines.end() && done->second) return done->second;
  // one being read (a generic routine calling itself): its header is declared already
  auto it = g->reading.find(key);
  if (it == g->reading.end()) return nullptr;
  Symbol* rs = lookupIn(it->second.first, lowerOf(it->second.second));
  return rs && rs->kind == Symbol::Routines && !rs->routines.empty() ? rs->routines.front() : nullptr;
}

GenericDecl* Parser::newGenericRoutine(size_t start) {
  // The stored start stays at the routine word, so each instance reads the word and name again.
  ++p_;  // the routine's word
  Token nt = tok();
  ++p_;
  generics_.push_back(std::make_unique<GenericDecl>());
  GenericDecl* g = generics_.back().get();
  g->name = nt.text;
  g->nameTok = nt;
  g->scope = scope_;
  g->routine = true;
  g->bodyStart = start;
  return g;
}

// What each type parameter stands for while the generic's text is first read: its class
// constraint, else a variant named for it.
void Parser::addStandIns(GenericDecl* g) {
  for (const GenericDecl::Param& prm : g->params) {
    const Type* stand = nullptr;
    for (const auto& [kind, ct] : prm.constraints)
      if (kind == GenericDecl::Constraint::Type && ct && ct->kind == TK::Class) stand = ct;
    g->standIns.push_back(stand ? stand : pd_.newType(TK::Variant, prm.name));
  }
}

void Parser::parseGenericRoutine(size_t start) {
  GenericDecl* g = newGenericRoutine(start);
  const Token nt = g->nameTok;
  parseGenericParams(g);
  Symbol* old = lookupIn(scope_, nt.lower);
  if (old && old->generic && old->generic->routine) {
    errorAt("Name \"" + nt.text + "\" already exists", nt);
  } else {
    // Declared as a type name holding tVariant with the generic attached; genericType rejects it
    // as a type because g->routine is set.
    Symbol* s = declare(nt.text, Symbol::TypeName, nt);
    s->type = tVariant;
    s->generic = g;
  }
  addStandIns(g);
  // Messages from the form reading are buffered and then replayed whether it ends normally or by
  // an exception.
  holdMessages();
  try {
    instantiate(g, g->standIns, true);
  } catch (...) {
    releaseMessages(true);
    throw;
  }
  releaseMessages(true);
}

void Parser::parseGenericMethod(StructInfo* st, bool classMethod) {
  GenericDecl* g = newGenericRoutine(p_);
  const Token nt = g->nameTok;
  g->methodOf = st;
  g->classMethod = classMethod;
  parseGenericParams(g);
  // Keyed by struct and lowercase name. A name taken by another generic method or an ordinary
  // member of the same struct is reported, and the first entry is kept.
  GenericDecl*& slot = genericMethods_[{st, nt.lower}];
  if (slot || st->members.count(nt.lower)) errorAt("Name \"" + nt.text + "\" already exists", nt);
  else slot = g;
  addStandIns(g);
  // read once to find its end; the class is not complete yet, so what it says waits for an instance
  const size_t firstRoutine = pd_.routines.size();
  bool hasBody = true;
  holdMessages();
  try {
    // On success the form is read with form set, so instantiate leaves p_ after the method text.
    instantiate(g, g->standIns, true);
    Routine* form = routineInstance(g, "<form>");
    // A missing form routine counts as having a body, so no "not implemented" error is raised for
    // it.
    hasBody = !form || form->body;
  } catch (EngineFault&) {
    // it names members declared after it: step over its text instead
    hasBody = skipMethodText();
  } catch (...) {
    // Any other exception discards the held messages and propagates.
    releaseMessages(false);
    throw;
  }
  releaseMessages(false);
  // the form is no method of its own; a body is wanted here, there is no other place for it
  for (size_t k = firstRoutine; k < pd_.routines.size(); ++k) instanceRoutines_.insert(pd_.routines[k].get());
  if (!hasBody) errorAt("Method \"" + g->name + "\" of class \"" + st->name + "\" not implemented", nt);
}

// From after a method's name to after its declaration: the header, its directives, and the body.
bool Parser::skipMethodText() {
  // The header ends at the first ";" outside parentheses, so a parameter list "(a: Integer; b:
  // Integer)" does not end it.
  int paren = 0;
  while (tok().kind != Tok::End && !(paren == 0 && tok().kind == Tok::Semi)) {
    if (tok().kind == Tok::LParen) ++paren;
    else if (tok().kind == Tok::RParen) --paren;
    ++p_;
  }
  accept(Tok::Semi);
  static const char* const directives[] = {"overload", "virtual", "override", "abstract", "reintroduce", "static",
                                           "final", "inline", "deprecated", "empty", "default"};
  // Directives may follow one another in any order; each is skipped through its own ";".
  for (bool more = true; more;) {
    more = false;
    for (const char* d : directives)
      if (isKw(d)) {
        while (tok().kind != Tok::End && tok().kind != Tok::Semi) ++p_;
        accept(Tok::Semi);
        more = true;
        break;
      }
  }
  // No body follows the directives, so the method has none here.
  if (!isKw("begin") && !isKw("require")) return false;
  while (tok().kind != Tok::End && !isKw("begin")) ++p_;
  int depth = 0;
  while (tok().kind != Tok::End) {
    // These words open blocks that close with "end". "class of" and a forward "class;" do not.
    if (isKw("begin") || isKw("case") || isKw("try") || isKw("record") || isKw("interface") ||
        (isKw("class") && !isKwAt(p_ + 1, "of") && peek().kind != Tok::Semi)) {
      ++depth;
    } else if (isKw("lambda")) {
      // a lambda with statements ends with "end", one with an arrow does not
      size_t q = p_ + 1;
      int nest = 0;
      while (toks_[q].kind != Tok::End && (nest > 0 || toks_[q].kind == Tok::LParen || toks_[q].kind == Tok::Colon ||
                                           (toks_[q].kind == Tok::Ident && toks_[q - 1].kind == Tok::Colon))) {
        if (toks_[q].kind == Tok::LParen) ++nest;
        else if (toks_[q].kind == Tok::RParen) --nest;
        ++q;
      }
      if (toks_[q].kind != Tok::Arrow) ++depth;
    } else if (isKw("end")) {
      if (--depth == 0) {
        ++p_;
        accept(Tok::Semi);
        return true;
      }
    }
    ++p_;
  }
  // Reaching the end of the tokens still counts as having a body.
  return true;
}

GenericDecl* Parser::genericMethod(const StructInfo* st, const std::string& lower) const {
  // Walks up the parent chain, so a descendant finds an ancestor's generic method; the nearest
  // declaration wins.
  for (; st; st = st->parent) {
    auto it = genericMethods_.find({st, lower});
    if (it != genericMethods_.end()) return it->second;
  }
  return nullptr;
}

Expr* Parser::genericMethodCall(GenericDecl* g, Expr* self, const Token& nameTok) {
  std::vector<const Type*> args;
  if (tok().kind != Tok::Lt) {
    errorAt("Generic parameters list expected", nameTok);
    // On every failure path the argument list is still consumed, so parsing goes on after the
    // call, and a variant constant stands in for the result.
    if (tok().kind == Tok::LParen) parseArgs();
    return makeConst(Value(), tVariant, nameTok);
  }
  if (!parseTypeArgs(g, args)) {
    if (tok().kind == Tok::LParen) parseArgs();
    return makeConst(Value(), tVariant, nameTok);
  }
  Token savedAt = instAt_;
  if (instDepth_ == 0) instAt_ = nameTok;
  Routine* r = nullptr;
  instantiate(g, args, false, &r);
  instAt_ = savedAt;
  if (!r) {
    if (tok().kind == Tok::LParen) parseArgs();
    return makeConst(Value(), tVariant, nameTok);
  }
  // Called without an object: a class reference is used as self, through the metaclass type when
  // there is one.
  if (!self) {
    ClassRefExpr* cr = at<ClassRefExpr>(nameTok);
    cr->cls = g->methodOf;
    cr->type = g->methodOf->metaType ? g->methodOf->metaType : g->methodOf->type;
    self = cr;
  }
  return parseCallTo({r}, self, nameTok, false, false);
}

Expr* Parser::genericRoutineCall(GenericDecl* g, const Token& nameTok) {
  std::vector<const Type*> args;
  std::vector<Expr*> callArgs;
  bool haveArgs = false;
  if (tok().kind == Tok::Lt) {
    if (!parseTypeArgs(g, args)) {
      if (tok().kind == Tok::LParen) parseArgs();
      return makeConst(Value(), tVariant, nameTok);
    }
  } else {
    // the type arguments are read from the arguments given for parameters of those types
    Routine* form = routineInstance(g, "<form>");
    if (tok().kind == Tok::LParen) {
      callArgs = parseArgs();
      haveArgs = true;
    }
    args.assign(g->params.size(), nullptr);
    for (size_t k = 0; form && k < form->params.size() && k < callArgs.size(); ++k) {
      const Type* pt = form->params[k].type;
      const Type* at = callArgs[k]->type;
      while (pt && at && pt->kind == TK::DynArray && (at->kind == TK::DynArray || at->kind == TK::StaticArray)) {
        pt = pt->elem;
        at = at->elem;
      }
      for (size_t j = 0; j < g->standIns.size(); ++j)
        if (pt == g->standIns[j] && at && !args[j] && at->kind != TK::Nil && at->kind != TK::Void) args[j] = at;
    }
    for (const Type* a : args)
      if (!a) {
        errorAt("Generic parameters list expected", nameTok);
        return makeConst(Value(), tVariant, nameTok);
      }
    // Inferred arguments have no positions of their own, so constraint errors point at the routine
    // name.
    std::vector<Token> argAt(args.size(), nameTok);
    checkConstraints(g, args, argAt);
  }
  Token savedAt = instAt_;
  if (instDepth_ == 0) instAt_ = nameTok;
  Routine* r = nullptr;
  instantiate(g, args, false, &r);
  instAt_ = savedAt;
  if (!r) {
    if (tok().kind == Tok::LParen && !haveArgs) parseArgs();
    return makeConst(Value(), tVariant, nameTok);
  }
  // Arguments consumed during inference are passed directly; otherwise parseCallTo reads them.
  if (haveArgs) return makeCall({r}, callArgs, nullptr, nameTok, false, false, nullptr);
  return parseCallTo({r}, nullptr, nameTok, false, false);
}

// Named argument types are keyed by name and address, so two distinct types with the same name
// give separate instances. Unnamed ones are keyed by display name, so equal anonymous types share
// one. For Integer the display name becomes "Name<Integer>".
const Type* Parser::instantiate(GenericDecl* g, const std::vector<const Type*>& args, bool form, Routine** routine) {
  std::string key, name = g->name + "<";
  for (size_t k = 0; k < args.size(); ++k) {
    const Type* a = args[k];
    char addr[32];
    std::snprintf(addr, sizeof addr, "%p", static_cast<const void*>(a));
    key += a->name.empty() ? a->displayName() : a->name + "@" + addr;
    key += ";";
    if (k) name += ",";
    name += a->displayName();
  }
  name += ">";
  if (form) key = "<form>";
  // the form's own name stands for it inside (a generic naming itself with its parameters)
  if (!form && args == g->standIns && g->instances.count("<form>")) key = "<form>";
  auto cached = g->instances.find(key);
  if (cached != g->instances.end()) {
    // On a cache hit the routine is looked up, or still null when a routine instance is being read
    // at this moment.
    if (routine) *routine = routineInstance(g, key);
    return cached->second;
  }
  if (instDepth_ >= kMaxInstanceDepth) {
    errorAt("Generic instantiation nested too deeply", instAt_.line > 0 ? instAt_ : g->nameTok);
    return tVariant;
  }
  GenericState saved = saveState();
  pd_.scopes.push_back(std::make_unique<Scope>());
  Scope* sc = pd_.scopes.back().get();
  // The parent is the declaration's scope, not the current one, so the text sees the names visible
  // where it was written, plus its parameters.
  sc->parent = g->scope;
  scope_ = sc;
  for (size_t k = 0; k < g->params.size() && k < args.size(); ++k) {
    Symbol* s = declare(g->params[k].name, Symbol::TypeName, g->params[k].tok);
    s->type = args[k];
  }
  size_t firstRoutine = pd_.routines.size();
  p_ = g->bodyStart;
  // a class or record is known by its name before its body, so its members can name it
  bool isIntf = isKw("interface");
  // An interface is made as a class-kind type flagged isInterface; "class of" and helpers are read
  // as ordinary types below.
  bool isClass = (isKw("class") && !isKwAt(p_ + 1, "of") && !isKwAt(p_ + 1, "helper")) || isIntf;
  bool isRecord = isKw("record") && !isKwAt(p_ + 1, "helper");
  if (isClass || isRecord) {
    pd_.structs.push_back(std::make_unique<StructInfo>());
    StructInfo* st = pd_.structs.back().get();
    st->name = name;
    st->isClass = isClass;
    st->isInterface = isIntf;
    st->isForward = true;
    Type* t = pd_.newType(isClass ? TK::Class : TK::Record, name);
    t->info = st;
    st->type = t;
    if (isClass) {
      Type* mt = pd_.newType(TK::ClassRef, "");
      mt->info = st;
      st->metaType = mt;
      // The form and interfaces are not listed in pd_.classes.
      if (!form && !isIntf) pd_.classes[lowerOf(name)] = st;
    }
    Symbol* s = declare(name, Symbol::TypeName, g->nameTok);
    s->type = t;
    // Caching the forward type before the body is read lets a field of type TNode<T> inside
    // TNode<T> hit the cache instead of recursing.
    g->instances[key] = t;
  }
  ++instDepth_;
  const Type* t = tVariant;
  try {
    if (g->routine) {
      // the routine is declared here under the instance's name; a call of itself inside finds none yet
      g->instances[key] = tVoid;
      g->routines[key] = nullptr;
      g->reading[key] = {sc, name};
      instGeneric_ = g;
      instName_ = name;
      Routine* r = nullptr;
      if (g->methodOf) {
        r = genericMethodInstance(g);
      } else {
        parseDeclaration(nullptr, true);
        Symbol* rs = lookupIn(sc, lowerOf(name));
        r = rs && rs->kind == Symbol::Routines && !rs->routines.empty() ? rs->routines.front() : nullptr;
      }
      g->routines[key] = r;
      g->reading.erase(key);
      if (routine) *routine = r;
      t = tVoid;
    } else if (isClass) {
      // Steps over the "class" or "interface" word that parseClassType expects to be gone.
      ++p_;
      t = parseClassType(name, g->nameTok, false, isIntf);
    } else {
      t = parseType(name);
      // An unnamed function-pointer or static-array type takes the instance name so it displays as
      // that name.
      if ((t->kind == TK::FuncPtr || t->kind == TK::StaticArray) && t->name.empty()) const_cast<Type*>(t)->name = name;
    }
  } catch (...) {
    --instDepth_;
    // State is restored before rethrowing so the caller resumes at its own position; the instance
    // entries already cached stay in place.
    restoreState(saved);
    throw;
  }
  --instDepth_;
  g->instances[key] = t;
  if (form) {
    g->form = t;
  } else if (!g->routine) {
    // Each type instance is recorded, and every out-of-line implementation already known is read
    // for it now.
    g->made.push_back({args, t});
    for (size_t start : g->impls) parseGenericImpl(g, args, t, start);
    for (size_t k = firstRoutine; k < pd_.routines.size(); ++k) instanceRoutines_.insert(pd_.routines[k].get());
  }
  size_t end = p_;
  restoreState(saved);
  // After the form, reading continues past the generic's text; any other instance returns the
  // caller to its own position.
  if (form) p_ = end;
  return t;
}

// Reads one out-of-line implementation text at start with the parameters bound to args. instOwner_
// makes parseImplParams resolve the owner to this instance.
void Parser::parseGenericImpl(GenericDecl* g, const std::vector<const Type*>& args, const Type* inst, size_t start) {
  GenericState saved = saveState();
  pd_.scopes.push_back(std::make_unique<Scope>());
  Scope* sc = pd_.scopes.back().get();
  sc->parent = g->scope;
  scope_ = sc;
  for (size_t k = 0; k < g->params.size() && k < args.size(); ++k) {
    Symbol* s = declare(g->params[k].name, Symbol::TypeName, g->params[k].tok);
    s->type = args[k];
  }
  instGeneric_ = g;
  instOwner_ = inst;
  p_ = start;
  size_t firstRoutine = pd_.routines.size();
  ++instDepth_;
  try {
    parseDeclaration(nullptr, true);
  } catch (...) {
    --instDepth_;
    restoreState(saved);
    throw;
  }
  --instDepth_;
  for (size_t k = firstRoutine; k < pd_.routines.size(); ++k) instanceRoutines_.insert(pd_.routines[k].get());
  restoreState(saved);
}

const Type* Parser::parseImplParams(GenericDecl* g) {
  ++p_;  // "<"
  // The names must repeat the declared ones in order. A wrong first name, as "<U>" for a parameter
  // declared T, gives "T expected but U found"; a wrong later name fails the separator check and
  // gives "Name expected".
  for (size_t k = 0; k < g->params.size(); ++k) {
    // the parameters as declared, in order: a separator not followed by the next one's name is wrong there
    if (k > 0 && !(tok().kind == Tok::Comma && peek().kind == Tok::Ident && peek().lower == lowerOf(g->params[k].name))) {
      error("Name expected");
      break;
    }
    if (k > 0) ++p_;
    Token nt = tok();
    if (nt.kind != Tok::Ident || isKeyword(nt.lower)) {
      error("Name expected");
      break;
    }
    ++p_;
    const std::string& want = g->params[k].name;
    if (nt.lower != lowerOf(want)) errorAt(want + " expected but " + nt.text + " found", nt);
    else checkCase(nt.text, want, nt);
  }
  if (!accept(Tok::Gt)) closeExpected();
  if (instGeneric_ == g) return instOwner_;
  return formScope(g);
}

const Type* Parser::formScope(GenericDecl* g) {
  // the header and body of the form's method see the stand-ins (the caller leaves this scope)
  pushScope();
  for (size_t k = 0; k < g->params.size() && k < g->standIns.size(); ++k) {
    Symbol* s = declare(g->params[k].name, Symbol::TypeName, g->params[k].tok);
    s->type = g->standIns[k];
  }
  return g->form;
}

}  // namespace vscript
