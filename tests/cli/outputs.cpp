// The files a run writes: refused when one would replace a file the run
// reads or another output, tried before the work, removed when a write
// breaks off; and a standard output that cannot be written.
#include <unistd.h>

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
        // The file that the check created through a link to nothing is
        // removed, the link stays.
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
        // The solution file that the check created is removed again.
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
