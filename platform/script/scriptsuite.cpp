// scriptsuite [-v] [--passing FILE] FOLDER...: runs every script of the folders and compares its output.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ScriptSuite.h"

int main(int argc, char** argv) {
  bool verbose = false;
  std::string passingFile;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    // Any other argument is a folder, and so is a trailing --passing that has no file after it.
    if (std::strcmp(argv[i], "-v") == 0) verbose = true;
    else if (std::strcmp(argv[i], "--passing") == 0 && i + 1 < argc) passingFile = argv[++i];
    else folders.push_back(argv[i]);
  }
  if (folders.empty()) {
    std::fprintf(stderr, "usage: scriptsuite [-v] [--passing FILE] FOLDER...\n");
    // Exit status is 2 for bad usage, 1 when any script failed and 0 otherwise.
    return 2;
  }
  int passed = 0, failed = 0;
  std::vector<std::string> passing;
  for (const std::string& f : folders) {
    int fp = 0, ff = 0;
    for (const vscript::SuiteResult& r : vscript::runSuiteFolder(f, vscript::suiteFolderWantsPedanticHints(f))) {
      if (r.passed) {
        ++fp;
        passing.push_back(r.name);
      } else {
        ++ff;
        std::printf("FAIL %s\n", r.name.c_str());
        if (verbose) std::printf("--- expected\n%s\n--- actual\n%s\n---\n", r.expected.c_str(), r.actual.c_str());
      }
    }
    // Each folder's tally goes to stderr, for example "tests: 9/10"; the grand total goes to
    // stdout at the end.
    std::fprintf(stderr, "%s: %d/%d\n", f.c_str(), fp, fp + ff);
    passed += fp;
    failed += ff;
  }
  if (!passingFile.empty()) {
    // Writes the passing names one per line, in the order the scripts ran; the file is rewritten
    // even when nothing passed.
    std::ofstream out(passingFile);
    for (const std::string& n : passing) out << n << "\n";
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
