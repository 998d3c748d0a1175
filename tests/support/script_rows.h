// Tables of whole-program cases written as shell scripts, so that
// redirections, links, mounts, users and strace are set up as a user sets
// them up:
//
//   class Rows : public testing::TestWithParam<kirv_test::ScriptCase> {};
//   TEST_P(Rows, Hold) {
//     kirv_test::WorkDir dir;
//     EXPECT_EQ(kirv_test::run_bash(dir.root(), GetParam().body), GetParam().out);
//   }
//   INSTANTIATE_TEST_SUITE_P(Rows, Rows, testing::ValuesIn(rows), kirv_test::script_row_name);
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include "support/kirv_run.h"

namespace kirv_test {

struct ScriptCase {
  std::string name;
  std::string body;
  std::string out;  // what the script prints
  bool needs_root = false;
};

inline std::ostream& operator<<(std::ostream& stream, const ScriptCase& row) {
  return stream << row.name;
}

inline std::string script_row_name(const testing::TestParamInfo<ScriptCase>& info) {
  return info.param.name;
}

// Writes script to <root>/row.sh and runs it with bash; gives what it
// printed (standard output and standard error together), followed by
// "[script status N]" where it did not end with status 0.
inline std::string run_bash(const std::string& root, const std::string& script) {
  const std::string script_path = root + "/row.sh";
  const std::string out_path = root + "/row.out";
  std::ofstream(script_path) << script;
  const std::string command = "bash '" + script_path + "' > '" + out_path + "' 2>&1";
  const int status = std::system(command.c_str());
  std::string out = read_file(out_path);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    out += "[script status " + std::to_string(status) + "]\n";
  }
  return out;
}

}  // namespace kirv_test
