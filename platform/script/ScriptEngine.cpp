/*
 * Finds included script files below configured folders, turns script bytes of any supported
 * encoding into UTF-8, compiles source text and runs the result under limits. compile() lexes with
 * an include resolver built from scriptPaths, declares builtins and each host unit's functions to
 * the parser, and wraps the ProgramData in a CompiledProgram. That CompiledProgram also keeps the
 * host functions the parser only holds raw pointers to. run() builds a Ctx with globals, limits
 * and callbacks, and installs a per-thread memory meter and dying-object list for the length of
 * the run. It executes the main block and turns each caught failure into a runtime message. Host
 * handlers are reached through hostInvoke, which wraps the arguments in a HostCall whose accessors
 * read and write through by-reference slots.
 */
#include "ScriptEngine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "ScriptInterpreter.h"
#include "ScriptLibrary.h"
#include "ScriptParser.h"
#include "ScriptRegularFile.h"
#include "ScriptText.h"

namespace vscript {

namespace {

// Compares byte by byte after std::tolower, so only single-byte letters fold; the cast to unsigned
// char keeps bytes above 0x7F out of tolower's undefined negative range.
bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// name (parts split by "/") under folder, each part matched exactly or else in another case, as the
// scripts' home system would; empty when there is none.
std::filesystem::path findUnder(const std::filesystem::path& folder, const std::vector<std::string>& parts) {
  std::filesystem::path at = folder;
  std::error_code ec;
  for (const std::string& part : parts) {
    std::filesystem::path exact = at / part;
    // An exact name wins before any directory scan, so of "Lib" and "lib" both present, asking for
    // "lib" picks "lib"; if exists fails it falls through to the scan.
    if (std::filesystem::exists(exact, ec)) {
      at = exact;
      continue;
    }
    std::filesystem::path found;
    // Any iteration error stops the scan and counts as not found; among several case-variants the
    // first in directory order is taken.
    for (std::filesystem::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec))
      if (sameNameIgnoringCase(it->path().filename().string(), part)) {
        found = it->path();
        break;
      }
    if (found.empty()) return {};
    at = found;
  }
  return at;
}

}  // namespace

IncludeResolver includeResolver(std::vector<std::string> folders) {
  // The folders are captured by value, so the resolver outlives the caller's vector; the first
  // folder yielding a readable file wins.
  return [folders](const std::string& name, std::string& path, std::string& content, double& modified) {
    // a name reaches only below the folders: no absolute paths, no way up
    if (name.empty() || name[0] == '/') return false;
    std::vector<std::string> parts;
    size_t from = 0;
    // Using <= lets the last part after a trailing slash be visited; empty and "." parts are
    // dropped, so "a//./b/" gives parts {"a","b"}.
    while (from <= name.size()) {
      size_t slash = name.find('/', from);
      if (slash == std::string::npos) slash = name.size();
      std::string part = name.substr(from, slash - from);
      // A ".." anywhere rejects the whole name, even where it would stay inside the folder.
      if (part == "..") return false;
      if (!part.empty() && part != ".") parts.push_back(part);
      from = slash + 1;
    }
    if (parts.empty()) return false;
    for (const std::string& folder : folders) {
      if (folder.empty()) continue;
      std::error_code ec;
      // The root is made canonical so that it can be compared lexically with the canonical path of
      // the candidate below.
      std::filesystem::path root = std::filesystem::canonical(folder, ec);
      if (ec) continue;
      std::filesystem::path cand = findUnder(root, parts);
      if (cand.empty()) continue;
      // nor through a link that leads elsewhere
      std::filesystem::path real = std::filesystem::canonical(cand, ec);
      if (ec || !std::filesystem::is_regular_file(real, ec)) continue;
      auto rel = real.lexically_relative(root);
      // An empty relative path, or one starting with "..", means the real file lies outside this
      // root, so the next folder is tried.
      if (rel.empty() || *rel.begin() == "..") continue;
      // opened as a regular file only, so a FIFO put there after the check cannot hang the compile
      std::string text, error;
      if (!readRegularFile(real.string(), text, error)) continue;
      content = scriptTextToUtf8(text);
      // The reported path joins the folder as configured (not its canonical form) with the
      // relative part; that path is what fileModified reads now and includesChanged reads later.
      path = (std::filesystem::path(folder) / rel).string();
      modified = fileModified(path);
      return true;
    }
    return false;
  };
}

// Turns the file's modification time into days: seconds over 86400 plus nanoseconds over 86400e9,
// plus a fixed 25569-day offset; mtime 43200 s gives 25569.5. A failed stat gives 0, so a vanished
// include compares as changed.
double fileModified(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<double>(st.st_mtim.tv_sec) / 86400.0 + static_cast<double>(st.st_mtim.tv_nsec) / 86400e9 + 25569.0;
}

namespace {

bool validUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Counts the continuation bytes a lead byte announces: 110xxxxx gives 1, 1110xxxx 2, 11110xxx
    // 3; a stray 10xxxxxx or 11111xxx gives -1.
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A bad lead byte, or a multi-byte sequence running past the end, makes the string invalid;
    // "\xC3" alone fails here, while "\xC3\xA9" passes.
    if (n < 0 || i + n >= s.size() + (n == 0 ? 1 : 0)) {
      if (n != 0) return false;
    }
    for (int k = 1; k <= n; ++k)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

// Tries encodings in order: a UTF-8 BOM is stripped; a UTF-16 BOM of either byte order is decoded;
// text that already validates as UTF-8 is returned unchanged; otherwise each byte is taken as one
// character.
std::string scriptTextToUtf8(const std::string& b) {
  auto u = [&](size_t k) { return static_cast<unsigned char>(b[k]); };
  if (b.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) return b.substr(3);
  if (b.size() >= 2 && ((u(0) == 0xFF && u(1) == 0xFE) || (u(0) == 0xFE && u(1) == 0xFF))) {
    bool le = u(0) == 0xFF;
    std::string out;
    // Reads 16-bit words after the BOM; an odd trailing byte is dropped.
    for (size_t k = 2; k + 1 < b.size(); k += 2) {
      uint32_t w = le ? (u(k) | (u(k + 1) << 8)) : ((u(k) << 8) | u(k + 1));
      // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000
      // + (0x3D << 10) + 0x200 = 0x1F600. An unpaired half is passed on alone.
      if (w >= 0xD800 && w < 0xDC00 && k + 3 < b.size()) {
        uint32_t w2 = le ? (u(k + 2) | (u(k + 3) << 8)) : ((u(k + 2) << 8) | u(k + 3));
        if (w2 >= 0xDC00 && w2 < 0xE000) {
          w = 0x10000 + ((w - 0xD800) << 10) + (w2 - 0xDC00);
          // Together with the loop's own step this skips both words of the pair.
          k += 2;
        }
      }
      out += utf8FromCode(w);
    }
    return out;
  }
  if (validUtf8(b)) return b;
  static const uint16_t cp1252[32] = {0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                      0x2039, 0x0152, 0x8D, 0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};
  std::string out;
  for (size_t k = 0; k < b.size(); ++k) {
    unsigned c = u(k);
    // Bytes 0x80 to 0x9F go through the 32-entry table; every other byte becomes the code point of
    // the same value, so 0xE9 yields U+00E9.
    out += utf8FromCode(c >= 0x80 && c < 0xA0 ? cp1252[c - 0x80] : c);
  }
  return out;
}

// ---- HostCall

const std::string& HostCall::name() const { return r_->name; }

// Throws ScriptEngineError outside 0..count()-1; a by-reference argument is read through to the
// caller's variable.
const Value& HostCall::arg(int i) const {
  if (i < 0 || i >= count()) throw ScriptEngineError("Host call argument index out of range");
  const Value& v = args_[static_cast<size_t>(i)];
  return v.t == VT::Ref ? *v.ref : v;
}

int64_t HostCall::asInt(int i) const { return valueToInt(arg(i), at_); }
double HostCall::asFloat(int i) const { return valueToFloat(arg(i), at_); }
bool HostCall::asBool(int i) const { return valueToBool(arg(i)); }
std::string HostCall::asString(int i) const { return valueToStr(arg(i)); }

// A non-array or null-handled argument yields an empty vector rather than an error.
std::vector<std::string> HostCall::asStringArray(int i) const {
  std::vector<std::string> out;
  const Value& v = arg(i);
  if (v.t == VT::Arr && v.h)
    for (const Value& x : static_cast<ArrayObj*>(v.h.get())->items) out.push_back(valueToStr(x));
  return out;
}

std::vector<int64_t> HostCall::asIntArray(int i) const {
  std::vector<int64_t> out;
  const Value& v = arg(i);
  if (v.t == VT::Arr && v.h)
    for (const Value& x : static_cast<ArrayObj*>(v.h.get())->items) out.push_back(valueToInt(x, at_));
  return out;
}

// Writing through a Ref changes the caller's variable; otherwise only this call's argument slot is
// replaced.
void HostCall::set(int i, Value v) {
  if (i < 0 || i >= count()) throw ScriptEngineError("Host call argument index out of range");
  // the script's variable keeps its declared type whatever the handler writes
  if (static_cast<size_t>(i) < r_->params.size() && r_->params[static_cast<size_t>(i)].type) {
    switch (r_->params[static_cast<size_t>(i)].type->kind) {
      case TK::Integer: v = Value::fromInt(valueToInt(v, at_)); break;
      case TK::Float: v = Value::fromFloat(valueToFloat(v, at_)); break;
      case TK::String: v = Value::fromStr(valueToStr(v)); break;
      case TK::Boolean: v = Value::fromBool(valueToBool(v)); break;
      default: break;
    }
  }
  Value& slot = args_[static_cast<size_t>(i)];
  if (slot.t == VT::Ref) *slot.ref = std::move(v);
  else slot = std::move(v);
}

void HostCall::setInt(int i, int64_t v) { set(i, Value::fromInt(v)); }
void HostCall::setFloat(int i, double v) { set(i, Value::fromFloat(v)); }
void HostCall::setBool(int i, bool v) { set(i, Value::fromBool(v)); }
void HostCall::setString(int i, const std::string& v) { set(i, Value::fromStr(v)); }

void HostCall::returnStringArray(const std::vector<std::string>& v) {
  auto a = std::make_shared<ArrayObj>();
  for (const auto& s : v) a->items.push_back(Value::fromStr(s));
  // Resetting first drops whatever earlier return value result_ held before type and handle are
  // set.
  result_ = Value();
  result_.t = VT::Arr;
  result_.h = std::move(a);
}

void HostCall::returnIntArray(const std::vector<int64_t>& v) {
  auto a = std::make_shared<ArrayObj>();
  for (int64_t x : v) a->items.push_back(Value::fromInt(x));
  result_ = Value();
  result_.t = VT::Arr;
  result_.h = std::move(a);
}

// Always throws; the raise is of class "Exception" and carries the call's source position only
// when at_ is set.
void HostCall::raise(const std::string& message) const {
  ScriptRaise r;
  r.message = message;
  r.className = "Exception";
  if (at_) {
    r.line = at_->line;
    r.col = at_->col;
    r.file = at_->file;
  }
  throw r;
}

// ---- HostUnit

void HostUnit::addFunction(const std::string& header, HostHandler handler) {
  auto f = std::make_shared<HostFunction>();
  f->header = header;
  f->handler = std::move(handler);
  functions_.push_back(std::move(f));
}

// Removes every function whose name matches case-insensitively and reports whether any went. For
// header "function Foo(a: Integer): Integer;" the second word is "Foo(a:", cut at "(" to "Foo".
bool HostUnit::removeFunction(const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::string want = lower(name);
  size_t before = functions_.size();
  functions_.erase(std::remove_if(functions_.begin(), functions_.end(),
                                  [&](const std::shared_ptr<HostFunction>& f) {
                                    // the name follows "function" or "procedure"
                                    std::istringstream in(f->header);
                                    std::string kw, n;
                                    in >> kw >> n;
                                    size_t cut = n.find_first_of("(:;");
                                    if (cut != std::string::npos) n = n.substr(0, cut);
                                    return lower(n) == want;
                                  }),
                   functions_.end());
  return functions_.size() != before;
}

// ---- running

namespace {

// The ScriptRaise and ScriptEngineError handlers rethrow unchanged. Any other std::exception, an
// allocation failure inside the handler among them, reaches the script as a raised Exception, not
// as the run's "Out of memory"; exceptions not derived from std::exception pass through.
Value hostInvoke(Ctx& c, Routine* r, std::vector<Value>& args, const Node* at) {
  HostCall call(c, r, args, at);
  try {
    // the host's code (Qt among it) is not written for an allocation refused half-way: what it
    // allocates is charged, and the run stops at its own next allocation past the limit
    MeterQuiet quiet;
    r->host->handler(call);
  } catch (ScriptRaise&) {
    throw;
  } catch (ScriptEngineError&) {
    throw;
  } catch (std::exception& e) {
    // a failing handler becomes a script error, not a crash
    call.raise(e.what());
  }
  return call.takeResult();
}

}  // namespace

// The integer routines are built only for a program without errors; keep holds the host functions
// the program data points to without owning.
CompiledProgram::CompiledProgram(std::shared_ptr<ProgramData> data, std::vector<std::shared_ptr<HostFunction>> keep)
    : data_(std::move(data)), keep_(std::move(keep)) {
  if (data_ && !data_->msgs.hasErrors()) ints_ = std::make_unique<IntRoutines>(data_->routines);
}

CompiledProgram::~CompiledProgram() = default;

const Messages& CompiledProgram::messages() const { return data_->msgs; }
bool CompiledProgram::hasErrors() const { return data_->msgs.hasErrors(); }
const std::vector<SourceFile>& CompiledProgram::files() const { return data_->files; }

bool CompiledProgram::includesChanged() const {
  // Starts at 1 because entry 0 is the main text, which compile adds as an empty placeholder; any
  // differing timestamp, including 0 for a missing file, reports a change.
  for (size_t k = 1; k < data_->files.size(); ++k)
    if (fileModified(data_->files[k].path) != data_->files[k].modified) return true;
  return false;
}

RunResult CompiledProgram::run(const RunOptions& o) const {
  RunResult res;
  if (hasErrors()) {
    res.messages.add(MsgKind::RuntimeError, "Program has compilation errors", 0, 0);
    return res;
  }
  // Sized once and never resized during the run, so the raw pointers given to c.globals and the
  // top frame stay valid; typed globals start at their type's default, others empty.
  std::vector<Value> globals(static_cast<size_t>(data_->globalCount));
  for (auto& [slot, t] : data_->globalInits) globals[static_cast<size_t>(slot)] = t ? t->defaultValue() : Value();
  Ctx c;
  c.globals = globals.data();
  c.prog = this;
  Frame top;
  top.vars = globals.data();
  top.level = 0;
  c.frame = &top;
  c.maxDepth = o.maxRecursion;
  c.stepBudget = o.stepBudget;
  c.cancel = o.cancel;
  // A memory limit of 0 means no limit.
  c.memory.limit = o.memoryLimit ? o.memoryLimit : SIZE_MAX;
  c.stackLimit = o.stackLimit;
  c.hostContext = o.hostContext;
  c.dialogs = o.dialogs;
  c.exceptionClass = data_->exceptionClass;
  c.messageField = data_->messageField;
  c.traceField = data_->traceField;
  c.classes = &data_->classes;
  c.hostInvoke = &hostInvoke;
  // The address of a local in this frame is recorded as the stack's starting point, next to
  // stackLimit.
  char base;
  c.stackBase = &base;
  // every block made or freed on this thread counts against the run's limit until the run ends
  struct Meter {
    MemoryMeter* saved;
    explicit Meter(MemoryMeter* m) : saved(currentMeter()) { currentMeter() = m; }
    ~Meter() { end(); }
    // what follows the run (its messages, the clean-up) is the caller's, and never refused
    void end() { currentMeter() = saved; }
  } meter(&c.memory);
  // objects whose last reference goes run their destructors while the run lasts
  struct Dying {
    std::vector<std::unique_ptr<ObjectObj>>* saved;
    explicit Dying(std::vector<std::unique_ptr<ObjectObj>>* d) : saved(dyingObjects()) { dyingObjects() = d; }
    ~Dying() { dyingObjects() = saved; }
  } dying(&c.dying);
  try {
    data_->main->exec(c);
    // the globals go at the end: objects only they held run their destructors now
    for (Value& g : globals) releaseValue(g);
    finalizeDying(c);
    meter.end();
  } catch (ScriptAbort& a) {
    meter.end();
    res.messages.add(MsgKind::RuntimeError, a.message, 0, 0);
    res.stopped = true;
  } catch (ScriptRaise& e) {
    meter.end();
    std::string msg = e.message;
    if (e.user) {
      std::string m = exceptionMessage(c, e.exc);
      msg = "User defined exception: " + m;
    }
    // Only a file index above 0 and in range names a file, so errors in the main text carry an
    // empty file name.
    std::string file = e.file > 0 && static_cast<size_t>(e.file) < data_->files.size() ? data_->files[e.file].name : "";
    res.messages.add(MsgKind::RuntimeError, msg, e.line, e.col, file);
    res.messages.setLastTrace(e.trace);
  } catch (EngineFault& f) {
    meter.end();
    throw ScriptEngineError(f.message);
  } catch (std::bad_alloc&) {
    // the run's memory limit (or the system's) refused a block
    meter.end();
    res.messages.add(MsgKind::RuntimeError, "Out of memory", 0, 0);
    res.stopped = true;
  }
  res.output = c.out.take();
  // halves of surrogate pairs written one by one join into their character
  if (res.output.find('\xED') != std::string::npos) res.output = fromUtf16(toUtf16(res.output));
  // whatever is left goes without running more script code
  dyingObjects() = dying.saved;
  c.handling.clear();
  globals.clear();
  releaseRunObjects(c);
  c.dying.clear();
  return res;
}

// ---- compiling

std::shared_ptr<CompiledProgram> ScriptEngine::compile(const std::string& text, const EngineCompileOptions& options) const {
  auto pd = std::make_shared<ProgramData>();
  // Entry 0 stands for the main text; the lexer appends included files after it.
  pd->files.push_back(SourceFile{});
  IncludeResolver resolver = includeResolver(scriptPaths);
  std::vector<std::shared_ptr<HostFunction>> keep;
  try {
    Messages lexMsgs;
    Lexer lx(lexMsgs, pd->files, resolver);
    std::vector<Token> toks = lx.run(text);
    CompileOptions co;
    co.pedanticHints = options.pedanticHints;
    co.shadowHints = options.shadowHints;
    Parser parser(*pd, std::move(toks), co);
    parser.finalDefines = lx.defines;
    parser.setLexerMessages(lx, lexMsgs);
    parser.declareBuiltins();
    for (const auto& u : units_) {
      HostUnitDecl d;
      d.name = u->name_;
      d.constants = u->constants_;
      for (const auto& f : u->functions_) {
        // The parser gets a raw pointer while keep holds ownership, later handed to the
        // CompiledProgram.
        d.functions.push_back({f->header, f.get()});
        keep.push_back(f);
      }
      parser.declareHostUnit(d);
    }
    try {
      parser.parseProgram();
    } catch (EngineFault& f) {
      // nesting limits and unsupported constructs were reported as errors already
      if (!pd->msgs.hasErrors()) throw;
    } catch (ScriptRaise& r) {
      // a constant that failed to fold while compiling
      std::string file = r.file > 0 && static_cast<size_t>(r.file) < pd->files.size() ? pd->files[r.file].name : "";
      pd->msgs.error("Invalid constant expression: " + r.message, r.line, r.col, file);
    }
  } catch (EngineFault& f) {
    throw ScriptEngineError(f.message);
  }
  // A program is returned even with errors; hasErrors tells callers, and run refuses such a
  // program.
  return std::make_shared<CompiledProgram>(pd, std::move(keep));
}

}  // namespace vscript
