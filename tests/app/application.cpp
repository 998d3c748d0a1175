// The application object built in this process: bound option values,
// the configuration file and the chains built from the inputs.
#include "app/application.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/kirv_run.h"
#include "support/run_end.h"
#include "util/log.h"

namespace po = boost::program_options;
using kirv_test::atom_line;
using kirv_test::pdb_header;
using kirv_test::pocket_line;

namespace {

// Each test runs with a fresh WorkDir as its working directory, so relative input names and
// Kirv.cfg resolve there; TearDown goes back and resets the global debug level that Application
// sets from -d.
class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[4096];
    // getcwd returns null if the path does not fit the 4096-byte buffer.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    m_previous = here;
    ASSERT_EQ(chdir(m_dir.path().c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(m_previous.c_str()), 0);
    set_debug_level(level_information);
  }

  // Builds the application from the arguments (the program name is added).
  std::unique_ptr<Application> build(std::vector<std::string> args) {
    // "Kirv" stands as argv[0]; the words and pointers are fixture members, so the char* values
    // stay valid after build returns.
    m_words = {"Kirv"};
    m_words.insert(m_words.end(), args.begin(), args.end());
    m_argv.clear();
    for (std::string& word : m_words) m_argv.push_back(&word[0]);
    // The argv convention ends the array with a null entry after argc words.
    m_argv.push_back(nullptr);
    return std::make_unique<Application>(static_cast<int>(m_words.size()), m_argv.data());
  }

  // A file with chains A (residues 1-4) and B (residues 10-12).
  void write_two_chains(const std::string& name, const std::string& code = "1ABC") {
    std::string text = pdb_header(code);
    int serial = 1;
    // Each residue has one CA atom; chain A holds residues 1 to 4 and chain B residues 10 to 12.
    for (int r = 1; r <= 4; ++r) text += atom_line(serial++, " CA ", "ALA", 'A', r, r, 0, 0);
    for (int r = 10; r <= 12; ++r) text += atom_line(serial++, " CA ", "GLY", 'B', r, 0, r, 0);
    m_dir.write(name, text);
  }

  kirv_test::WorkDir m_dir;
  std::string m_previous;
  std::vector<std::string> m_words;
  std::vector<char*> m_argv;
};

TEST_F(ApplicationTest, NotifyWritesEveryDefaultIntoTheParameters) {
  write_two_chains("a.pdb");
  const auto app = build({"-d", "1", "a.pdb", "a.pdb:B"});
  EXPECT_EQ(app->m_params.m_lambda, 6.0);
  // heuristic-start defaults to 2 on the command line, overriding the 0 in the parameter block.
  EXPECT_EQ(app->m_params.m_heuristic_start, 2);  // the option's default, not the block's 0
  EXPECT_FALSE(app->m_params.m_branch_and_bound);
  EXPECT_FALSE(app->m_params.m_sequential_order);
  EXPECT_FALSE(app->m_params.m_annealing);
  EXPECT_EQ(app->m_params.m_annealing_initial, 60.0);
  EXPECT_EQ(app->m_params.m_annealing_rate, 0.4);
  EXPECT_EQ(app->m_params.m_weight_method, "LS");
  EXPECT_EQ(app->m_params.m_ls_window, 8);
  EXPECT_EQ(debug_level, 1);
  EXPECT_EQ(app->m_variables["config"].as<std::string>(), "Kirv.cfg");
  // debug is given with -d, so it is not marked defaulted, while config keeps its default
  // Kirv.cfg.
  EXPECT_FALSE(app->m_variables["debug"].defaulted());
}

TEST_F(ApplicationTest, GivenValuesReachTheirFields) {
  write_two_chains("a.pdb");
  const auto app = build({"-d", "1", "-l", "3.5", "-b", "--sequential-order", "--heuristic-start",
                          "1", "--annealing", "--annealing-initial", "30", "--annealing-rate",
                          "0.5", "-w", "XY", "a.pdb", "a.pdb:B"});
  EXPECT_EQ(app->m_params.m_lambda, 3.5);
  EXPECT_EQ(app->m_params.m_heuristic_start, 1);
  EXPECT_TRUE(app->m_params.m_branch_and_bound);
  EXPECT_TRUE(app->m_params.m_sequential_order);
  EXPECT_TRUE(app->m_params.m_annealing);
  EXPECT_EQ(app->m_params.m_annealing_initial, 30.0);
  EXPECT_EQ(app->m_params.m_annealing_rate, 0.5);
  EXPECT_EQ(app->m_params.m_weight_method, "XY");
  EXPECT_EQ(app->m_params.m_ls_window, 8);
}

TEST_F(ApplicationTest, ConfigurationFileFillsDefaultsAndCommandLineWins) {
  write_two_chains("a.pdb");
  // Values in the configuration file fill options the command line leaves out; a command-line
  // value replaces the file's.
  m_dir.write("Kirv.cfg", "lambda=2.5\nheuristic-start=0\nannealing=true\ndebug=1\n");
  {
    const auto app = build({"a.pdb"});
    EXPECT_EQ(app->m_params.m_lambda, 2.5);
    EXPECT_EQ(app->m_params.m_heuristic_start, 0);
    EXPECT_TRUE(app->m_params.m_annealing);
    EXPECT_EQ(debug_level, 1);
    // A value read from the file is not marked defaulted.
    EXPECT_FALSE(app->m_variables["lambda"].defaulted());
  }
  {
    const auto app = build({"-l", "4", "-d", "0", "a.pdb"});
    EXPECT_EQ(app->m_params.m_lambda, 4.0);
    EXPECT_EQ(app->m_params.m_heuristic_start, 0);
    EXPECT_EQ(debug_level, 0);
  }
}

TEST_F(ApplicationTest, EveryInputGetsItsOwnFileAndChain) {
  write_two_chains("pdb1abc.ent");
  write_two_chains("x.pdb", "2XYZ");
  // "1abc" resolves to pdb1abc.ent and lower-case b to chain B; an empty chain field picks the
  // first chain, A; the numeric fields give the first and last residue, and 0:0 keeps the whole
  // chain.
  const auto app = build({"-d", "1", "1abc:b", "--filename", "x.pdb::2:3", "1abc:#1:0:2:z"});
  ASSERT_EQ(app->m_input_count, 3);
  ASSERT_EQ(app->m_files.size(), 3u);
  ASSERT_EQ(app->m_chains.size(), 3u);
  EXPECT_EQ(app->m_inputs, (std::vector<std::string>{"1abc:b", "x.pdb::2:3", "1abc:#1:0:2:z"}));

  const struct {
    const char* typed;
    const char* path;
    int chain;
    int first, last;
    const char* name;
    int residues;
  } expected[] = {
      {"1abc:b", "pdb1abc.ent", 'B', 0, 0, "1ABCB", 3},
      {"x.pdb::2:3", "x.pdb", 'A', 2, 3, "2XYZA", 2},
      {"1abc:#1:0:2:z", "pdb1abc.ent", 'A', 0, 2, "1ABCA", 2},
  };
  for (int i = 0; i < 3; ++i) {
    const ProteinChain& chain = app->m_chains[i];
    SCOPED_TRACE(expected[i].typed);
    EXPECT_EQ(chain.m_spec, expected[i].typed);
    EXPECT_EQ(chain.m_file, &app->m_files[i]);
    EXPECT_EQ(app->m_files[i].m_path, expected[i].path);
    EXPECT_EQ(chain.m_chain_id, expected[i].chain);
    EXPECT_EQ(chain.m_pocket_id, 0);
    EXPECT_EQ(chain.m_first_residue, expected[i].first);
    EXPECT_EQ(chain.m_last_residue, expected[i].last);
    EXPECT_STREQ(chain.m_name, expected[i].name);
    EXPECT_EQ(chain.residue_count(), expected[i].residues);
  }
  // The same file named twice is read twice, into separate copies.
  EXPECT_NE(&app->m_files[0], &app->m_files[2]);
  EXPECT_EQ(app->m_files[0].m_atoms.size(), app->m_files[2].m_atoms.size());
}

TEST_F(ApplicationTest, ChainFieldResolution) {
  std::string text;
  int serial = 1;
  // Chains in file order: b (lower case), blank, C.
  for (int r = 1; r <= 2; ++r) text += atom_line(serial++, " CA ", "ALA", 'b', r, r, 0, 0);
  for (int r = 3; r <= 4; ++r) text += atom_line(serial++, " CA ", "ALA", ' ', r, r, 0, 0);
  for (int r = 5; r <= 7; ++r) text += atom_line(serial++, " CA ", "ALA", 'C', r, r, 0, 0);
  m_dir.write("m.pdb", text);
  // Per the table: no field or an empty field picks the first chain, b; "_" picks the blank chain;
  // "#k" counts chains in file order; "c" and "Cx" both resolve to C.
  const auto app = build({"-d", "1", "m.pdb", "m.pdb:", "m.pdb:_", "m.pdb:#3", "m.pdb:c",
                          "m.pdb:#2", "m.pdb:Cx", "m.pdb:#1"});
  // The k-th identifier is kept as the file spells it: #1 is chain b.
  const struct {
    int chain;
    int residues;
  } expected[] = {{'b', 2}, {'b', 2}, {' ', 2}, {'C', 3}, {'C', 3}, {' ', 2}, {'C', 3}, {'b', 2}};
  ASSERT_EQ(app->m_input_count, 8);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(app->m_chains[i].m_spec);
    EXPECT_EQ(app->m_chains[i].m_chain_id, expected[i].chain);
    EXPECT_EQ(app->m_chains[i].residue_count(), expected[i].residues);
  }
}

TEST_F(ApplicationTest, PocketFieldResolution) {
  std::string text;
  int serial = 1;
  // Pockets in file order: 2 (residues 1-2), 1 (1-3), 7 (1-4); chain A.
  for (int pocket : {2, 1, 7}) {
    const int count = pocket == 7 ? 4 : pocket == 1 ? 3 : 2;
    for (int r = 1; r <= count; ++r) {
      text += pocket_line(serial++, " CA ", "ALA", 'A', r, r, 0, 0, pocket);
    }
  }
  m_dir.write("s.poc", text);
  // The bare "s" is an input too, also read from s.poc, so there are seven inputs; with no field
  // or 0 the pocket is 1, not the file's first pocket; "#k" counts pockets in file order; -1 keeps
  // its id and takes all 4 residues.
  const auto app = build({"-d", "1", "-p", "s", "s.poc:", "s.poc:0", "s.poc:2", "s.poc:#3",
                          "s.poc:#1:a", "s.poc:-1:A:9"});
  const struct {
    int pocket;
    int residues;
  } expected[] = {{1, 3}, {1, 3}, {1, 3}, {2, 2}, {7, 4}, {2, 2}, {-1, 4}};
  ASSERT_EQ(app->m_input_count, 7);
  for (int i = 0; i < 7; ++i) {
    const ProteinChain& chain = app->m_chains[i];
    SCOPED_TRACE(chain.m_spec);
    EXPECT_EQ(app->m_files[i].m_path, "s.poc");
    EXPECT_EQ(chain.m_pocket_id, expected[i].pocket);
    EXPECT_EQ(chain.m_chain_id, 'A');
    EXPECT_EQ(chain.residue_count(), expected[i].residues);
    EXPECT_STREQ(chain.m_name, "POC");
    EXPECT_EQ(chain.m_first_residue, 0);
    // Pocket chains get the name POC, and first and last stay 0 even when ":9" is given.
    EXPECT_EQ(chain.m_last_residue, 0);
  }
}

TEST_F(ApplicationTest, HelpAndMissingInputsEndTheProcessWithStatus0) {
  // -h ends the run with status 0 before the missing input is read; no input at all also exits
  // with 0.
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                build({"-d", "1", "-h", "missing.pdb"});
              }),
              testing::ExitedWithCode(0), "");
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                build({"-d", "1"});
              }),
              testing::ExitedWithCode(0), "");
}

TEST_F(ApplicationTest, UnreadableOrEmptyInputEndsTheProcessWithStatus1) {
  write_two_chains("a.pdb");
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                build({"-d", "1", "missing.pdb"});
              }),
              testing::ExitedWithCode(1), "ERROR: Can not open the file: missing.pdb\n\n");
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                // The range 3:2 selects no residue of chain A, which gives a warning at -d 2 and
                // status 1.
                build({"-d", "2", "a.pdb:A:3:2"});
              }),
              testing::ExitedWithCode(1), "WARNING: Empty chain! PDB file: a.pdb, Chain ID: A!\n");
}

TEST_F(ApplicationTest, OptionErrorsLeaveTheConstructorAsExceptions) {
  // A single dash with a long word is not a known option; "--output" is a prefix that matches more
  // than one option; a flag given "=1" and -d without its value are syntax errors.
  EXPECT_THROW(build({"--bogus"}), po::unknown_option);
  EXPECT_THROW(build({"-pocket", "x"}), po::unknown_option);
  EXPECT_THROW(build({"--output", "x"}), po::ambiguous_option);
  EXPECT_THROW(build({"-l", "abc"}), po::invalid_option_value);
  EXPECT_THROW(build({"-l", "1", "-l", "2"}), po::multiple_occurrences);
  EXPECT_THROW(build({"--nologo=1"}), po::invalid_command_line_syntax);
  EXPECT_THROW(build({"-d"}), po::invalid_command_line_syntax);
  // help is not accepted from the configuration file, so the file's entry throws even when -h is
  // given.
  m_dir.write("Kirv.cfg", "help=1\n");
  EXPECT_THROW(build({"-h"}), po::unknown_option);
}

}  // namespace
