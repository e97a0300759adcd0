// Runs folders of test scripts against their expected output (".txt" beside each ".pas").
#pragma once

#include <string>
#include <vector>

namespace vscript {

struct SuiteResult {
  std::string name;  // "Folder/script.pas"
  bool passed = false;
  std::string actual;
  std::string expected;
};

// Compiles and runs one script and builds its output as the reference runner does; includes are
// looked for in folder (none when empty).
std::string suiteOutput(const std::string& source, bool pedanticHints, bool shadowHints = true,
                        const std::string& folder = {});
// Compiles only (pedantic hints on) and gives every compiler message, one per CRLF-ended line.
std::string suiteCompileMessages(const std::string& source, const std::string& folder = {});
// Every .pas of a folder, sorted by name; a failure folder's scripts are compiled only.
std::vector<SuiteResult> runSuiteFolder(const std::string& folder, bool pedanticHints);
// Whether the folder is run with pedantic hints (SimpleScripts and the "...Pass" folders).
bool suiteFolderWantsPedanticHints(const std::string& folder);
// Whether the folder holds scripts the compiler must reject (FailureScripts and the "...Fail" folders).
bool suiteFolderIsFailure(const std::string& folder);

}  // namespace vscript
