#include "ScriptSuite.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ScriptEngine.h"

namespace vscript {

namespace {

std::string readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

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

std::string suiteOutput(const std::string& source, bool pedanticHints, bool shadowHints) {
  ScriptEngine engine;
  EngineCompileOptions co;
  co.pedanticHints = pedanticHints;
  co.shadowHints = pedanticHints && shadowHints;
  std::shared_ptr<CompiledProgram> prog;
  try {
    prog = engine.compile(source, co);
  } catch (const ScriptEngineError& e) {
    return std::string("Script compilation failed.\r\n") + ScriptEngineError::className() + ": " + e.what() + "\r\n";
  }
  std::string result;
  Messages runMsgs;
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
  if (prog->messages().empty() && runMsgs.empty()) return result;
  return "Errors >>>>\r\n" + prog->messages().asText() + runMsgs.asText() + "Result >>>>\r\n" + result;
}

bool suiteFolderWantsPedanticHints(const std::string& folder) {
  std::filesystem::path p(folder);
  std::string name = p.filename().string();
  if (name.empty()) name = p.parent_path().filename().string();
  return name == "SimpleScripts" || (name.size() > 4 && name.compare(name.size() - 4, 4, "Pass") == 0);
}

std::vector<SuiteResult> runSuiteFolder(const std::string& folder, bool pedanticHints) {
  std::vector<std::string> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".pas") files.push_back(it->path().string());
  std::sort(files.begin(), files.end());
  std::string folderName = std::filesystem::path(folder).filename().string();
  if (folderName.empty()) folderName = std::filesystem::path(folder).parent_path().filename().string();
  std::vector<SuiteResult> out;
  for (const std::string& f : files) {
    SuiteResult r;
    r.name = folderName + "/" + std::filesystem::path(f).filename().string();
    std::string txt = f.substr(0, f.size() - 4) + ".txt";
    r.expected = std::filesystem::exists(txt) ? normalise(scriptTextToUtf8(readAll(txt))) : std::string();
    // the language-feature folders ("...Pass") check the case of names but not shadowing
    r.actual = normalise(suiteOutput(scriptTextToUtf8(readAll(f)), pedanticHints, folderName == "SimpleScripts"));
    // many expected files lost their final line break; the output's last one is not held against it
    if (!r.expected.empty() && r.expected.back() != '\n' && !r.actual.empty() && r.actual.back() == '\n')
      r.actual.pop_back();
    r.passed = r.actual == r.expected;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace vscript
