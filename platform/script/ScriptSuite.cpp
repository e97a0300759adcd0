/*
 * Runs a folder of .pas test scripts and compares each one with its .txt expected text. Folders
 * named as failure suites are only compiled, with every hint kind on, and the message text is
 * compared. Other scripts are compiled and run through the engine, and their output is compared,
 * framed by any compile and run messages. Both texts are normalised first, and the actual text
 * loses its final line break when the expected text has none. Results come back in sorted
 * file-path order.
 */
#include "ScriptSuite.h"

#include <algorithm>
#include <filesystem>

#include "ScriptEngine.h"
#include "ScriptInterpreter.h"
#include "ScriptLexer.h"
#include "ScriptParser.h"
#include "ScriptProgramData.h"
#include "ScriptRegularFile.h"

namespace vscript {

namespace {

// a FIFO or device among the scripts is read as empty rather than hanging the runner
std::string readAll(const std::string& path) {
  std::string text, error;
  return readRegularFile(path, text, error) ? text : std::string();
}

// Drops a leading UTF-8 byte order mark and turns each CRLF into LF by skipping the CR; a lone CR
// stays, so "a\r\nb\r" becomes "a\nb\r".
std::string normalise(std::string s) {
  if (s.size() >= 3 && static_cast<unsigned char>(s[0]) == 0xEF && static_cast<unsigned char>(s[1]) == 0xBB &&
      static_cast<unsigned char>(s[2]) == 0xBF)
    s.erase(0, 3);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  return out;
}

}  // namespace

std::string suiteOutput(const std::string& source, bool pedanticHints, bool shadowHints, const std::string& folder) {
  ScriptEngine engine;
  if (!folder.empty()) engine.scriptPaths.push_back(folder);
  EngineCompileOptions co;
  co.pedanticHints = pedanticHints;
  // Shadow hints apply only together with pedantic hints; shadowHints alone is ignored.
  co.shadowHints = pedanticHints && shadowHints;
  std::shared_ptr<CompiledProgram> prog;
  try {
    prog = engine.compile(source, co);
  } catch (const ScriptEngineError& e) {
    // A compile that throws yields this fixed text instead of any collected messages.
    return std::string("Script compilation failed.\r\n") + ScriptEngineError::className() + ": " + e.what() + "\r\n";
  }
  std::string result;
  Messages runMsgs;
  // Only errors stop the run; a program with hints or warnings still runs.
  if (!prog->hasErrors()) {
    RunOptions ro;
    ro.stepBudget = 20000000;
    try {
      RunResult r = prog->run(ro);
      result = r.output;
      runMsgs = r.messages;
    } catch (const ScriptEngineError& e) {
      runMsgs.add(MsgKind::RuntimeError, e.what(), 0, 0);
    }
  }
  // Clean output alone is returned only when neither compiling nor running produced any message.
  if (prog->messages().empty() && runMsgs.empty()) return result;
  return "Errors >>>>\r\n" + prog->messages().asText() + runMsgs.asText() + "Result >>>>\r\n" + result;
}

std::string suiteCompileMessages(const std::string& source, const std::string& folder) {
  // compiled here rather than through the engine: only this mode wants the strict hints
  auto pd = std::make_shared<ProgramData>();
  // The empty first entry keeps file index 0 nameless, which the raise handler below relies on.
  pd->files.push_back(SourceFile{});
  try {
    Messages lexMsgs;
    Lexer lx(lexMsgs, pd->files, includeResolver(folder.empty() ? std::vector<std::string>{} : std::vector<std::string>{folder}));
    std::vector<Token> toks = lx.run(source);
    CompileOptions co;
    co.pedanticHints = true;
    co.shadowHints = true;
    co.strictHints = true;
    // the reference compiles these texts under no file name
    co.unitNameWarning = false;
    Parser parser(*pd, std::move(toks), co);
    parser.finalDefines = lx.defines;
    parser.setLexerMessages(lx, lexMsgs);
    parser.declareBuiltins();
    try {
      parser.parseProgram();
    } catch (EngineFault&) {
      // A fault that follows reported errors is swallowed so those errors are returned; with no
      // errors it reaches the outer handler.
      if (!pd->msgs.hasErrors()) throw;
    } catch (ScriptRaise& r) {
      std::string file = r.file > 0 && static_cast<size_t>(r.file) < pd->files.size() ? pd->files[r.file].name : "";
      pd->msgs.error("Invalid constant expression: " + r.message, r.line, r.col, file);
    }
  } catch (EngineFault& f) {
    // This also catches faults from lexing and parser setup.
    return std::string("Script compilation failed.\r\n") + ScriptEngineError::className() + ": " + f.message + "\r\n";
  }
  return pd->msgs.asText();
}

namespace {

std::string folderName(const std::string& folder) {
  std::filesystem::path p(folder);
  std::string name = p.filename().string();
  // With a trailing slash, as in "a/SimpleScripts/", the filename is empty and the parent's name
  // "SimpleScripts" is used.
  if (name.empty()) name = p.parent_path().filename().string();
  return name;
}

bool endsWith(const std::string& s, const char* tail) {
  size_t n = std::char_traits<char>::length(tail);
  // The name must be longer than the tail, so "Pass" by itself does not match.
  return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

bool suiteFolderWantsPedanticHints(const std::string& folder) {
  std::string name = folderName(folder);
  return name == "SimpleScripts" || endsWith(name, "Pass") || suiteFolderIsFailure(folder);
}

bool suiteFolderIsFailure(const std::string& folder) {
  std::string name = folderName(folder);
  return name == "FailureScripts" || endsWith(name, "Fail");
}

std::vector<SuiteResult> runSuiteFolder(const std::string& folder, bool pedanticHints) {
  std::vector<std::string> files;
  std::error_code ec;
  // A listing error simply ends the scan with whatever was gathered; nothing is reported.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".pas") files.push_back(it->path().string());
  std::sort(files.begin(), files.end());
  const std::string name = folderName(folder);
  const bool failure = suiteFolderIsFailure(folder);
  std::vector<SuiteResult> out;
  for (const std::string& f : files) {
    SuiteResult r;
    r.name = name + "/" + std::filesystem::path(f).filename().string();
    // Swaps the ".pas" extension, so "dir/x.pas" looks for "dir/x.txt".
    std::string txt = f.substr(0, f.size() - 4) + ".txt";
    const bool hasExpected = std::filesystem::exists(txt);
    r.expected = hasExpected ? normalise(scriptTextToUtf8(readAll(txt))) : std::string();
    if (failure) {
      r.actual = normalise(suiteCompileMessages(scriptTextToUtf8(readAll(f)), folder));
      if (!r.expected.empty() && r.expected.back() != '\n' && !r.actual.empty() && r.actual.back() == '\n')
        r.actual.pop_back();
      // without an expected text, any message at all is the rejection asked for
      r.passed = hasExpected ? r.actual == r.expected : !r.actual.empty();
      out.push_back(std::move(r));
      continue;
    }
    // the language-feature folders ("...Pass") check the case of names but not shadowing
    r.actual = normalise(suiteOutput(scriptTextToUtf8(readAll(f)), pedanticHints, name == "SimpleScripts", folder));
    // many expected files lost their final line break; the output's last one is not held against it
    if (!r.expected.empty() && r.expected.back() != '\n' && !r.actual.empty() && r.actual.back() == '\n')
      r.actual.pop_back();
    // The comparison is exact after normalising, so any other difference in whitespace or case
    // fails the script.
    r.passed = r.actual == r.expected;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace vscript
