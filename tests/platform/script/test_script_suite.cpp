// The ratchet: every script listed in the baseline must keep passing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

#include "ScriptSuite.h"

namespace {

// Only the folders the baseline names are run. An entry's folder is the text before its first
// slash, so "ArraysFail/exact.pas" runs ArraysFail. An entry with no slash is taken whole as a
// folder name, because find gives npos and substr then keeps the entire line.
TEST(ScriptSuite, BaselineScriptsStillPass) {
  const std::string dir = SCRIPT_SUITE_DIR;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "script suite not present at " << dir;
  std::ifstream in(SCRIPT_SUITE_BASELINE);
  ASSERT_TRUE(in) << "baseline file missing";
  std::set<std::string> baseline;
  std::set<std::string> folders;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    baseline.insert(line);
    folders.insert(line.substr(0, line.find('/')));
  }
  // An empty baseline fails here instead of passing with nothing checked.
  ASSERT_FALSE(baseline.empty());
  std::map<std::string, bool> results;
  for (const std::string& f : folders) {
    std::string path = dir + "/" + f;
    // Results are keyed by name, so names must match the baseline's folder/file form. Whether
    // pedantic hints are on is asked for each folder separately.
    for (const vscript::SuiteResult& r : vscript::runSuiteFolder(path, vscript::suiteFolderWantsPedanticHints(path)))
      results[r.name] = r.passed;
  }
  // Scripts that run but are not listed are never checked, so a newly passing script cannot fail
  // this test. A listed name with no result stops the test at once.
  for (const std::string& name : baseline) {
    auto it = results.find(name);
    ASSERT_NE(it, results.end()) << name << " is listed but was not found";
    EXPECT_TRUE(it->second) << name << " used to pass";
  }
}

void writeFile(const std::filesystem::path& p, const std::string& text) {
  // Binary mode keeps the \r\n line ends written below exactly as given.
  std::ofstream f(p, std::ios::binary);
  f << text;
}

TEST(ScriptSuite, FailureFoldersCompareTheCompilerMessagesAlone) {
  // The process id keeps concurrent runs from sharing one directory.
  const auto root = std::filesystem::temp_directory_path() / ("vireldo-suite-" + std::to_string(::getpid()));
  const auto dir = root / "ArraysFail";
  std::filesystem::create_directories(dir);
  // every message, hints too, one per line; the script is never run
  writeFile(dir / "exact.pas", "var i := 1;\nPrintLn(I);\nvar s : String := 1;\n");
  writeFile(dir / "exact.txt",
            "Hint: \"I\" does not match case of declaration (\"i\") [line: 2, column: 9]\r\n"
            "Syntax Error: Incompatible types: Cannot assign \"Integer\" to \"String\" [line: 3, column: 7]\r\n");
  // no expected text: any message at all is the rejection asked for
  writeFile(dir / "anything.pas", "var a : array of Integer;\na.SetLength;\n");
  writeFile(dir / "clean.pas", "PrintLn('fine');\n");
  writeFile(dir / "wrong.pas", "var s : String := 1;\n");
  writeFile(dir / "wrong.txt", "Syntax Error: Something else [line: 1, column: 1]\r\n");
  // FailureScripts and ArrayPass are never created, so these answers come from the path alone.
  ASSERT_TRUE(vscript::suiteFolderIsFailure(dir.string()));
  ASSERT_TRUE(vscript::suiteFolderIsFailure((root / "FailureScripts").string()));
  ASSERT_FALSE(vscript::suiteFolderIsFailure((root / "ArrayPass").string()));
  std::map<std::string, vscript::SuiteResult> got;
  for (vscript::SuiteResult& r : vscript::runSuiteFolder(dir.string(), true)) got[r.name] = r;
  // The directory is removed before the assertions, so a failing ASSERT still leaves no files
  // behind.
  std::filesystem::remove_all(root);
  // Four scripts give results; the .txt files only hold expected messages.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(got["ArraysFail/exact.pas"].passed) << got["ArraysFail/exact.pas"].actual;
  EXPECT_TRUE(got["ArraysFail/anything.pas"].passed);
  EXPECT_FALSE(got["ArraysFail/clean.pas"].passed);
  EXPECT_FALSE(got["ArraysFail/wrong.pas"].passed);
  // The report for wrong.pas holds the compiler's messages alone, with no "Errors >>>>" marker.
  EXPECT_EQ(got["ArraysFail/wrong.pas"].actual.find("Errors >>>>"), std::string::npos);
}

}  // namespace
