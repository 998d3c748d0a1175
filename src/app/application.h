// The command-line front end: options, start-up, inputs and modes of one run.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/program_options.hpp>

#include "align/align_params.h"
#include "structure/pdb_file.h"
#include "structure/protein_chain.h"
#include "util/output_check.h"
#include "util/run_files.h"

class PairAligner;
class MultipleAligner;

// Placeholders of the logo lines.
extern const char* const version_text;  // "0.04.001"
extern const char* const year_text;     // "2009"

// The two logo lines (information messages).
void print_logo();

class Application {
 public:
  // Declares the options, parses the command line and the configuration
  // file, handles the start-up options and builds one chain per input.
  // Ends the run (end_run, util/run_end.h) with status 0 after the usage
  // text (help or no input) and with status 1 when an input cannot be read
  // or selects nothing; option errors leave it as exceptions of the option
  // library.
  Application(int argc, char* argv[]);

  // The option library keeps the addresses of m_params and m_inputs, and
  // the chains point into m_files: the object stays where it was built.
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  void handle_startup_options();
  void print_usage();
  void print_used_options();

  // Input specifications (input_specs.cpp).
  void build_chains();
  void parse_chain_id_arg(int index, const std::string& field);
  void parse_pocket_id_arg(int index, const std::string& field);

  // Modes and outputs (modes.cpp).
  void run();
  void write_pair_outputs(PairAligner* aligner);
  void write_multiple_outputs(MultipleAligner* aligner);

  // The files the run reads and what the check found of its outputs, from
  // before the configuration file is read to the run's end.
  RunFiles m_run_files;
  boost::program_options::options_description m_all_options;
  boost::program_options::options_description m_visible_options;
  boost::program_options::variables_map m_variables;
  int m_input_count;
  std::vector<std::string> m_inputs;
  std::vector<PdbFile> m_files;
  std::vector<ProteinChain> m_chains;
  AlignParams m_params;

 private:
  // The work of the mode that the options and the inputs choose.
  void run_mode();
  // The error line of a run that ran out of memory, with the chain sizes.
  void report_out_of_memory() const;
  std::string chain_sizes_text() const;
  // One warning for each chain too short for the local-structure weights.
  void warn_short_chains() const;
  // Refuses parameters with which an alignment would report nothing
  // meaningful or never end; ends the run with status 1.
  void check_alignment_params() const;
  // The option's value for a line that quotes it: as it was given (see
  // m_given_values), or for a value given nowhere (a default), the fewest
  // digits of value that read back as it.
  std::string value_text(const std::string& name, double value) const;

  // Every structure or pocket file read, and the configuration file when it
  // was opened.
  std::vector<RunInput> files_read() const;
  // Checks the result files that the options ask for before the work
  // (util/output_check.h); solution, when not null, is the solution file
  // that the run reads.
  void check_result_outputs(const std::string* solution) const;

  // The configuration file's path when it could be opened, else empty.
  std::string m_config_read;
  // The options whose values come from the configuration file (those it
  // holds that the command line did not give): lines that quote these
  // values show their unprintable bytes by their codes.
  std::set<std::string> m_config_options;
  // The text of each option value in use as it was given: typed on the
  // command line, it is kept as typed; taken from the configuration file,
  // its unprintable bytes are shown by their codes. A refusal quotes the
  // value in the user's own digits ("1.0000001", not "1").
  std::map<std::string, std::string> m_given_values;
};
