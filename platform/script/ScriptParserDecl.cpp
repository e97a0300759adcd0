// Declarations: built-ins, program structure, var/const/type sections and routines.
#include <algorithm>
#include <tuple>

#include "ScriptInterpreter.h"
#include "ScriptLibrary.h"
#include "ScriptParser.h"

namespace vscript {

namespace {

// Lower-cases byte by byte so names can serve as case-insensitive keys; symbol lookups, member
// maps, pd_.classes and methodNatives_ are all searched with keys made this way. The cast to
// unsigned char keeps std::tolower defined for bytes above 127, which are passed through it
// unchanged in the default locale.
std::string lowerOf(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Native given to plain routines declared "external" that no library or host binds. A call to one
// fails at run time, naming the routine from the call site, or "?" when the site is not a CallExpr
// or has no resolved routine. parseDirectives compares a routine's native with this function to
// recognise such routines.
void unhandledExternal(NativeArgs& a) {
  auto* call = dynamic_cast<const CallExpr*>(a.at);
  a.fail("Unhandled call to external symbol \"" + (call && call->r ? call->r->name : std::string("?")) + "\" from");
}

// Script source read by declareBuiltins after the library natives are declared. The methods marked
// "external" in it get their natives from methodNatives_, which must be filled before this text is
// parsed. The "Exception" class and its fields FMessage and FStackTrace are looked up by these
// names afterwards, and TFormatSettings.Zone depends on DateTimeZone, which is declared by an
// earlier prelude.
const char* kPrelude = R"(
type
  TObject = class;
  TClass = class of TObject;
  IInterface = interface end;
  TObject = class
    constructor Create;
    destructor Destroy; virtual;
    procedure Free; external;
    class function ClassName : String; external;
    class function ClassType : TClass; external;
    class function ClassParent : TClass; external;
    class function InheritsFrom(aClass : TClass) : Boolean; external;
  end;
  Exception = class(TObject)
    private
      FMessage : String;
      FStackTrace : String;
    public
      constructor Create(const msg : String);
      constructor CreateFmt(const fmt : String; const args : array of const);
      function StackTrace : String;
      property Message : String read FMessage write FMessage;
  end;
  EAssertionFailed = class(Exception);
  EConvertError = class(Exception);
  ERangeError = class(Exception);
  EDivByZero = class(Exception);
  EScriptError = class(Exception);
  EDelphi = class(Exception);
  EVariantTypeCastError = class(Exception);
  EHostError = class(Exception);
  TFormatSettings = record
    class property ShortDateFormat : String read (_FmtSettingGet(0)) write (_FmtSettingSet(0, Value));
    class property LongDateFormat : String read (_FmtSettingGet(1)) write (_FmtSettingSet(1, Value));
    class property ShortTimeFormat : String read (_FmtSettingGet(2)) write (_FmtSettingSet(2, Value));
    class property LongTimeFormat : String read (_FmtSettingGet(3)) write (_FmtSettingSet(3, Value));
    class property TimeAMString : String read (_FmtSettingGet(4)) write (_FmtSettingSet(4, Value));
    class property TimePMString : String read (_FmtSettingGet(5)) write (_FmtSettingSet(5, Value));
    class property Zone : DateTimeZone read (_FmtZoneGet) write (_FmtZoneSet(Value));
  end;
var FormatSettings : TFormatSettings;

constructor TObject.Create; begin end;
destructor TObject.Destroy; begin end;
constructor Exception.Create(const msg : String); begin FMessage := msg; end;
constructor Exception.CreateFmt(const fmt : String; const args : array of const); begin FMessage := Format(fmt, args); end;
function Exception.StackTrace : String; begin Result := FStackTrace; end;
)";

// Argument 0 of these class natives is Self, an instance or a class value; classOf turns it into
// class info, and each caller handles a null result.
StructInfo* selfClass(NativeArgs& a) {
  Value& s = a.arg(0);
  return classOf(s);
}

// An unresolvable Self yields an empty string rather than a failure.
void nClassName(NativeArgs& a) {
  StructInfo* k = selfClass(a);
  a.result = Value::fromStr(k ? k->name : "");
}
// The result is a class value; its cls may be null when Self does not resolve.
void nClassType(NativeArgs& a) {
  a.result.t = VT::Class;
  a.result.cls = selfClass(a);
}
// Yields a class value holding the parent, or null both for a root class and for an unresolvable
// Self.
void nClassParent(NativeArgs& a) {
  StructInfo* k = selfClass(a);
  a.result.t = VT::Class;
  a.result.cls = k ? k->parent : nullptr;
}
// False unless both sides resolve to classes and the first inherits from the second.
void nInheritsFrom(NativeArgs& a) {
  StructInfo* k = selfClass(a);
  StructInfo* o = classOf(a.arg(1));
  a.result = Value::fromBool(k && o && k->inheritsFrom(o));
}
// Free on nil, on a non-object or on an object already destroyed does nothing, so calling Free
// twice is harmless. Otherwise the first routine of the "destroy" member is sent through dispatch
// to the object's own class, run with no arguments, and the object is then flagged destroyed.
void nFree(NativeArgs& a) {
  Value self = a.arg(0);
  if (self.t != VT::Obj || !self.h) return;
  auto* o = static_cast<ObjectObj*>(self.h.get());
  if (o->destroyed) return;
  const Member* m = o->cls->findMember("destroy");
  if (m && m->kind == Member::Method && !m->methods.empty()) {
    Routine* r = m->methods.front();
    // dispatch swaps the declared destructor for the override that the object's runtime class
    // provides.
    r = o->cls->dispatch(r);
    std::vector<Value> none;
    invoke(a.c, r, self, none, a.at);
  }
  // The flag is set even when the class has no "destroy" method, so Free always ends the object's
  // life.
  o->destroyed = true;
}

}  // namespace

// Parses one routine header held in a string, as given by library and host declarations. The
// header is lexed into its own token vector and swapped into toks_; p_ is saved, the header and
// its directives are read, and then both are put back. The result is rejected when tokens remain
// unread, when the lexer reported anything, or when the parser's error count grew.
Routine* Parser::parseHeaderText(const std::string& header) {
  std::vector<SourceFile> files;
  files.push_back(SourceFile{});
  // Lexer messages go to a local list, so a bad header is never reported against the script's own
  // source.
  Messages local;
  Lexer lx(local, files, nullptr);
  std::vector<Token> toks = lx.run(header);
  // From here on toks_ holds the header's tokens, and toks holds the script's tokens until the
  // second swap.
  std::swap(toks, toks_);
  size_t savedP = p_;
  p_ = 0;
  int errorsBefore = pd_.msgs.errorCount();
  // Decided before p_ moves past the keyword.
  bool isFunc = isKw("function");
  Routine* r = nullptr;
  if (isKw("function") || isKw("procedure")) {
    ++p_;
    r = parseRoutineHeader(isFunc, nullptr, false, false, false, nullptr, nullptr);
    parseDirectives(r, false);
  }
  // Any one of the three conditions discards the routine, even when a Routine object was built.
  if (tok().kind != Tok::End || !local.items().empty() || pd_.msgs.errorCount() != errorsBefore) r = nullptr;
  std::swap(toks, toks_);
  p_ = savedP;
  // Thrown only after toks_ and p_ are restored, so the parser is back in its earlier state when
  // the caller catches it.
  if (!r) throw EngineFault{"Invalid routine header: " + header};
  return r;
}

// Reads built-in declarations written as script text, using the same token swap as
// parseHeaderText. Messages are reported into the parse's own messages against a source file named
// "prelude". Statements made by initialised variables go into the main block.
void Parser::parsePrelude(const std::string& text) {
  std::vector<SourceFile> files;
  files.push_back(SourceFile{"prelude", "", 0, {}});
  Lexer lx(pd_.msgs, files, nullptr);
  std::vector<Token> toks = lx.run(text);
  std::swap(toks, toks_);
  size_t savedP = p_;
  p_ = 0;
  while (tok().kind != Tok::End) {
    // A token that starts no declaration is reported once and ends the prelude; the rest of the
    // text is left unread.
    if (!parseDeclaration(&pd_.main->body, true)) {
      error("Declaration expected");
      break;
    }
  }
  std::swap(toks, toks_);
  p_ = savedP;
}

// Sets up everything scripts see without declaring it: the main block, the outermost scope, the
// basic types and their other names, constants, units, library natives, then the class prelude,
// and finally the exception flags. parseProgram hangs the global scope under builtinScope, so this
// must run first. inPrelude_ is on throughout, which lifts checks such as defaults on var or const
// parameters and "external" in non-external classes.
void Parser::declareBuiltins() {
  pd_.main = pd_.node<BlockStmt>();
  pd_.scopes.push_back(std::make_unique<Scope>());
  builtinScope = pd_.scopes.back().get();
  scope_ = builtinScope;
  inPrelude_ = true;
  tInt = pd_.newType(TK::Integer, "Integer");
  tFloat = pd_.newType(TK::Float, "Float");
  tStr = pd_.newType(TK::String, "String");
  tBool = pd_.newType(TK::Boolean, "Boolean");
  tVariant = pd_.newType(TK::Variant, "Variant");
  // The empty name gives procedures' void type no name that a script could write.
  tVoid = pd_.newType(TK::Void, "");
  tNil = pd_.newType(TK::Nil, "nil");
  // Char is a String-kind type told apart only by isChar.
  tChar = pd_.newType(TK::String, "Char");
  tChar->isChar = true;
  tDateTime = tFloat;  // another name of Float, as Double is
  tStrArray = pd_.newType(TK::DynArray, "array of String");
  tStrArray->elem = tStr;
  tIntArray = pd_.newType(TK::DynArray, "array of Integer");
  tIntArray->elem = tInt;
  tFloatArray = pd_.newType(TK::DynArray, "array of Float");
  tFloatArray->elem = tFloat;
  tConstArray = pd_.newType(TK::DynArray, "array of const");
  tConstArray->elem = tVariant;
  tConstArray->isConstArray = true;
  // A Variant-kind type that is a separate object from tVariant, so pointer comparisons can tell
  // the two apart.
  tAnyType = pd_.newType(TK::Variant, "Any Type");
  // A default token serves as the declaration position of every built-in name, which therefore has
  // no place in any source.
  Token w;
  auto typeName = [&](const char* n, const Type* t) {
    Symbol* s = declare(n, Symbol::TypeName, w);
    s->type = t;
  };
  typeName("Integer", tInt);
  typeName("Float", tFloat);
  typeName("String", tStr);
  typeName("Boolean", tBool);
  typeName("Variant", tVariant);
  typeName("Char", tChar);
  typeName("TDateTime", tDateTime);
  // These names bind to the very same Type object, so Double, Real and Float cannot be told apart;
  // a "type X = Float;" in a script makes a distinct copy instead.
  for (const char* n : {"Double", "Extended", "Real", "Single", "Currency"}) typeName(n, tFloat);
  for (const char* n : {"Cardinal", "Int64", "Byte", "Word", "LongInt", "LongWord", "ShortInt", "SmallInt", "UInt64",
                        "NativeInt", "NativeUInt", "UInt32", "Int32"})
    typeName(n, tInt);
  for (const char* n : {"UnicodeString", "AnsiString", "WideString", "RawByteString"}) typeName(n, tStr);
  typeName("TStringDynArray", tStrArray);
  typeName("TIntegerDynArray", tIntArray);
  auto constant = [&](const char* n, Value v, const Type* t) {
    Symbol* s = declare(n, Symbol::Const, w);
    s->value = std::move(v);
    s->type = t;
  };
  constant("rfReplaceAll", Value::fromInt(1), tInt);
  // Integer constants with the values listed, declared in the builtin scope like any other
  // constant.
  for (auto [n, v] : std::initializer_list<std::pair<const char*, int64_t>>{
           {"varEmpty", 0}, {"varNull", 1}, {"varSmallint", 2}, {"varInteger", 3}, {"varSingle", 4}, {"varDouble", 5},
           {"varCurrency", 6}, {"varDate", 7}, {"varOleStr", 8}, {"varDispatch", 9}, {"varError", 10}, {"varBoolean", 11},
           {"varVariant", 12}, {"varUnknown", 13}, {"varShortInt", 16}, {"varByte", 17}, {"varWord", 18},
           {"varLongWord", 19}, {"varInt64", 20}, {"varUInt64", 21}, {"varString", 0x100}, {"varAny", 0x101},
           {"varUString", 0x102}, {"varTypeMask", 0xFFF}, {"varArray", 0x2000}})
    constant(n, Value::fromInt(v), tInt);
  constant("rfIgnoreCase", Value::fromInt(2), tInt);
  // the units of the built-in names ("Internal.Sin", "System.TObject", "Default.Print")
  for (const char* n : {"Internal", "System", "Default"}) declare(n, Symbol::Unit, w)->type = tVoid;
  // True, False and nil are constants here, not keywords; nil has the Nil type, from which
  // parseVarDecl refuses to infer a variable's type.
  constant("True", Value::fromBool(true), tBool);
  constant("False", Value::fromBool(false), tBool);
  constant("nil", Value::nilObj(), tNil);
  {
    // Unassigned is a default-constructed Value and Null a Value of kind Null; both are typed
    // Variant.
    Value u;
    constant("Unassigned", u, tVariant);
    Value n;
    n.t = VT::Null;
    constant("Null", n, tVariant);
  }
  // Read before kPrelude because TFormatSettings.Zone there is typed DateTimeZone.
  parsePrelude("type DateTimeZone = enum (Default, Local, UTC);");
  // Each library entry's header text becomes a Routine bound to its native function and is
  // declared as a routine name in the builtin scope; parseHeaderText throws on a header it cannot
  // read.
  for (const NativeDecl& d : libraryDecls()) {
    Routine* r = parseHeaderText(d.header);
    r->native = d.fn;
    Symbol* s = declare(r->name, Symbol::Routines, w);
    s->routines.push_back(r);
  }
  // Keys are the lower-cased "class.method" strings that parseDirectives builds when it meets
  // "external", such as "tobject.free"; the map must be filled before kPrelude is parsed.
  methodNatives_ = {{"tobject.classname", nClassName},
                    {"tobject.classtype", nClassType},
                    {"tobject.classparent", nClassParent},
                    {"tobject.inheritsfrom", nInheritsFrom},
                    {"tobject.free", nFree}};
  // Reading kPrelude declares TObject, Exception and the rest, and binds their external methods
  // through methodNatives_.
  parsePrelude(kPrelude);
  // pd_.classes is keyed by lower-cased class name.
  auto it = pd_.classes.find("exception");
  if (it != pd_.classes.end()) {
    pd_.exceptionClass = it->second;
    it->second->isException = true;
    const Member* m = it->second->findMember("fmessage");
    // The field indices are stored only when the fields are found; otherwise the earlier values of
    // messageField and traceField stay.
    if (m && m->field) pd_.messageField = m->field->index;
    const Member* tm = it->second->findMember("fstacktrace");
    if (tm && tm->field) pd_.traceField = tm->field->index;
  }
  // Flags every class already known that descends from Exception, such as the E-classes of the
  // prelude.
  for (auto& [n, st] : pd_.classes)
    if (pd_.exceptionClass && st->inheritsFrom(pd_.exceptionClass)) st->isException = true;
  // TClass comes from the prelude; if it is missing, tClassRefAny keeps its earlier value.
  if (const Type* t = findType("tclass")) tClassRefAny = const_cast<Type*>(t);
  inPrelude_ = false;
}

// Adds a host unit's names to the builtin scope while the script is being set up. The current
// scope and inPrelude_ are saved, switched to the builtin scope and to prelude mode, and restored
// at the end. The unit's name and integer constants are declared, and each function header is
// parsed and bound to its host callback.
void Parser::declareHostUnit(const HostUnitDecl& unit) {
  Scope* saved = scope_;
  scope_ = builtinScope;
  bool savedPrelude = inPrelude_;
  inPrelude_ = true;
  Token w;
  // A unit name already present, compared lower-cased, is not declared again; for "Form.Main" both
  // "Form.Main" and "Form" are declared when absent.
  if (!unit.name.empty() && !lookupIn(builtinScope, lowerOf(unit.name))) {
    Symbol* s = declare(unit.name, Symbol::Unit, w);
    s->type = tVoid;
    // the first part of a dotted name ("Form" of "Form.Main") resolves too
    size_t dot = unit.name.find('.');
    // The first part is declared only if no symbol of that name exists yet, so a dotted host unit
    // never hides an existing name.
    if (dot != std::string::npos && !lookupIn(builtinScope, lowerOf(unit.name.substr(0, dot)))) {
      Symbol* s2 = declare(unit.name.substr(0, dot), Symbol::Unit, w);
      s2->type = tVoid;
    }
  }
  // Each constant is a name and integer pair, declared as an Integer constant.
  for (const auto& c : unit.constants) {
    Symbol* s = declare(c.first, Symbol::Const, w);
    s->value = Value::fromInt(c.second);
    s->type = tInt;
  }
  // Each function is a header text and a host callback; the callback goes to r->host, not
  // r->native, which keeps host routines apart from library natives.
  for (const auto& f : unit.functions) {
    Routine* r = parseHeaderText(f.first);
    r->host = f.second;
    Symbol* s = declare(r->name, Symbol::Routines, w);
    s->routines.push_back(r);
  }
  inPrelude_ = savedPrelude;
  scope_ = saved;
}

// Reads a whole program or unit into the main block. A global scope is opened under the builtin
// scope, then an optional "unit" or "program" header is read. The loop reads declarations and
// statements until the tokens run out or "end." closes the program. Checks that need the whole
// program follow: field indices, forward types, unused private members, and routines that never
// got a body.
void Parser::parseProgram() {
  pd_.scopes.push_back(std::make_unique<Scope>());
  globalScope = pd_.scopes.back().get();
  globalScope->parent = builtinScope;
  scope_ = globalScope;
  // Unit mode sets isUnit_, which parseDeclaration needs for interface, implementation and
  // initialization, and which makes a closing "end." end the loop.
  if (isKw("unit")) {
    // a unit compiled on its own: its declarations in "interface" are completed in "implementation"
    ++p_;
    isUnit_ = true;
    // Only the option and an identifier at this point decide whether the warning is given.
    if (tok().kind == Tok::Ident && opts_.unitNameWarning) warnAt("Unit name does not match file name", tok());
    expectIdent();
    while (accept(Tok::Dot)) expectIdent();
    // A missing ";" after a unit's name is reported and reading goes on; after a program name,
    // expect handles it.
    if (!accept(Tok::Semi)) error("\";\" expected");
  } else if (acceptKw("program")) {
    expectIdent();
    while (accept(Tok::Dot)) expectIdent();
    expect(Tok::Semi, "\";\"");
  }
  std::vector<Stmt*>& body = pd_.main->body;
  bool warnedUnreachable = false;
  while (tok().kind != Tok::End) {
    // Position at the start of this round, used below to make sure a failed statement still moves
    // the cursor forward.
    size_t before = p_;
    if (parseDeclaration(&body, true)) continue;
    // In a unit, "end" followed by "." closes it; an "end" with no dot after it is consumed and
    // stops the compile.
    if (isUnit_ && isKw("end")) {
      // a unit's closing "end."
      if (peek().kind == Tok::Dot) break;
      ++p_;
      stop("Dot \".\" expected");
    }
    // words that close what the program never opened
    if (isKw("else")) stop("Unexpected \"else\"");
    // An "end" here belongs to no "begin" that is open.
    if (isKw("end")) stop("Unexpected END");
    // A statement that starts with "begin" is the main block when a "." follows its "end".
    bool mainBlock = isKw("begin");
    Token st = tok();
    // said before the statement is read, so ahead of what reading it finds wrong
    if (tok().kind != Tok::Semi && !body.empty() && !warnedUnreachable && endsFlow(body.back())) {
      // Given only for the first statement after one that ends the flow of control, such as "exit"
      // or "raise", and a bare ";" does not count as a statement.
      warnAt("Unreachable code", st);
      warnedUnreachable = true;
    }
    Stmt* s = parseStatement();
    if (s) body.push_back(s);
    if (mainBlock && tok().kind == Tok::Dot) {
      // "end." closes the program; anything after it is ignored
      break;
    }
    // The last statement may come without a ";" at the end of the source.
    if (tok().kind == Tok::End) break;
    if (!accept(Tok::Semi)) {
      error("\";\" expected");
      // If the statement consumed nothing, one token is skipped so the loop cannot spin on the
      // same token; the skip below then moves on to the next ";".
      if (p_ == before) ++p_;
      // resynchronise at the next statement boundary
      while (tok().kind != Tok::End && tok().kind != Tok::Semi) ++p_;
      accept(Tok::Semi);
    }
  }
  flushLexerMessages(p_);
  // Each recorded field reference takes its field's index as it stands now that the whole program
  // has been read, so any change made to that index after the reference was recorded is picked up.
  for (auto& [f, fi] : fieldRefs_) f->index = fi->index;
  // A class or record declared ahead with "class;" that was never completed is reported at the
  // position recorded with it.
  for (auto& [st, end] : forwards_)
    if (st->isForward) notDefinedCompletely(st, end);
  if (opts_.strictHints) {
    // private members nothing uses, in the order they were declared
    std::vector<std::tuple<int, int, std::string>> unused;
    for (const auto& st : pd_.structs) {
      // Interfaces, helpers and generic instances, whose names hold "<", are left out.
      if (!st->isClass || st->isInterface || st->helperFor || st->name.find('<') != std::string::npos) continue;
      for (const auto& [lower, m] : st->members) {
        // Inherited members appear in a class's member map too; only the class's own members are
        // judged here.
        if (m.owner != st.get()) continue;
        // A field with no source line, for example one from the prelude, is never hinted.
        if (m.kind == Member::Field && m.visibility == Member::Visibility::Private && m.field && !m.field->used &&
            m.field->line > 0)
          unused.emplace_back(m.field->line, m.field->col, "Private field \"" + m.field->name + "\" declared but never used");
        // Overrides, methods of other classes and routines made from generics are not counted as
        // unused private methods.
        if (m.kind == Member::Method)
          for (const Routine* r : m.methods)
            if (r->isPrivate && !r->isOverride && r->owner == st.get() && !r->used && !instanceRoutines_.count(r))
              unused.emplace_back(r->line, r->col, "Private method \"" + r->name + "\" declared but never used");
      }
    }
    std::sort(unused.begin(), unused.end());
    for (const auto& [line, col, msg] : unused) {
      Token w;
      w.line = line;
      w.col = col;
      hintAt(msg, w);
    }
  }
  // declared routines must have a body somewhere (overloaded forward ones are named last one first)
  std::vector<const Routine*> unwritten;
  // Routines that have a body, a native, a host callback or are abstract need nothing; neither do
  // unnamed non-methods, anonymous routines or routines made from generics.
  for (const auto& r : pd_.routines) {
    if (r->body || r->native || r->host || r->isAbstract || (r->name.empty() && !r->isMethod) ||
        r->name == "anonymous" || instanceRoutines_.count(r.get()))
      continue;
    if (r->isMethod && r->owner) {
      // a method whose name a later member took (reported there) is no longer the class's
      auto it = r->owner->members.find(lowerOf(r->name));
      // Only a name that now belongs to a member of another kind, such as a field, drops the
      // method from these checks.
      if (it != r->owner->members.end() && it->second.kind != Member::Method) continue;
    }
    Token w;
    w.line = r->line;
    w.col = r->col;
    // Methods of a non-external class are reported at once; overloaded forwards are gathered for
    // the loop below; plain forwards without a body are reported at once.
    if (r->isMethod && r->owner && !r->owner->isExternal)
      errorAt("Method \"" + r->name + "\" of class \"" + r->owner->name + "\" not implemented", w);
    else if (r->isForward && r->isOverload)
      unwritten.push_back(r.get());
    else if (r->isForward)
      errorAt("The function \"" + r->name + "\" was forward declared but not implemented", w);
  }
  for (auto it = unwritten.rbegin(); it != unwritten.rend(); ++it) {
    Token w;
    w.line = (*it)->line;
    w.col = (*it)->col;
    errorAt("The function \"" + (*it)->name + "\" was forward declared but not implemented", w);
  }
}

// Reads one declaration at the cursor: a var, const, resourcestring or type section, a uses
// clause, a unit section keyword, a global operator or a routine. It returns true after consuming
// one, and false when none starts here, so that the caller reads a statement instead. Statements
// made by initialised variables and constants are appended to into.
bool Parser::parseDeclaration(std::vector<Stmt*>* into, bool global) {
  if (isKw("var")) {
    ++p_;
    parseVarSection(global, into);
    return true;
  }
  if (isKw("const") || isKw("resourcestring")) {
    // resourceStrings_ is on only while this section is read; parseConstDecl then wants string
    // values.
    resourceStrings_ = isKw("resourcestring");
    ++p_;
    parseConstSection(into);
    resourceStrings_ = false;
    return true;
  }
  if (isKw("type")) {
    ++p_;
    parseTypeSection();
    return true;
  }
  if (isKw("uses")) {
    ++p_;
    // here catches a unit named twice in one clause; interfaceUses_ remembers those named in a
    // unit's interface, so the implementation's uses clause can hint at repeats.
    std::set<std::string> here;  // the units this clause names
    do {
      Token t = tok();
      std::string n = expectName();
      while (accept(Tok::Dot)) n += "." + expectName();
      const std::string lower = lowerOf(n);
      Symbol* s = lookup(lower);
      // Only unit symbols are accepted: the built-in Internal, System and Default, or units
      // declared by the host.
      if (!s || s->kind != Symbol::Unit) errorAt("Unknown unit \"" + n + "\"", t);
      if (isUnit_ && !inUnitInterface_ && interfaceUses_.count(lower))
        hintAt("Unit \"" + n + "\" already declared in interface section", t);
      if (!here.insert(lower).second) hintAt("Unit \"" + n + "\" redeclared", t);
      // Only units named while inside the interface section are remembered for the
      // implementation's check.
      if (inUnitInterface_) interfaceUses_.insert(lower);
    } while (accept(Tok::Comma));
    expect(Tok::Semi, "\";\"");
    return true;
  }
  // Only at the top level of a unit does "interface" open a section; elsewhere it falls through
  // and may start a type's declaration.
  if (isKw("interface") && isUnit_ && global) {
    ++p_;
    inUnitInterface_ = true;
    return true;
  }
  // Cleared before "implementation" is consumed below, so interfaceUses_ stops growing from here
  // on.
  if (isKw("implementation")) inUnitInterface_ = false;
  if (isUnit_ && global && isKw("initialization")) {
    // a unit has one initialization section, before its finalization
    if (unitInitialization_) stop("\"finalization\" or \"end\" expected but \"initialization\" found");
    // The first "initialization" sets the flag, and a second one stops the compile.
    unitInitialization_ = true;
  }
  // Section keywords count as declarations by themselves; what follows them is read by the next
  // call, and the statements of an initialization section become main-block statements.
  if (acceptKw("implementation") || acceptKw("interface") || acceptKw("initialization") || acceptKw("finalization"))
    return true;
  // globalOperatorAhead tells a declaration apart from a use of a name "operator".
  if (isKw("operator") && globalOperatorAhead()) {
    parseGlobalOperator();
    return true;
  }
  bool classMethod = false;
  const size_t start = p_;
  // "class" is consumed only when a routine keyword follows it, marking a class method.
  if (isKw("class") && (isKwAt(p_ + 1, "procedure") || isKwAt(p_ + 1, "function") || isKwAt(p_ + 1, "method") ||
                        isKwAt(p_ + 1, "constructor") || isKwAt(p_ + 1, "destructor"))) {
    ++p_;
    classMethod = true;
  }
  if (isKw("procedure") || isKw("function") || isKw("constructor") || isKw("destructor") || isKw("method")) {
    bool isFunc = isKw("function");
    bool ctor = isKw("constructor"), dtor = isKw("destructor");
    // "procedure(...)" is an anonymous routine inside a statement, not a declaration; where a
    // declaration stands it is one whose name is missing
    if (peek().kind != Tok::Ident && !(global && (peek().kind == Tok::LParen || peek().kind == Tok::Colon))) return false;
    // "Name<" two tokens ahead starts a generic routine declaration, unless the name is already a
    // generic type (then it is "TList<T>.Method") or a generic routine instance is being read.
    if (peek(2).kind == Tok::Lt && !classMethod && !(instGeneric_ && instGeneric_->routine)) {
      Symbol* gs = lookup(peek().lower);
      if (!gs || !gs->generic || gs->generic->routine) {
        parseGenericRoutine(start);
        return true;
      }
    }
    ++p_;
    Scope* outer = scope_;
    parseRoutine(isFunc, classMethod, ctor, dtor);
    // parseRoutine may leave scope_ pointing at a generic's parameter scope or at a class's nested
    // types.
    scope_ = outer;  // past a generic's parameters named in the header
    // parseRoutine sets pendingImpl_ when the method belongs to a generic type and was read only
    // for its form.
    if (GenericDecl* g = pendingImpl_) {
      // a generic's method: read for the instances made so far, and for those made later
      pendingImpl_ = nullptr;
      // start is the position of the method's first token, kept so that instances made later can
      // read the method again.
      g->impls.push_back(start);
      // The loop runs over a copy, so it sees exactly the instances that existed at this point.
      auto made = g->made;
      for (auto& [args, inst] : made) parseGenericImpl(g, args, inst, start);
    }
    return true;
  }
  (void)global;
  // Nothing is consumed here, and the caller tries a statement at the same position.
  return false;
}

// "operator" where a declaration may stand starts an operator declaration, unless a name "operator" is declared.
bool Parser::globalOperatorAhead() {
  // The tokens that return false are those that make "operator" a name in an expression or
  // statement: an assignment, member access, call, index, separator or the end of the tokens.
  if (lookup("operator")) return false;
  switch (peek().kind) {
    case Tok::End:
    case Tok::Assign:
    case Tok::PlusAssign:
    case Tok::MinusAssign:
    case Tok::MulAssign:
    case Tok::DivAssign:
    case Tok::Dot:
    case Tok::LParen:
    case Tok::LBracket:
    case Tok::Semi:
    case Tok::Comma:
    case Tok::Colon:
      return false;
    default:
      return true;
  }
}

// The operator written at the cursor, consumed; empty (nothing consumed) when it is none that can be declared.
std::string Parser::parseOverloadableOperator() {
  // Named operators such as "div" or "implicit" are identifiers; they are returned lower-cased.
  const Token& o = tok();
  static const std::set<std::string> words = {"div", "mod", "and", "or", "xor", "shl", "shr", "sar", "implies",
                                              "not", "in", "implicit", "explicit"};
  if (o.kind == Tok::Ident) {
    if (!words.count(o.lower)) return {};
    ++p_;
    return toks_[p_ - 1].lower;
  }
  // "<<" and ">>" are two tokens written together
  if ((o.kind == Tok::Lt || o.kind == Tok::Gt) && peek().kind == o.kind && peek().file == o.file &&
      peek().offset == o.endOffset) {
    // Adjacency is tested by file and offset, so "< <" with a space between takes only the first
    // "<", which the switch below returns.
    p_ += 2;
    return o.kind == Tok::Lt ? "<<" : ">>";
  }
  // Single-token operators are returned as written and consume one token.
  switch (o.kind) {
    case Tok::Plus:
    case Tok::Minus:
    case Tok::Star:
    case Tok::Slash:
    case Tok::Eq:
    case Tok::Ne:
    case Tok::Lt:
    case Tok::Gt:
    case Tok::Le:
    case Tok::Ge:
    case Tok::Caret:
    case Tok::At:
    case Tok::DoubleQuestion:
      ++p_;
      return o.text;
    default:
      return {};
  }
}

// operator <op> (<operand types>) : <result type> uses <function>;
void Parser::parseGlobalOperator() {
  // Reads an operator bound to a function and records it in globalOps_ with the scope it was
  // declared in. The operand count is checked against the operator, then the function's parameter
  // count, parameter types and result type. A mismatch reports an error at the function's name.
  const Token opTok = tok();
  ++p_;
  GlobalOperator go;
  go.scope = scope_;
  go.op = parseOverloadableOperator();
  // An operator that cannot be declared is reported, and reading goes on with its operand list.
  if (go.op.empty()) error("Overloadable operator expected");
  if (!accept(Tok::LParen)) {
    stop("\"(\" expected");
    return;
  }
  do go.operands.push_back(parseType());
  while (accept(Tok::Comma));
  const Token close = tok();
  expect(Tok::RParen, "\")\"");
  // Only the conversions "implicit" and "explicit" take one operand; "operator + (Integer)"
  // reports "Expected 2 parameters (instead of 1)".
  const size_t arity = go.op == "implicit" || go.op == "explicit" ? 1 : 2;
  const bool arityOk = go.operands.size() == arity;
  if (!arityOk)
    errorAt("Expected " + std::to_string(arity) + " parameters (instead of " + std::to_string(go.operands.size()) + ")",
            close);
  expect(Tok::Colon, "\":\"");
  go.result = parseType();
  expectKw("uses");
  Token ft = tok();
  std::string fname = expectIdent();
  // An empty name was already reported by expectIdent; the rest of the declaration is left unread.
  if (fname.empty()) return;
  Symbol* s = lookup(lowerOf(fname));
  if (!s || s->kind != Symbol::Routines || s->routines.empty()) {
    errorAt("Unknown name \"" + fname + "\"", ft);
    expect(Tok::Semi, "\";\"");
    return;
  }
  // Candidates are the overloads of the function with as many parameters as operands; when there
  // are none, the first overload is used so the count mismatch is reported against it.
  for (Routine* r : s->routines)
    if (r->params.size() == go.operands.size()) go.routines.push_back(r);
  const Routine* r = go.routines.empty() ? s->routines.front() : go.routines.front();
  // Types count as the same when they are one object or share a display name, so a type and its
  // alias copy from parseTypeSection match.
  auto same = [](const Type* a, const Type* b) { return a == b || (a && b && a->displayName() == b->displayName()); };
  // Reported only when the operand count itself was right, so one mistake gives one error.
  if (arityOk && r->params.size() != go.operands.size()) {
    errorAt("Expected " + std::to_string(go.operands.size()) + " parameters (instead of " +
                std::to_string(r->params.size()) + ")",
            ft);
  } else if (arityOk) {
    for (size_t k = 0; k < go.operands.size(); ++k)
      if (!same(go.operands[k], r->params[k].type)) {
        // The first parameter type that differs ends the declaration; the operator is then not
        // recorded.
        errorAt("Parameter " + std::to_string(k) + " - Type \"" + go.operands[k]->displayName() +
                    "\" expected (instead of \"" + r->params[k].type->displayName() + "\")",
                ft);
        expect(Tok::Semi, "\";\"");
        return;
      }
  }
  // A wrong result type is reported, but the operator is still recorded.
  if (!same(r->result, go.result)) errorAt("Result type should be \"" + go.result->displayName() + "\"", ft);
  // A duplicate has the same scope, operator and operand types, compared pair by pair with same.
  const bool exists = std::any_of(globalOps_.begin(), globalOps_.end(), [&](const GlobalOperator& o) {
    return o.scope == go.scope && o.op == go.op && o.operands.size() == go.operands.size() &&
           std::equal(o.operands.begin(), o.operands.end(), go.operands.begin(), same);
  });
  // kept also when its function does not fit, so that a second declaration is still a duplicate
  if (exists) errorAt("An overload already exists for this operator and types", opTok);
  else globalOps_.push_back(std::move(go));
  expect(Tok::Semi, "\";\"");
}

void Parser::parseTypeSection() {
  const bool savedOk = constArrayOk_;
  constArrayOk_ = true;
  struct Restore {
    bool& ref;
    bool v;
    ~Restore() { ref = v; }
  } restore{constArrayOk_, savedOk};
  do {
    Token nt = tok();
    std::string name = expectIdent();
    // With no name, the rest of the declaration up to ";" is skipped and the section ends.
    if (name.empty()) {
      skipTo(Tok::Semi);
      accept(Tok::Semi);
      return;
    }
    GenericDecl* g = nullptr;
    // A "<" after the name makes a generic; the GenericDecl is owned by generics_.
    if (tok().kind == Tok::Lt) {
      generics_.push_back(std::make_unique<GenericDecl>());
      g = generics_.back().get();
      g->name = name;
      g->nameTok = nt;
      g->scope = scope_;
      parseGenericParams(g);
    }
    expect(Tok::Eq, "\"=\"");
    bool strict = false;
    // "type Name = type X" is accepted, and the keyword has no effect here.
    if (acceptKw("type")) strict = true;
    (void)strict;
    const Type* t;
    bool partial = false;
    // "partial class" and "static class" are taken apart from the word "class"; partial goes to
    // parseClassType and staticClassNext_ to the class reading that follows.
    if (isKw("partial") && isKwAt(p_ + 1, "class")) {
      ++p_;
      partial = true;
    }
    if (isKw("static") && isKwAt(p_ + 1, "class")) {
      ++p_;
      staticClassNext_ = true;
    }
    // Holds when the type begins with "record", "class", "(" or "set".
    bool fresh = isKw("record") || isKw("class") || tok().kind == Tok::LParen || isKw("set");
    if (g) {
      // The generic's symbol has type Variant and points to the GenericDecl; bodyStart lets each
      // instance read the same tokens again.
      Symbol* s = declare(name, Symbol::TypeName, nt);
      s->type = tVariant;
      s->generic = g;
      g->bodyStart = p_;
      // read once with stand-ins for the parameters: the declaration's end, and a form its methods attach to
      std::vector<const Type*> standIns;
      for (const GenericDecl::Param& prm : g->params) {
        const Type* st = nullptr;
        // A parameter constrained by a class type stands in as that class; any other parameter
        // gets a new Variant type named after it.
        for (const auto& [kind, ct] : prm.constraints)
          if (kind == GenericDecl::Constraint::Type && ct && ct->kind == TK::Class) st = ct;
        standIns.push_back(st ? st : pd_.newType(TK::Variant, prm.name));
      }
      g->standIns = standIns;
      holdMessages();
      try {
        instantiate(g, standIns, true);
      } catch (...) {
        releaseMessages(true);
        throw;
      }
      releaseMessages(true);
    } else if (isKw("helper") ||
               ((isKw("class") || isKw("record") || isKw("interface") || isKw("strict")) && isKwAt(p_ + 1, "helper")) ||
               (isKw("strict") && isKwAt(p_ + 1, "class") && isKwAt(p_ + 2, "helper"))) {
      // Every form of "helper", such as "record helper" or "strict class helper", goes to
      // parseHelperType.
      t = parseHelperType(name, nt);
    } else if (isKw("class")) {
      ++p_;
      // A class declares its own name; only a "class of X" needs the symbol declared below.
      t = parseClassType(name, nt, partial);
      // "class of X" is declared here; classes declared themselves
      if (t->kind == TK::ClassRef) {
        Symbol* s = declare(name, Symbol::TypeName, nt);
        s->type = t;
      }
    } else if (isKw("record") || isKw("interface")) {
      // a name this scope has already (an interface declared ahead is completed here)
      if (const Symbol* pre = lookupIn(scope_, lowerOf(name));
          pre && !inPrelude_ && pre->kind == Symbol::TypeName &&
          !(pre->type && pre->type->info && (pre->type->info->isForward || pre->type->info->isPartial)))
        errorAt("Name \"" + name + "\" already exists", nt);
      // parseType may complete an interface declared ahead and already be known by this name; the
      // symbol is declared only when the scope has none.
      t = parseType(name);
      Symbol* s = lookupIn(scope_, lowerOf(name));
      if (!s) {
        s = declare(name, Symbol::TypeName, nt);
        s->type = t;
      }
    } else {
      const size_t typeStart = p_;
      t = parseType(name);
      // An anonymous static array or routine type takes the declared name, which displayName then
      // shows.
      if (!fresh && (t->kind == TK::StaticArray || t->kind == TK::FuncPtr) && t->name.empty())
        const_cast<Type*>(t)->name = name;
      // A single identifier naming a class, Integer, Float, String or Boolean type gives a copy
      // that points back with aliasOf: "type TAge = Integer;" makes a new type equal to Integer in
      // everything else. "type T = array of Integer" is more than one token and gets no copy.
      if (p_ == typeStart + 1 && toks_[typeStart].kind == Tok::Ident &&
          (t->kind == TK::Class || t->kind == TK::Integer || t->kind == TK::Float || t->kind == TK::String ||
           t->kind == TK::Boolean)) {
        // another name for a type: the same type, but helpers can tell them apart
        Type* alias = pd_.newType(t->kind, t->name);
        *alias = *t;
        alias->aliasOf = t;
        t = alias;
      }
      Symbol* s = declare(name, Symbol::TypeName, nt);
      s->type = t;
    }
    // deprecated types
    if (acceptKw("deprecated")) {
      // "deprecated" marks the symbol in the current scope, with an optional message string after
      // it.
      Symbol* s = lookupIn(scope_, lowerOf(name));
      if (s) {
        s->isDeprecated = true;
        if (tok().kind == Tok::Str) {
          s->deprecated = tok().text;
          ++p_;
        }
      }
    }
    expect(Tok::Semi, "\";\"");
  } while (tok().kind == Tok::Ident && (peek().kind == Tok::Eq || peek().kind == Tok::Lt) && !isKeyword(tok().lower));
}

// Reads var declarations one after another, each closed by ";". A missing ";" before the end of
// the tokens or before var, const, type, procedure or function is an error and ends the section;
// before any other token it stops the compile.
void Parser::parseVarSection(bool global, std::vector<Stmt*>* into) {
  do {
    parseVarDecl(global, into, false);
    // a missing ";" before the next declaration (or the end) is said, and the compile reads on
    if (!accept(Tok::Semi)) {
      // Before anything that cannot begin a declaration, reading cannot go on.
      if (tok().kind != Tok::End && !isKw("var") && !isKw("const") && !isKw("type") && !isKw("procedure") &&
          !isKw("function"))
        stop("\";\" expected");
      error("\";\" expected");
      return;
    }
  } while (tok().kind == Tok::Ident && !isKeyword(tok().lower) &&
           (peek().kind == Tok::Colon || peek().kind == Tok::Comma ||
            // "x := value" goes on declaring only while x is a new name (a statement of the main
            // program may follow); a routine's declarations go on up to its "begin"
            ((peek().kind == Tok::Assign || peek().kind == Tok::Eq) && (!global || !lookupIn(scope_, tok().lower)))));
}

// Reads "a, b : Type = value" and declares each name as a variable with its own slot. With no
// type, the type is inferred from the initial value, which only one name may have. Each name with
// a value gets an assignment statement that uses the same initial expression, appended to into. A
// block variable without a value gets an InitStmt where it stands.
void Parser::parseVarDecl(bool global, std::vector<Stmt*>* into, bool inlineVar) {
  (void)global;
  std::vector<Token> names;
  do {
    names.push_back(tok());
    expectName();
  } while (accept(Tok::Comma));
  const Type* t = nullptr;
  Expr* init = nullptr;
  // The token after the names marks where type and value errors are reported.
  Token it = tok();
  if (accept(Tok::Colon)) t = parseType();
  // several names share a type: only one name takes its type from a value
  else if (names.size() > 1) stop("Colon \":\" expected");
  if (accept(Tok::Assign) || accept(Tok::Eq)) {
    // A record typed variable takes a "(...)" literal at once; an array takes one only when a
    // second "(" follows, as in "((1, 2), (3, 4))".
    if (t && (t->kind == TK::Record || t->kind == TK::DynArray || t->kind == TK::StaticArray) && tok().kind == Tok::LParen &&
        (t->kind == TK::Record || peek().kind == Tok::LParen)) {
      init = parseArrayLiteral(t);
    } else {
      init = parseExpr(t);
    }
    // A procedure call as value gives the Void type and an unknown or nil value gives no usable
    // type; both are reported and fall back to Variant.
    if (!t) {
      t = init->type;
      if (t && t->kind == TK::Void) {
        errorAt("Assignment's right-side-argument has no return type", it);
        t = tVariant;
      } else if (!t || t->kind == TK::Nil) {
        errorAt("Type could not be inferenced", it);
        t = tVariant;
      }
    }
    // The value is converted to the declared or inferred type before it is assigned.
    init = coerce(init, t, it);
  }
  if (!t) {
    stopAt("Colon \":\" expected", it);
    t = tVariant;
  }
  // A static class can type no variable.
  if (t->kind == TK::Class && t->info && isStaticClass(t->info))
    errorAt("Class \"" + t->info->name + "\" is static, no instances allowed", it);
  for (const Token& n : names) {
    // a block variable that hides an outer name
    if (inlineVar && opts_.pedanticHints && opts_.shadowHints && scope_->parent) {
      // The search stops before the builtin scope, so hiding a built-in name gives no hint, and
      // nothing is said when the name is already in this scope.
      Symbol* outer = nullptr;
      for (Scope* sc = scope_->parent; sc && sc != builtinScope; sc = sc->parent)
        if ((outer = lookupIn(sc, n.lower))) break;
      if (outer && !lookupIn(scope_, n.lower)) hintAt("Name \"" + n.text + "\" could be ambiguous in its scope context", n);
    }
    Symbol* s = declare(n.text, Symbol::Var, n);
    s->type = t;
    s->level = level();
    s->slot = newSlot(t);
    // fn() is null at the top level, where no routine keeps a list of locals.
    if (fn()) scope_->locals.push_back(s);
    Fn* f = fn();
    // A routine's own variables are set up when its frame is entered, through localInits; a block
    // variable is set up by the statement made for it where it is declared.
    if (f && !inlineVar) f->r->localInits.push_back({s->slot, t});
    if (init) {
      AssignStmt* a = at<AssignStmt>(n);
      a->target = varRef(s, n);
      a->value = init;
      if (into) into->push_back(a);
    } else if (inlineVar && into) {
      InitStmt* is = at<InitStmt>(n);
      is->var = varRef(s, n);
      is->t = t;
      into->push_back(is);
      s->used = false;  // making it is no use of it
    }
  }
}

// Reads constant declarations, each closed by ";", until a token that cannot start another one,
// such as "resourcestring".
void Parser::parseConstSection(std::vector<Stmt*>* into) {
  do {
    parseConstDecl(into);
    expect(Tok::Semi, "\";\"");
  } while (tok().kind == Tok::Ident && !isKeyword(tok().lower) && !isKw("resourcestring") &&
           (peek().kind == Tok::Eq || peek().kind == Tok::Colon));
}

// Reads "Name [: Type] = value". A value folded while compiling becomes a Const symbol that holds
// it. Otherwise the name becomes a read-only variable with its own slot, and an assignment to it
// is appended to into.
void Parser::parseConstDecl(std::vector<Stmt*>* into) {
  Token nt = tok();
  std::string name = expectName();
  const Type* t = nullptr;
  if (accept(Tok::Colon)) {
    const Token tt = tok();
    t = parseType();
    // a routine is no value known while compiling
    if (t && t->kind == TK::FuncPtr) errorAt("Invalid const type \"" + t->displayName() + "\"", tt);
  }
  // Both "=" and ":=" are taken; with neither, expect reports "=" as the token wanted.
  if (!accept(Tok::Eq)) expect(Tok::Assign, "\"=\"");
  // varRefs_ counts references to variables while parsing, so its change across the value tells
  // whether the value used any.
  int refs = varRefs_;
  Expr* e;
  // A typed record constant must start with "(", or the compile stops.
  if (t && t->kind == TK::Record && tok().kind != Tok::LParen) stop("\"(\" expected");
  const Token et = tok();
  if (t && (t->kind == TK::Record || t->kind == TK::StaticArray || t->kind == TK::DynArray) && tok().kind == Tok::LParen)
    e = parseArrayLiteral(t);
  else
    e = parseExpr(t);
  // a constant is known while compiling: no variable, parameter or dynamic array in it
  bool constant = varRefs_ == refs && !(t && t->kind == TK::DynArray);
  // For resource strings the error stands at the token after the value.
  if (!constant) errorAt("Constant expression expected", resourceStrings_ ? tok() : et);
  // A resource string's value must be a String; a Void value was reported already.
  if (resourceStrings_ && e && e->type && e->type->kind != TK::String && e->type->kind != TK::Void)
    errorAt("String expected", tok());
  if (t) e = coerce(e, t, nt);
  else t = e->type;
  std::string depMsg;
  bool dep = false;
  if (acceptKw("deprecated")) {
    dep = true;
    if (tok().kind == Tok::Str) {
      depMsg = tok().text;
      ++p_;
    }
  }
  bool ok = false;
  Value v;
  // Folding is tried only when no variable was referenced; ok is set only when it succeeds.
  if (varRefs_ == refs) v = constValue(e, ok);
  if (ok) {
    Symbol* s = declare(name, Symbol::Const, nt);
    s->type = t;
    s->value = v;
    s->isDeprecated = dep;
    s->deprecated = depMsg;
    return;
  }
  // not foldable: a read-only variable set where it is declared
  Symbol* s = declare(name, Symbol::Var, nt);
  // A constant that cannot be folded still needs storage, which a slot of its own gives it.
  s->type = t;
  s->level = level();
  s->slot = newSlot(t);
  s->isDeprecated = dep;
  s->deprecated = depMsg;
  if (fn()) fn()->r->localInits.push_back({s->slot, t});
  VarExpr* target = varRef(s, nt);
  AssignStmt* a = at<AssignStmt>(nt);
  a->target = target;
  a->value = e;
  if (into) into->push_back(a);
  // Read-only from here on; its one assignment is the statement built above.
  s->readOnly = true;
}

// Reads a routine's name, parameters and result up to its ";". qualifiedClass is given only when
// reading an implementation: "TFoo.Bar" stores "TFoo" there and names the routine "Bar". For a
// generic type's method, implGeneric_ and implOwner_ are set for parseRoutine to pick up, and for
// a nested class, scope_ is moved to that class's nested types and left there for the caller to
// restore.
Routine* Parser::parseRoutineHeader(bool isFunc, StructInfo* owner, bool classMethod, bool ctor, bool dtor,
                                    std::string* qualifiedClass, Token* nameTok) {
  Token nt = tok();
  if (nameTok) *nameTok = nt;
  std::string name = expectIdent();
  if (qualifiedClass && tok().kind == Tok::Lt && instGeneric_ && instGeneric_->routine &&
      lowerOf(name) == lowerOf(instGeneric_->name)) {
    // an instance of a generic routine: its parameters are bound already, it goes by its own name
    int nest = 0;
    // Skips the "<...>" arguments, counting nested brackets; in "Swap<Integer>(a, b)" the routine
    // is then named instName_.
    do {
      if (tok().kind == Tok::Lt) ++nest;
      else if (tok().kind == Tok::Gt) --nest;
      ++p_;
    } while (nest > 0 && tok().kind != Tok::End && tok().kind != Tok::LParen && tok().kind != Tok::Semi);
    name = instName_;
  }
  if (qualifiedClass && tok().kind == Tok::Lt) {
    // "TTest<T>.Method": a method of a generic type
    Symbol* gs = lookup(lowerOf(name));
    // Only a generic type, not a generic routine, has methods written as "TTest<T>.Method".
    if (gs && gs->generic && !gs->generic->routine) {
      implGeneric_ = gs->generic;
      implOwner_ = parseImplParams(gs->generic);
      if (tok().kind != Tok::Dot) {
        followUpAt("Dot \".\" expected", tok());
        // Without a dot after the parameter list, the header cannot go on and the compile stops.
        throw EngineFault{"stop"};
      }
    }
  } else if (qualifiedClass && tok().kind == Tok::Dot) {
    // a generic's method names the generic's parameters too
    Symbol* gs = lookup(lowerOf(name));
    if (gs && gs->generic && !gs->generic->routine) {
      // The missing list is reported, and the method is still tied to the current instance, or to
      // the generic's form scope.
      errorAt("Generic parameters list expected", nt);
      implGeneric_ = gs->generic;
      implOwner_ = instGeneric_ == gs->generic ? instOwner_ : formScope(gs->generic);
    }
  }
  // "TOuter.TInner.M" leaves "TOuter.TInner" in qualifiedClass and "M" as the name.
  if (qualifiedClass && tok().kind == Tok::Dot) {
    ++p_;
    *qualifiedClass = name;
    nt = tok();
    name = expectIdent();
    // "TOuter.TInner.Method": a method of a class declared inside another
    while (tok().kind == Tok::Dot && peek().kind == Tok::Ident) {
      ++p_;
      *qualifiedClass += "." + name;
      nt = tok();
      name = expectIdent();
    }
    if (nameTok) *nameTok = nt;
    // the class's own types are seen from its parameters on (the caller restores the scope)
    if (const Type* ct = findDottedType(lowerOf(*qualifiedClass)); ct && ct->info && ct->info->nestedTypes)
      scope_ = ct->info->nestedTypes;
  }
  // The Routine is made by pd_, which keeps it.
  Routine* r = pd_.newRoutine();
  r->name = name;
  r->owner = owner;
  r->isMethod = owner != nullptr;
  r->isClassMethod = classMethod;
  r->isConstructor = ctor;
  r->isDestructor = dtor;
  r->line = nt.line;
  r->col = nt.col;
  if (tok().kind == Tok::LParen) parseParams(r);
  // "method" declares either kind: a result type makes it a function
  if (!isFunc && tok().kind == Tok::Colon) {
    ++p_;
    r->result = parseType();
  }
  // With "function", a ":" is optional here only for implementations; the check below asks for it
  // in all other cases.
  if (isFunc && accept(Tok::Colon)) r->result = parseType();
  // An implementation may leave out the result, which its declaration supplies; anywhere else a
  // function without one is reported and typed Variant.
  if (isFunc && !r->result && !(qualifiedClass && !qualifiedClass->empty())) {
    error("Colon \":\" expected");
    r->result = tVariant;
  }
  // a header whose ";" was left out before its body is read all the same
  if (!accept(Tok::Semi) && (isKw("begin") || isKw("var") || isKw("const") || isKw("type") || isKw("require")))
    warnAt("\";\" expected", tok());
  // The ";" is consumed when present; without it, a warning is given only when a body or require
  // section follows.
  return r;
}

// Reads "(mode a, b : Type = default; ...)" into r->params. Each group of names shares one mode,
// type and default expression; a group without a type is Variant. The name tokens are kept in
// paramNameToks_ so hints can be placed at them later.
void Parser::parseParams(Routine* r) {
  expect(Tok::LParen, "\"(\"");
  if (accept(Tok::RParen)) return;
  do {
    ParamMode mode = ParamMode::Value;
    // One mode word at most per group; const, var, out and lazy are checked in that order.
    if (acceptKw("const")) mode = ParamMode::Const;
    else if (acceptKw("var")) mode = ParamMode::Var;
    else if (acceptKw("out")) mode = ParamMode::Out;
    else if (acceptKw("lazy")) mode = ParamMode::Lazy;
    std::vector<std::string> names;
    do {
      const Token nt = tok();
      paramNameToks_[r].push_back(nt);
      names.push_back(expectName());
      // a parameter's name is said once in its list
      const std::string lower = lowerOf(names.back());
      // Duplicates are compared without case against the names before it in this group and all
      // earlier groups: "(a : Integer; A : String)" reports "A".
      bool again = std::count_if(names.begin(), names.end() - 1, [&](const std::string& n) { return lowerOf(n) == lower; }) > 0;
      for (const Param& q : r->params) again = again || lowerOf(q.name) == lower;
      if (again && !lower.empty()) errorAt("Name \"" + names.back() + "\" already exists", nt);
    } while (accept(Tok::Comma));
    // a second name with no comma before it: the first was a type written in the wrong place
    if (tok().kind == Tok::Ident) stop("Colon \":\" expected");
    // Untyped parameters, as in lambdas, are Variant, which parseAnonymous may replace with the
    // expected types.
    const Type* t = tVariant;
    bool strict = false;
    if (accept(Tok::Colon)) {
      // The "type" keyword after ":" is stored in each parameter's strict flag.
      strict = acceptKw("type");
      const Token typeTok = tok();
      const bool savedOk = constArrayOk_;
      // "array of const" is allowed as a parameter type, and the earlier setting is put back right
      // after.
      constArrayOk_ = true;
      t = parseType();
      constArrayOk_ = savedOk;
      // a lazy parameter is already evaluated at each use: a routine value there would be ambiguous
      if (mode == ParamMode::Lazy && t && t->kind == TK::FuncPtr)
        errorAt("Lazy parameter cannot be a function pointer", typeTok);
    }
    Expr* def = nullptr;
    const Token eqTok = tok();
    if (accept(Tok::Eq) || accept(Tok::Assign)) {
      Token dt = tok();
      // The default value is read against the parameter's type and converted to it.
      def = coerce(parseExpr(t), t, dt);
      // a parameter passed by reference has no value of its own to fall back on
      if (!inPrelude_ && (mode == ParamMode::Var || mode == ParamMode::Const)) {
        // The prelude may give such defaults; in a script they are reported and dropped.
        errorAt(std::string(mode == ParamMode::Var ? "var" : "const") + " parameter cannot have a default value", eqTok);
        def = nullptr;
      }
    } else if (!inPrelude_ && std::any_of(r->params.begin(), r->params.end(), [](const Param& q) { return q.defaultValue; })) {
      // once one parameter may be left out, all those after it may be
      errorAt("Default value required", eqTok);
    }
    // Every name of the group gets the same type, mode, default expression and strict flag.
    for (auto& n : names) r->params.push_back(Param{n, t, mode, def, strict});
  } while (accept(Tok::Semi));
  // An empty "()" returned early above, so this closes a list with at least one group.
  expect(Tok::RParen, "\")\"");
}

// Reads the directives after a routine header, each optionally followed by ";", until a token that
// is none. They set flags on r, bind native functions, mark a body as empty or register a helper.
// inClass says the directives stand in a class declaration; method holds only when r also has an
// owner.
void Parser::parseDirectives(Routine* r, bool inClass) {
  // in a class, "overload" comes before the binding directives: after them it starts no member
  bool bound = false;
  const bool method = inClass && r->owner;
  for (;;) {
    if (inClass && bound && isKw("overload")) stop("Name expected");
    // binding directives belong to methods: a plain routine's body starts where they stand
    if (!inClass && !r->owner && (isKw("virtual") || isKw("dynamic") || isKw("override") || isKw("abstract"))) break;
    // bound remembers a binding directive, after which "overload" may not follow in a class.
    if (isKw("virtual") || isKw("dynamic") || isKw("override") || isKw("abstract")) bound = true;
    const Token dt = tok();
    // Only the hint depends on the current visibility; the directive is still accepted.
    if (method && visibility_ == Member::Visibility::Private && (isKw("virtual") || isKw("dynamic")))
      hintAt("Private virtual methods cannot be overridden", dt);
    if (acceptKw("virtual") || acceptKw("dynamic")) r->isVirtual = true;
    else if (acceptKw("override")) {
      r->isOverride = true;
      // The parent's methods of this name are searched for one marked final with the same
      // parameters; the first found is reported.
      if (method && r->owner->parent) {
        // a method sealed with "final" above cannot be overridden again
        const Member* pm = r->owner->parent->findMember(lowerOf(r->name));
        if (pm && pm->kind == Member::Method)
          for (Routine* c : methodsOf(r->owner->parent, lowerOf(r->name), pm->methods))
            if (c->isFinal && sameParams(c, r)) {
              errorAt("Method \"" + r->name + "\" marked as final. \"override\" not applicable", dt);
              break;
            }
      }
    } else if (acceptKw("abstract")) {
      r->isAbstract = true;
      r->isVirtual = true;
    } else if (acceptKw("final")) {
      // On a method, "final" without an earlier "override" is refused; a routine outside a class
      // takes the flag freely.
      if (method && !r->isOverride) errorAt("Cannot mark \"final\" without overriding", dt);
      else r->isFinal = true;
    } else if (acceptKw("default")) {
      if (method && !r->isConstructor) {
        errorAt("Only a constructor can be marked as default", dt);
      } else {
        // The first other default constructor of the same class is reported once; the goto leaves
        // all three loops, and r is made default in either case.
        if (method)
          for (const auto& [lower, m] : r->owner->members)
            if (m.kind == Member::Method && m.owner == r->owner)
              for (const Routine* c : m.methods)
                if (c != r && c->isDefault) {
                  errorAt("Class \"" + r->owner->name + "\" already has \"" + c->name + "\" as default constructor", dt);
                  goto reported;
                }
      reported:
        r->isDefault = true;
      }
    } else if (acceptKw("empty")) {
      // a routine with nothing to do: an empty body
      r->body = pd_.node<BlockStmt>();
      // The routine counts as written, with a body that does nothing.
      r->defined = true;
    } else if (acceptKw("reintroduce")) {
      r->isReintroduce = true;
    } else if (acceptKw("inline")) {
    } else if (isKw("safecall") || isKw("stdcall") || isKw("cdecl") || isKw("register") || isKw("pascal")) {
      // The word is consumed with a hint and changes nothing.
      hintAt("Call convention \"" + tok().lower + "\" is not supported and ignored", tok());
      ++p_;
    } else if (acceptKw("overload")) r->isOverload = true;
    else if (!inClass && !r->owner && isKw("helper")) {
      // "helper" on a plain routine registers it under the name after it, or its own name; the
      // first parameter is the value it helps, so a routine without parameters is refused.
      ++p_;
      std::string name = r->name;
      if (tok().kind == Tok::Ident) {
        name = tok().text;
        ++p_;
      }
      if (r->params.empty())
        error("Parameter expected");
      else
        routineHelpers_.emplace_back(lowerOf(name), r);
    } else if (acceptKw("static")) {
      // only a class method that is not virtual has no Self to be static about
      if (method && (!r->isClassMethod || r->isConstructor || r->isDestructor || r->isVirtual))
        errorAt("Only non-virtual class methods can be marked as static", dt);
      else
        r->isStatic = true;
    }
    else if (isKw("forward") && (forwardTok_ = tok(), acceptKw("forward"))) {
      // Routines marked external already have unhandledExternal as their native, so "forward" only
      // draws a hint. forwardTok_ was taken in the condition above, before the word was consumed,
      // for parseRoutine's duplicate forward error.
      if (r->native == unhandledExternal) hintAt("\"forward\" is meaningless for external functions", dt);
      else r->isForward = true;
    }
    else if (!inClass && !r->owner && acceptKw("export")) {
      // "export" or "export 'name'": the name others would call it by
      if (tok().kind == Tok::Str) ++p_;
      // "export" needs its ";" here; the continue skips the optional ";" at the end of the loop.
      if (!accept(Tok::Semi)) {
        error("\";\" expected");
        break;
      }
      continue;
    } else if (acceptKw("deprecated")) {
      r->isDeprecated = true;
      if (tok().kind == Tok::Str) {
        r->deprecated = tok().text;
        ++p_;
      }
    } else if (acceptKw("external")) {
      // only a class that lives outside has methods that do
      if (method && !inPrelude_ && !r->owner->isExternal && r->owner->isClass &&
          !methodNatives_.count(lowerOf(r->owner->name + "." + r->name)))
        errorAt("\"" + r->owner->name + "." + r->name + "\" is not external", dt);
      // An optional name string may follow "external".
      if (tok().kind == Tok::Str) ++p_;
      if (isKw("property")) {
        // "external property": a function read (no argument) or written (one) as a property outside
        if (!r->result) errorAt("External properties require a type", tok());
        else if (r->params.size() > 1) errorAt("External properties can only have zero or one argument", tok());
        // Consumes "property" after the checks above.
        ++p_;
      } else if (tok().kind != Tok::Semi) {
        // After "external" only a name string, "property" or ";" may follow.
        stop("String expected");
      }
      if (!r->owner && !inClass && !r->native) {
        // nothing outside answers a desktop host's script: a call is a run-time error, not a missing body
        r->native = unhandledExternal;
        r->defined = true;
      }
      // A method with a native in methodNatives_ is bound to it; Free is also callable on a nil
      // Self, which nFree handles by doing nothing.
      if (r->owner) {
        auto it = methodNatives_.find(lowerOf(r->owner->name + "." + r->name));
        if (it != methodNatives_.end()) {
          r->native = it->second;
          r->defined = true;
          if (lowerOf(r->name) == "free") r->nilSelfOk = true;
        }
      }
    } else
      break;
    // The ";" between directives is optional, so "virtual abstract;" and "virtual; abstract;" read
    // the same.
    accept(Tok::Semi);
  }
}

namespace {

// Types match when they are one object, or of the same kind with the same display name.
bool sameParamType(const Type* x, const Type* y) {
  return x == y || (x && y && x->kind == y->kind && x->displayName() == y->displayName());
}

}  // namespace

// True when some argument count that both routines accept, from the larger minArgs up to the
// smaller parameter count, gives the same types for the first arguments. With a(x : Integer; y :
// String = '') and b(x : Integer), both take one Integer and overlap. With all parameters optional
// on both, n = 0 compares nothing and counts as overlap; when lo exceeds hi, none is tried and the
// result is false.
bool overloadsOverlap(const Routine* a, const Routine* b) {
  const size_t lo = static_cast<size_t>(std::max(a->minArgs(), b->minArgs()));
  const size_t hi = std::min(a->params.size(), b->params.size());
  for (size_t n = lo; n <= hi; ++n) {
    bool same = true;
    for (size_t k = 0; k < n && same; ++k) same = sameParamType(a->params[k].type, b->params[k].type);
    if (same) return true;
  }
  return false;
}

// Checks a new overload against earlier ones with the same name and returns its twin: the first
// earlier routine with the same count, result and parameter types, where the new one gives no
// default to a parameter the earlier one requires. A missing "overload" directive is reported and
// ends the check. Otherwise each earlier routine other than the twin that overlaps the new one is
// checked, and the first found is reported as ambiguous.
Routine* Parser::checkNewOverload(const std::vector<Routine*>& earlier, Routine* r, const Token& kw) {
  Routine* twin = nullptr;
  for (Routine* c : earlier) {
    if (c->params.size() != r->params.size() || !sameParamType(c->result, r->result)) continue;
    bool same = true;
    // A default in the new routine at a position below the earlier one's minArgs makes the two
    // different.
    for (size_t k = 0; k < r->params.size() && same; ++k)
      same = sameParamType(c->params[k].type, r->params[k].type) &&
             (k >= static_cast<size_t>(c->minArgs()) || !r->params[k].defaultValue);
    if (same && !twin) twin = c;
  }
  if (!r->isOverload) {
    errorAt("Overloaded procedure \"" + r->name + "\" must be marked with the \"overload\" directive", kw);
    // The twin is returned even then, so the caller can still tell whether it already has a body.
    return twin;
  }
  for (Routine* c : earlier) {
    if (c == twin) continue;
    if (overloadsOverlap(c, r)) {
      errorAt("Overload of \"" + r->name + "\" will be ambiguous with a previously declared version", kw);
      break;
    }
  }
  // Null when no earlier routine matches exactly.
  return twin;
}

// Where header mismatches are reported: the token after the header's ";" when it is on the same
// line, or else just past the ";". With ";" at column 20 and the body on the next line, that is
// column 21 of the ";" line.
Token Parser::afterHeader() const {
  if (p_ == 0 || toks_[p_ - 1].kind != Tok::Semi) return tok();
  const Token& semi = toks_[p_ - 1];
  if (tok().line == semi.line && tok().file == semi.file) return tok();
  Token t = semi;
  t.col = semi.col + 1;
  return t;
}

// Compares an implementation's header with its declaration or forward. plain is set for plain
// routines, which also check the routine kind and the parameter names; methods check only modes
// and defaults. An implementation that lists no parameters is accepted for any declaration.
void Parser::compareWithDeclaration(Routine* decl, const Routine* impl, bool plain, const Token& at) {
  // Compares only whether each has a result, not the result types.
  if (plain && !decl->result != !impl->result) {
    errorAt(std::string("Declaration should be \"") + (decl->result ? "function" : "procedure") + "\"", at);
    if (decl->result) errorAt("Result type should be \"" + decl->result->displayName() + "\"", at);
  }
  if (impl->params.empty() && !decl->params.empty()) return;  // the parameters are not repeated
  // A different count is reported only for plain routines, and no parameter is compared then.
  if (impl->params.size() != decl->params.size()) {
    if (plain)
      errorAt("Expected " + std::to_string(decl->params.size()) + " parameters (instead of " +
                  std::to_string(impl->params.size()) + ")",
              at);
    return;
  }
  for (size_t k = 0; k < decl->params.size(); ++k) {
    const Param& d = decl->params[k];
    const Param& i = impl->params[k];
    const std::string which = "Parameter " + std::to_string(k) + " (" + d.name + ") - ";
    // var and out count as one reference kind, so a var declaration with an out implementation
    // passes; const and value are told apart next.
    const bool dRef = d.mode == ParamMode::Var || d.mode == ParamMode::Out;
    const bool iRef = i.mode == ParamMode::Var || i.mode == ParamMode::Out;
    if (dRef != iRef)
      errorAt(which + (dRef ? "Var" : "Value") + "-parameter expected", at);
    else if ((d.mode == ParamMode::Const) != (i.mode == ParamMode::Const))
      errorAt(which + (d.mode == ParamMode::Const ? "Const" : "Value") + "-parameter expected", at);
    if (plain && lowerOf(d.name) != lowerOf(i.name))
      errorAt("Parameter " + std::to_string(k) + " - Name \"" + d.name + "\" expected", at);
    // A default in the implementation must fold to a value of the same value type and text as the
    // declaration's: "= 1" against "= 1.0" differs in type.
    if (i.defaultValue) {
      // an implementation may leave the default out, never say another one
      bool okD = false, okI = false;
      Value dv = d.defaultValue ? constValue(d.defaultValue, okD) : Value();
      Value iv = constValue(i.defaultValue, okI);
      if (!d.defaultValue || !okD || !okI || valueToStr(dv) != valueToStr(iv) || dv.t != iv.t)
        errorAt(which + "default value at implementation does not match declaration or forward", at);
    }
  }
}

// Reads a routine after its keyword. A qualified name implements a method, which is matched to a
// declaration in its class and read into that declaration. A plain routine completes a matching
// forward declaration or is declared as a new routine or overload, then has its body read.
// RestoreScope puts scope_ back on every exit, including a throw, since reading the header may
// change it.
void Parser::parseRoutine(bool isFunc, bool classMethod, bool ctor, bool dtor) {
  struct RestoreScope {
    Scope*& ref;
    Scope* v;
    ~RestoreScope() { ref = v; }
  } restoreScope{scope_, scope_};
  std::string qualified;
  Token nameTok;
  // The caller consumed the keyword, so it sits just before the cursor.
  const Token kwTok = p_ > 0 ? toks_[p_ - 1] : tok();  // "procedure", "function"...
  Routine* r = parseRoutineHeader(isFunc, nullptr, classMethod, ctor, dtor, &qualified, &nameTok);
  // Moved into locals and cleared at once, so that routines read inside this one do not see them.
  GenericDecl* implG = implGeneric_;
  const Type* implOwner = implOwner_;
  implGeneric_ = nullptr;
  implOwner_ = nullptr;
  // a generic's method is read for each instance; read here for its form, it says nothing
  const bool formBody = implG && implOwner && instGeneric_ != implG;
  // parseDeclaration reads this method again for each instance, once it sees pendingImpl_.
  if (formBody) pendingImpl_ = implG;
  // Shadows the member function of the same name: when formBody is set, messages are held and
  // released around reading the body, also when reading throws.
  auto parseRoutineBody = [&](Routine* rr, StructInfo* owner) {
    if (!formBody) return this->parseRoutineBody(rr, owner);
    holdMessages();
    try {
      this->parseRoutineBody(rr, owner);
    } catch (...) {
      releaseMessages(true);
      throw;
    }
    releaseMessages(true);
  };
  if (!qualified.empty() && fn()) stopAt("Unexpected method implementation", kwTok);  // methods are written at the top level
  if (!qualified.empty()) {
    // implementation of a method declared in a class or record
    if (inUnitInterface_)
      errorAt("Unexpected implementation in interface section",
              p_ > 0 && toks_[p_ - 1].kind == Tok::Semi ? toks_[p_ - 1] : tok());
    // A generic's method already knows its owner; any other is found by its dotted class name.
    const Type* ct = implOwner ? implOwner : findDottedType(lowerOf(qualified));
    if (!ct || !ct->info) {
      errorAt("Unknown name \"" + qualified + "\"", nameTok);
      parseDirectives(r, false);
      parseRoutineBody(r, nullptr);
      return;
    }
    StructInfo* st = ct->info;
    if (r->name.empty()) {
      // the name after the dot was missing (reported): the body is read on its own and stands for a
      // method declared without a name, if there is one
      parseDirectives(r, false);
      parseRoutineBody(r, nullptr);
      // The unnamed member's methods that still lack a body take this one, so they no longer count
      // as unwritten.
      auto unnamed = st->members.find("");
      if (unnamed != st->members.end() && unnamed->second.kind == Member::Method)
        for (Routine* c : unnamed->second.methods)
          if (!c->body) {
            c->body = r->body;
            c->defined = true;
          }
      return;
    }
    // The declaration is the first unwritten overload with the same parameter count and types
    // compared by pointer; an implementation without parameters matches on count alone.
    auto mit = st->members.find(lowerOf(r->name));
    Routine* decl = nullptr;
    if (mit != st->members.end() && mit->second.kind == Member::Method) {
      for (Routine* c : mit->second.methods) {
        if (c->body || c->native) continue;
        if (c->params.size() == r->params.size() || r->params.empty()) {
          bool same = true;
          for (size_t k = 0; k < r->params.size() && k < c->params.size(); ++k)
            if (r->params[k].type != c->params[k].type) same = false;
          if (same) {
            decl = c;
            break;
          }
        }
      }
      // Failing that, the last unwritten overload of the name is taken.
      if (!decl)
        for (Routine* c : mit->second.methods)
          if (!c->body && !c->native) decl = c;
    }
    // Only for generic types: every overload already has its body, so this is a second
    // implementation.
    if (!decl && mit != st->members.end() && mit->second.kind == Member::Method && implG) {
      // said where the header ends
      errorAt("There is already a method with name \"" + r->name + "\"",
              p_ > 0 && toks_[p_ - 1].kind == Tok::Semi ? toks_[p_ - 1] : tok());
      parseDirectives(r, false);
      r->owner = st;
      r->isMethod = true;
      parseRoutineBody(r, st);
      return;
    }
    // The body is still read with st as its class, so the names in it resolve.
    if (!decl) {
      errorAt("\"" + r->name + "\" is not a method of class \"" + st->name + "\"", nameTok);
      parseDirectives(r, false);
      r->owner = st;
      r->isMethod = true;
      parseRoutineBody(r, st);
      return;
    }
    // Names are matched without case, so checkCase is the one place that looks at how the name is
    // written.
    checkCase(nameTok.text, decl->name, nameTok);
    // the implementation repeats how the method was declared
    if (decl->isClassMethod && !classMethod && !decl->isConstructor && !decl->isDestructor)
      errorAt("Declaration should start with \"class\"", nameTok);
    // said where the header ends
    const bool semi = p_ > 0 && toks_[p_ - 1].kind == Tok::Semi;
    // The header's end is the ";" just consumed, or the current token when there was none.
    const Token hdrEnd = semi ? toks_[p_ - 1] : tok();
    if (decl->saysMethod && kwTok.lower != "method") errorAt("Declaration should be \"method\"", hdrEnd);
    // The ")" closing the parameters is one token back, or two when a ";" was consumed. "function
    // T.F(x : Integer);" for a declaration with a result reports both errors.
    const size_t before = semi ? 2 : 1;
    if (isFunc && decl->result && !r->result && p_ >= before && toks_[p_ - before].kind == Tok::RParen) {
      // a parameter list written out wants the result type too
      errorAt("Function type expected", hdrEnd);
      errorAt("Result type should be \"" + decl->result->displayName() + "\"", hdrEnd);
    }
    // An abstract method's body is read so reading can go on, but it is attached to r, not to the
    // declaration.
    if (decl->isAbstract) {
      // the body is read, and belongs to nothing
      errorAt("\"" + st->name + "." + decl->name + "\" is declared \"abstract\", no implementation allowed", nameTok);
      parseDirectives(r, false);
      r->owner = st;
      r->isMethod = true;
      r->isClassMethod = decl->isClassMethod;
      parseRoutineBody(r, st);
      return;
    }
    // With plain false, only parameter modes and defaults are compared.
    compareWithDeclaration(decl, r, false, hdrEnd);
    // Directives written on the implementation are applied to the declaration.
    parseDirectives(decl, false);
    // The implementation's parameter names replace the declared ones, so the body uses them; when
    // the implementation lists none, the declared names stay.
    if (!r->params.empty() || decl->params.empty()) {
      for (size_t k = 0; k < r->params.size() && k < decl->params.size(); ++k) decl->params[k].name = r->params[k].name;
    }
    // The body goes to the declaration; r only carried the header.
    parseRoutineBody(decl, st);
    return;
  }
  parseDirectives(r, false);
  if (inUnitInterface_) r->isForward = true;  // declared here, written in the implementation section
  // join a forward declaration or add an overload
  std::string lower = lowerOf(r->name);
  // Only the current scope is searched, so a routine never completes a forward of an outer scope.
  Symbol* s = lookupIn(scope_, lower);
  if (s && s->kind == Symbol::Routines && !r->isForward) {
    // the forward declaration with the same parameters (or the only one, for a body without them)
    Routine* match = nullptr;
    for (Routine* c : s->routines) {
      // Forwards that are written already or have another parameter count are passed over.
      if (!c->isForward || c->body || c->params.size() != r->params.size()) continue;
      // a function written for a procedure's declaration (or the other way) is another routine
      if (!c->result != !r->result ||
          (c->result && r->result && c->result != r->result && c->result->displayName() != r->result->displayName()))
        continue;
      bool same = true;
      for (size_t k = 0; k < r->params.size(); ++k) {
        const Type* x = r->params[k].type;
        const Type* y = c->params[k].type;
        // Types are compared like sameParamType: the same object, or the same kind and display
        // name.
        if (x != y && (x->kind != y->kind || x->displayName() != y->displayName())) same = false;
        // a default value given here that the declaration has not makes another overload
        if ((r->isOverload || c->isOverload) && r->params[k].defaultValue && !c->params[k].defaultValue) same = false;
      }
      if (same) {
        match = c;
        break;
      }
    }
    // For "procedure P; forward;" followed by "procedure P(x : Integer); begin ... end;", the body
    // is P's, and compareWithDeclaration reports the difference.
    if (!match && !r->isOverload && s->routines.size() == 1 && s->routines[0]->isForward && !s->routines[0]->body &&
        !s->routines[0]->native && !s->routines[0]->isOverload)
      match = s->routines[0];  // the one routine declared ahead: this is its body, however it differs
    // A body without parameters completes the only open forward of the name; with two or more
    // open, it completes none.
    if (!match && r->params.empty()) {
      int open = 0;
      for (Routine* c : s->routines)
        if (c->isForward && !c->body) {
          ++open;
          match = c;
        }
      if (open != 1) match = nullptr;
    }
    if (match) {
      // Plain comparison, reported just after the header.
      compareWithDeclaration(match, r, true, afterHeader());
      parseRoutineBody(match, nullptr);
      return;
    }
  }
  // A second forward with the same parameters, and the same presence of a result, in the same
  // scope; not applied in a unit's interface.
  if (s && s->kind == Symbol::Routines && r->isForward && !inUnitInterface_)
    for (Routine* c : s->routines)
      if (c->isForward && !c->body && !c->native && sameParams(c, r) && !c->result == !r->result) {
        errorAt("There is already a forward declaration of this function", forwardTok_);
        r->isForward = false;  // said once: the first declaration is the one a body completes
        return;
      }
  Routine* twin = nullptr;  // an earlier overload with the very same parameters and result
  if (s && s->kind != Symbol::Routines) {
    errorAt("Name \"" + r->name + "\" already exists", nameTok);
  } else {
    // Built-in routines are not checked, so a script may add overloads to them freely.
    if (s && !s->routines.empty() && !s->builtin) twin = checkNewOverload(s->routines, r, kwTok);
    if (!s) s = declare(r->name, Symbol::Routines, nameTok);
    s->routines.push_back(r);
  }
  // Forwards, external routines and those marked "empty" have no body to read here.
  if (r->isForward || r->body || r->native) return;
  // The twin already has a body, so this one defines it twice; its body is still read.
  if (twin && twin->body) errorAt("There is already a method with name \"" + r->name + "\"", tok());
  parseRoutineBody(r, nullptr);
}

// Reads a routine's body into r with a new frame. It pushes a Fn and a scope and assigns slots:
// Result first, then Self, then the parameters in order. bodyKind picks the form: 4 a lambda's
// statement list, 3 a property writer's "(...)", 2 a lambda's expression, and any other value a
// "begin ... end" block with declarations and contracts before it. Only kind 0 consumes a ";"
// after the final "end".
void Parser::parseRoutineBody(Routine* r, StructInfo* st, int bodyKind) {
  Fn f;
  f.r = r;
  f.level = level() + 1;
  Fn* outer = fn();
  // A routine nested in a method keeps the method's class and class-method status, so names of
  // Self stay visible in it.
  f.st = st ? st : (outer ? outer->st : nullptr);
  f.classMethod = st ? r->isClassMethod : (outer ? outer->classMethod : false);
  r->level = f.level;
  r->parent = outer ? outer->r : nullptr;
  // Frame data is cleared, so the slots are assigned afresh by this read.
  r->frameSize = 0;
  r->paramSlots.clear();
  r->localInits.clear();
  fns_.push_back(f);
  pushScope();
  // the loops and finally blocks around a routine written inside them are not its own
  struct FlowScope {
    // loopDepth_ and finallyLoopDepth_ are reset for the body and restored on any exit, so "break"
    // and "continue" cannot reach loops outside the routine.
    int& loops;
    int& fin;
    int savedLoops, savedFin;
    ~FlowScope() {
      loops = savedLoops;
      fin = savedFin;
    }
  } flowScope{loopDepth_, finallyLoopDepth_, loopDepth_, finallyLoopDepth_};
  loopDepth_ = 0;
  finallyLoopDepth_ = -1;
  // the writes seen in this body (slots are the frame's own); those to outer frames' variables stay
  struct Writes {
    // writtenVars_ holds (level, slot) pairs of variables written. On exit, the body's writes to
    // outer frames, those with a lower level, are merged into the saved set, and its own writes
    // are dropped. A body at level 2 that writes (1, 3) and (2, 0) leaves only (1, 3) behind.
    std::set<std::pair<int, int>>& now;
    std::set<std::pair<int, int>> outer;
    int level;
    ~Writes() {
      for (const auto& w : now)
        if (w.first < level) outer.insert(w);
      now.swap(outer);
    }
  } writes{writtenVars_, {}, f.level};
  // The body starts with an empty set; the outer writes wait in writes.outer.
  writes.outer.swap(writtenVars_);
  Token w;
  w.line = r->line;
  w.col = r->col;
  bool savedPrelude = inPrelude_;
  Symbol* resultSym = nullptr;
  if (r->result) {
    // The result slot comes first and is set up with the frame through localInits.
    r->resultSlot = newSlot(r->result);
    r->localInits.push_back({r->resultSlot, r->result});
    Symbol* s = resultSym = declare("Result", Symbol::Var, w);
    s->type = r->result;
    s->slot = r->resultSlot;
    s->level = f.level;
    // builtin lets parameters be declared in the same scope without counting as repeats of Result.
    s->builtin = true;
  }
  // Static methods get no Self. A class method's Self is the class's metaclass; in a helper, Self
  // is the helped type or, for a class method helping a class, that class's metaclass.
  if (st && !r->isStatic) {
    r->selfSlot = newSlot(nullptr);
    Symbol* s = declare("Self", Symbol::Var, w);
    s->type = r->isClassMethod ? st->metaType : st->type;
    if (st->helperFor) {
      const Type* h = st->helperFor;
      s->type = r->isClassMethod && h->kind == TK::Class ? h->info->metaType : h;
    }
    s->slot = r->selfSlot;
    s->level = f.level;
    // Self can be assigned in a record's methods, but not in a class's.
    s->readOnly = st->isClass;
    s->builtin = true;
    fns_.back().self = s;
    r->owner = st;
    r->isMethod = true;
  }
  for (Param& p : r->params) {
    // paramSlots runs parallel to params, one slot per parameter in order.
    int slot = newSlot(p.type);
    r->paramSlots.push_back(slot);
    // a name repeated in the list was reported where it stands
    const bool repeated = lookupIn(scope_, lowerOf(p.name)) && !lookupIn(scope_, lowerOf(p.name))->builtin;
    // A repeated name gets a symbol outside the scope, so the parameter keeps its slot while the
    // first declaration keeps the name.
    Symbol* s = repeated ? nullptr : declare(p.name, Symbol::Var, w);
    if (!s) {
      pd_.symbols.push_back(std::make_unique<Symbol>());
      s = pd_.symbols.back().get();
      s->kind = Symbol::Var;
      s->name = p.name;
    }
    s->type = p.type;
    s->slot = slot;
    s->level = f.level;
    // const and lazy parameters cannot be assigned inside the body.
    s->readOnly = p.mode == ParamMode::Const || p.mode == ParamMode::Lazy;
    s->lazy = p.mode == ParamMode::Lazy;
  }
  // The statements get a scope of their own inside the parameters' scope; both are closed before
  // returning.
  if (bodyKind == 4) {
    // "lambda <statements> end"
    Token bt = tok();
    BlockStmt* body = at<BlockStmt>(bt);
    pushScope();
    parseStatementList(body->body, {"end"}, true);
    popScope();
    if (!acceptKw("end")) stop("End of block expected");
    r->body = body;
    r->defined = true;
    popScope();
    fns_.pop_back();
    return;
  }
  if (bodyKind == 3) {
    // a property's write expression: "(target)" takes Value, "(statement)" runs as it stands; it is
    // read as a statement is, from a name (or a bracketed one), so an operator after it ends it
    Token et = tok();
    expect(Tok::LParen, "\"(\"");
    Stmt* st2 = nullptr;
    // Only a "(" or a name can start what is read: any identifier that is not a keyword,
    // "inherited", or an escaped word.
    if (tok().kind == Tok::LParen ||
        (tok().kind == Tok::Ident && (!isKeyword(tok().lower) || isKw("inherited") || tok().escaped))) {
      // Variable references and errors are counted before reading, so both can be compared
      // afterwards.
      const int refs = varRefs_;
      const int errorsBefore = pd_.msgs.errorCount();
      Expr* target = parseUnary();
      // "(F := Value * 2)" is read as an assignment typed by its target.
      if (tok().kind == Tok::Assign) {
        Token at2 = tok();
        ++p_;
        st2 = makeAssign(target, parseExpr(target->type), at2);
      } else if (!target->type || target->type->kind == TK::Void || dynamic_cast<CallExpr*>(target) ||
                 dynamic_cast<FuncPtrCallExpr*>(target)) {
        // A call, or an expression without a value, is run as a statement as it stands.
        ExprStmt* es = at<ExprStmt>(et);
        es->e = target;
        st2 = es;
      } else {
        // A target with no variable reference that is not a field, such as "(42)", is tested by
        // folding; only a foldable one draws the hint and does nothing.
        bool constant = varRefs_ == refs && !dynamic_cast<FieldExpr*>(target);
        if (constant) constValue(target, constant);
        if (constant) {
          hintAt("Constant Instruction - has no effect", target);
        } else {
          // "(FCount)" assigns the setter's Value parameter to FCount; if no "value" symbol is
          // found, an unassigned Variant is assigned instead.
          Symbol* v = lookup("value");
          st2 = makeAssign(target, v ? static_cast<Expr*>(varRef(v, et)) : makeConst(Value(), tVariant, et), et);
        }
      }
      // Any error while reading leaves the writer doing nothing, and the warning below is given.
      if (pd_.msgs.errorCount() > errorsBefore) st2 = nullptr;
    }
    if (!st2) warnAt("Property writer does nothing", et);
    if (!accept(Tok::RParen)) errorAt("\")\" expected", tok());
    BlockStmt* body = at<BlockStmt>(et);
    if (st2) body->body.push_back(st2);
    r->body = body;
    r->defined = true;
    popScope();
    fns_.pop_back();
    return;
  }
  if (bodyKind == 2) {
    // lambda with an expression body
    Token et = tok();
    // The expression is read against the result type when there is one.
    Expr* e = parseExpr(r->result);
    BlockStmt* body = at<BlockStmt>(et);
    // With no result given, the expression's type becomes the result: "lambda (x : Integer) => x *
    // 2" returns Integer. Its slot is then made below, since none was made above.
    if (!r->result && e->type && e->type->kind != TK::Void) r->result = e->type;
    if (r->result) {
      r->resultSlot = newSlot(r->result);
      r->localInits.push_back({r->resultSlot, r->result});
      VarExpr* res = at<VarExpr>(et);
      res->slot = r->resultSlot;
      res->level = f.level;
      res->type = r->result;
      AssignStmt* a = at<AssignStmt>(et);
      a->target = res;
      a->value = coerce(e, r->result, et);
      body->body.push_back(a);
    } else {
      ExprStmt* es = at<ExprStmt>(et);
      es->e = e;
      body->body.push_back(es);
    }
    r->body = body;
    r->defined = true;
    popScope();
    fns_.pop_back();
    return;
  }
  // pre gathers the statements made by declarations, which run before the body's own;
  // requireChecks gathers the preconditions.
  std::vector<Stmt*> pre;
  std::vector<Stmt*> requireChecks;
  // Declarations and "require" sections may alternate until "begin".
  while (!isKw("begin") && tok().kind != Tok::End) {
    if (acceptKw("require")) {
      parseContracts(r, false, requireChecks, "begin");
      continue;
    }
    if (parseDeclaration(&pre, false)) continue;
    error("BEGIN expected");
    break;
  }
  Token bt = tok();
  BlockStmt* body = at<BlockStmt>(bt);
  expectKw("begin");
  // the body's own variables share the scope of the parameters and the declared locals
  parseStatementList(body->body, {"ensure", "end"}, true);
  // ensures gathers postconditions; captures gathers the statements that record "old" values, set
  // through oldCaptures_ while the ensure section is read.
  std::vector<Stmt*> ensures, captures;
  if (acceptKw("ensure")) {
    oldCaptures_ = &captures;
    parseContracts(r, true, ensures, "end");
    oldCaptures_ = nullptr;
  }
  // Given only when Result was never used and "end" follows.
  if (opts_.strictHints && resultSym && !resultSym->used && isKw("end")) hintAt("Result is never used", tok());
  expectKw("end");
  if (opts_.strictHints) {
    // an object handed over by reference the routine never replaces could have gone by value
    auto names = paramNameToks_.find(r);
    for (size_t k = 0; k < r->params.size() && k < r->paramSlots.size(); ++k) {
      const Param& p = r->params[k];
      // At this point writtenVars_ holds only this body's writes, so an unwritten var parameter of
      // a class type is found by its own (level, slot).
      if (p.mode != ParamMode::Var || !p.type || p.type->kind != TK::Class ||
          writtenVars_.count({f.level, r->paramSlots[k]}))
        continue;
      // The hint stands at the parameter's name token, when one was kept for it.
      if (names != paramNameToks_.end() && k < names->second.size())
        hintAt("\"" + p.name + "\" parameter is a reference type passed as VAR, but never written to", names->second[k]);
    }
  }
  // Declaration statements are placed ahead of the body's statements.
  if (!pre.empty()) body->body.insert(body->body.begin(), pre.begin(), pre.end());
  // The captures run first, then the preconditions, and both are kept in r->pre.
  if (!requireChecks.empty() || !captures.empty()) {
    BlockStmt* pb = at<BlockStmt>(bt);
    pb->body = captures;
    pb->body.insert(pb->body.end(), requireChecks.begin(), requireChecks.end());
    r->pre = pb;
  }
  if (!ensures.empty()) {
    BlockStmt* eb = at<BlockStmt>(bt);
    eb->body = ensures;
    r->post = eb;
  }
  r->body = body;
  r->defined = true;
  inPrelude_ = savedPrelude;
  // Kinds 1 to 4 end inside an expression, where a ";" belongs to the enclosing statement.
  if (bodyKind == 0) accept(Tok::Semi);
  popScope();
  fns_.pop_back();
}

// Reads "condition [: message]" entries up to ender for a require or ensure section. Each
// condition must be Boolean, and one that folds to a constant draws a warning. The condition's
// source text and the routine's name, qualified by its class, are kept with each entry for its
// failure message.
void Parser::parseContracts(Routine* r, bool post, std::vector<Stmt*>& out, const char* ender) {
  std::string name = r->owner ? r->owner->name + "." + r->name : r->name;
  while (!isKw(ender)) {
    Token start = tok();
    ContractStmt* cs = at<ContractStmt>(start);
    const int refs = varRefs_, errorsBefore = pd_.msgs.errorCount();
    cs->cond = parseExpr(tBool);
    if (!isBooleanLike(cs->cond)) errorAt("Boolean expected", start);
    // A condition counts as constant when it read no variable, raised no error and folds.
    bool constant = varRefs_ == refs && pd_.msgs.errorCount() == errorsBefore;
    if (constant) constValue(cs->cond, constant);
    if (constant) warnAt("Constant condition", start);
    const Token& last = toks_[p_ > 0 ? p_ - 1 : 0];
    // The text runs from the condition's first token to the end of the last one read; it stays
    // empty when the file index or the offsets fall outside the source.
    const std::string& src = static_cast<size_t>(start.file) < pd_.files.size() ? pd_.files[start.file].text : std::string();
    if (last.endOffset > start.offset && static_cast<size_t>(last.endOffset) <= src.size())
      cs->text = src.substr(static_cast<size_t>(start.offset), static_cast<size_t>(last.endOffset - start.offset));
    if (accept(Tok::Colon)) {
      cs->msg = parseExpr();
      if (!isStringLike(cs->msg)) errorAt("String expected", start);
    }
    cs->routine = name;
    cs->post = post;
    out.push_back(cs);
    // The ";" may be left out before ender.
    if (!accept(Tok::Semi) && !isKw(ender)) stop("\";\" expected");
  }
}

// Reads an anonymous routine at "lambda", "function" or "procedure" and returns a reference to it,
// typed by a new routine type whose signature is the routine. The routine type expected at this
// place, if any, supplies what the lambda leaves out: all parameters, the types and modes of
// untyped ones, and the result. "=>" reads an expression body, other lambdas read statements up to
// "end", and "function" and "procedure" read a begin-end block.
Expr* Parser::parseAnonymous() {
  Token t = tok();
  bool isLambda = isKw("lambda");
  bool isFunc = isKw("function");
  ++p_;
  // expectType_ counts only when it is a routine type.
  const Type* want = expectType_ && expectType_->kind == TK::FuncPtr ? expectType_ : nullptr;
  Routine* r = pd_.newRoutine();
  r->name = "anonymous";
  r->line = t.line;
  r->col = t.col;
  if (tok().kind == Tok::LParen) parseParams(r);
  else if (isLambda && want && want->sig) r->params = want->sig->params;  // parameters left out: the expected ones
  // untyped lambda parameters take the types of the routine type expected here
  if (want && want->sig && want->sig->params.size() == r->params.size())
    for (size_t k = 0; k < r->params.size(); ++k)
      if (r->params[k].type == tVariant) {
        // The types and modes are taken only when the counts match: with "function(Integer) :
        // Boolean" expected, "lambda (x) => x > 0" makes x an Integer.
        r->params[k].type = want->sig->params[k].type;
        r->params[k].mode = want->sig->params[k].mode;
      }
  // An explicit result wins; otherwise a lambda takes the expected result, and a "function"
  // without one is reported.
  if (accept(Tok::Colon)) r->result = parseType();
  else if (isLambda && want && want->sig) r->result = want->sig->result;
  else if (isFunc) error("Colon \":\" expected");
  if (isLambda && accept(Tok::Arrow)) {
    // "=> expression" gives a value: a procedure's lambda is a statement list
    if (argDepth_ == 0 && want && want->sig && !want->sig->result && want->sig->name != kAnyResult) error("Unexpected \"=>\" for a lambda statement");
    // Outside any argument list, "=>" is refused where a routine without a result is expected,
    // unless the expected type's name is kAnyResult.
    parseRoutineBody(r, nullptr, 2);
  } else if (isLambda) {
    parseRoutineBody(r, nullptr, 4);
  } else {
    parseRoutineBody(r, nullptr, 1);
  }
  // The reference expression is placed at the keyword's token.
  FuncRefExpr* f = at<FuncRefExpr>(t);
  f->r = r;
  Type* ft = pd_.newType(TK::FuncPtr, "");
  ft->sig = r;
  f->type = ft;
  return f;
}

}  // namespace vscript
