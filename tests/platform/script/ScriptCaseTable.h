// The case tables the script tests share: a case's name, its source and the text expected (the
// program's output, or the compiler's messages one per line), compared with LF line ends.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ScriptSuite.h"

namespace scriptcases {

struct Case {
  const char* name;
  const char* source;
  const char* expected;  // output, or the compiler's messages (one per line) for rejected scripts
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// CR LF read as LF.
inline std::string lf(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

// The compiler's messages as the rejecting suite folders see them (compiled only, pedantic hints).
inline std::string messages(const char* src) {
  std::string out;
  for (char c : vscript::suiteCompileMessages(src))
    if (c != '\r') out += c;
  return out;
}

}  // namespace scriptcases

// A parameterised table Suite of Cases, each compiled only and its messages compared.
#define CASE_TABLE(Suite, ...)                                                                        \
  class Suite : public testing::TestWithParam<scriptcases::Case> {};                                  \
  TEST_P(Suite, Messages) { EXPECT_EQ(scriptcases::messages(GetParam().source), GetParam().expected); } \
  INSTANTIATE_TEST_SUITE_P(Script, Suite, testing::Values(__VA_ARGS__),                               \
                           [](const testing::TestParamInfo<scriptcases::Case>& i) { return std::to_string(i.index); })
