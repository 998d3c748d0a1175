// GoogleTest glue for tables of whole-program cases (see kirv_run.h):
//
//   class Startup : public kirv_test::CliTable {};
//   TEST_P(Startup, Runs) { kirv_test::expect_case(GetParam()); }
//   INSTANTIATE_TEST_SUITE_P(Rows, Startup, testing::ValuesIn(rows), kirv_test::row_name);
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "support/kirv_run.h"

namespace kirv_test {

class CliTable : public testing::TestWithParam<CliCase> {};

// The row's name with every character that a test name cannot hold as "_".
inline std::string row_name(const testing::TestParamInfo<CliCase>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name.empty() ? "row" + std::to_string(info.index) : name;
}

// run, when not null, receives what the run printed and its status.
inline void expect_case(const CliCase& row, RunResult* run = nullptr) {
  const std::string problems = check_case(row, run);
  if (problems.empty()) return;
  std::string command = "Kirv";
  for (const std::string& arg : row.args) command += " " + arg;
  ADD_FAILURE() << command << "\n" << problems;
}

}  // namespace kirv_test
