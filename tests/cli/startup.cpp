// Start-up of the program: logo, usage text, option errors, the
// configuration file and the listing of the options in use.
#include <string>
#include <vector>

#include "support/cli_table.h"

namespace {

using kirv_test::CliCase;

// The logo expected ahead of any other output unless --nologo is given on the command line or
// nologo=1 in the configuration file; the row "defaults" shows that it also comes before the
// listing of options, and its closing blank line belongs to it.
const std::string logo =
    "Kirv - Protein Structure Alignment tool [Version 0.04.001]\n"
    "Copyright (C) 2009. Kirv is free software for protein structure alignment.\n"
    "\n";

// The help text expected byte for byte, trailing spaces at wrapped lines included; changing any
// option's description or default changes this string. The default of --annealing-rate appears
// here as 0.40000000000000002, while the listing of options prints the same default as 0.4.
const std::string usage =
    "Usage 1: Kirv [options ...] [{code|file}[:id[:start[:end]]] ...]\n"
    "\n"
    "  <code>  is the 4-character PDB assigned identifier\n"
    "  <file>  is the PDB filename\n"
    "  <id>    is the chain identifier in the PDB file\n"
    "  <start> is the start residue sequence number\n"
    "  <end>   is the end residue sequence number\n"
    "\n"
    "Usage 2: Kirv --pocket [options ...] [file[:pid[:cid]] ...]\n"
    "\n"
    "  <file>  is the Pocket filename\n"
    "  <pid>   is the pocket identifier in the Pocket file\n"
    "  <cid>   is the chain identifier in the Pocket file\n"
    "\n"
    // The option table as the option library prints it.
    "\n"
    "Generic options:\n"
    "  -h [ --help ]                         Show help message\n"
    "  -c [ --config ] arg (=Kirv.cfg)       Configuration file\n"
    "\n"
    "Configurations:\n"
    "  --nologo                              Suppress logo and copyright information\n"
    "  -d [ --debug ] arg (=4)               Set debug level - 1: Error; 2: Warning;\n"
    "                                        3:Information; 4:Verbose; 5:Debug\n"
    "  -p [ --pocket ]                       Align two protein pockets instead of \n"
    "                                        protein chains\n"
    "  --output-solution arg                 Output alignment result to a solution \n"
    "                                        file\n"
    "  --output-pdb arg                      Output alignment result to a PDB file\n"
    "\n"
    "Parameters:\n"
    "  -b [ --branch-and-bound ]             Use branch and bound method instead of \n"
    "                                        iterative method\n"
    "  -l [ --lambda ] arg (=6)              Parameter to balance two objective, \n"
    "                                        smaller value for smaller RMSD\n"
    "  --sequential-order                    Require alignment with sequential order\n"
    "  --heuristic-start arg (=2)            Set heuristic levels for finding \n"
    "                                        initial solutions\n"
    "  --annealing                           Enable annealing technique\n"
    "  --annealing-initial arg (=60)         Initial value for annealing\n"
    "  --annealing-rate arg (=0.40000000000000002)\n"
    "                                        Cooling coefficient for annealing\n"
    "  -w [ --weight-method ] arg (=LS)      Set weighted method\n"
    "\n"
    "Utility options:\n"
    "  --extract                             Extract chains data from the PDB files\n"
    "  --evaluate arg                        Evaluate a given alignment\n"
    "  --improve arg                         Improve a given alignment\n"
    "\n"
    "\n"
    "Examples:\n"
    "\tKirv 1dhf:a 8dfr\n"
    "\tKirv pdb1dhf.ent:a pdb8dfr.ent\n"
    "\tKirv 1dhf:a:20:120 8dfr:_:50:150\n";

// The reader's line for a missing input file, followed by an empty line.
std::string cannot_open(const std::string& name) {
  // The expected error text for an input that cannot be read, with the file name the program
  // derives from the argument: "1dhf:a" looks for pdb1dhf.ent, "x" for pdbx.ent, "x.pdb" for x.pdb
  // as given, and in pocket mode "site" for site.poc.
  return "ERROR: Can not open the file: " + name + "\n\n";
}

// A row in which the run ends after the help: the usage text (after the logo unless with_logo is
// false), no error text, and status 0. Pass with_logo false for rows that give --nologo on the
// command line or nologo=1 in a configuration file.
CliCase shows_usage(const std::string& name, std::vector<std::string> args,
                    kirv_test::FileList files = {}, bool with_logo = true) {
  // The last field is left empty in every row of this file, as in the hand-written rows below.
  return {name, std::move(args), std::move(files), (with_logo ? logo : "") + usage, "", 0, {}};
}

// A row in which option parsing fails: exactly one line "ERROR: " plus the message, and status 1.
// files lets a row place a configuration file in the run's folder, since errors in that file are
// reported the same way.
CliCase option_error(const std::string& name, std::vector<std::string> args,
                     const std::string& message, kirv_test::FileList files = {}) {
  // The expected output is empty even without --nologo: a parse error ends the run before the
  // logo, whatever the debug level or help option.
  return {name, std::move(args), std::move(files), "", "ERROR: " + message + "\n", 1, {}};
}

// Help and usage rows. The usage appears only at debug level 3 or above: at 2, 0, -1, or "-d2"
// (the level attached to the short name), the run prints nothing and still exits with 0. A level
// of 9 behaves like 5, and even level 5 prints no listing of options when help is asked for.
class Usage : public kirv_test::CliTable {};
TEST_P(Usage, Prints) { kirv_test::expect_case(GetParam()); }
// Each test is named by the row's first field through row_name. "--hel" shows that a prefix of a
// long option selects it. "help_with_inputs" passes a missing file, so any attempt to read inputs
// would surface as an error text.
INSTANTIATE_TEST_SUITE_P(
    Rows, Usage,
    testing::ValuesIn(std::vector<CliCase>{
        shows_usage("no_argument", {}),
        shows_usage("short_help", {"-h"}),
        shows_usage("long_help", {"--help"}),
        shows_usage("help_abbreviated", {"--hel"}),
        // Help wins over inputs: nothing is read, not even a missing file.
        shows_usage("help_with_inputs", {"1dhf:a", "8dfr", "-h"}),
        shows_usage("help_at_debug_5_lists_nothing", {"-d", "5", "-h", "1dhf"}),
        shows_usage("debug_9_as_5", {"-d", "9", "--help"}),
        shows_usage("debug_3", {"--debug", "3"}),
        shows_usage("nologo_and_help", {"--nologo", "-h"}, {}, false),
        shows_usage("nologo_without_input", {"--nologo"}, {}, false),
        shows_usage("options_but_no_input", {"-l", "3", "--annealing", "-b"}),
        {"help_below_information_level", {"-d", "2", "-h"}, {}, "", "", 0, {}},
        {"no_input_at_debug_0", {"-d", "0"}, {}, "", "", 0, {}},
        {"help_at_debug_minus_1", {"-d", "-1", "-h"}, {}, "", "", 0, {}},
        {"debug_attached_to_short_name", {"-d2"}, {}, "", "", 0, {}},
    }),
    kirv_test::row_name);

// Rows whose run ends at option parsing, from the command line or from the configuration file.
class OptionErrors : public kirv_test::CliTable {};
TEST_P(OptionErrors, EndWithOneErrorLine) { kirv_test::expect_case(GetParam()); }
// Among these rows, --lambda takes a real number, but --debug and --heuristic-start take only
// integers, so "2.5" and "1e3" are refused. A configuration file accepts only the option groups
// shown under "Configurations" and "Parameters" in the usage text: help, config and filename are
// unrecognised there. A section header prefixes its keys, so lambda under [Parameters] becomes the
// unknown "Parameters.lambda". Errors in the file appear even with -h, and even when the same file
// sets debug=0.
INSTANTIATE_TEST_SUITE_P(
    Rows, OptionErrors,
    testing::ValuesIn(std::vector<CliCase>{
        option_error("unknown_long", {"--bogus", "1dhf"}, "unrecognised option '--bogus'"),
        option_error("unknown_short", {"-x"}, "unrecognised option '-x'"),
        // One dash starts short options: "-pocket" is not the pocket switch.
        option_error("pocket_with_one_dash", {"-pocket", "site1"},
                     "unrecognised option '-pocket'"),
        option_error("ambiguous_output", {"--output", "x", "a", "b"},
                     "option '--output' is ambiguous and matches '--output-pdb', and "
                     "'--output-solution'"),
        option_error("lambda_not_a_number", {"-l", "abc", "a", "b"},
                     "the argument ('abc') for option '--lambda' is invalid"),
        option_error("debug_not_a_number", {"-d", "x"},
                     "the argument ('x') for option '--debug' is invalid"),
        option_error("debug_not_an_integer", {"-d", "2.5", "-h"},
                     "the argument ('2.5') for option '--debug' is invalid"),
        option_error("heuristic_start_not_an_integer", {"--heuristic-start", "1e3", "a"},
                     "the argument ('1e3') for option '--heuristic-start' is invalid"),
        option_error("value_missing_at_the_end", {"a", "b", "--lambda"},
                     "the required argument for option '--lambda' is missing"),
        option_error("short_value_missing_at_the_end", {"-d"},
                     "the required argument for option '--debug' is missing"),
        option_error("empty_value_after_equal_sign", {"--lambda=", "a"},
                     "the argument for option '--lambda' should follow immediately after "
                     "the equal sign"),
        option_error("single_value_given_twice", {"-l", "1", "--lambda", "2", "a", "b"},
                     "option '--lambda' cannot be specified more than once"),
        option_error("help_given_twice", {"-h", "--help"},
                     "option '--help' cannot be specified more than once"),
        option_error("value_given_to_a_flag", {"--nologo=1"},
                     "option '--nologo' does not take any arguments"),
        option_error("value_given_to_a_switch", {"--annealing=1", "a", "b"},
                     "option '--annealing' does not take any arguments"),
        option_error("value_given_to_extract", {"--extract=yes", "a"},
                     "option '--extract' does not take any arguments"),
        // Parsing comes before the debug level and before the help.
        option_error("at_debug_0", {"-d", "0", "--bogus"}, "unrecognised option '--bogus'"),
        option_error("at_debug_9", {"--bogus", "-d", "9"}, "unrecognised option '--bogus'"),
        option_error("with_help", {"-h", "--bogus"}, "unrecognised option '--bogus'"),
        // The configuration file admits only three groups.
        option_error("config_unknown_name", {"-h"}, "unrecognised option 'bogus'",
                     {{"Kirv.cfg", "bogus=1\n"}}),
        option_error("config_help", {"-h"}, "unrecognised option 'help'",
                     {{"Kirv.cfg", "help=1\n"}}),
        option_error("config_config", {"a"}, "unrecognised option 'config'",
                     {{"Kirv.cfg", "config=other.cfg\n"}}),
        option_error("config_filename", {}, "unrecognised option 'filename'",
                     {{"Kirv.cfg", "filename=1dhf\n"}}),
        option_error("config_line_without_value", {"-h"},
                     "the options configuration file contains an invalid line 'lambda'",
                     {{"Kirv.cfg", "lambda\n"}}),
        option_error("config_value_not_a_number", {"-h"},
                     "the argument ('abc') for option 'lambda' is invalid",
                     {{"Kirv.cfg", "lambda=abc\n"}}),
        option_error("config_value_given_twice", {"-h"},
                     "option 'lambda' cannot be specified more than once",
                     {{"Kirv.cfg", "lambda=1\nlambda=2\n"}}),
        option_error("config_debug_0_does_not_silence_it", {"-h"}, "unrecognised option 'zzz'",
                     {{"Kirv.cfg", "debug=0\nzzz=1\n"}}),
        option_error("config_section_prefixes_names", {"-h"},
                     "unrecognised option 'Parameters.lambda'",
                     {{"Kirv.cfg", "[Parameters]\nlambda=2\n"}}),
        option_error("named_config_file", {"-c", "my.cfg", "-h"}, "unrecognised option 'bogus'",
                     {{"my.cfg", "bogus=1\n"}}),
    }),
    kirv_test::row_name);

// Rows in which a configuration file changes the run while parsing still succeeds. debug=2 in the
// file silences the usage as -d 2 does, while -d 3 on the command line wins over it. Blank lines,
// comments and spaces around "=" are accepted.
class ConfigFile : public kirv_test::CliTable {};
TEST_P(ConfigFile, Applies) { kirv_test::expect_case(GetParam()); }
// A --config file that does not exist is skipped without error. A named file is read instead of
// Kirv.cfg, so the bogus key in Kirv.cfg in "named_file_replaces_default" causes no error.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConfigFile,
    testing::ValuesIn(std::vector<CliCase>{
        shows_usage("nologo_from_file", {"-h"}, {{"Kirv.cfg", "nologo=1\n"}}, false),
        {"debug_from_file", {"-h"}, {{"Kirv.cfg", "debug=2\n"}}, "", "", 0, {}},
        shows_usage("command_line_wins", {"-d", "3", "-h"}, {{"Kirv.cfg", "debug=2\n"}}),
        shows_usage("comments_and_blank_lines", {"-h"},
                    {{"Kirv.cfg", "# comment\n\n  lambda = 2.5  \n"}}),
        // A missing file is passed over in silence.
        shows_usage("named_file_missing", {"--config", "none.cfg", "-h"}),
        // The named file replaces Kirv.cfg.
        shows_usage("named_file_replaces_default", {"-c", "my.cfg", "-h"},
                    {{"Kirv.cfg", "bogus=1\n"}, {"my.cfg", "nologo=1\n"}}, false),
        shows_usage("config_in_a_folder", {"-c", "etc/k.cfg", "-h"},
                    {{"etc/k.cfg", "nologo=1\n"}}, false),
    }),
    kirv_test::row_name);

// The listing of the options in use, then the inputs are read (here a file
// that is missing, so the run ends after the listing).
std::string listing(const std::string& user, const std::string& defaults) {
  // The listing has two blocks, options the user gave and options left at their default, each
  // sorted by name, then one blank line. Switches given by the user print as "name = " with no
  // value, boolean options as TRUE or FALSE, and real values in short form (7.0 prints as 7).
  // filename collects every input with a space after each, so "a b" then "c d" print as "a b c d
  // ".
  return "Used options (user specified):\n" + user + "Used options (default):\n" + defaults +
         "\n";
}

// The default block when the user gives none of these nine options. debug is absent because every
// listing row sets it, from the command line or from the file, and options such as output-pdb
// appear only once given. Giving an option, for instance -c, moves it from this block to the user
// block.
const std::string all_defaults =
    "  annealing = FALSE\n"
    "  annealing-initial = 60\n"
    "  annealing-rate = 0.4\n"
    "  branch-and-bound = FALSE\n"
    "  config = Kirv.cfg\n"
    "  heuristic-start = 2\n"
    "  lambda = 6\n"
    "  sequential-order = FALSE\n"
    "  weight-method = LS\n";

// Rows checking the listing of options, which comes before any input is read. Every row names an
// input that is missing, so each run ends with status 1 right after the listing.
class Listing : public kirv_test::CliTable {};
TEST_P(Listing, ComesBeforeTheInputs) { kirv_test::expect_case(GetParam()); }
// The listing appears at debug level 5 and above (6 in "modes_and_pocket") and not at 4. Values
// from Kirv.cfg count as given by the user, and "annealing=true" prints as TRUE. At level 1 the
// read error is still written, while at level 0 nothing is, and only the status of 1 reports the
// failure.
INSTANTIATE_TEST_SUITE_P(
    Rows, Listing,
    testing::ValuesIn(std::vector<CliCase>{
        {"defaults",
         {"-d", "5", "1dhf:a", "8dfr"},
         {},
         logo + listing("  debug = 5\n  filename = 1dhf:a 8dfr \n", all_defaults),
         cannot_open("pdb1dhf.ent"),
         1,
         {}},
        {"given_values_and_switches",
         {"--nologo", "-d", "5", "-l", "3.25", "--annealing", "--annealing-rate", "0.25", "-b",
          "--output-pdb", "r.pdb", "--output-solution", "r.sol", "-w", "XY", "--heuristic-start",
          "0", "--annealing-initial", "7.0", "--sequential-order", "x"},
         {},
         listing("  annealing = TRUE\n"
                 "  annealing-initial = 7\n"
                 "  annealing-rate = 0.25\n"
                 "  branch-and-bound = TRUE\n"
                 "  debug = 5\n"
                 "  filename = x \n"
                 "  heuristic-start = 0\n"
                 "  lambda = 3.25\n"
                 "  nologo = \n"
                 "  output-pdb = r.pdb\n"
                 "  output-solution = r.sol\n"
                 "  sequential-order = TRUE\n"
                 "  weight-method = XY\n",
                 "  config = Kirv.cfg\n"),
         cannot_open("pdbx.ent"),
         1,
         {}},
        {"modes_and_pocket",
         {"--nologo", "-d", "6", "--extract", "--evaluate", "e.sol", "--improve", "i.sol", "-p",
          "site"},
         {},
         listing("  debug = 6\n"
                 "  evaluate = e.sol\n"
                 "  extract = \n"
                 "  filename = site \n"
                 "  improve = i.sol\n"
                 "  nologo = \n"
                 "  pocket = \n",
                 all_defaults),
         cannot_open("site.poc"),
         1,
         {}},
        // Values from the configuration file count as given by the user;
        // the command line wins over the file.
        {"from_the_configuration_file",
         {"--nologo", "-l", "7", "x"},
         {{"Kirv.cfg", "debug=5\nlambda=3.25\nannealing=true\nweight-method=LS\n"}},
         listing("  annealing = TRUE\n"
                 "  debug = 5\n"
                 "  filename = x \n"
                 "  lambda = 7\n"
                 "  nologo = \n"
                 "  weight-method = LS\n",
                 "  annealing-initial = 60\n"
                 "  annealing-rate = 0.4\n"
                 "  branch-and-bound = FALSE\n"
                 "  config = Kirv.cfg\n"
                 "  heuristic-start = 2\n"
                 "  sequential-order = FALSE\n"),
         cannot_open("pdbx.ent"),
         1,
         {}},
        {"named_configuration_file",
         {"--nologo", "-d", "5", "-c", "none.cfg", "x.pdb"},
         {},
         listing("  config = none.cfg\n  debug = 5\n  filename = x.pdb \n  nologo = \n",
                 "  annealing = FALSE\n"
                 "  annealing-initial = 60\n"
                 "  annealing-rate = 0.4\n"
                 "  branch-and-bound = FALSE\n"
                 "  heuristic-start = 2\n"
                 "  lambda = 6\n"
                 "  sequential-order = FALSE\n"
                 "  weight-method = LS\n"),
         cannot_open("x.pdb"),
         1,
         {}},
        // Inputs by name and by position, in the order of the command line;
        // a prefix of a long name selects it.
        {"inputs_by_name_and_prefix",
         {"--nologo", "-d", "5", "--filename", "a", "b", "--lam", "2", "--filename", "c", "d"},
         {},
         listing("  debug = 5\n  filename = a b c d \n  lambda = 2\n  nologo = \n",
                 "  annealing = FALSE\n"
                 "  annealing-initial = 60\n"
                 "  annealing-rate = 0.4\n"
                 "  branch-and-bound = FALSE\n"
                 "  config = Kirv.cfg\n"
                 "  heuristic-start = 2\n"
                 "  sequential-order = FALSE\n"
                 "  weight-method = LS\n"),
         cannot_open("pdba.ent"),
         1,
         {}},
        {"no_listing_below_debug_5",
         {"--nologo", "-d", "4", "x"},
         {},
         "",
         cannot_open("pdbx.ent"),
         1,
         {}},
        // Errors are written from level 1 on; at 0 the status alone tells.
        {"error_at_debug_1", {"-d", "1", "x"}, {}, "", cannot_open("pdbx.ent"), 1, {}},
        {"silent_at_debug_0", {"-d", "0", "x"}, {}, "", "", 1, {}},
    }),
    kirv_test::row_name);

}  // namespace
