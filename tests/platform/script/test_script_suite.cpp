// The ratchet: every script listed in the baseline must keep passing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "ScriptSuite.h"

namespace {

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
  ASSERT_FALSE(baseline.empty());
  std::map<std::string, bool> results;
  for (const std::string& f : folders) {
    std::string path = dir + "/" + f;
    for (const vscript::SuiteResult& r : vscript::runSuiteFolder(path, vscript::suiteFolderWantsPedanticHints(path)))
      results[r.name] = r.passed;
  }
  for (const std::string& name : baseline) {
    auto it = results.find(name);
    ASSERT_NE(it, results.end()) << name << " is listed but was not found";
    EXPECT_TRUE(it->second) << name << " used to pass";
  }
}

}  // namespace
