// The list of hints, warnings and errors a compilation or a run produced.
#pragma once

#include <string>
#include <vector>

namespace vscript {

// Error: a syntax or type error; SemanticError: one about what the program would do ("Error: ...");
// CompileError: one the script raises on itself ({$FATAL}, "Compile Error: ...").
enum class MsgKind { Hint, Warning, Error, RuntimeError, SemanticError, CompileError };

struct Message {
  MsgKind kind = MsgKind::Error;
  std::string text;
  std::string file;  // empty for the main text
  int line = 0, col = 0;
  std::vector<std::string> trace;  // run-time errors: the calls the error passed through, innermost first
  // "Hint: x [line: 1, column: 2]" as the message list shows it.
  std::string asText() const;
};

class Messages {
 public:
  void add(MsgKind kind, const std::string& text, int line, int col, const std::string& file = {});
  // Adds an error even where one that says the text could not be read was given (the next expected sign).
  void addFollowUp(const std::string& text, int line, int col, const std::string& file = {}) {
    items_.push_back(Message{MsgKind::Error, text, file, line, col, {}});
  }
  void hint(const std::string& t, int line, int col, const std::string& f = {}) { add(MsgKind::Hint, t, line, col, f); }
  void warning(const std::string& t, int line, int col, const std::string& f = {}) { add(MsgKind::Warning, t, line, col, f); }
  void error(const std::string& t, int line, int col, const std::string& f = {}) { add(MsgKind::Error, t, line, col, f); }
  void setLastTrace(std::vector<std::string> trace) {
    if (!items_.empty()) items_.back().trace = std::move(trace);
  }
  bool hasErrors() const;
  int errorCount() const;
  const std::vector<Message>& items() const { return items_; }
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  // Drops the messages added after the first n (a parse attempt that was taken back).
  void truncate(size_t n) {
    if (n < items_.size()) items_.resize(n);
  }
  // Every message, one per line, each line ended by CRLF.
  std::string asText() const;

 private:
  std::vector<Message> items_;
};

}  // namespace vscript
