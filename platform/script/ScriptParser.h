// Parses tokens into the resolved tree: declarations, statements and expressions, with name
// resolution, typing and the compile-time checks (hints, warnings, errors at line and column).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ScriptLexer.h"
#include "ScriptProgramData.h"

namespace vscript {

struct FieldExpr;
struct GenericDecl;

// The name of an expected routine type whose result may be anything (the callback of Map).
inline constexpr const char* kAnyResult = "any result";

struct Symbol {
  enum Kind { Var, Const, TypeName, Routines, Unit } kind = Var;
  std::string name;
  const Type* type = nullptr;
  int slot = 0, level = 0;
  bool readOnly = false;
  Value value;  // constants
  std::vector<Routine*> routines;
  int line = 0, col = 0, file = 0;
  std::string deprecated;
  bool isDeprecated = false;
  bool builtin = false;
  bool lazy = false;  // a lazy parameter: its argument is evaluated at each use
  bool used = false;  // referred to by the code (for "Result is never used")
  GenericDecl* generic = nullptr;  // a generic type: named with its type arguments
};

struct Scope {
  std::map<std::string, Symbol*> names;
  std::vector<Symbol*> locals;  // a routine's variables in the order declared (for the unused ones)
  Scope* parent = nullptr;
};

// A generic type: its parameters and where its declaration's text starts. Each distinct list of type
// arguments makes one type of its own from that text (read again with the parameters bound).
struct GenericDecl {
  enum class Constraint : uint8_t { Record, Class, Type };
  struct Param {
    std::string name;
    Token tok;
    std::vector<std::pair<Constraint, const Type*>> constraints;
  };
  std::string name;
  Token nameTok;
  std::vector<Param> params;
  size_t bodyStart = 0;        // the token after "="
  Scope* scope = nullptr;      // where it was declared
  std::vector<size_t> impls;   // methods written after the declaration: where each starts
  std::map<std::string, const Type*> instances;
  std::vector<std::pair<std::vector<const Type*>, const Type*>> made;  // real instances, in the order made
  bool routine = false;        // a generic function or procedure: bodyStart is its first word
  std::map<std::string, Routine*> routines;  // a generic routine's instances, by the key of the types
  std::map<std::string, std::pair<Scope*, std::string>> reading;  // instances being read: where, and their name
  const Type* form = nullptr;  // the declaration read with stand-ins for its parameters
  std::vector<const Type*> standIns;
  StructInfo* methodOf = nullptr;  // a generic method: the class or record whose body holds it
  bool classMethod = false;
};

struct CompileOptions {
  bool pedanticHints = false;  // hints for names whose case differs from their declaration and for shadowing
  bool shadowHints = true;     // with pedanticHints: also the shadowing hints
  bool strictHints = false;    // also the hints about what is never used (a result, a variable...)
  // A unit compiled as the main text is named after no file: warn that its name does not match one.
  bool unitNameWarning = true;
};

struct HostFunction;

// Whether two values of simple types may be compared: numbers with numbers, else the same kind.
// Other kinds (objects, pointers, arrays...) are judged elsewhere.
bool scalarsComparable(const Type* a, const Type* b);
// Whether an expression may stand where a Boolean (a String) is wanted; an untyped one is let through.
bool isBooleanLike(const Expr* e);
bool isStringLike(const Expr* e);

// Whether some argument list could call both routines: a count both take, with the same types up to it.
bool overloadsOverlap(const Routine* a, const Routine* b);

// What a host unit declares, as the compiler sees it.
struct HostUnitDecl {
  std::string name;
  std::vector<std::pair<std::string, int64_t>> constants;
  std::vector<std::pair<std::string, HostFunction*>> functions;  // Pascal header, binding
};

class Parser {
 public:
  Parser(ProgramData& pd, std::vector<Token> toks, const CompileOptions& opts);
  // Declares the built-in types, library and prelude classes into the outer scope.
  void declareBuiltins();
  void declareHostUnit(const HostUnitDecl& unit);
  void parseProgram();
  // Parses a routine header such as "function F(a : Integer) : String" from its own tokens.
  Routine* parseHeaderText(const std::string& header);
  void parsePrelude(const std::string& text);
  // The lexer's messages, each said when the parse reaches the token it was found before.
  // with the {$HINTS} levels and whether a {$FATAL} ended the text.
  void setLexerMessages(const Lexer& lexer, const Messages& msgs);
  // The conditional defines as they stand at the end of the text (ConditionalDefined answers from them).
  std::set<std::string> finalDefines;

 private:
  struct Fn {
    Routine* r = nullptr;
    int level = 0;
    int nextSlot = 0;
    StructInfo* st = nullptr;
    Symbol* self = nullptr;
    bool classMethod = false;
  };

  // tokens
  // The current token; {$IF} blocks left to the compiler are decided on reaching them.
  const Token& tok() const {
    if (isCondToken(toks_[p_].kind)) const_cast<Parser*>(this)->resolveConditions();
    return toks_[p_];
  }
  // A token ahead, past undecided {$IF} marks.
  const Token& peek(int k = 1) const {
    size_t i = p_;
    for (int n = 0; n < k && i + 1 < toks_.size();) {
      ++i;
      if (!isCondToken(toks_[i].kind)) ++n;
    }
    return toks_[i];
  }
  void resolveConditions();
  bool conditionHolds(const Token& d);
  // Declared('Name'), Declared('Type.Member'), Declared('Unit.Name') as the compiler sees it here.
  bool declaredName(const std::string& name);
  bool isKw(const char* kw) const { return tok().kind == Tok::Ident && !tok().escaped && tok().lower == kw; }
  bool isKwAt(size_t k, const char* kw) const {
    return k < toks_.size() && toks_[k].kind == Tok::Ident && !toks_[k].escaped && toks_[k].lower == kw;
  }
  bool accept(Tok k);
  bool acceptKw(const char* kw);
  void expect(Tok k, const char* what);
  void expectKw(const char* kw);
  std::string expectIdent();
  // A name without which nothing after makes sense: its absence ends the compile.
  std::string expectName();
  void error(const std::string& msg) { errorAt(msg, tok()); }
  // An error after which the compiler reads no further (the messages end there).
  [[noreturn]] void stopAt(const std::string& msg, const Token& t);
  [[noreturn]] void stop(const std::string& msg) { stopAt(msg, tok()); }
  // Runs a parse that may be taken back: a stop inside it gives nullptr instead of ending the compile
  // (the caller takes back the tokens and messages).
  template <class F>
  auto tentatively(F f) -> decltype(f()) {
    try {
      return f();
    } catch (EngineFault& e) {
      if (e.message != "stop") throw;
      return nullptr;
    }
  }
  void errorAt(const std::string& msg, const Token& t);
  void errorAt(const std::string& msg, const Node* n);
  // Says the lexer's messages found before token upto.
  void flushLexerMessages(size_t upto);
  void hintAt(const std::string& msg, const Token& t);
  // An error about what the program would do rather than how it is written ("Error: ...").
  void semanticErrorAt(const std::string& msg, const Token& t);
  // Whether the class is marked abstract or leaves a virtual method abstract.
  static bool isAbstractClass(const StructInfo* st);
  void hintAt(const std::string& msg, const Node* n);
  void warnAt(const std::string& msg, const Token& t);
  template <class T>
  T* at(const Token& t) {
    T* n = pd_.node<T>();
    n->line = t.line;
    n->col = t.col;
    n->file = t.file;
    return n;
  }
  bool isKeyword(const std::string& lower) const;
  void skipTo(Tok k);

  // scopes and symbols
  Symbol* declare(const std::string& name, Symbol::Kind kind, const Token& where);
  Symbol* lookup(const std::string& lower);
  Symbol* lookupIn(Scope* s, const std::string& lower);
  // Whether a name is found in the unit (a built-in or host unit).
  bool unitHas(const Symbol* unit, const std::string& lower);
  void pushScope();
  void popScope();
  int newSlot(const Type* t);
  VarExpr* varRef(Symbol* s, const Token& t);
  // A main-program variable an anonymous routine hands on by reference (a var argument) is refused.
  void checkNotCapturedByRef(const Expr* arg);
  void markOuterUse(int frameLevel);
  void checkCase(const std::string& written, const std::string& declared, const Token& t);

  // types
  const Type* parseType(const std::string& forName = {});
  const Type* parseArrayType();
  // A type named where only a name will do (an ancestor, "class of"); nullptr after an error.
  const Type* parseTypeName();
  const Type* parseRecordType(const std::string& name);
  Type* parseClassType(const std::string& name, const Token& nameTok, bool partial = false, bool intf = false);
  void fillInterfaceSlots(StructInfo* st);
  void checkInheritedOverloads(StructInfo* st, Routine* r, const std::string& lower, const Token& kw,
                               const Token& nameTok);
  static bool sameParams(const Routine* a, const Routine* b);
  // Methods of that name in the class and its parents (overloads across the hierarchy), derived first;
  // a parent's method an override replaces is left out.
  std::vector<Routine*> methodsOf(const StructInfo* st, const std::string& lower, const std::vector<Routine*>& first);
  const Type* parseHelperType(const std::string& name, const Token& nameTok);
  // The first declared helper of type t that has the member; nullptr when none has.
  const Member* helperMember(const Type* t, const std::string& lower, StructInfo** helper = nullptr);
  Expr* helperMemberExpr(const Member& m, StructInfo* helper, Expr* base, const Type* baseType, const Token& nameTok);
  const Type* parseEnumType(const std::string& name, bool flags = false, bool scoped = false);
  const Type* parseFuncPtrType();
  const Type* findType(const std::string& lower);
  // "TOuter.TInner": a type declared inside a class (or the plain name's type)
  const Type* findDottedType(const std::string& lower);
  // The type named so inside class or record outer (or a parent of it); nullptr when none is.
  Symbol* nestedTypeSymbol(const Type* outer, const std::string& lower);
  void parseTypeSection();
  // generics
  // "<T, U : record>" after a generic type's name.
  void parseGenericParams(GenericDecl* g);
  // After a generic type's name: "<args>" and the type they make (Variant when the list is wrong).
  const Type* genericType(Symbol* s, const Token& nameTok);
  // "<args>" after a generic's name, checked against its parameters and constraints; false when wrong.
  bool parseTypeArgs(GenericDecl* g, std::vector<const Type*>& args);
  void checkConstraints(GenericDecl* g, const std::vector<const Type*>& args, const std::vector<Token>& argAt);
  // "function Name<T>(...)": read once as written; its instances are made where it is called.
  // A generic routine's or method's record, its name read (the routine's word at p_).
  GenericDecl* newGenericRoutine(size_t start);
  void addStandIns(GenericDecl* g);
  void parseGenericRoutine(size_t start);
  // A call of a generic routine: "Name<Integer>(...)" or "Name(...)" with the types taken from the arguments.
  Expr* genericRoutineCall(GenericDecl* g, const Token& nameTok);
  // The routine made for these types (also while its body is being read), nullptr when none.
  Routine* routineInstance(GenericDecl* g, const std::string& key);
  // The type for these arguments, made from the declaration's text once and then cached; form: the
  // declaration read in place with stand-ins (its messages held back for the instances).
  const Type* instantiate(GenericDecl* g, const std::vector<const Type*>& args, bool form = false,
                          Routine** routine = nullptr);
  // A method of a generic written outside its declaration ("function TTest<T>.Get"), read for one instance.
  void parseGenericImpl(GenericDecl* g, const std::vector<const Type*>& args, const Type* inst, size_t start);
  // "<T, U>" in the header of such a method; the type the method then belongs to.
  const Type* parseImplParams(GenericDecl* g);
  // A scope with the generic's stand-ins for a method of its form; the form.
  const Type* formScope(GenericDecl* g);
  struct GenericState;
  GenericState saveState();
  void restoreState(GenericState& s);
  // A symbol standing for an instance, so names of generic types read like other type names.
  Symbol* instanceSymbol(const Type* t, const std::string& name);
  // Messages held back while a generic's form is read (said when released with keep) or while an
  // instance's operator is tried (dropped).
  void holdMessages();
  void releaseMessages(bool keep);
  // '">" expected' at the current token, also after an error there that says the text could not be read.
  void closeExpected();
  // An error said even after one at that place that says the text could not be read there.
  void followUpAt(const std::string& msg, const Token& t);
  // Whether this message was already given (an instance reading the same text again).
  bool alreadySaid(MsgKind k, const std::string& msg, const Token& t) const;
  void parseClassBody(StructInfo* st);
  // Which kind of member a plain name in a class or record body declares.
  enum class MemberSection : uint8_t { Fields, ClassVars, Consts };
  bool parseMemberSection(StructInfo* st, MemberSection& section, std::string& lastSpecifier);
  void parseMethodDecl(StructInfo* st, bool classMethod);
  void parseClassOperatorDecl(StructInfo* st);
  void parsePropertyDecl(StructInfo* st, bool classMethod);
  void bindPropertyAccessor(StructInfo* st, PropertyInfo* pi, bool read);
  void parseClassConstDecl(StructInfo* st);
  void parseFieldDecl(StructInfo* st, bool classVars);

  // declarations
  void parseVarSection(bool global, std::vector<Stmt*>* into);
  void parseVarDecl(bool global, std::vector<Stmt*>* into, bool inlineVar);
  void parseConstSection(std::vector<Stmt*>* into);
  void parseConstDecl(std::vector<Stmt*>* into);
  Routine* parseRoutineHeader(bool isFunction, StructInfo* owner, bool classMethod, bool ctor, bool dtor,
                              std::string* qualifiedClass, Token* nameTok);
  void parseParams(Routine* r);
  void parseDirectives(Routine* r, bool inClass);
  void parseRoutine(bool isFunction, bool classMethod, bool ctor, bool dtor);
  // A routine declared after others of its name: it must say "overload" and differ enough from them.
  // Gives the earlier one with the very same parameters and result, if any.
  Routine* checkNewOverload(const std::vector<Routine*>& earlier, Routine* r, const Token& kw);
  // an implementation against its forward declaration or its class's: kind, result and each parameter
  void compareWithDeclaration(Routine* decl, const Routine* impl, bool plain, const Token& at);
  Token afterHeader() const;  // where a header's checks are said: just past its ";"
  Token forwardTok_;  // the last "forward" directive read
  // bodyKind: 0 declarations and begin..end then ";", 1 the same without ";", 2 "=> expression"
  void parseRoutineBody(Routine* r, StructInfo* st, int bodyKind = 0);
  Expr* parseAnonymous();
  // require/ensure conditions up to the word that ends them
  void parseContracts(Routine* r, bool post, std::vector<Stmt*>& out, const char* ender);
  const Member* defaultConstructor(StructInfo* cls);
  // obj <op> arg through a class operator; nullptr when the class has none that fits
  Expr* classOperator(Expr* obj, const std::string& op, Expr* arg, const Token& t);
  bool globalOperatorAhead();
  void parseGlobalOperator();
  std::string parseOverloadableOperator();
  // e converted to target by a declared implicit operator; nullptr when none converts it.
  Expr* implicitOperator(Expr* e, const Type* target, const Token& where);
  bool booleanLiteralAt(size_t k);
  Expr* makeArrayConcat(Expr* l, Expr* r, const Token& t);
  Expr* globalOperator(const std::string& op, Expr* l, Expr* r, const Token& t);
  bool parseDeclaration(std::vector<Stmt*>* into, bool global);
  void finishClass(StructInfo* st);
  // Adds an instance field to a record or class (see the definition for reopened partial classes).
  void addInstanceField(StructInfo* st, FieldInfo* fi);
  Value constValue(Expr* e, bool& ok);

  // statements
  Stmt* parseStatement();
  BlockStmt* parseBlock();  // begin ... end
  // routineBody: the statements of a routine's own begin..end (code no flow reaches is placed at
  // its start there; in the blocks inside, where its expression stands)
  void parseStatementList(std::vector<Stmt*>& out, std::initializer_list<const char*> enders, bool routineBody = false);
  // Where the expression of the simple statement in tokens [from, to) stands: its call's "(" or its
  // assignment's sign; the statement's first token when it has neither.
  const Token& statementPlace(size_t from, size_t to) const;
  std::string enderExpected(std::initializer_list<const char*> enders);
  Stmt* parseIf();
  Stmt* parseWhile();
  Stmt* parseRepeat();
  Stmt* parseFor();
  Stmt* parseCase();
  // A case label's type against the selector's, and a range's two ends against each other.
  void checkCaseLabel(const Expr* sel, const Expr* a, const Expr* c, const Token& at);
  // Whether a range of two constants runs backwards (5..1, 'Z'..'A').
  static bool rangeReversed(const Expr* lo, const Expr* hi);
  Stmt* parseTry();
  Stmt* parseRaise();
  Stmt* parseExit();
  Stmt* parseSimpleStatement();
  Stmt* makeAssign(Expr* target, Expr* value, const Token& t);
  static bool isStatelessCall(const CallExpr* call);
  bool expectAssignFor();
  static bool endsFlow(const Stmt* s);

  // expressions
  Expr* parseExpr(const Type* expected = nullptr);
  Expr* parseRelational();
  Expr* parseAdditive();
  Expr* parseMultiplicative();
  Expr* parseUnary();
  bool streamOperatorAhead();
  Expr* parseAnonymousRecord();
  Expr* parseStreamOperator(Expr* l);
  Expr* parsePrimary();
  Expr* parsePostfix(Expr* e);
  Expr* parseIdentifier();
  Expr* parseMember(Expr* base, const Token& nameTok);
  // "There is no accessible member with name ..." for a member type t does not have.
  void noMember(const Type* t, const Token& nameTok);
  Expr* parseStaticMember(StructInfo* st, const Type* t, const Token& nameTok, Expr* classExpr);
  // A generic method of st (or of a class it derives from) by its lower-case name; nullptr when none.
  GenericDecl* genericMethod(const StructInfo* st, const std::string& lower) const;
  // "obj.Name<T>(...)" or "TClass.Name<T>(...)": the instance for those types, called on self.
  Expr* genericMethodCall(GenericDecl* g, Expr* self, const Token& nameTok);
  void parseGenericMethod(StructInfo* st, bool classMethod);
  Routine* genericMethodInstance(GenericDecl* g);
  bool skipMethodText();  // false when no body followed the header
  Expr* parseArrayLiteral(const Type* expected);
  // overloaded: the candidates are what is left of a larger set of overloads (said as overloads when none fits)
  Expr* parseCallTo(std::vector<Routine*> cands, Expr* self, const Token& nameTok, bool virtualOk, bool construct,
                    StructInfo* cls = nullptr, bool overloaded = false);
  std::vector<Expr*> parseArgs(std::vector<Routine*>* cands = nullptr);
  Expr* makeCall(std::vector<Routine*> cands, std::vector<Expr*> args, Expr* self, const Token& nameTok, bool virtualOk,
                 bool construct, StructInfo* cls, bool overloaded = false);
  Expr* parseBuiltinSpecial(const std::string& lower, const Token& t, bool& handled);
  Expr* parseHelperCall(Expr* base, const Token& nameTok);
  // The arguments of a pseudo-method of an array, associative array or set, checked against what the
  // method takes (count, then each one's type); false when one does not fit (the error is reported).
  // argToks: where each argument starts; closeTok: the ")" or, without brackets, the token after the name.
  bool checkPseudoArgs(ArrOp op, const Type* container, std::vector<Expr*>& args, const std::vector<Token>& argToks,
                       const Token& closeTok);
  // Parses "(a, b, ...)" if there, noting where each argument starts and the closing token.
  std::vector<Expr*> parsePseudoArgs(ArrOp op, const Type* container, std::vector<Token>& argToks, Token& closeTok);
  Expr* coerce(Expr* e, const Type* target, const Token& where);
  Expr* makeBinary(Op op, Expr* l, Expr* r, const Token& t);
  // The type of "l ?? r": the two sides must go together (else an error at the operator).
  const Type* coalesceType(const Expr* l, const Expr* r, const Token& at);
  Expr* makeConst(const Value& v, const Type* t, const Token& where);
  Expr* selfExpr(const Token& t);
  Expr* memberOfSelf(const Member& m, const std::string& lower, const Token& t);
  int score(const Type* param, const Expr* arg, ParamMode mode);
  int paramScore(const Param& param, const Expr* arg);  // score, and a strict parameter's very type
  int plainScore(const Type* param, const Expr* arg, ParamMode mode);  // without implicit operators
  static constexpr int kImplicitScore = 1;

 public:
  // built-in types
  Type *tInt = nullptr, *tFloat = nullptr, *tStr = nullptr, *tBool = nullptr, *tVariant = nullptr, *tVoid = nullptr,
       *tNil = nullptr, *tChar = nullptr, *tDateTime = nullptr, *tStrArray = nullptr, *tIntArray = nullptr,
       *tFloatArray = nullptr, *tConstArray = nullptr, *tClassRefAny = nullptr;
  // the value of a call no overload fits: taken anywhere without more messages, but no array index
  Type* tAnyType = nullptr;
  Scope* builtinScope = nullptr;
  Scope* globalScope = nullptr;

 private:
  ProgramData& pd_;
  std::vector<Token> toks_;
  size_t p_ = 0;
  CompileOptions opts_;
  Scope* scope_ = nullptr;
  std::vector<Fn> fns_;
  Fn* fn() { return fns_.empty() ? nullptr : &fns_.back(); }
  int level() const { return fns_.empty() ? 0 : fns_.back().level; }
  int varRefs_ = 0;
  int nextVIndex_ = 0;  // virtual method slots, unique in the program
  // "operator + (T1, T2) : R uses F;": an operator on the operand types mapped to routines
  struct GlobalOperator {
    std::string op;
    std::vector<const Type*> operands;
    const Type* result = nullptr;
    std::vector<Routine*> routines;
    Scope* scope = nullptr;  // seen only there and in the scopes inside it
  };
  std::vector<GlobalOperator> globalOps_;
  bool implicitLookup_ = false;
  std::map<std::string, StructInfo*> anonymousRecords_;  // by their fields' names and types
  // A declared operator for these operands seen from here (the closest fit); nullptr when none fits.
  const GlobalOperator* findGlobalOperator(const std::string& op, const std::vector<const Expr*>& operands,
                                           const Type* result = nullptr);
  // "procedure P(s : String); helper Name;": a routine called as a member of its first parameter
  std::vector<std::pair<std::string, Routine*>> routineHelpers_;
  StructInfo* bodyStruct_ = nullptr;  // the class or record whose body is being parsed
  Member::Visibility visibility_ = Member::Visibility::Public;  // of the members declared next
  // Reports a member the code here may not use (a private or protected one of another class).
  void checkVisible(const Member& m, const Token& at);
  [[nodiscard]] bool visibleHere(const Member& m) const;
  // A member name the body being declared already holds (a method may be overloaded, not redeclared).
  void checkDuplicateMember(StructInfo* st, const Token& nameTok, const char* kind);
  // "static class": a class of class members only, never instantiated (nor its descendants)
  static bool isStaticClass(const StructInfo* st);
  bool staticClassNext_ = false;  // "static class" read: the class parsed next is static
  // A property read where it stands (not written by an assignment that follows): it needs a reader.
  void checkPropertyRead(const PropertyInfo* pi, const Token& nameTok);
  // At a visibility specifier in a class or record body: one that changes nothing is hinted at.
  void checkVisibilitySpecifier(const StructInfo* st, std::string& last);
  int depth_ = 0;
  int loopDepth_ = 0;
  std::map<const Routine*, std::vector<Token>> paramNameToks_;  // where each routine's parameters are named
  std::set<std::pair<int, int>> writtenVars_;  // variables (level, slot) assigned or passed as var arguments
  int finallyLoopDepth_ = -1;  // loopDepth_ where the innermost finally block being compiled began (-1: none)
  int exceptDepth_ = 0;  // except blocks being compiled
  int argDepth_ = 0;     // arguments of a call being compiled (a lambda given there may drop its value)
  bool resourceStrings_ = false;  // in a resourcestring section: every value must be a string
  // the variables of the FOR loops being compiled (level, slot): writing one in the body is warned about
  std::vector<std::pair<int, int>> forVars_;
  // Whether the target is the variable of a FOR loop being compiled.
  bool isForVar(const Expr* target) const;
  // The body of a loop after "do": an empty one is hinted at (when hint is given).
  Stmt* parseLoopBody(const char* hint);
  bool inPrelude_ = false;
  bool constArrayOk_ = false;  // "array of const" may stand here: a parameter's or a type section's type
  bool wantFuncRef_ = false;
  bool unaryWarned_ = false;
  bool skipMembers_ = false;
  bool skipHelpersOnce_ = false;
  // Field reads and writes with the field they name: their indexes are final once every class is complete.
  std::vector<std::pair<FieldExpr*, const FieldInfo*>>
      fieldRefs_;                              // the next member lookup ignores helpers ("inherited" inside a helper)
  std::vector<Stmt*>* oldCaptures_ = nullptr;  // inside "ensure": where "old x" saves x on entry  // "Default.Name": the global Name, not a member
  const Type* expectType_ = nullptr;  // the type the expression being parsed goes to
  std::map<std::string, NativeFn> methodNatives_;
  std::vector<StructInfo*> helpers_;  // in declaration order
  // classes and interfaces declared forward, with where the declaration ends (one never completed is an error)
  std::vector<std::pair<StructInfo*, Token>> forwards_;
  // "Class "X" isn't defined completely" (or "Interface ...") at t
  void notDefinedCompletely(const StructInfo* st, const Token& t);
  bool isUnit_ = false;
  bool inUnitInterface_ = false;
  std::set<std::string> interfaceUses_;  // the units a unit's interface uses
  bool unitInitialization_ = false;     // a unit's initialization section was met
  std::vector<std::unique_ptr<GenericDecl>> generics_;
  int holdMessages_ = 0;
  int heldErrors_ = 0;     // errors met while messages were held   // reading a generic's form: what it says waits for the instances
  int instDepth_ = 0;      // reading an instance: a message already given is not given again
  Token instAt_;           // where the instance being made was named
  struct HeldMessage {
    MsgKind kind;
    std::string text;
    Token at;
    bool followUp;  // said even after an error there that says the text could not be read
  };
  std::vector<std::vector<HeldMessage>> held_;
  std::map<std::pair<const StructInfo*, std::string>, GenericDecl*> genericMethods_;
  GenericDecl* instGeneric_ = nullptr;  // the generic whose method is being read for an instance
  const Type* instOwner_ = nullptr;     // and that instance
  const Type* implOwner_ = nullptr;     // set by the header of "Name<T>.Method": the type it belongs to
  GenericDecl* implGeneric_ = nullptr;  // and the generic it was found in
  std::map<const Type*, Symbol*> instanceSymbols_;
  std::set<const Routine*> instanceRoutines_;  // not reported as unimplemented (the generic's form is)
  std::set<const Expr*> failedOps_;
  // stand-ins for names already reported as unknown: no further complaint about them
  std::set<const Expr*> reportedNames_;
  GenericDecl* pendingImpl_ = nullptr;
  std::string instName_;  // the name a generic routine's instance is declared under
  bool badGenericType_ = false;  // the last generic type named had a wrong argument list (reported)  // a generic's method just read for its form  // operators an instance's types do not have: the value has no type
  std::map<const Expr*, std::string> capturedGlobals_;  // main-program variables read in anonymous routines
  std::vector<Message> lexMsgs_;
  std::vector<size_t> lexMsgTokens_;
  size_t lexNext_ = 0;
  bool lexFatal_ = false;
  std::vector<std::pair<size_t, int>> hintLevels_;
  // Whether the {$HINTS} level where the parse stands lets this hint be said.
  bool hintWanted(const std::string& msg) const;
};

}  // namespace vscript
