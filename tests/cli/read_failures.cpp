// A read of an input that fails, at the first read of the file or after a
// part of it was read: the run ends with "Can not read the file <path>:
// <reason>!" and status 1 before it writes anything, whatever kind of input
// the file is and however it is named. Each row is a shell script that makes
// one read of one file fail with strace, as the file system or a pipe would
// fail it.
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/kirv_run.h"
#include "support/script_rows.h"

namespace {

using kirv_test::ScriptCase;
using kirv_test::WorkDir;

// The stream reads in blocks of this many bytes: the fixtures are larger,
// so that the second read of each comes after a part of it was read.
constexpr size_t kBlock = 8192;

// head, then lines of "x" (no section tag), then tail, so that the first
// block ends into_tail bytes into tail.
std::string padded(const std::string& head, const std::string& tail, size_t into_tail) {
  std::string text = head;
  const size_t end = kBlock - into_tail;
  while (text.size() + 80 < end) text += std::string(79, 'x') + "\n";
  text += std::string(end - text.size() - 1, 'x') + "\n";
  return text + tail;
}

// A solution of a.pdb and b.pdb (40 residues each, b moved by 3 along x)
// that aligns each residue with its own; the first block ends inside the
// section named.
std::string solution(const std::string& section, size_t into) {
  std::string alignment = "[Alignment]\n";
  for (int k = 0; k < 40; ++k) {
    alignment += kirv_test::format(" %3d", k);
    if ((k + 1) % 20 == 0) alignment += "\n";
  }
  const std::string head = "[Abstact]\nAlignment result of a.pdb AND b.pdb\n";
  const std::string tail = "\n[Result]\n 0.000000 40\n\n" + alignment +
                           "\n\n[Translation]\n -3.000000 0.000000 0.000000\n\n"
                           "[Rotation]\n 1.000000 0.000000 0.000000\n"
                           " 0.000000 1.000000 0.000000\n 0.000000 0.000000 1.000000\n\n";
  return padded(head, tail, tail.find(section) + section.size() + into);
}

// Pocket 1 of chain A: 130 alpha carbons of the curve of the PDB fixtures.
std::string pocket_file(double shift) {
  std::string text;
  for (int i = 0; i < 130; ++i) {
    double x, y, z;
    kirv_test::curve_point(i, x, y, z);
    text += kirv_test::pocket_line(i + 1, " CA ", kirv_test::residue_name_at(i), 'A', i + 1,
                                   x + shift, y, z, 1);
  }
  return text;
}

// A configuration file of some 20 KiB: comment lines around one setting.
std::string config_file() {
  std::string text;
  for (int i = 0; i < 250; ++i) text += "# " + std::string(77, 'c') + "\n";
  text += "lambda = 5\n";
  for (int i = 0; i < 10; ++i) text += "# " + std::string(77, 'c') + "\n";
  return text;
}

// Writes the fixtures into ../fx (a.pdb, b.pdb, a.poc, b.poc: chains and
// pockets; s.sol: a solution whose first block ends inside the alignment;
// r.sol: one whose first block ends inside the rotation; k.cfg: a
// configuration) and runs body with bash in the working folder, which holds
// copies of them; gives what it printed (standard output and standard error
// together). In the script:
//   fail FILE ERROR N ARGS...  runs Kirv --nologo ARGS with the Nth read of
//                              FILE (stdin: standard input) failing with
//                              ERROR, and prints its status and what it
//                              printed
//   reads FILE ARGS...         runs Kirv --nologo ARGS and prints its status
//                              and the number of reads of FILE
//   kept                       names each fixture that is not as it was,
//                              and lists the folder
std::string run_script(const WorkDir& dir, const std::string& body) {
  const std::string fixtures = dir.root() + "/fx/";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.pdb", kirv_test::backbone_protein("1AAA", 0.0, 40)},
      {"b.pdb", kirv_test::backbone_protein("2BBB", 3.0, 40)},
      {"a.poc", pocket_file(0.0)},
      {"b.poc", pocket_file(3.0)},
      {"s.sol", solution("[Alignment]\n", 100)},
      {"r.sol", solution("[Rotation]\n", 40)},
      {"k.cfg", config_file()},
  };
  ::mkdir(fixtures.c_str(), 0755);
  for (const auto& file : files) {
    std::ofstream(fixtures + file.first, std::ios::binary) << file.second;
    dir.write(file.first, file.second);
  }
  const std::string script =
      "set -u\n"
      "export LC_ALL=C\n"
      // LeakSanitizer cannot run under ptrace.
      "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n"
      "K='" KIRV_BINARY "'\n"
      "W='" + dir.path() + "'\n"
      "cd \"$W\"\n"
      // The file "stdin" is the pipe (or file) of standard input.
      "path_of() {\n"
      "  if [ \"$1\" = stdin ]; then readlink /proc/self/fd/0; else echo \"$W/$1\"; fi\n"
      "}\n"
      "fail() {\n"
      "  local file=$1 error=$2 when=$3; shift 3\n"
      "  strace -qq -o /dev/null -P \"$(path_of \"$file\")\" -e trace=read \\\n"
      "    -e inject=read:error=$error:when=$when \"$K\" --nologo \"$@\" > ../out 2> ../err\n"
      "  echo \"status $?\"; cat ../out ../err\n"
      "}\n"
      "look_fails() {\n"
      "  local file=$1; shift\n"
      "  strace -qq -o /dev/null -P \"$(path_of \"$file\")\" -e trace=newfstatat \\\n"
      "    -e inject=newfstatat:error=EIO:when=1 \"$K\" --nologo \"$@\" > ../out 2> ../err\n"
      "  echo \"status $?\"; cat ../out ../err\n"
      "}\n"
      "reads() {\n"
      "  local file=$1; shift\n"
      "  strace -qq -o ../trace -P \"$(path_of \"$file\")\" -e trace=read \"$K\" --nologo \"$@\" "
      "> /dev/null 2>&1\n"
      "  echo \"status $?\"; echo \"reads $(grep -c '^read(' ../trace)\"\n"
      "}\n"
      "kept() {\n"
      "  for f in ../fx/*; do cmp -s \"$f\" \"${f##*/}\" || echo \"${f##*/} changed\"; done\n"
      "  ls -A\n"
      "}\n" +
      body;
  return kirv_test::run_bash(dir.root(), script);
}


void check(const ScriptCase& row) {
  WorkDir dir;
  EXPECT_EQ(run_script(dir, row.body), row.out);
}

const std::string kFixtures = "a.pdb\na.poc\nb.pdb\nb.poc\nk.cfg\nr.sol\ns.sol\n";

// One kind of input: the file whose read fails, the name the run knows it
// by, the arguments of the run, the reads of the file in a clean run, and
// shell around the run: lines before and after it (a FIFO to make and
// feed, say, and to remove afterwards) and the start of its command line
// (a pipe into it).
struct InputKind {
  std::string name;
  std::string file;
  std::string shown;
  std::string args;
  int clean_reads = 3;
  std::string before = "";
  std::string after = "";
  std::string listing = kFixtures;
  std::string feed = "";
};

const std::vector<InputKind> kKinds = {
    // The reader stops at END, the last line: no read finds the end of the
    // file.
    {"chain_file", "a.pdb", "a.pdb", "a.pdb b.pdb --output-solution out.sol --output-pdb out.pdb",
     2},
    {"pocket_file", "a.poc", "a.poc", "-p a.poc:1 b.poc:1 --output-solution out.sol"},
    {"evaluated_solution", "s.sol", "s.sol",
     "--evaluate s.sol a.pdb b.pdb --output-solution out.sol"},
    {"solution_improved_in_place", "r.sol", "r.sol",
     "--improve r.sol a.pdb b.pdb --output-solution r.sol"},
    {"config_option", "k.cfg", "k.cfg", "-c k.cfg a.pdb b.pdb --output-solution out.sol", 4},
    {"default_config", "Kirv.cfg", "Kirv.cfg", "a.pdb b.pdb --output-solution out.sol", 4,
     "cp k.cfg Kirv.cfg", "cmp -s k.cfg Kirv.cfg || echo 'Kirv.cfg changed'",
     "Kirv.cfg\n" + kFixtures},
    {"chain_through_a_fifo", "f.pdb", "f.pdb", "f.pdb b.pdb --output-solution out.sol", 2,
     "mkfifo f.pdb; cat a.pdb > f.pdb 2> /dev/null & feeder=$!",
     "wait $feeder; rm f.pdb"},
    {"solution_through_dev_fd_3", "s.sol", "/dev/fd/3",
     "--evaluate /dev/fd/3 a.pdb b.pdb --output-solution out.sol 3< s.sol"},
    {"config_through_a_pipe", "stdin", "/dev/stdin",
     "-c /dev/stdin a.pdb b.pdb --output-solution out.sol", 4, "", "", kFixtures, "cat k.cfg | "},
};

// A read that fails, for each kind: the first read of the file, and its
// second, after the first block; the row "clean" of a kind shows that its
// run succeeds and how often it reads the file (twice at least).
std::vector<ScriptCase> read_failure_rows() {
  std::vector<ScriptCase> rows;
  for (const InputKind& kind : kKinds) {
    const std::string around_before = kind.before.empty() ? "" : kind.before + "\n";
    const std::string around_after = kind.after.empty() ? "" : kind.after + "\n";
    rows.push_back(
        {kind.name + "_clean",
         around_before + kind.feed + "reads " + kind.file + " " + kind.args + "\n" + around_after,
         "status 0\nreads " + std::to_string(kind.clean_reads) + "\n"});
    const struct {
      const char* error;
      const char* reason;
    } errors[] = {{"EIO", "Input/output error"}, {"EAGAIN", "Resource temporarily unavailable"}};
    // The look at the file just opened fails: a file that cannot be told
    // from the outputs is not read.
    rows.push_back({kind.name + "_look_at_the_open_file_fails",
                    around_before + kind.feed + "look_fails " + kind.file + " " + kind.args + "\n" +
                        around_after + "kept\n",
                    "status 1\nERROR: Can not open the file: " + kind.shown + "\n\n" + kind.listing});
    for (const auto& error : errors) {
      for (const int when : {1, 2}) {
        rows.push_back({kind.name + "_" + error.error + (when == 1 ? "_first_read" : "_midway"),
                        around_before + kind.feed + "fail " + kind.file + " " + error.error + " " +
                            std::to_string(when) + " " + kind.args + "\n" + around_after +
                            "kept\n",
                        "status 1\nERROR: Can not read the file " + kind.shown + ": " +
                            error.reason + "!\n\n" + kind.listing});
      }
    }
  }
  return rows;
}

class FailedRead : public testing::TestWithParam<ScriptCase> {};
TEST_P(FailedRead, EndsTheRunBeforeAnythingIsWritten) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Rows, FailedRead, testing::ValuesIn(read_failure_rows()), kirv_test::script_row_name);

// A file meets a NUL byte or a failed read, whichever comes first: no byte
// is read past either. Both files hold a NUL byte and their second read
// fails; n1.pdb has it in its first block (in line 4000 / 81 + 1 of
// 81-byte lines), n2.pdb in its second.
const std::string kNulFiles =
    "{ head -c 4000 a.pdb; printf '\\0'; tail -c +4001 a.pdb; } > n1.pdb\n"
    "{ head -c 9000 a.pdb; printf '\\0'; tail -c +9001 a.pdb; } > n2.pdb\n";

class ReadFailureAndNulByte : public testing::TestWithParam<ScriptCase> {};
TEST_P(ReadFailureAndNulByte, TheFirstMetIsTold) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadFailureAndNulByte,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"nul_byte_before_the_failed_read",
         kNulFiles + "fail n1.pdb EIO 2 n1.pdb b.pdb --output-solution out.sol; rm n?.pdb; kept\n",
         "status 1\nERROR: Can not read the file n1.pdb: line 50 holds a NUL byte, it is not a "
         "text file!\n" + kFixtures},
        {"failed_read_before_the_nul_byte",
         kNulFiles + "fail n2.pdb EIO 2 n2.pdb b.pdb --output-solution out.sol; rm n?.pdb; kept\n",
         "status 1\nERROR: Can not read the file n2.pdb: Input/output error!\n\n" + kFixtures},
    }),
    kirv_test::script_row_name);

// ---- Standard input closed when the run started ----------------------------

// The run holds a stand-in of its own at descriptor 0 (/dev/null, for
// reading), which is nothing of the caller's: every name of descriptor 0 is
// refused as a file that cannot be opened, in every role, and nothing is
// written. The neighbour, standard input open to the file, is read.
std::vector<ScriptCase> closed_input_rows() {
  // A structure input needs a "." in its name, or it is taken for a code.
  const struct {
    const char* role;
    const char* args;  // before the name
    const char* after; // after the name
    const char* fed;   // the file on standard input for the neighbour
    std::vector<std::pair<std::string, std::string>> names;
  } roles[] = {
      {"solution", "--evaluate ", " a.pdb b.pdb", "s.sol",
       {{"dev_stdin", "/dev/stdin"},
        {"dev_fd_0", "/dev/fd/0"},
        {"proc_self_fd_0", "/proc/self/fd/0"},
        {"dev_dot_stdin", "/dev/./stdin"}}},
      {"chain", "", ":A b.pdb", "a.pdb",
       {{"dev_dot_stdin", "/dev/./stdin"},
        {"dev_dot_fd_0", "/dev/./fd/0"},
        {"proc_self_dot_fd_0", "/proc/self/./fd/0"}}},
      {"configuration", "-c ", " a.pdb b.pdb", "k.cfg",
       {{"dev_stdin", "/dev/stdin"},
        {"dev_fd_0", "/dev/fd/0"},
        {"proc_self_fd_0", "/proc/self/fd/0"},
        {"dev_dot_stdin", "/dev/./stdin"}}},
  };
  std::vector<ScriptCase> rows;
  for (const auto& role : roles) {
    for (const auto& name : role.names) {
      const std::string args =
          std::string(role.args) + name.second + role.after + " --output-solution out.sol";
      rows.push_back({std::string(role.role) + "_" + name.first,
                      "\"$K\" --nologo " + args + " <&- > ../out 2> ../err\n"
                      "echo \"status $?\"; cat ../out ../err; kept\n",
                      "status 1\nERROR: Can not open the file: " + name.second + "\n\n" +
                          kFixtures});
    }
    const std::string args = std::string(role.args) + role.names.front().second + role.after +
                             " --output-solution out.sol";
    rows.push_back({std::string(role.role) + "_open_standard_input",
                    "\"$K\" --nologo -d 0 " + args + " < " + role.fed +
                        "\necho \"status $?\"; [ -s out.sol ] && echo written; rm out.sol\n",
                    "status 0\nwritten\n"});
  }
  return rows;
}

class ClosedStandardInput : public testing::TestWithParam<ScriptCase> {};
TEST_P(ClosedStandardInput, IsRefusedAsAnInput) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Rows, ClosedStandardInput, testing::ValuesIn(closed_input_rows()),
                         kirv_test::script_row_name);

}  // namespace
