/*
 * Turns source text into tokens and handles {$...} compiler directives along the way: conditional
 * blocks, defines, message and hint switches, include files and include values. run() lexes the
 * main text through lexFile, which walks a Cursor over one file. lexFile hands each position to
 * skipComment (which also runs directives), lexName, lexNumber, the two string readers or
 * lexSymbol, and each token passes keepToken, which drops it while a branch is skipped. An include
 * recurses into lexFile with a new file index and shares out_, defines, the switch stacks, fatal_
 * and condPos_. {$IF} conditions the lexer cannot decide are passed on as CondIf, CondElse,
 * CondEnd and CondMsg tokens for the compiler.
 */
#include "ScriptLexer.h"
#include "ScriptText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ScriptMessages.h"

namespace vscript {

namespace {

// Any byte from 0x80 up counts as a letter, so UTF-8 names lex as identifiers without being
// decoded.
bool identStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool identChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

std::string lowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Lower case for names: ASCII and the Latin-1 letters (UTF-8 C3 80..C3 9E, not the multiplication sign).
std::string lowerName(std::string s) {
  for (size_t k = 0; k < s.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(s[k]);
    if (c < 0x80) {
      s[k] = static_cast<char>(std::tolower(c));
    } else if (c == 0xC3 && k + 1 < s.size()) {
      unsigned char d = static_cast<unsigned char>(s[k + 1]);
      // Upper-case Latin-1 letters move up by 0x20 in their second byte: "Ä" (C3 84) becomes "ä"
      // (C3 A4). The ++k steps over that second byte.
      if (d >= 0x80 && d <= 0x9E && d != 0x97) s[k + 1] = static_cast<char>(d + 0x20);
      ++k;
    }
  }
  return s;
}

void appendUtf8(std::string& s, uint32_t cp) { s += utf8FromCode(cp); }

// A file's depth is 0 for the main text and one more for each include level; an include from depth
// 16 is refused.
constexpr int kMaxIncludeDepth = 16;

// The directives this compiler reads, and switches of other compilers of the dialect it accepts and ignores.
bool knownDirective(const std::string& lowerName) {
  // Consulted only for names that directive() does not handle itself, so these are accepted
  // silently.
  static const char* const known[] = {"if",      "ifdef",   "ifndef",  "else",  "endif",    "ifend",     "define",
                                      "undef",   "push",    "pop",     "hints", "warnings", "hint",      "warning",
                                      "error",   "fatal",   "i",       "include", "include_once", "region",
                                      "endregion", "r",     "resource", "filter", "codegen", "externalvar"};
  return std::any_of(std::begin(known), std::end(known), [&](const char* k) { return lowerName == k; });
}

// e.g. "foo" gives Compiler switch "FOO" unknown.
std::string unknownSwitch(const std::string& lowerName) {
  std::string upper = lowerName;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "Compiler switch \"" + upper + "\" unknown";
}

}  // namespace

// files_ is the caller's vector: the main text takes index 0 and each include is appended, so
// token file indexes point into it.
Lexer::Lexer(Messages& msgs, std::vector<SourceFile>& files, IncludeResolver resolver)
    : msgs_(msgs), files_(files), resolver_(std::move(resolver)) {}

void Lexer::setHintLevel(int level) {
  // The new level is paired in hintLevels_ with the number of tokens emitted so far, marking the
  // token from which it holds.
  hintLevel_ = level;
  hintLevels_.push_back({out_.size(), level});
}

// True when text begins with one of these prefixes; rfind(p, 0) == 0 is a prefix test.
bool Lexer::endsCompile(const std::string& text) {
  static const char* const prefixes[] = {"Unterminated ", "Incorrect triple apostrophe string",
                                         "End of string constant not found", "Binary digit expected",
                                         "Hexadecimal digit expected", "Number, point or exponent expected"};
  return std::any_of(std::begin(prefixes), std::end(prefixes), [&](const char* p) { return text.rfind(p, 0) == 0; });
}

void Lexer::report(MsgKind kind, const std::string& text, int line, int col, const std::string& file) {
  msgs_.add(kind, text, line, col, file);
  // Each message is paired in messageTokens_ with the number of tokens emitted before it.
  messageTokens_.push_back(out_.size());
}

std::vector<Token> Lexer::run(const std::string& text) {
  // out_ is cleared here because the previous run moved it out.
  out_.clear();
  unreadLine_ = unreadCol_ = 0;
  // The main text always goes to index 0; an entry is created when the caller gave none.
  if (files_.empty()) files_.push_back(SourceFile{});
  files_[0].text = text;
  lexFile(text, 0, 0);
  Token end;
  end.kind = Tok::End;
  if (!out_.empty()) {
    end.line = out_.back().line;
    // the end of the text is reported where the last token starts, or where text that could not be
    // read as a token starts after it
    end.col = out_.back().col;
    // e.g. a last token at 3:5 and an unterminated string at 4:1 put End at 4:1. noteUnread sets
    // these only for file 0.
    if (unreadLine_ > end.line || (unreadLine_ == end.line && unreadCol_ > end.col)) {
      end.line = unreadLine_;
      end.col = unreadCol_;
    }
    end.file = 0;
  } else {
    // An empty token list puts End at 1:1.
    end.line = 1;
    end.col = 1;
  }
  out_.push_back(end);
  return std::move(out_);
}

namespace {

// A condition of True, False, not, and, or, xor and parentheses, evaluated; false when it has anything else.
class BoolCondition {
 public:
  // Splits the text into parentheses and lower-cased words. Any other character (an operator, a
  // quote, a leading digit) clears ok_, so the condition is left to the compiler.
  explicit BoolCondition(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
      unsigned char ch = static_cast<unsigned char>(text[i]);
      if (std::isspace(ch)) {
        ++i;
      } else if (ch == '(' || ch == ')') {
        words_.push_back(std::string(1, static_cast<char>(ch)));
        ++i;
      } else if (std::isalpha(ch) || ch == '_') {
        size_t j = i;
        while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
        words_.push_back(lowerAscii(text.substr(i, j - i)));
        i = j;
      } else {
        ok_ = false;
        return;
      }
    }
  }
  // Fails when the text had other characters, had no words, broke the grammar or had words left
  // over, as in "True False".
  bool evaluate(bool& value) {
    if (!ok_ || words_.empty()) return false;
    value = orExpr();
    return ok_ && pos_ == words_.size();
  }

 private:
  const std::string& word() const {
    // Past the end an empty word is returned, so each comparison simply fails.
    static const std::string none;
    return pos_ < words_.size() ? words_[pos_] : none;
  }
  // or and xor bind loosest, then and, then not, each left to right. "True or False and False" is
  // True or (False and False), which is True.
  bool orExpr() {
    bool v = andExpr();
    while (word() == "or" || word() == "xor") {
      bool isXor = word() == "xor";
      ++pos_;
      bool r = andExpr();
      v = isXor ? v != r : v || r;
    }
    return v;
  }
  bool andExpr() {
    bool v = unary();
    while (word() == "and") {
      ++pos_;
      bool r = unary();
      v = v && r;
    }
    return v;
  }
  bool unary() {
    if (word() == "not") {
      ++pos_;
      return !unary();
    }
    if (word() == "(") {
      ++pos_;
      bool v = orExpr();
      if (word() != ")") ok_ = false;
      ++pos_;
      return v;
    }
    // Any other word, such as a constant's name, clears ok_ so the whole condition is undecided.
    if (word() == "true" || word() == "false") return words_[pos_++] == "true";
    ok_ = false;
    ++pos_;
    return false;
  }
  std::vector<std::string> words_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

// Replaces each whole-word defined(NAME), in any case, with space before "(" allowed and NAME
// optionally in single quotes, by " True " or " False " looked up in defines. "defined" with no
// "(" after it stays as written. With debug defined, "Defined(Debug) and X" gives " True  and X".
std::string Lexer::substituteDefined(const std::string& expr) const {
  std::string out;
  const std::string lower = lowerAscii(expr);
  size_t i = 0;
  while (i < expr.size()) {
    // The checks on both sides keep "undefined(" and "definedX" from matching.
    bool wordStart = i == 0 || !identChar(static_cast<unsigned char>(expr[i - 1]));
    if (wordStart && lower.compare(i, 7, "defined") == 0 && (i + 7 >= expr.size() || !identChar(static_cast<unsigned char>(expr[i + 7])))) {
      size_t j = i + 7;
      while (j < expr.size() && std::isspace(static_cast<unsigned char>(expr[j]))) ++j;
      // The name runs to the first ")" after the "(".
      size_t close = j < expr.size() && expr[j] == '(' ? expr.find(')', j) : std::string::npos;
      if (close != std::string::npos) {
        std::string name = expr.substr(j + 1, close - j - 1);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.erase(name.begin());
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
        if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') name = name.substr(1, name.size() - 2);
        out += defines.count(lowerAscii(name)) ? " True " : " False ";
        i = close + 1;
        continue;
      }
    }
    out += expr[i++];
  }
  return out;
}

// Appends straight to out_, bypassing keepToken; every caller reaches it only in text that is not
// being skipped.
void Lexer::emitCond(Tok kind, const std::string& text, int file, int line, int col) {
  Token t;
  t.kind = kind;
  t.text = text;
  t.line = line;
  t.col = col;
  t.file = file;
  out_.push_back(std::move(t));
}

namespace {
// Added to a block's state once its {$ELSE} is met; the state itself is the value modulo
// kElseSeen. e.g. a taken branch goes 0 to 3 at {$ELSE} and is stored as 13.
constexpr int kElseSeen = 10;
}  // namespace

// Handles {$I %NAME%} with the name already lower-cased, including the percent signs, by pushing
// one token. %linenum% is an Int, %function% an Ident left to the parser, and the rest are Str.
// Returns false for unknown names.
bool Lexer::includeValue(const std::string& name, int file, int line, int col) {
  Token t;
  t.line = line;
  t.col = col;
  t.file = file;
  t.kind = Tok::Str;
  if (name == "%file%") {
    // File 0, or an include with no name, gives "*MainModule*".
    t.text = file == 0 || files_[file].name.empty() ? "*MainModule*" : files_[file].name;
  } else if (name == "%mainfile%") {
    t.text = files_[0].name.empty() ? "*MainModule*" : files_[0].name;
  } else if (name == "%line%") {
    t.text = std::to_string(line);
  } else if (name == "%linenum%") {
    t.kind = Tok::Int;
    t.ival = line;
  } else if (name == "%date%" || name == "%time%") {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r is the POSIX re-entrant form, so the date and time are local.
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, name == "%date%" ? "%Y-%m-%d" : "%H:%M:%S", &tm);
    t.text = buf;
  } else if (name == "%function%") {
    // the routine it stands in is known to the parser only
    t.kind = Tok::Ident;
    t.text = t.lower = name;
  } else {
    return false;
  }
  out_.push_back(std::move(t));
  return true;
}

// Runs one directive; every path returns true and problems go through report(). Conditional
// directives are handled even while skipping so nesting stays counted. All other directives are
// ignored inside a skipped branch.
bool Lexer::directive(const std::string& body, int file, int line, int col, int depth, bool& skipping,
                      std::vector<int>& condStack) {
  // body is the text between "{$" and "}".
  size_t p = 0;
  while (p < body.size() && identChar(static_cast<unsigned char>(body[p]))) ++p;
  std::string name = lowerAscii(body.substr(0, p));
  std::string arg = body.substr(p);
  size_t argAt = p;
  while (argAt < body.size() && std::isspace(static_cast<unsigned char>(body[argAt]))) ++argAt;
  // Column of the argument's first non-space character, or col when there is none; in "{$ifdef
  // X}" it is col + 7.
  const int argCol = argAt < body.size() ? col + static_cast<int>(argAt) : col;
  auto isName = [](const std::string& a) {
    return !a.empty() && identStart(static_cast<unsigned char>(a[0])) &&
           std::all_of(a.begin(), a.end(), [](char ch) { return identChar(static_cast<unsigned char>(ch)); });
  };
  while (!arg.empty() && std::isspace(static_cast<unsigned char>(arg.front()))) arg.erase(arg.begin());
  while (!arg.empty() && std::isspace(static_cast<unsigned char>(arg.back()))) arg.pop_back();
  auto unquote = [](std::string a) {
    if (a.size() >= 2 && (a.front() == '\'' || a.front() == '"') && a.back() == a.front()) a = a.substr(1, a.size() - 2);
    return a;
  };
  const std::string& fname = files_[file].name;
  // condStack entries (plus kElseSeen once the block's {$ELSE} was met; a second one is refused):
  // 0 = active branch, 1 = inactive (may become active on else), 2 = parent inactive,
  // 3 = after the active branch, 4 = left to the compiler (both branches kept, marked by tokens)
  if (name == "ifdef" || name == "ifndef" || name == "if") {
    // Records where the block opened and how many tokens had been skipped so far, for placing an
    // unbalanced-block error later.
    condPos_.push_back({line, col, line, col, line, argCol, skipped_});
    if (skipping) {
      // A block inside a skipped branch stays inactive through its {$ELSE}.
      condStack.push_back(2);
    } else {
      bool cond;
      if (name != "if" && !isName(arg)) {
        // no name to test: the block is read
        report(MsgKind::Error, "Name expected", line, argCol, fname);
        cond = true;
      } else if (name == "if") {
        std::string expr = substituteDefined(arg);
        if (!BoolCondition(expr).evaluate(cond)) {
          // names declarations or constants: decided by the compiler where it meets it
          emitCond(Tok::CondIf, expr, file, line, col);
          // State 4 leaves skipping as it is, so both branches are lexed and the
          // CondIf/CondElse/CondEnd tokens mark them.
          condStack.push_back(4);
          return true;
        }
      } else {
        // defines holds lower-case names, so the test ignores case.
        cond = defines.count(lowerAscii(arg)) > 0;
        if (name == "ifndef") cond = !cond;
      }
      condStack.push_back(cond ? 0 : 1);
      skipping = !cond;
    }
    return true;
  }
  if (name == "else") {
    if (condStack.empty()) {
      report(MsgKind::Error, "Unbalanced conditional directive", line, col, fname);
      return true;
    }
    int& top = condStack.back();
    // From {$ELSE} on, an unbalanced block is placed at this directive instead of its opening.
    if (!condPos_.empty()) {
      CondPos& cp = condPos_.back();
      cp.lastLine = cp.argLine = line;
      cp.lastCol = cp.argCol = col;
      cp.skippedAt = skipped_;
    }
    // A second {$ELSE} is refused and leaves the state unchanged.
    if (top >= kElseSeen) {
      report(MsgKind::Error, "Unfinished conditional directive", line, col, fname);
      return true;
    }
    if (top == 4) {
      emitCond(Tok::CondElse, {}, file, line, col);
      top = 4 + kElseSeen;
      return true;
    }
    // 0 becomes 3 (the else branch is skipped) and 1 becomes 0 (it is taken). 2 stays 2 since its
    // parent is inactive.
    if (top == 0) { top = 3; skipping = true; }
    else if (top == 1) { top = 0; skipping = false; }
    top += kElseSeen;
    return true;
  }
  if (name == "endif" || name == "ifend") {
    if (condStack.empty()) {
      report(MsgKind::Error, "Unbalanced conditional directive", line, col, fname);
      return true;
    }
    // Modulo, since the state may carry kElseSeen.
    if (condStack.back() % kElseSeen == 4) emitCond(Tok::CondEnd, {}, file, line, col);
    condStack.pop_back();
    if (!condPos_.empty()) condPos_.pop_back();
    // skipping is recomputed from every open block of this file: states 1, 2 and 3 skip, while 0
    // and 4 do not. A stack of [0, 13] left after the pop still skips.
    skipping = false;
    for (int c : condStack)
      if (c % kElseSeen != 0 && c % kElseSeen != 4) skipping = true;
    return true;
  }
  if (skipping) return true;
  if ((name == "define" || name == "undef") && !isName(arg)) {
    report(MsgKind::Error, "Name expected", line, argCol, fname);
    return true;
  }
  if (name == "define") { defines.insert(lowerAscii(arg)); return true; }
  if (name == "undef") { defines.erase(lowerAscii(arg)); return true; }
  if (name == "push") {
    // levelStack_ is pushed and popped together with switchStack_, so its back() is valid whenever
    // switchStack_ is not empty.
    switchStack_.push_back({hintsOn_, warningsOn_});
    levelStack_.push_back(hintLevel_);
    return true;
  }
  if (name == "pop") {
    if (switchStack_.empty()) report(MsgKind::Error, "Unbalanced PUSH/POP compiler directives", line, col, fname);
    if (!switchStack_.empty()) {
      hintsOn_ = switchStack_.back().first;
      warningsOn_ = switchStack_.back().second;
      switchStack_.pop_back();
      setHintLevel(levelStack_.back());
      levelStack_.pop_back();
    }
    return true;
  }
  const int argEnd = col + static_cast<int>(body.size());  // where "}" stands
  if (name == "hints" || name == "warnings") {
    const std::string a = lowerAscii(arg);
    static const char* const levels[] = {"off", "on", "normal", "strict", "pedantic"};
    const auto lv = std::find_if(std::begin(levels), std::end(levels), [&](const char* l) { return a == l; });
    // HINTS takes all five words; WARNINGS takes only OFF and ON (index 0 or 1), so {$WARNINGS
    // STRICT} is an error.
    if (lv == std::end(levels) || (name == "warnings" && lv - std::begin(levels) > 1)) {
      report(MsgKind::Error, "ON/OFF expected", line, argEnd, fname);
      return true;
    }
    const bool on = a != "off";
    if (name == "warnings") {
      warningsOn_ = on;
      return true;
    }
    hintsOn_ = on;
    // ON and NORMAL keep the ordinary hints; STRICT and PEDANTIC add the fussier ones
    setHintLevel(a == "off" ? 0 : a == "strict" ? 2 : a == "pedantic" ? 3 : 1);
    return true;
  }
  // Only single quotes count here; the unquote lambda also strips double quotes.
  const bool quoted = arg.size() >= 2 && arg.front() == '\'' && arg.back() == '\'';
  if ((name == "hint" || name == "warning" || name == "error" || name == "fatal") && arg.empty()) {
    report(MsgKind::Error, "String expected", line, argEnd, fname);
    // fatal_ makes skipComment end the scan of this file and of each file that included it.
    if (name == "fatal") fatal_ = true;
    return true;
  }
  if ((name == "r" || name == "resource") && !arg.empty() && !quoted) {
    report(MsgKind::Error, "String expected", line, col + static_cast<int>(body.size() - arg.size()), fname);
    return true;
  }
  // Inside any undecided block the message is deferred as one token holding the directive name and
  // the text, separated by a line break. A hint or warning whose switch is off is dropped at once.
  if ((name == "hint" || name == "warning" || name == "error" || name == "fatal") &&
      std::any_of(condStack.begin(), condStack.end(), [](int c) { return c % kElseSeen == 4; })) {
    // inside a block the compiler decides: said only if its branch is taken
    if ((name == "hint" && !hintsOn_) || (name == "warning" && !warningsOn_)) return true;
    emitCond(Tok::CondMsg, name + "\n" + unquote(arg), file, line, col);
    return true;
  }
  if (name == "hint") {
    if (hintsOn_) report(MsgKind::Hint, unquote(arg), line, col, fname);
    return true;
  }
  if (name == "warning") {
    if (warningsOn_) report(MsgKind::Warning, unquote(arg), line, col, fname);
    return true;
  }
  if (name == "error") { report(MsgKind::Error, unquote(arg), line, col, fname); return true; }
  if (name == "fatal") {
    // Reported as a CompileError; fatal_ stops the scan as above.
    report(MsgKind::CompileError, unquote(arg), line, col, fname);
    fatal_ = true;
    return true;
  }
  if (name == "i" || name == "include" || name == "include_once") {
    // "{$I %FILE%}" and its kin stand for a value rather than a file
    if (arg.size() > 2 && arg.front() == '%' && arg.back() == '%') {
      if (!includeValue(lowerAscii(arg), file, line, col)) {
        const int argCol = col + static_cast<int>(body.find(arg, p));
        report(MsgKind::Error, "Include item \"" + arg.substr(1, arg.size() - 2) + "\" unknown", line, argCol, fname);
      }
      return true;
    }
    std::string inc = arg;
    // Quotes are stripped and backslashes become slashes, so names written either way reach the
    // resolver alike.
    if (inc.size() >= 2 && (inc.front() == '\'' || inc.front() == '"') && inc.back() == inc.front())
      inc = inc.substr(1, inc.size() - 2);
    for (char& c : inc)
      if (c == '\\') c = '/';
    // depth is the including file's depth, so at most 16 include levels are opened below the main
    // text.
    if (depth >= kMaxIncludeDepth) {
      report(MsgKind::Error, "Include nested too deeply: \"" + inc + "\"", line, col, fname);
      return true;
    }
    std::string path, text;
    double modified = 0;
    // The resolver turns the written name into a path, text and modification time; with no
    // resolver every include fails.
    if (!resolver_ || !resolver_(inc, path, text, modified)) {
      report(MsgKind::Error, "Couldn't find file \"" + inc + "\" on input paths", line, col, fname);
      return true;
    }
    // onceSeen_ is keyed by resolved path and keeps the spelling first used. A plain {$I} records
    // it too, so a later include_once of that file is skipped, while a repeated plain {$I}
    // includes it again.
    auto seen = onceSeen_.find(path);
    if (name == "include_once" && seen != onceSeen_.end()) {
      // the same file reached under a name spelt otherwise: it would be another file where case matters
      if (seen->second != inc && lowerAscii(seen->second) == lowerAscii(inc))
        report(MsgKind::Warning, "Filename case does not match: \"" + inc + "\" already included as \"" + seen->second + "\"",
               line, col, fname);
      return true;
    }
    if (seen == onceSeen_.end()) onceSeen_.emplace(path, inc);
    // The include takes the next file index; its tokens land in out_ between those before and
    // after the directive.
    files_.push_back(SourceFile{inc, path, modified, text});
    lexFile(text, static_cast<int>(files_.size()) - 1, depth + 1);
    return true;
  }
  // Known names with no handling here, such as REGION or FILTER, are ignored.
  if (!knownDirective(name)) report(MsgKind::Error, unknownSwitch(name), line, col, fname);
  return true;
}

// Where the scan of one file stands.
struct Lexer::Cursor {
  // Per-file scan state; condStack belongs to the file, so a block opened in an include must close
  // there.
  Cursor(const std::string& text, int fileIndex, int includeDepth, std::string fileName)
      : src(text), n(text.size()), file(fileIndex), depth(includeDepth), fname(std::move(fileName)) {}
  const std::string& src;
  size_t n;
  int file;
  int depth;
  std::string fname;  // a copy: an include grows files_
  size_t i = 0;
  int line = 1;
  size_t lineStart = 0;
  // True inside an inactive branch: tokens are dropped, but scanning continues so that directives
  // are still seen.
  bool skipping = false;
  std::vector<int> condStack;
  // 1-based column; lineStart is the index of the line's first byte.
  int colOf(size_t pos) const { return static_cast<int>(pos - lineStart) + 1; }
  // pos is the index of the "\n".
  void newline(size_t pos) {
    ++line;
    lineStart = pos + 1;
  }
  // Bounds-checked peek, false past the end.
  bool at(size_t pos, char ch) const { return pos < n && src[pos] == ch; }
};

void Lexer::lexFile(const std::string& src, int file, int depth) {
  Cursor cur(src, file, depth, files_[file].name);
  // Only this file's entries above condBase are used and then dropped, so an including file's open
  // blocks keep their positions.
  const size_t condBase = condPos_.size();  // an included file's blocks are its own
  // A UTF-8 byte order mark is skipped, and lineStart follows it so first-line columns start after
  // it.
  if (cur.n >= 3 && static_cast<unsigned char>(src[0]) == 0xEF && static_cast<unsigned char>(src[1]) == 0xBB &&
      static_cast<unsigned char>(src[2]) == 0xBF)
    cur.i = 3;
  cur.lineStart = cur.i;
  while (cur.i < cur.n) {
    char c = src[cur.i];
    if (c == '\n') {
      cur.newline(cur.i);
      ++cur.i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
      ++cur.i;
      continue;
    }
    // Comments and directives go first; a directive may change cur.skipping before the next token.
    if (skipComment(cur)) continue;
    Token t;
    t.line = cur.line;
    t.col = cur.colOf(cur.i);
    t.file = file;
    t.offset = static_cast<int>(cur.i);
    const size_t i = cur.i;
    // Dispatch on the first character. "&" before a name escapes it; "$" is hex only before a hex
    // digit, and "%" is binary only before 0 or 1. A ''' alone at the end of its line, and #' or
    // #", open multi-line texts. Any other quote or "#" goes to lexString, and the rest to
    // lexSymbol.
    if (identStart(static_cast<unsigned char>(c)) || (c == '&' && i + 1 < cur.n && identStart(static_cast<unsigned char>(src[i + 1]))))
      lexName(cur, t);
    else if (std::isdigit(static_cast<unsigned char>(c)) ||
             (c == '$' && i + 1 < cur.n && std::isxdigit(static_cast<unsigned char>(src[i + 1]))) ||
             (c == '%' && (cur.at(i + 1, '0') || cur.at(i + 1, '1'))))
      lexNumber(cur, t);
    else if ((c == '\'' && cur.at(i + 1, '\'') && cur.at(i + 2, '\'') && (i + 3 >= cur.n || src[i + 3] == '\n' || src[i + 3] == '\r')) ||
             (c == '#' && (cur.at(i + 1, '\'') || cur.at(i + 1, '"'))))
      lexMultiLineString(cur, t);
    else if (c == '\'' || c == '#' || c == '"')
      lexString(cur, t);
    else
      lexSymbol(cur, t);
  }
  // a block left open is reported at its opening directive when the text runs to the end in it; when
  // the end was met skipping a branch, at the directive that began the skip (at its argument when
  // text was skipped after it)
  if (!cur.condStack.empty() && !fatal_) {
    int line = cur.line, col = cur.colOf(cur.i);
    if (condPos_.size() > condBase) {
      const CondPos& cp = condPos_.back();
      if (!cur.skipping) {
        line = cp.line;
        col = cp.col;
      } else if (skipped_ > cp.skippedAt) {
        line = cp.argLine;
        col = cp.argCol;
      } else {
        line = cp.lastLine;
        col = cp.lastCol;
      }
    }
    report(MsgKind::Error, "Unbalanced conditional directive", line, col, cur.fname);
  }
  condPos_.resize(condBase);
}

// Only the main file's unread text, outside skipped branches, moves the End token.
void Lexer::noteUnread(const Cursor& cur, const Token& t) {
  if (cur.file != 0 || cur.skipping) return;
  unreadLine_ = t.line;
  unreadCol_ = t.col;
}

// Skipped tokens are only counted, for placing unbalanced-block errors. endOffset is the byte just
// past the token.
void Lexer::keepToken(Cursor& cur, Token& t) {
  if (cur.skipping) {
    ++skipped_;
    return;
  }
  t.endOffset = static_cast<int>(cur.i);
  out_.push_back(std::move(t));
}

// Returns true when it consumed a comment or directive at cur.i, counting the line breaks inside.
// Directives are only {$...}, never (*$...*); comments do not nest.
bool Lexer::skipComment(Cursor& cur) {
  const std::string& src = cur.src;
  const size_t n = cur.n;
  size_t i = cur.i;
  const char c = src[i];
  const int tl = cur.line, tc = cur.colOf(i);
  if (c == '/' && cur.at(i + 1, '/')) {
    while (i < n && src[i] != '\n') ++i;
    cur.i = i;
    return true;
  }
  if (c == '/' && cur.at(i + 1, '*')) {
    size_t j = i + 2;
    while (j + 1 < n && !(src[j] == '*' && src[j + 1] == '/')) {
      if (src[j] == '\n') cur.newline(j);
      ++j;
    }
    if (j + 1 >= n) {
      report(MsgKind::Error, "Unterminated comment", tl, tc, cur.fname);
      cur.i = n;
      return true;
    }
    cur.i = j + 2;
    return true;
  }
  if (c == '{' || (c == '(' && cur.at(i + 1, '*'))) {
    bool brace = c == '{';
    size_t start = i + (brace ? 1 : 2);
    size_t j = start;
    const size_t openLineStart = cur.lineStart;
    while (j < n) {
      if (brace && src[j] == '}') break;
      if (!brace && src[j] == '*' && j + 1 < n && src[j + 1] == ')') break;
      if (src[j] == '\n') cur.newline(j);
      ++j;
    }
    // An unclosed directive always ends the compile. An unknown name is reported at the name; {$IF
    // followed by an operator character gives "Expression expected" at it; otherwise "}" is wanted
    // after the last word. e.g. "{$define X" at the end of the text reports at X.
    if (j >= n && brace && start < n && src[start] == '$') {
      // an unclosed directive: its closing brace is wanted after the last word read
      int wl = tl, wc = tc + 2, ln = tl;
      size_t ls = openLineStart;
      // Tracks the position of the last word: a run of name characters, or any other single
      // non-space character. wc starts just after "{$" for an empty directive.
      for (size_t k = start + 1; k < n;) {
        if (src[k] == '\n') {
          ++ln;
          ls = ++k;
        } else if (std::isspace(static_cast<unsigned char>(src[k]))) {
          ++k;
        } else {
          wl = ln;
          wc = static_cast<int>(k - ls) + 1;
          if (identChar(static_cast<unsigned char>(src[k])))
            while (k < n && identChar(static_cast<unsigned char>(src[k]))) ++k;
          else
            ++k;
        }
      }
      size_t ne = start + 1;
      while (ne < n && identChar(static_cast<unsigned char>(src[ne]))) ++ne;
      const std::string dname = lowerAscii(src.substr(start + 1, ne - start - 1));
      size_t ea = ne;  // where an {$IF}'s expression starts
      while (ea < n && (src[ea] == ' ' || src[ea] == '\t')) ++ea;
      if (!dname.empty() && !knownDirective(dname))
        report(MsgKind::Error, unknownSwitch(dname), tl, tc + 2, cur.fname);
      else if (dname == "if" && ea < n && std::strchr(")];,=:<>*/", src[ea]) != nullptr)
        report(MsgKind::Error, "Expression expected", tl, tc + 1 + static_cast<int>(ea - start), cur.fname);
      else
        report(MsgKind::Error, "\"}\" expected", wl, wc, cur.fname);
      fatal_ = true;
      cur.i = n;
      return true;
    }
    if (j >= n) {
      report(MsgKind::Error, "Unterminated comment", tl, tc, cur.fname);
      cur.i = n;
      return true;
    }
    if (brace && start < n && src[start] == '$') {
      // messages of a directive point after "{$"
      directive(src.substr(start + 1, j - start - 1), cur.file, tl, tc + 2, cur.depth, cur.skipping, cur.condStack);
      if (fatal_) {
        cur.i = n;
        return true;
      }
    }
    // A plain comment is skipped whole.
    cur.i = j + (brace ? 1 : 2);
    return true;
  }
  return false;
}

// t.text keeps the spelling without the "&"; t.lower is the form used for lookups.
void Lexer::lexName(Cursor& cur, Token& t) {
  const std::string& src = cur.src;
  const char c = src[cur.i];
  size_t j = cur.i + (c == '&' ? 1 : 0);
  size_t s = j;
  while (j < cur.n && identChar(static_cast<unsigned char>(src[j]))) ++j;
  t.kind = Tok::Ident;
  t.text = src.substr(s, j - s);
  t.lower = lowerName(t.text);
  t.escaped = c == '&';  // "&begin" is a name, never a keyword
  cur.i = j;
  keepToken(cur, t);
}

// Reads $FF, %101, 0xFF, 0b101 and decimals with "_" separators; a decimal integer beyond int64
// becomes a Float token.
void Lexer::lexNumber(Cursor& cur, Token& t) {
  const std::string& src = cur.src;
  const size_t n = cur.n;
  const size_t i = cur.i;
  const char c = src[i];
  size_t j = i;
  int base = 10;
  if (c == '$') { base = 16; ++j; }
  else if (c == '%') { base = 2; ++j; }
  else if (c == '0' && i + 1 < n && (src[i + 1] == 'x' || src[i + 1] == 'X')) { base = 16; j += 2; }
  else if (c == '0' && i + 1 < n && (src[i + 1] == 'b' || src[i + 1] == 'B')) { base = 2; j += 2; }
  if (base != 10) {
    uint64_t v = 0;
    size_t s = j;
    bool overflow = false;
    // Any hex-digit character is scanned, and one not below the base ends the number: "%102" gives
    // %10 (2), then "2" as the next token.
    while (j < n && (std::isxdigit(static_cast<unsigned char>(src[j])) || src[j] == '_')) {
      if (src[j] != '_') {
        int d = std::isdigit(static_cast<unsigned char>(src[j])) ? src[j] - '0' : (std::tolower(src[j]) - 'a' + 10);
        if (d >= base) break;
        // Checked before the multiply, since v * base + d exceeds UINT64_MAX exactly when v >
        // (UINT64_MAX - d) / base. The value wraps, but the whole literal is still consumed.
        if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) overflow = true;
        v = v * base + d;
      }
      ++j;
    }
    // Only 0x or 0b can reach this with no digits, since "$" and "%" were entered on a digit:
    // "0b2" reports Binary digit expected (found "2") at the 2.
    if (j == s && (c == '0' || c == '%') && j < n && identChar(static_cast<unsigned char>(src[j])))
      report(MsgKind::Error, std::string(base == 2 ? "Binary" : "Hexadecimal") + " digit expected (found \"" + src[j] + "\")",
             t.line, cur.colOf(j), cur.fname);
    else if (j == s)
      report(MsgKind::Error, "Invalid number", t.line, t.col, cur.fname);
    // more digits than 64 bits hold (the dialect names no place for this one)
    if (overflow) report(MsgKind::Error, "Invalid integer constant \"" + src.substr(i, j - i) + "\"", 0, 0, cur.fname);
    t.kind = Tok::Int;
    // Values above INT64_MAX wrap modulo 2^64, so $FFFFFFFFFFFFFFFF gives -1.
    t.ival = static_cast<int64_t>(v);
  } else {
    while (j < n && (std::isdigit(static_cast<unsigned char>(src[j])) || src[j] == '_')) ++j;
    bool isFloat = false;
    // A fraction needs a digit after the point, so "1..5" stays Int 1 followed by "..".
    if (j + 1 < n && src[j] == '.' && std::isdigit(static_cast<unsigned char>(src[j + 1]))) {
      isFloat = true;
      ++j;
      while (j < n && std::isdigit(static_cast<unsigned char>(src[j]))) ++j;
    }
    // An exponent is taken only with digits after it, so in "1e" the "e" is left for the next
    // token.
    if (j < n && (src[j] == 'e' || src[j] == 'E')) {
      size_t k = j + 1;
      if (k < n && (src[k] == '+' || src[k] == '-')) ++k;
      if (k < n && std::isdigit(static_cast<unsigned char>(src[k]))) {
        isFloat = true;
        j = k;
        while (j < n && std::isdigit(static_cast<unsigned char>(src[j]))) ++j;
      }
    }
    // a letter right after the digits makes no number
    if (j < n && std::isalpha(static_cast<unsigned char>(src[j])) && src[j] != 'e' && src[j] != 'E')
      report(MsgKind::Error, std::string("Number, point or exponent expected (found \"") + src[j] + "\")", t.line,
             cur.colOf(j), cur.fname);
    std::string num;
    // Underscores are dropped before conversion: "1_000" gives 1000.
    for (size_t k = i; k < j; ++k)
      if (src[k] != '_') num += src[k];
    if (isFloat) {
      t.kind = Tok::Float;
      t.fval = std::strtod(num.c_str(), nullptr);
      // e.g. 1e999 overflows to infinity and is an error.
      if (std::isinf(t.fval))
        report(MsgKind::Error, "Invalid floating point constant \"" + src.substr(i, j - i) + "\"", t.line, t.col, cur.fname);
    } else {
      t.kind = Tok::Int;
      errno = 0;
      unsigned long long v = std::strtoull(num.c_str(), nullptr, 10);
      // e.g. 9223372036854775808 becomes a Float token, as does anything strtoull cannot hold.
      if (errno == ERANGE || v > 9223372036854775807ULL) {
        t.kind = Tok::Float;
        t.fval = std::strtod(num.c_str(), nullptr);
      } else {
        t.ival = static_cast<int64_t>(v);
      }
    }
  }
  // text keeps the literal as written, with prefix and underscores.
  t.text = src.substr(i, j - i);
  cur.i = j;
  keepToken(cur, t);
}

namespace {

// The lines of a multi-line text without the break after the opening quote and without their common
// indentation ('''...''': the closing line's indentation).
// badIndent: a line of a '''...''' text starts left of the closing line's indentation.
std::string dedentLines(const std::string& raw, bool tripleQuote, bool& badIndent) {
  std::vector<std::string> lines;
  size_t a = 0;
  for (;;) {
    size_t b = raw.find('\n', a);
    lines.push_back(raw.substr(a, b == std::string::npos ? std::string::npos : b - a));
    if (b == std::string::npos) break;
    a = b + 1;
  }
  // The rest of the opening line is dropped only when it is blank and more lines follow.
  if (lines.size() > 1 && lines.front().find_first_not_of(" \t") == std::string::npos) lines.erase(lines.begin());
  size_t indent = std::string::npos;
  // The closing line, if it is only spaces and tabs, sets the indentation and is removed. "\n
  // ab\n      c\n    " gives "ab\n  c", while a closing line with text gives indentation 0.
  if (tripleQuote) {
    std::string last = lines.back();
    if (last.find_first_not_of(" \t") == std::string::npos) {
      indent = last.size();
      lines.pop_back();
    } else {
      indent = 0;
    }
  } else {
    // #' texts use the smallest indentation among non-blank lines.
    for (const std::string& l : lines) {
      size_t k = l.find_first_not_of(" \t");
      if (k != std::string::npos) indent = std::min(indent, k);
    }
    if (indent == std::string::npos) indent = 0;
  }
  std::string val;
  badIndent = false;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k) val += '\n';
    const std::string& l = lines[k];
    size_t cut = 0;
    while (cut < indent && cut < l.size() && (l[cut] == ' ' || l[cut] == '\t')) ++cut;
    // Only lines with text before the indentation ends count; blank lines shorter than it pass.
    if (tripleQuote && cut < indent && cut < l.size()) badIndent = true;
    val += l.substr(cut);
  }
  return val;
}

}  // namespace

// '''text''' and #'text' / #"text": multi-line texts without their common indentation
void Lexer::lexMultiLineString(Cursor& cur, Token& t) {
  const std::string& src = cur.src;
  const size_t n = cur.n;
  const bool tripleQuote = src[cur.i] == '\'';
  char q = tripleQuote ? '\'' : src[cur.i + 1];
  size_t j = cur.i + (tripleQuote ? 3 : 2);
  std::string raw;
  bool closed = false;
  while (j < n) {
    // The first ''' closes the text wherever it stands on its line; quotes inside are not doubled.
    if (tripleQuote && src[j] == '\'' && j + 2 < n && src[j + 1] == '\'' && src[j + 2] == '\'') {
      j += 3;
      closed = true;
      break;
    }
    if (!tripleQuote && src[j] == q) {
      // A doubled quote stands for one quote.
      if (j + 1 < n && src[j + 1] == q) {
        raw += q;
        j += 2;
        continue;
      }
      ++j;
      closed = true;
      break;
    }
    if (src[j] == '\n') cur.newline(j);
    // Carriage returns are dropped, so CRLF text yields "\n" line breaks only.
    if (src[j] != '\r') raw += src[j];
    ++j;
  }
  if (!closed) {
    // In a skipped branch no message is given, but the rest of the text is still consumed.
    if (!cur.skipping) report(MsgKind::Error, "Unterminated string", t.line, t.col, cur.fname);
    noteUnread(cur, t);
    cur.i = n;
    return;
  }
  cur.i = j;
  t.kind = Tok::Str;
  bool badIndent = false;
  t.text = dedentLines(raw, tripleQuote, badIndent);
  if (badIndent && !cur.skipping) report(MsgKind::Error, "Incorrect triple apostrophe string indentation", t.line, t.col, cur.fname);
  keepToken(cur, t);
}

// 'text', "text" and #13 / #$0D characters, joined when written next to each other
void Lexer::lexString(Cursor& cur, Token& t) {
  // Consecutive pieces join into one token: 'ab'#13'cd' is a single Str.
  const std::string& src = cur.src;
  const size_t n = cur.n;
  size_t i = cur.i;
  std::string val;
  bool ok = true;
  const char* failure = "Unterminated string";
  while (i < n && (src[i] == '\'' || src[i] == '#' || src[i] == '"')) {
    if (src[i] == '\'' || src[i] == '"') {
      char q = src[i];
      // ''' with text after it on its line must close on that line
      const bool triple = q == '\'' && cur.at(i + 1, '\'') && cur.at(i + 2, '\'');
      ++i;
      for (;;) {
        if (i >= n) {
          ok = false;
          if (q == '"') failure = "End of string constant not found (end of file)";
          break;
        }
        if (src[i] == q) {
          if (i + 1 < n && src[i + 1] == q) { val += q; i += 2; continue; }
          ++i;
          break;
        }
        // Single-quoted text must end on its line; double-quoted text may span lines, keeping "\n"
        // and dropping "\r".
        if (src[i] == '\n') {
          if (q == '\'') {
            ok = false;
            if (triple) failure = "Incorrect triple apostrophe string";
            break;
          }
          cur.newline(i);
        }
        if (src[i] == '\r' && q == '"') { ++i; continue; }
        val += src[i++];
      }
      if (!ok) break;
    } else {
      // #123 is a decimal and #$7B a hex character code, appended as UTF-8. A "#" with no digits
      // fails with the current failure text.
      size_t j = i + 1;
      uint32_t cp = 0;
      if (j < n && src[j] == '$') {
        ++j;
        size_t s = j;
        while (j < n && std::isxdigit(static_cast<unsigned char>(src[j]))) {
          cp = cp * 16 + (std::isdigit(static_cast<unsigned char>(src[j])) ? src[j] - '0' : (std::tolower(src[j]) - 'a' + 10));
          ++j;
        }
        if (j == s) { ok = false; break; }
      } else {
        size_t s = j;
        while (j < n && std::isdigit(static_cast<unsigned char>(src[j]))) { cp = cp * 10 + (src[j] - '0'); ++j; }
        if (j == s) { ok = false; break; }
      }
      appendUtf8(val, cp);
      i = j;
    }
  }
  if (!ok) {
    int line = t.line, col = t.col;
    // failure[0] == 'E' picks out the double-quote end-of-file case.
    if (i >= n && failure[0] == 'E') {
      // placed on the line after the one the text ends on, as a text that ends with a line break
      line = cur.line + (n > 0 && src[n - 1] == '\n' ? 1 : 2);
      col = 1;
    }
    if (!cur.skipping) report(MsgKind::Error, failure, line, col, cur.fname);
    noteUnread(cur, t);
    while (i < n && src[i] != '\n') ++i;
    cur.i = i;
    return;
  }
  cur.i = i;
  t.kind = Tok::Str;
  t.text = isAscii(val) ? val : fromUtf16(toUtf16(val));  // #$D83D#$DE00 joins into one character
  keepToken(cur, t);
}

// Two-character operators are tested before single ones; "==" and "===" are matched last and
// override the "=" found earlier.
void Lexer::lexSymbol(Cursor& cur, Token& t) {
  const std::string& src = cur.src;
  const size_t i = cur.i;
  const char c = src[i];
  auto two = [&](char a, char b) { return c == a && cur.at(i + 1, b); };
  Tok k = Tok::End;
  int len = 2;
  if (two(':', '=')) k = Tok::Assign;
  else if (two('+', '=')) k = Tok::PlusAssign;
  else if (two('-', '=')) k = Tok::MinusAssign;
  else if (two('*', '=')) k = Tok::MulAssign;
  else if (two('/', '=')) k = Tok::DivAssign;
  else if (two('<', '>')) k = Tok::Ne;
  else if (two('<', '=')) k = Tok::Le;
  else if (two('>', '=')) k = Tok::Ge;
  else if (two('.', '.')) k = Tok::DotDot;
  else if (two('?', '?')) k = Tok::DoubleQuestion;
  else if (two('=', '>')) k = Tok::Arrow;
  else if (two('!', '=')) k = Tok::Ne;
  else {
    len = 1;
    switch (c) {
      case '+': k = Tok::Plus; break;
      case '-': k = Tok::Minus; break;
      case '*': k = Tok::Star; break;
      case '/': k = Tok::Slash; break;
      case '=': k = Tok::Eq; break;
      case '<': k = Tok::Lt; break;
      case '>': k = Tok::Gt; break;
      case '(': k = Tok::LParen; break;
      case ')': k = Tok::RParen; break;
      case '[': k = Tok::LBracket; break;
      case ']': k = Tok::RBracket; break;
      case ',': k = Tok::Comma; break;
      case ';': k = Tok::Semi; break;
      case ':': k = Tok::Colon; break;
      case '.': k = Tok::Dot; break;
      case '^': k = Tok::Caret; break;
      case '@': k = Tok::At; break;
      case '?': k = Tok::Question; break;
      case '&': k = Tok::Amp; break;
      default: len = 0; break;
    }
  }
  if (two('=', '=')) {
    // "==" compares like "="; "===" also wants the same kind of value
    const bool strict = cur.at(i + 2, '=');
    k = strict ? Tok::StrictEq : Tok::Eq;
    len = strict ? 3 : 2;
  }
  // An unknown character produces no token and is stepped over, with a report only outside skipped
  // branches.
  if (len == 0) {
    if (!cur.skipping) report(MsgKind::Error, std::string("Invalid character \"") + c + "\"", t.line, t.col, cur.fname);
    cur.i = i + 1;
    return;
  }
  t.kind = k;
  t.text = src.substr(i, len);
  // the dialect's compiler places ".." at its second dot
  if (k == Tok::DotDot) ++t.col;
  cur.i = i + len;
  keepToken(cur, t);
}

}  // namespace vscript
