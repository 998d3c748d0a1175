// The files a run writes: refused when one would replace a file the run
// reads or another output, tried before the work, removed when a write
// breaks off; and a standard output that cannot be written.
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/kirv_run.h"

namespace {

using kirv_test::any;
using kirv_test::backbone_protein;
using kirv_test::FileList;
using kirv_test::lit;
using kirv_test::Pattern;
using kirv_test::RunResult;
using kirv_test::RunSetup;
using kirv_test::WorkDir;

// ---- Fixtures -------------------------------------------------------------

// Residues 1-4 of chain A in pocket 1, residues 5-8 in pocket 2.
std::string pocket_file() {
  std::string text;
  int serial = 1;
  for (int r = 1; r <= 8; ++r) {
    double x, y, z;
    kirv_test::curve_point(r, x, y, z);
    text += kirv_test::pocket_line(serial++, " CA ", "ALA", 'A', r, x, y, z, r <= 4 ? 1 : 2);
  }
  return text;
}

const FileList inputs = {
    {"a.pdb", backbone_protein("1AAA")}, {"b.pdb", backbone_protein("2BBB", 3.0)}, {"c.pdb", backbone_protein("3CCC", 1.0)}};

FileList with(FileList files, const std::string& name, const std::string& content) {
  files.push_back({name, content});
  return files;
}

// A solution for a.pdb and b.pdb that is near the best one: improved in
// place, it changes.
const std::string start_solution =
    "[Translation]\n 2.500000 0.200000 0.000000\n\n[Rotation]\n"
    " 1.000000 0.000000 0.000000\n 0.000000 1.000000 0.000000\n 0.000000 0.000000 1.000000\n\n";

const Pattern pair_summary =
    any() + lit("PairAlign: a.pdb (size=16) vs b.pdb (size=16)\n\tAligned = 16, ") + any();

std::string is_input(const std::string& output, const std::string& input) {
  return "ERROR: The output file " + output + " is the input file " + input +
         ": choose another name for the output!\n";
}

std::string one_file(const std::string& first, const std::string& second) {
  return "ERROR: The output files " + first + " and " + second +
         " are one file: choose two different names!\n";
}

std::string cannot_open(const std::string& path) {
  return "ERROR: Can not open the file: " + path + "\n\n";
}

// ---- The runner -------------------------------------------------------------

// A whole-program case: the files and links made before the run, what the
// run must print and end with, and the files that must be there afterwards
// besides the ones made (which must be unchanged unless listed there).
struct OutputCase {
  std::string name;
  std::vector<std::string> args;  // run with --nologo in front
  FileList files;
  std::string err;
  int status = 1;
  FileList after = {};  // name and exact content, or kirv_test::any_content
  FileList links = {};  // symbolic links: name -> target
  FileList hard_links = {};  // name -> an existing file
  Pattern out = lit("");
};

std::ostream& operator<<(std::ostream& stream, const OutputCase& row) { return stream << row.name; }

std::string row_name(const testing::TestParamInfo<OutputCase>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

void check(const OutputCase& row) {
  WorkDir dir;
  for (const auto& file : row.files) dir.write(file.first, file.second);
  for (const auto& link : row.links) dir.link(link.second, link.first);
  for (const auto& link : row.hard_links) {
    ASSERT_EQ(::link(dir.file(link.second).c_str(), dir.file(link.first).c_str()), 0);
  }
  std::vector<std::string> args = row.args;
  args.insert(args.begin(), "--nologo");
  const RunResult result = kirv_test::run_kirv(args, dir);

  EXPECT_EQ(result.status, row.status);
  EXPECT_TRUE(row.out.matches(result.out))
      << "standard output:\n[" << result.out << "]\ndoes not match:\n[" << row.out.describe()
      << "]";
  EXPECT_EQ(result.err, row.err);

  std::set<std::string> expected;
  for (const FileList* list : {&row.files, &row.links, &row.hard_links, &row.after}) {
    for (const auto& file : *list) expected.insert(file.first);
  }
  for (const std::string& name : dir.files()) {
    EXPECT_EQ(expected.count(name), 1u) << "unexpected file " << name;
  }
  for (const auto& file : row.after) {
    ASSERT_TRUE(dir.exists(file.first)) << "missing file " << file.first;
    if (file.second != kirv_test::any_content) {
      EXPECT_EQ(dir.read(file.first), file.second) << "file " << file.first;
    }
  }
  for (const auto& file : row.files) {
    bool rewritten = false;
    for (const auto& later : row.after) rewritten = rewritten || later.first == file.first;
    if (!rewritten) {
      EXPECT_EQ(dir.read(file.first), file.second) << "input file " << file.first << " changed";
    }
  }
}

class OutputTable : public testing::TestWithParam<OutputCase> {};

// ---- An output that is a file the run reads -----------------------------------

class OutputIsAnInput : public OutputTable {};
TEST_P(OutputIsAnInput, IsRefusedBeforeAnyWrite) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, OutputIsAnInput,
    testing::ValuesIn(std::vector<OutputCase>{
        {"pairwise_pdb", {"--output-pdb", "a.pdb", "a.pdb", "b.pdb"}, inputs,
         is_input("a.pdb", "a.pdb")},
        {"pairwise_solution", {"--output-solution", "b.pdb", "a.pdb", "b.pdb"}, inputs,
         is_input("b.pdb", "b.pdb")},
        {"multiple_pdb", {"--output-pdb", "c.pdb", "a.pdb", "b.pdb", "c.pdb"}, inputs,
         is_input("c.pdb", "c.pdb")},
        {"multiple_solution", {"--output-solution", "a.pdb", "a.pdb", "b.pdb", "c.pdb"}, inputs,
         is_input("a.pdb", "a.pdb")},
        // The input named is the first that the output is.
        {"input_read_twice", {"--output-pdb", "a.pdb", "a.pdb:A:1:8", "a.pdb:A:9:16"}, inputs,
         is_input("a.pdb", "a.pdb")},
        {"through_a_symbolic_link", {"--output-pdb", "out.pdb", "a.pdb", "b.pdb"}, inputs,
         is_input("out.pdb", "a.pdb"), 1, {}, {{"out.pdb", "a.pdb"}}},
        {"through_a_hard_link", {"--output-solution", "out.sol", "a.pdb", "b.pdb"}, inputs,
         is_input("out.sol", "b.pdb"), 1, {}, {}, {{"out.sol", "b.pdb"}}},
        {"input_through_a_link", {"--output-pdb", "a.pdb", "l.pdb", "b.pdb"}, inputs,
         is_input("a.pdb", "l.pdb"), 1, {}, {{"l.pdb", "a.pdb"}}},
        {"input_by_code", {"--output-pdb", "pdb1abc.ent", "1abc", "b.pdb"},
         with(inputs, "pdb1abc.ent", backbone_protein("1ABC")), is_input("pdb1abc.ent", "pdb1abc.ent")},
        {"pocket_file", {"--pocket", "--output-pdb", "site.poc", "site.poc:1", "site.poc:2"},
         {{"site.poc", pocket_file()}}, is_input("site.poc", "site.poc")},
        {"configuration_file", {"--output-solution", "Kirv.cfg", "a.pdb", "b.pdb"},
         with(inputs, "Kirv.cfg", "lambda = 5\n"), is_input("Kirv.cfg", "Kirv.cfg")},
        {"named_configuration_file", {"-c", "k.cfg", "--output-pdb", "k.cfg", "a.pdb", "b.pdb"},
         with(inputs, "k.cfg", "lambda = 5\n"), is_input("k.cfg", "k.cfg")},
        // The solution file read may only be improved in place.
        {"evaluate_pdb_over_its_solution",
         {"--evaluate", "s.sol", "--output-pdb", "s.sol", "a.pdb", "b.pdb"},
         with(inputs, "s.sol", start_solution), is_input("s.sol", "s.sol")},
        {"improve_pdb_through_a_link_to_its_solution",
         {"--improve", "s.sol", "--output-pdb", "s.pdb", "a.pdb", "b.pdb"},
         with(inputs, "s.sol", start_solution), is_input("s.pdb", "s.sol"), 1, {},
         {{"s.pdb", "s.sol"}}},
        {"improve_in_place_and_pdb_over_its_solution",
         {"--improve", "s.sol", "--output-solution", "s.sol", "--output-pdb", "s.sol", "a.pdb",
          "b.pdb"},
         with(inputs, "s.sol", start_solution), is_input("s.sol", "s.sol")},
        // The coordinate file of a chain named like its input file.
        {"extract_headerless_a_d", {"--extract", "A.d"}, {{"A.d", backbone_protein("")}},
         is_input("A.d", "A.d")},
        {"extract_file_named_by_its_code", {"--extract", "1HPVA.d"},
         {{"1HPVA.d", backbone_protein("1HPV")}}, is_input("1HPVA.d", "1HPVA.d")},
        // The first input's file is the second input: no file is written,
        // not even the second one's.
        {"extract_over_a_later_input", {"--extract", "a.pdb", "1AAAA.d"},
         {{"a.pdb", backbone_protein("1AAA")}, {"1AAAA.d", backbone_protein("2BBB")}},
         is_input("1AAAA.d", "1AAAA.d")},
        // Nothing is made through a link to nothing; the link stays.
        {"created_through_a_dangling_link_then_refused",
         {"--output-solution", "a.pdb", "--output-pdb", "out.pdb", "a.pdb", "b.pdb"}, inputs,
         is_input("a.pdb", "a.pdb"), 1, {}, {{"out.pdb", "new.pdb"}}},
    }),
    row_name);

// ---- Two outputs that are one file -------------------------------------------

class OutputsOneFile : public OutputTable {};
TEST_P(OutputsOneFile, AreRefusedBeforeAnyWrite) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, OutputsOneFile,
    testing::ValuesIn(std::vector<OutputCase>{
        {"pairwise_new_name", {"--output-solution", "r", "--output-pdb", "r", "a.pdb", "b.pdb"},
         inputs, one_file("r", "r")},
        {"pairwise_existing_file",
         {"--output-solution", "r", "--output-pdb", "./r", "a.pdb", "b.pdb"},
         with(inputs, "r", "kept\n"), one_file("r", "./r")},
        {"multiple", {"--output-solution", "m", "--output-pdb", "m", "a.pdb", "b.pdb", "c.pdb"},
         inputs, one_file("m", "m")},
        {"evaluate", {"--evaluate", "s.sol", "--output-solution", "r", "--output-pdb", "r",
                      "a.pdb", "b.pdb"},
         with(inputs, "s.sol", start_solution), one_file("r", "r")},
        // The link points at the solution's name, which does not exist yet.
        {"through_a_link", {"--output-solution", "r.sol", "--output-pdb", "r.pdb", "a.pdb",
                            "b.pdb"},
         inputs, one_file("r.sol", "r.pdb"), 1, {}, {{"r.pdb", "r.sol"}}},
        {"through_a_hard_link",
         {"--output-solution", "r.sol", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
         with(inputs, "r.sol", "kept\n"), one_file("r.sol", "r.pdb"), 1, {}, {},
         {{"r.pdb", "r.sol"}}},
        // A coordinate file reached through a link from another one's name.
        {"extract_through_a_link", {"--extract", "a.pdb", "b.pdb"},
         {{"a.pdb", backbone_protein("1AAA")}, {"b.pdb", backbone_protein("2BBB")}}, one_file("1AAAA.d", "2BBBA.d"),
         1, {}, {{"2BBBA.d", "1AAAA.d"}}},
    }),
    row_name);

// ---- Outputs tried before the work -----------------------------------------

class OutputsFirst : public OutputTable {};
TEST_P(OutputsFirst, EndTheRunBeforeTheWork) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, OutputsFirst,
    testing::ValuesIn(std::vector<OutputCase>{
        // The good output stays as it was, and nothing is aligned.
        {"bad_pdb_path_after_an_existing_solution",
         {"--output-solution", "good.sol", "--output-pdb", "no/such/x.pdb", "a.pdb", "b.pdb"},
         with(inputs, "good.sol", start_solution), cannot_open("no/such/x.pdb")},
        // Nothing is left of the new solution file.
        {"bad_pdb_path_after_a_new_solution",
         {"--output-solution", "new.sol", "--output-pdb", "no/x.pdb", "a.pdb", "b.pdb"}, inputs,
         cannot_open("no/x.pdb")},
        {"bad_path_multiple",
         {"--output-solution", "m.sol", "--output-pdb", "no/m.pdb", "a.pdb", "b.pdb", "c.pdb"},
         inputs, cannot_open("no/m.pdb")},
        {"bad_path_improve",
         {"--improve", "s.sol", "--output-solution", "s.sol", "--output-pdb", "no/s.pdb", "a.pdb",
          "b.pdb"},
         with(inputs, "s.sol", start_solution), cannot_open("no/s.pdb")},
        {"link_into_a_missing_folder",
         {"--output-solution", "r.sol", "--output-pdb", "out.pdb", "a.pdb", "b.pdb"}, inputs,
         cannot_open("out.pdb"), 1, {}, {{"out.pdb", "no/r.pdb"}}},
        // A file that could not be refused before (the other is an input)
        // is still not opened by the writer: no file appears.
        {"new_file_then_refused",
         {"--output-solution", "new.sol", "--output-pdb", "b.pdb", "a.pdb", "b.pdb"}, inputs,
         is_input("b.pdb", "b.pdb")},
    }),
    row_name);

// ---- Outputs that stay allowed ----------------------------------------------

class AllowedOutputs : public OutputTable {};
TEST_P(AllowedOutputs, AreWritten) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, AllowedOutputs,
    testing::ValuesIn(std::vector<OutputCase>{
        // A device is neither opened by the check nor compared.
        {"dev_null_twice",
         {"--output-solution", "/dev/null", "--output-pdb", "/dev/null", "a.pdb", "b.pdb"},
         inputs, "", 0, {}, {}, {}, pair_summary},
        {"dev_null_twice_multiple",
         {"--output-solution", "/dev/null", "--output-pdb", "/dev/null", "a.pdb", "b.pdb",
          "c.pdb"},
         inputs, "", 0, {}, {}, {}, any()},
        {"new_files_in_an_existing_folder",
         {"--output-solution", "sub/r.sol", "--output-pdb", "sub/r.pdb", "a.pdb", "b.pdb"},
         with(inputs, "sub/keep", ""), "", 0,
         {{"sub/r.sol", kirv_test::any_content}, {"sub/r.pdb", kirv_test::any_content}}, {}, {},
         pair_summary},
        // Written through a link to a file that does not exist yet.
        {"through_a_link_to_a_new_file", {"--output-pdb", "out.pdb", "a.pdb", "b.pdb"}, inputs,
         "", 0, {{"res.pdb", kirv_test::any_content}}, {{"out.pdb", "res.pdb"}}, {},
         pair_summary},
        {"copy_of_an_input", {"--output-pdb", "copy.pdb", "a.pdb", "b.pdb"},
         with(inputs, "copy.pdb", backbone_protein("1AAA")), "", 0, {{"copy.pdb", kirv_test::any_content}},
         {}, {}, pair_summary},
    }),
    row_name);

// In place: the file afterwards is what a fresh solution output gives, and
// the run prints the same.
class InPlace : public testing::TestWithParam<const char*> {};
TEST_P(InPlace, SolutionFileIsRewrittenAsAFreshOutputWouldBe) {
  WorkDir dir;
  for (const auto& file : inputs) dir.write(file.first, file.second);
  dir.write("s.sol", start_solution);
  dir.write("t.sol", start_solution);
  const std::string mode = GetParam();
  const RunResult fresh = kirv_test::run_kirv(
      {"--nologo", mode, "t.sol", "--output-solution", "fresh.sol", "a.pdb", "b.pdb"}, dir);
  const RunResult in_place = kirv_test::run_kirv(
      {"--nologo", mode, "s.sol", "--output-solution", "s.sol", "a.pdb", "b.pdb"}, dir);
  EXPECT_EQ(fresh.status, 0);
  EXPECT_EQ(in_place.status, 0);
  EXPECT_EQ(in_place.out, fresh.out);
  EXPECT_EQ(in_place.err, "");
  EXPECT_EQ(dir.read("s.sol"), dir.read("fresh.sol"));
  EXPECT_NE(dir.read("s.sol"), start_solution);
  EXPECT_TRUE(pair_summary.matches(in_place.out)) << in_place.out;
}
INSTANTIATE_TEST_SUITE_P(Modes, InPlace, testing::Values("--evaluate", "--improve"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param + 2);
                         });

// ---- A write that breaks off -------------------------------------------------

struct BrokenWrite {
  std::string name;
  std::vector<std::string> args;
  FileList links;
  std::string err;
  std::vector<std::string> kept;     // files that must be there afterwards
  std::vector<std::string> removed;  // files that must not
};

std::ostream& operator<<(std::ostream& stream, const BrokenWrite& row) {
  return stream << row.name;
}

class BrokenFile : public testing::TestWithParam<BrokenWrite> {};
TEST_P(BrokenFile, IsRemovedWithTheError) {
  const BrokenWrite& row = GetParam();
  WorkDir dir;
  // 60 residues: the PDB result and the coordinate file are each well above
  // the limit, the solution file well below it.
  dir.write("a.pdb", backbone_protein("1AAA", 0.0, 60));
  dir.write("b.pdb", backbone_protein("2BBB", 3.0, 60));
  for (const auto& link : row.links) dir.link(link.second, link.first);
  std::vector<std::string> args = {"--nologo", "-d", "2"};
  args.insert(args.end(), row.args.begin(), row.args.end());
  RunSetup setup;
  setup.file_size_limit = 1024;
  const RunResult result = kirv_test::run_kirv(args, dir, setup);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, row.err);
  for (const std::string& name : row.kept) EXPECT_TRUE(dir.exists(name)) << name;
  for (const std::string& name : row.removed) EXPECT_FALSE(dir.exists(name)) << name;
  for (const auto& link : row.links) {
    struct stat info;
    EXPECT_EQ(::lstat(dir.file(link.first).c_str(), &info), 0) << "link " << link.first;
  }
}
INSTANTIATE_TEST_SUITE_P(
    Rows, BrokenFile,
    testing::ValuesIn(std::vector<BrokenWrite>{
        // The solution written before the broken file stays.
        {"pdb_result", {"--output-solution", "r.sol", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
         {}, "ERROR: Can not write the file: r.pdb\n\n", {"r.sol"}, {"r.pdb"}},
        {"multiple_result", {"--output-pdb", "m.pdb", "a.pdb", "b.pdb", "a.pdb"}, {},
         "ERROR: Can not write the file: m.pdb\n\n", {}, {"m.pdb"}},
        // The file the link leads to is removed, not the link.
        {"through_a_link", {"--output-pdb", "out.pdb", "a.pdb", "b.pdb"}, {{"out.pdb", "r.pdb"}},
         "ERROR: Can not write the file: out.pdb\n\n", {}, {"r.pdb"}},
        {"coordinate_file", {"--extract", "a.pdb"}, {},
         "ERROR: Can not write the file: 1AAAA.d\n\n", {}, {"1AAAA.d"}},
    }),
    [](const testing::TestParamInfo<BrokenWrite>& info) { return info.param.name; });

// ---- An output that replaces a file -----------------------------------------

// A run whose outputs all replace files that exist before it (directly,
// through links, or devices). Afterwards the working directory holds
// exactly what it held (nothing is left beside the outputs); the files of
// "kept" hold their old content byte for byte, and each file of
// "rewritten" holds what the same run writes where no output exists
// before it (under the second name).
struct Replacement {
  std::string name;
  std::vector<std::string> args;  // run with --nologo -d 2 in front
  FileList files;                 // besides the inputs a.pdb and b.pdb
  int status;
  std::string err;
  std::vector<std::string> kept = {};
  FileList rewritten = {};                           // file -> its name in the fresh run
  FileList links = {};                               // symbolic links: name -> target
  FileList hard_links = {};                          // name -> an existing file
  std::vector<std::pair<std::string, int>> modes = {};  // set before the run, checked after
  long file_size_limit = -1;
};

std::ostream& operator<<(std::ostream& stream, const Replacement& row) {
  return stream << row.name;
}

// 60 residues: the PDB result and the coordinate file are each well above
// 1024 bytes, the solution file below.
const FileList long_inputs = {{"a.pdb", backbone_protein("1AAA", 0.0, 60)},
                              {"b.pdb", backbone_protein("2BBB", 3.0, 60)}};

int mode_of(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

class ReplacedFile : public testing::TestWithParam<Replacement> {};
TEST_P(ReplacedFile, IsWholeOrAsItWas) {
  const Replacement& row = GetParam();
  WorkDir dir;
  for (const auto& file : long_inputs) dir.write(file.first, file.second);
  for (const auto& file : row.files) dir.write(file.first, file.second);
  for (const auto& link : row.links) dir.link(link.second, link.first);
  for (const auto& link : row.hard_links) {
    ASSERT_EQ(::link(dir.file(link.second).c_str(), dir.file(link.first).c_str()), 0);
  }
  for (const auto& mode : row.modes) {
    ASSERT_EQ(::chmod(dir.file(mode.first).c_str(), static_cast<mode_t>(mode.second)), 0);
  }
  std::map<std::string, std::string> before;
  for (const std::string& name : dir.files()) before[name] = dir.read(name);

  std::vector<std::string> args = {"--nologo", "-d", "2"};
  args.insert(args.end(), row.args.begin(), row.args.end());
  RunSetup setup;
  setup.file_size_limit = row.file_size_limit;
  const RunResult result = kirv_test::run_kirv(args, dir, setup);
  EXPECT_EQ(result.status, row.status);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, row.err);

  std::set<std::string> names;
  for (const auto& entry : before) names.insert(entry.first);
  EXPECT_EQ(dir.files(), names);
  for (const std::string& name : row.kept) {
    EXPECT_EQ(dir.read(name), before[name]) << name << " changed";
  }
  for (const auto& link : row.links) {
    struct stat info;
    EXPECT_TRUE(::lstat(dir.file(link.first).c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        << link.first << " is no longer a link";
  }
  for (const auto& mode : row.modes) {
    EXPECT_EQ(mode_of(dir.file(mode.first)), mode.second) << "mode of " << mode.first;
  }
  struct stat null_device;
  EXPECT_TRUE(::stat("/dev/null", &null_device) == 0 && S_ISCHR(null_device.st_mode));
  if (row.rewritten.empty()) return;

  // The same run where no output exists before it.
  WorkDir fresh;
  for (const auto& file : long_inputs) fresh.write(file.first, file.second);
  const RunResult fresh_result = kirv_test::run_kirv(args, fresh);
  ASSERT_EQ(fresh_result.status, 0) << fresh_result.err;
  for (const auto& file : row.rewritten) {
    EXPECT_EQ(dir.read(file.first), fresh.read(file.second)) << file.first;
  }
}

const std::string old_text = "the user's only copy\n";
const std::string limit_error = "ERROR: Can not write the file: ";

INSTANTIATE_TEST_SUITE_P(
    Rows, ReplacedFile,
    testing::ValuesIn(std::vector<Replacement>{
        // A write that fails leaves the old file as it was. (The limits let
        // the error line through and stop the file: a solution of these
        // chains is some 400 bytes.)
        {"improve_in_place_past_the_limit",
         {"--improve", "s.sol", "--output-solution", "s.sol", "a.pdb", "b.pdb"},
         {{"s.sol", start_solution}}, 1, limit_error + "s.sol\n\n", {"s.sol"}, {}, {}, {}, {}, 200},
        {"evaluate_in_place_past_the_limit",
         {"--evaluate", "s.sol", "--output-solution", "s.sol", "a.pdb", "b.pdb"},
         {{"s.sol", start_solution}}, 1, limit_error + "s.sol\n\n", {"s.sol"}, {}, {}, {}, {}, 200},
        // The solution fits and replaces its file; the PDB result does not.
        {"pdb_result_past_the_limit",
         {"--output-solution", "r.sol", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
         {{"r.sol", old_text}, {"r.pdb", old_text}}, 1, limit_error + "r.pdb\n\n", {"r.pdb"},
         {{"r.sol", "r.sol"}}, {}, {}, {}, 1024},
        {"multiple_result_past_the_limit", {"--output-pdb", "m.pdb", "a.pdb", "b.pdb", "a.pdb"},
         {{"m.pdb", old_text}}, 1, limit_error + "m.pdb\n\n", {"m.pdb"}, {}, {}, {}, {}, 1024},
        {"coordinate_file_past_the_limit", {"--extract", "a.pdb"}, {{"1AAAA.d", old_text}}, 1,
         limit_error + "1AAAA.d\n\n", {"1AAAA.d"}, {}, {}, {}, {}, 1024},
        {"through_a_link_past_the_limit", {"--output-pdb", "out.pdb", "a.pdb", "b.pdb"},
         {{"res/r.pdb", old_text}}, 1, limit_error + "out.pdb\n\n", {"res/r.pdb"}, {},
         {{"out.pdb", "res/r.pdb"}}, {}, {}, 1024},
        {"hard_linked_past_the_limit", {"--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
         {{"r.pdb", old_text}}, 1, limit_error + "r.pdb\n\n", {"r.pdb", "other.pdb"}, {}, {},
         {{"other.pdb", "r.pdb"}}, {{"r.pdb", 0640}}, 1024},
        // A whole file takes the old one's place, with its permission bits.
        {"solution_over_a_file", {"--output-solution", "r.sol", "a.pdb", "b.pdb"},
         {{"r.sol", old_text}}, 0, "", {}, {{"r.sol", "r.sol"}}, {}, {}, {{"r.sol", 0600}}},
        {"pdb_result_over_an_executable_file", {"--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
         {{"r.pdb", old_text}}, 0, "", {}, {{"r.pdb", "r.pdb"}}, {}, {}, {{"r.pdb", 0751}}},
        {"multiple_result_over_a_file", {"--output-pdb", "m.pdb", "a.pdb", "b.pdb", "a.pdb"},
         {{"m.pdb", old_text}}, 0, "", {}, {{"m.pdb", "m.pdb"}}},
        {"coordinate_file_over_a_file", {"--extract", "a.pdb", "b.pdb"},
         {{"1AAAA.d", old_text}, {"2BBBA.d", old_text}}, 0, "", {},
         {{"1AAAA.d", "1AAAA.d"}, {"2BBBA.d", "2BBBA.d"}}},
        // The link stays a link; the file it leads to, in another folder,
        // is replaced, and nothing is left beside either.
        {"through_a_link", {"--output-solution", "out.sol", "a.pdb", "b.pdb"},
         {{"res/r.sol", old_text}}, 0, "", {}, {{"res/r.sol", "out.sol"}},
         {{"out.sol", "res/r.sol"}}, {}, {{"res/r.sol", 0604}}},
        {"through_a_chain_of_links", {"--output-pdb", "out.pdb", "a.pdb", "b.pdb"},
         {{"res/r.pdb", old_text}}, 0, "", {}, {{"res/r.pdb", "out.pdb"}},
         {{"out.pdb", "mid.pdb"}, {"mid.pdb", "res/r.pdb"}}},
        // The name given is replaced; the file's other name keeps the old
        // content.
        {"hard_linked", {"--output-solution", "r.sol", "a.pdb", "b.pdb"}, {{"r.sol", old_text}},
         0, "", {"other.sol"}, {{"r.sol", "r.sol"}}, {}, {{"other.sol", "r.sol"}}},
        // A device is written, never replaced.
        {"dev_null", {"--output-solution", "/dev/null", "--output-pdb", "/dev/null", "a.pdb",
                      "b.pdb"},
         {}, 0, ""},
    }),
    [](const testing::TestParamInfo<Replacement>& info) { return info.param.name; });

// A FIFO is written as a stream: what its reader gets is the result, and
// the FIFO stays a FIFO, with nothing left beside it.
TEST(ReplacedFile, NeverAPipe) {
  WorkDir dir;
  for (const auto& file : long_inputs) dir.write(file.first, file.second);
  ASSERT_EQ(kirv_test::run_kirv({"-d", "0", "--output-solution", "r.sol", "a.pdb", "b.pdb"}, dir)
                .status,
            0);
  ASSERT_EQ(::mkfifo(dir.file("out.fifo").c_str(), 0600), 0);
  dir.write("run.sh",
            "cat out.fifo > got.sol &\n"
            "'" KIRV_BINARY "' -d 0 --output-solution out.fifo a.pdb b.pdb\n"
            "echo $? > status.txt\n"
            "wait\n");
  const std::string command = "cd '" + dir.path() + "' && bash run.sh";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(dir.read("status.txt"), "0\n");
  EXPECT_EQ(dir.read("got.sol"), dir.read("r.sol"));
  struct stat info;
  EXPECT_TRUE(::lstat(dir.file("out.fifo").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
  EXPECT_EQ(dir.files(), (std::set<std::string>{"a.pdb", "b.pdb", "got.sol", "out.fifo", "r.sol",
                                                "run.sh", "status.txt"}));
}

// /dev/stdout and /dev/stderr, when the stream goes to a file, are that
// file: written in it as it stands, never replaced (the shell's redirection
// would otherwise lose it).
TEST(StandardStreamFile, IsWrittenNotReplaced) {
  WorkDir dir;
  for (const auto& file : long_inputs) dir.write(file.first, file.second);
  // This run makes the files that take the two streams, and the solution.
  ASSERT_EQ(kirv_test::run_kirv({"-d", "0", "--output-solution", "r.sol", "a.pdb", "b.pdb"}, dir)
                .status,
            0);
  const std::string solution = dir.read("r.sol");
  for (const std::string stream : {"stdout", "stderr"}) {
    // Standard error goes to the file of the earlier run, opened again;
    // standard output to one made here.
    RunSetup setup;
    std::string captured = dir.root() + "/stderr";
    if (stream == "stdout") {
      captured = dir.root() + "/standard-output";
      std::ofstream(captured).close();
      setup.stdout_path = captured;
    }
    struct stat before;
    ASSERT_EQ(::stat(captured.c_str(), &before), 0);
    const RunResult result = kirv_test::run_kirv(
        {"-d", "0", "--output-solution", "/dev/" + stream, "a.pdb", "b.pdb"}, dir, setup);
    EXPECT_EQ(result.status, 0) << stream;
    EXPECT_EQ(kirv_test::read_file(captured), solution) << stream;
    struct stat after;
    ASSERT_EQ(::stat(captured.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << stream;
    EXPECT_EQ(dir.files(), (std::set<std::string>{"a.pdb", "b.pdb", "r.sol"})) << stream;
  }
}

// A write to /dev/stdout that fails (here past a file size limit) never
// removes the file that standard output goes to.
TEST(StandardStreamFile, StaysWhenTheWriteFails) {
  WorkDir dir;
  for (const auto& file : long_inputs) dir.write(file.first, file.second);
  RunSetup setup;
  setup.stdout_path = dir.root() + "/standard-output";
  setup.file_size_limit = 200;
  const RunResult result = kirv_test::run_kirv(
      {"-d", "1", "--output-solution", "/dev/stdout", "a.pdb", "b.pdb"}, dir, setup);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "ERROR: Can not write the file: /dev/stdout\n\n");
  EXPECT_TRUE(kirv_test::file_exists(setup.stdout_path));
  EXPECT_EQ(dir.files(), (std::set<std::string>{"a.pdb", "b.pdb"}));
}

// ---- Records of the PDB result keep their columns -----------------------------

// A structure whose atom number index (counted from 0) has the text value in
// columns first-last; value has the field's width.
std::string with_field(std::string text, int index, int first, const std::string& value) {
  std::string::size_type at = 0;
  for (int line = 0; line < index; ++line) at = text.find("ATOM  ", at + 1);
  text.replace(at + static_cast<std::string::size_type>(first - 1), value.size(), value);
  return text;
}

std::string transform_file(const std::string& translation, const std::string& rotation) {
  return "[Translation]\n " + translation + "\n\n[Rotation]\n" + rotation + "\n";
}

const std::string identity = " 1 0 0\n 0 1 0\n 0 0 1\n";

// The backbone of b.pdb, its last atom numbered 99999.
std::string last_serial_99999() {
  int serial = 99999 - 3 * 16 + 1;
  return kirv_test::pdb_header("2BBB") + kirv_test::backbone_chain('A', 1, 16, serial, 3.0) +
         kirv_test::record("END");
}

std::string wide(const std::string& output, char axis, const std::string& value,
                 const std::string& chain) {
  return "ERROR: Can not write the PDB file " + output + ": the " + std::string(1, axis) +
         " coordinate " + value + " of an atom of " + chain +
         " does not fit in the 8 columns of its field!\n";
}

// The arguments of a multiple alignment of count copies of a.pdb.
std::vector<std::string> copies_of_a(const std::string& output, int count) {
  std::vector<std::string> args = {"--output-pdb", output};
  args.insert(args.end(), static_cast<size_t>(count), "a.pdb");
  return args;
}

struct ColumnCase {
  std::string name;
  std::vector<std::string> args;  // run with --nologo -d 2 in front
  FileList files;                 // besides a.pdb, b.pdb and c.pdb
  int status;
  std::string err;
  std::string result = "";        // the PDB result written, every record 80 columns
  std::string holds = "";         // a record the result holds
};

std::ostream& operator<<(std::ostream& stream, const ColumnCase& row) {
  return stream << row.name;
}

// A result that its columns can hold is written with every record 80
// columns wide; one that they cannot is refused, and the output is left as
// it was (no file under a new name, the old content under an old one).
class PdbColumns : public testing::TestWithParam<ColumnCase> {};
TEST_P(PdbColumns, HoldEveryRecordOrTheResultIsRefused) {
  const ColumnCase& row = GetParam();
  WorkDir dir;
  for (const auto& file : inputs) dir.write(file.first, file.second);
  for (const auto& file : row.files) dir.write(file.first, file.second);
  const std::set<std::string> before = dir.files();
  std::vector<std::string> args = {"--nologo", "-d", "2"};
  args.insert(args.end(), row.args.begin(), row.args.end());
  const RunResult result = kirv_test::run_kirv(args, dir);
  EXPECT_EQ(result.status, row.status);
  EXPECT_EQ(result.err, row.err);
  EXPECT_EQ(result.out, "");
  std::set<std::string> expected = before;
  if (!row.result.empty()) expected.insert(row.result);
  EXPECT_EQ(dir.files(), expected);
  for (const auto& file : row.files) {
    if (file.first != row.result) {
      EXPECT_EQ(dir.read(file.first), file.second) << file.first;
    }
  }
  if (row.result.empty()) return;
  const std::string text = dir.read(row.result);
  for (const std::string& line : kirv_test::split_lines(text)) {
    EXPECT_EQ(line.size(), 80u) << line;
  }
  if (!row.holds.empty()) {
    EXPECT_NE(text.find(row.holds), std::string::npos) << row.holds;
  }
  // Read back as any reader of the format reads it: the columns of the
  // last ATOM record of model 1 hold its numbers.
  const std::string::size_type end = text.find("TER   ");
  const std::string::size_type last = text.rfind("ATOM  ", end);
  for (int first : {31, 39, 47}) {
    const std::string field = text.substr(last + static_cast<std::string::size_type>(first - 1), 8);
    char* stop = nullptr;
    std::strtod(field.c_str(), &stop);
    EXPECT_EQ(stop, field.c_str() + 8) << field;
  }
}
INSTANTIATE_TEST_SUITE_P(
    Rows, PdbColumns,
    testing::ValuesIn(std::vector<ColumnCase>{
        // Moved past the last column, or before the first.
        {"moved_past_9999_999",
         {"--evaluate", "t.sol", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
         {{"t.sol", transform_file("100000 0 0", identity)}}, 1,
         wide("r.pdb", 'x', "100001.800", "a.pdb")},
        {"moved_below_minus_999_999_over_an_old_result",
         {"--evaluate", "t.sol", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
         {{"t.sol", transform_file("-1000 0 0", identity)}, {"r.pdb", "old result\n"}}, 1,
         wide("r.pdb", 'x', "-1000.810", "a.pdb")},
        {"moved_z_past_the_columns",
         {"--evaluate", "t.sol", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
         {{"t.sol", transform_file("0 0 9990", identity)}}, 1,
         wide("r.pdb", 'z', "10000.200", "a.pdb")},
        // A rotation whose products overflow gives no number at all.
        {"moved_to_infinity",
         {"--evaluate", "t.sol", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
         {{"t.sol", transform_file("0 0 0", " 1e308 1e308 0\n 0 1 0\n 0 0 1\n")}}, 1,
         wide("r.pdb", 'x', "inf", "a.pdb")},
        // Eight digits read as a coordinate, written unmoved.
        {"fixed_chain_of_eight_digit_coordinates", {"--output-pdb", "r.pdb", "a.pdb", "d.pdb"},
         {{"d.pdb", with_field(backbone_protein("4DDD", 3.0), 2, 31, "99999999")}}, 1,
         wide("r.pdb", 'x', "99999999.000", "d.pdb")},
        {"multiple_member_of_eight_digit_coordinates",
         {"--output-pdb", "m.pdb", "a.pdb", "b.pdb", "d.pdb"},
         {{"d.pdb", with_field(backbone_protein("4DDD", 1.0), 2, 39, "-9999999")}}, 1,
         wide("m.pdb", 'y', "-9999999.000", "d.pdb")},
        // As far as the columns reach, the result is written.
        {"moved_up_to_9999_999",
         {"--evaluate", "t.sol", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
         {{"t.sol", transform_file("9997 0 -8", identity)}}, 0, "", "r.pdb"},
        {"moved_down_to_minus_999_999",
         {"--evaluate", "t.sol", "--output-pdb", "r.pdb", "a.pdb", "b.pdb"},
         {{"t.sol", transform_file("-996 -996 0", identity)}}, 0, "", "r.pdb"},
        // The TITLE records are numbered in two columns: 99 of them name
        // 789 chains at most. More are refused before the work.
        {"multiple_of_790_chains", copies_of_a("m.pdb", 790), {}, 1,
         "ERROR: Can not write the PDB file m.pdb: its TITLE records name at most 789 chains, "
         "and 790 are aligned!\n"},
        {"multiple_of_789_chains", copies_of_a("m.pdb", 789), {}, 0, "", "m.pdb",
         "TITLE   99 1AAAA, 1AAAA, 1AAAA, 1AAAA, 1AAAA, 1AAAA, 1AAAA, 1AAAA"},
        // The record after serial 99999 is numbered in five columns too.
        {"ter_after_serial_99999", {"--output-pdb", "r.pdb", "a.pdb", "e.pdb"},
         {{"e.pdb", last_serial_99999()}}, 0, "", "r.pdb", "TER   A0000      PHE A  16"},
    }),
    [](const testing::TestParamInfo<ColumnCase>& info) { return info.param.name; });

// Under the same limit, what fits is written as without one.
TEST(FileSizeLimit, WhatFitsIsWrittenAsWithoutALimit) {
  WorkDir dir;
  dir.write("a.pdb", backbone_protein("1AAA", 0.0, 60));
  dir.write("b.pdb", backbone_protein("2BBB", 3.0, 60));
  const std::vector<std::string> args = {"--nologo", "-d", "2", "--output-solution", "r.sol",
                                         "a.pdb", "b.pdb"};
  const RunResult free_run = kirv_test::run_kirv(args, dir);
  ASSERT_EQ(free_run.status, 0);
  const std::string solution = dir.read("r.sol");
  ASSERT_LT(solution.size(), 1024u);
  ::unlink(dir.file("r.sol").c_str());

  RunSetup limited;
  limited.file_size_limit = 1024;
  const RunResult fits = kirv_test::run_kirv(args, dir, limited);
  EXPECT_EQ(fits.status, 0);
  EXPECT_EQ(fits.err, "");
  EXPECT_EQ(dir.read("r.sol"), solution);
}

// Standard output that reaches the limit fails as a full disk would, and
// the run says so (the program is handed the signal of the limit at its
// default, as a shell hands it over).
TEST(FileSizeLimit, StandardOutputPastTheLimitEndsWithItsError) {
  WorkDir dir;
  dir.write("a.pdb", backbone_protein("1AAA", 0.0, 60));
  dir.write("b.pdb", backbone_protein("2BBB", 3.0, 60));
  // The report of this run is longer than 100 bytes.
  RunSetup small_stdout;
  small_stdout.file_size_limit = 100;
  small_stdout.stdout_path = dir.file("report.txt");
  const RunResult cut = kirv_test::run_kirv({"a.pdb", "b.pdb"}, dir, small_stdout);
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err, "ERROR: Can not write the standard output!\n");
  EXPECT_EQ(dir.read("report.txt").size(), 100u);
}

// ---- Standard output ----------------------------------------------------------

const char* const stdout_failed = "ERROR: Can not write the standard output!\n";

struct StdoutCase {
  std::string name;
  std::vector<std::string> args;
  bool closed;  // standard output closed rather than /dev/full
  std::string err;
  int status;
};

std::ostream& operator<<(std::ostream& stream, const StdoutCase& row) {
  return stream << row.name;
}

class StandardOutput : public testing::TestWithParam<StdoutCase> {};
TEST_P(StandardOutput, FailureEndsWithStatus1) {
  const StdoutCase& row = GetParam();
  WorkDir dir;
  for (const auto& file : inputs) dir.write(file.first, file.second);
  RunSetup setup;
  if (row.closed) {
    setup.close_stdout = true;
  } else {
    setup.stdout_path = "/dev/full";
  }
  const RunResult result = kirv_test::run_kirv(row.args, dir, setup);
  EXPECT_EQ(result.status, row.status);
  EXPECT_EQ(result.err, row.err);
}
INSTANTIATE_TEST_SUITE_P(
    Rows, StandardOutput,
    testing::ValuesIn(std::vector<StdoutCase>{
        {"pairwise_to_dev_full", {"a.pdb", "b.pdb"}, false, stdout_failed, 1},
        {"multiple_to_dev_full", {"--nologo", "a.pdb", "b.pdb", "c.pdb"}, false, stdout_failed, 1},
        {"help_to_dev_full", {"--help"}, false, stdout_failed, 1},
        {"no_input_to_dev_full", {}, false, stdout_failed, 1},
        // An error before: both lines.
        {"missing_input_to_dev_full", {"missing.pdb", "b.pdb"}, false,
         std::string("ERROR: Can not open the file: missing.pdb\n\n") + stdout_failed, 1},
        // Nothing to write: nothing fails.
        {"quiet_run_to_dev_full", {"-d", "2", "a.pdb", "b.pdb"}, false, "", 0},
        {"pairwise_closed", {"a.pdb", "b.pdb"}, true, stdout_failed, 1},
        {"help_closed", {"-h"}, true, stdout_failed, 1},
        {"quiet_run_closed", {"-d", "2", "a.pdb", "b.pdb"}, true, "", 0},
    }),
    [](const testing::TestParamInfo<StdoutCase>& info) { return info.param.name; });

// A closed standard output or standard error is not handed to a file the
// run opens: the report and the debug lines never land in a result file.
class ClosedStream : public testing::TestWithParam<bool> {};
TEST_P(ClosedStream, NeverReachesAResultFile) {
  const bool close_stdout = GetParam();
  WorkDir dir;
  for (const auto& file : inputs) dir.write(file.first, file.second);
  const std::vector<std::string> args = {"-d", "5", "--output-solution", "r.sol", "--output-pdb",
                                         "r.pdb", "a.pdb", "b.pdb"};
  kirv_test::run_kirv(args, dir);
  const std::string solution = dir.read("r.sol");
  const std::string pdb = dir.read("r.pdb");
  ASSERT_NE(pdb, "");
  ::unlink(dir.file("r.sol").c_str());
  ::unlink(dir.file("r.pdb").c_str());

  RunSetup setup;
  setup.close_stdout = close_stdout;
  setup.close_stderr = !close_stdout;
  const RunResult result = kirv_test::run_kirv(args, dir, setup);
  EXPECT_EQ(result.status, close_stdout ? 1 : 0);
  EXPECT_EQ(dir.read("r.sol"), solution);
  EXPECT_EQ(dir.read("r.pdb"), pdb);
}
INSTANTIATE_TEST_SUITE_P(Streams, ClosedStream, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "stdout" : "stderr");
                         });

}  // namespace
