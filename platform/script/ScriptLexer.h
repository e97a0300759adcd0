// Splits script text into tokens; expands include directives and conditional blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vscript {

class Messages;
enum class MsgKind;

enum class Tok : uint8_t {
  End,
  Ident,
  Int,
  Float,
  Str,
  // symbols
  Assign,
  PlusAssign,
  MinusAssign,
  MulAssign,
  DivAssign,
  Plus,
  Minus,
  Star,
  Slash,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Comma,
  Semi,
  Colon,
  Dot,
  DotDot,
  Caret,
  At,
  Question,
  DoubleQuestion,
  PlusPlus,
  MinusMinus,
  Arrow,
  StrictEq,
  Amp,  // "&" not followed by a name
  // {$IF expr} blocks the compiler decides where it meets them (the expression names declarations
  // or constants): the text holds the expression
  CondIf,
  CondElse,
  CondEnd,
  CondMsg  // a hint, warning or error directive inside such a block: "hint", "warning" or "error", a newline, the text
};
inline bool isCondToken(Tok k) { return k == Tok::CondIf || k == Tok::CondElse || k == Tok::CondEnd || k == Tok::CondMsg; }

struct Token {
  Tok kind = Tok::End;
  int line = 0, col = 0, file = 0;
  std::string text;   // identifier as written, or string value
  std::string lower;  // identifier lower-cased
  int64_t ival = 0;
  double fval = 0;
  bool escaped = false;  // written "&name"
  int offset = 0, endOffset = 0;  // byte range of the token in its file's text
};

// A file read by the compiler (index 0 is the main text, which has no name).
struct SourceFile {
  std::string name;
  std::string path;
  double modified = 0;  // TDateTime of the file when read
  std::string text;     // the text compiled (contract messages quote it)
};

// Resolves an include name to its text; returns false when not found.
using IncludeResolver = std::function<bool(const std::string& name, std::string& path, std::string& text, double& modified)>;

class Lexer {
 public:
  Lexer(Messages& msgs, std::vector<SourceFile>& files, IncludeResolver resolver);
  // Tokenises a whole text (file index 0) and every file it includes.
  std::vector<Token> run(const std::string& text);
  std::set<std::string> defines;
  // For each message reported, the index of the token read next when it was found: a compiler that
  // stops before that token never met the message.
  const std::vector<size_t>& messageTokens() const { return messageTokens_; }
  // The {$HINTS} level from a token on (0 off, 1 normal, 2 strict, 3 pedantic), in token order.
  const std::vector<std::pair<size_t, int>>& hintLevels() const { return hintLevels_; }
  // A {$FATAL} or an unclosed directive was met: nothing after it is read.
  bool fatal() const { return fatal_; }
  // Whether a message of the lexer says the text could not be cut into tokens there (the compile ends).
  static bool endsCompile(const std::string& text);

 private:
  void report(MsgKind kind, const std::string& text, int line, int col, const std::string& file);
  void setHintLevel(int level);
  struct Cursor;
  void lexFile(const std::string& text, int file, int depth);
  // Each reads one token (or comment) at the cursor and moves past it.
  bool skipComment(Cursor& cur);  // false when no comment starts here
  void lexName(Cursor& cur, Token& t);
  void lexNumber(Cursor& cur, Token& t);
  void lexMultiLineString(Cursor& cur, Token& t);
  void lexString(Cursor& cur, Token& t);
  void lexSymbol(Cursor& cur, Token& t);
  void keepToken(Cursor& cur, Token& t);  // keeps the token unless a conditional block skips it
  void noteUnread(const Cursor& cur, const Token& t);  // a token of the main text that could not be read
  bool directive(const std::string& body, int file, int line, int col, int depth, bool& skipping,
                 std::vector<int>& condStack);
  // {$IF} text with Defined(name) replaced by True or False from the defines here.
  std::string substituteDefined(const std::string& expr) const;
  // The value "{$I %NAME%}" stands for, as a token; false for a name that is none.
  bool includeValue(const std::string& name, int file, int line, int col);
  void emitCond(Tok kind, const std::string& text, int file, int line, int col);
  Messages& msgs_;
  std::vector<SourceFile>& files_;
  IncludeResolver resolver_;
  std::vector<Token> out_;
  std::vector<size_t> messageTokens_;
  // Where each open conditional block was opened and where it was last opened or switched by {$ELSE}
  // (the directive's word and its argument), with the count of skipped tokens at that point.
  struct CondPos {
    int line = 0, col = 0;        // the opening directive's word
    int lastLine = 0, lastCol = 0;
    int argLine = 0, argCol = 0;
    size_t skippedAt = 0;
  };
  std::vector<CondPos> condPos_;
  size_t skipped_ = 0;  // tokens left out by conditional blocks so far
  std::map<std::string, std::string> onceSeen_;  // path of each included file, and the name it was first given
  bool hintsOn_ = true;
  bool warningsOn_ = true;
  int unreadLine_ = 0, unreadCol_ = 0;  // the last one of those
  std::vector<std::pair<bool, bool>> switchStack_;  // {$PUSH}ed hint and warning switches
  std::vector<int> levelStack_;                      // and hint levels
  int hintLevel_ = 3;
  std::vector<std::pair<size_t, int>> hintLevels_;
  bool fatal_ = false;
};

}  // namespace vscript
