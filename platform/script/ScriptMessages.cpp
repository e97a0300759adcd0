/*
 * Formats and collects the messages of a compile or a run. Each Message is rendered as a kind
 * prefix, its text, an optional bracketed position and its trace lines. Messages keeps them in the
 * order they were added and drops a repeated syntax error at the same place. Every kind other than
 * hints and warnings counts as an error.
 */
#include "ScriptMessages.h"

namespace vscript {

std::string Message::asText() const {
  std::string k;
  switch (kind) {
    case MsgKind::Hint: k = "Hint: "; break;
    case MsgKind::Warning: k = "Warning: "; break;
    case MsgKind::Error: k = "Syntax Error: "; break;
    case MsgKind::RuntimeError: k = "Runtime Error: "; break;
    case MsgKind::SemanticError: k = "Error: "; break;
    case MsgKind::CompileError: k = "Compile Error: "; break;
  }
  std::string pos;
  if (line > 0) {
    pos = " [line: " + std::to_string(line) + ", column: " + std::to_string(col);
    if (!file.empty()) pos += ", file: " + file;
    pos += "]";
  }
  std::string out = k + text + pos;
  // Trace lines follow the message itself, each on its own CRLF-separated line.
  for (const std::string& t : trace) out += "\r\n" + t;
  return out;
}

void Messages::add(MsgKind kind, const std::string& text, int line, int col, const std::string& file) {
  // The same error twice at one place helps nobody.
  if (kind == MsgKind::Error) {
    for (const Message& m : items_)
      if (m.kind == MsgKind::Error && m.line == line && m.col == col && m.file == file &&
          m.text == text)
        return;
  }
  items_.push_back(Message{kind, text, file, line, col, {}});
}

bool Messages::hasErrors() const { return errorCount() > 0; }

int Messages::errorCount() const {
  int n = 0;
  for (const Message& m : items_)
    if (m.kind != MsgKind::Hint && m.kind != MsgKind::Warning) ++n;
  return n;
}

std::string Messages::asText() const {
  std::string s;
  for (const Message& m : items_) s += m.asText() + "\r\n";
  return s;
}

}  // namespace vscript
