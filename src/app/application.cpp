#include "app/application.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "util/line_reader.h"
#include "util/log.h"
#include "util/output_file.h"
#include "util/output_place.h"
#include "util/run_end.h"
#include "util/text.h"

namespace po = boost::program_options;

const char* const version_text = "0.04.001";
const char* const year_text = "2009";

namespace {

// Reads the texts that an option error puts into its message.
struct OptionErrorTexts : po::error_with_option_name {
  static std::map<std::string, std::string>& of(po::error_with_option_name& error) {
    return error.*(&OptionErrorTexts::m_substitutions);
  }
};

// The option library builds an error's message by replacing each
// placeholder "%name%" of its template with a text from the input (the
// token, the option name, the value, the line) until none is left; a text
// that holds its own placeholder is put in again and again without end.
// Such a placeholder (and "%canonical_option%", built from the option name
// and the token) is shown without its percent signs.
void disarm_placeholders(po::error_with_option_name& error) {
  for (auto& entry : OptionErrorTexts::of(error)) {
    std::vector<std::string> names = {entry.first};
    if (entry.first == "option" || entry.first == "original_token") {
      names.push_back("canonical_option");
    }
    for (const std::string& name : names) {
      const std::string placeholder = "%" + name + "%";
      std::string::size_type at;
      while ((at = entry.second.find(placeholder)) != std::string::npos) {
        entry.second.replace(at, placeholder.size(), name);
      }
    }
  }
}

// An error of the configuration file's parse quotes its text (an option
// name, a value, a line): every byte outside printable ASCII is shown by its
// code, as in every line that quotes a file.
void show_file_text_by_codes(po::error_with_option_name& error) {
  for (auto& entry : OptionErrorTexts::of(error)) entry.second = printable_text(entry.second);
}

// The text of the configuration file. One that is missing or may not be
// read is passed over in silence (the default one need not exist), and
// opened says whether it was. One that cannot be opened for another reason
// is refused as any input is, and so are a folder, a file of more than
// 1 MiB, a file holding a NUL byte and one whose read fails.
std::string read_config_file(const std::string& path, bool* opened) {
  constexpr size_t kLargest = size_t{1} << 20;
  TextFile input;
  *opened = input.open(path);
  if (!*opened) {
    // Missing, or not to be read by this user: passed over. A descriptor
    // that the run was not handed (/dev/stdin of a run started with <&-),
    // or an open that failed for a reason of the system, is refused: a
    // configuration that is there would be lost.
    if (errno != EPERM && !is_answer_of_path(errno)) refuse_unopened_file(path);
    return "";
  }
  if (input.is_folder()) {
    input.close();
    log_error("Can not read the file %s: it is a folder!", path.c_str());
    end_run(1);
  }
  std::string text;
  char block[8192];
  for (;;) {
    // A block read before a read that failed is not taken.
    const size_t count = std::fread(block, 1, sizeof block, input.stream());
    input.end_run_if_read_failed();
    if (count == 0) break;
    text.append(block, count);
    if (text.size() > kLargest) {
      input.close();
      log_error("Can not read the configuration file %s: it is larger than 1 MiB!",
                path.c_str());
      end_run(1);
    }
  }
  if (input.met_nul()) refuse_nul_byte(input, path);
  return text;
}

}  // namespace

void print_logo() {
  log_info("Kirv - Protein Structure Alignment tool [Version %s]", version_text);
  log_info("Copyright (C) %s. Kirv is free software for protein structure alignment.\n",
           year_text);
}

Application::Application(int argc, char* argv[])
    : m_all_options(po::options_description::m_default_line_length),
      m_visible_options(po::options_description::m_default_line_length),
      m_input_count(0) {
  m_params.m_lambda = 6.0;
  m_params.m_heuristic_start = 0;
  m_params.m_branch_and_bound = false;
  m_params.m_sequential_order = false;
  m_params.m_annealing = false;
  m_params.m_annealing_initial = 60.0;
  m_params.m_annealing_rate = 0.4;
  m_params.m_weight_method = "LS";
  m_params.m_ls_window = 8;

  po::options_description generic("Generic options");
  generic.add_options()
      ("help,h", "Show help message")
      ("config,c", po::value<std::string>()->default_value("Kirv.cfg"), "Configuration file");

  po::options_description configurations("Configurations");
  configurations.add_options()
      ("nologo", "Suppress logo and copyright information")
      ("debug,d", po::value<int>()->default_value(4),
       "Set debug level - 1: Error; 2: Warning; 3:Information; 4:Verbose; 5:Debug")
      ("pocket,p", "Align two protein pockets instead of protein chains")
      ("output-solution", po::value<std::string>(), "Output alignment result to a solution file")
      ("output-pdb", po::value<std::string>(), "Output alignment result to a PDB file");

  po::options_description parameters("Parameters");
  parameters.add_options()
      ("branch-and-bound,b", po::bool_switch(&m_params.m_branch_and_bound),
       "Use branch and bound method instead of iterative method")
      ("lambda,l", po::value<double>(&m_params.m_lambda)->default_value(6.0),
       "Parameter to balance two objective, smaller value for smaller RMSD")
      ("sequential-order", po::bool_switch(&m_params.m_sequential_order),
       "Require alignment with sequential order")
      ("heuristic-start", po::value<int32_t>(&m_params.m_heuristic_start)->default_value(2),
       "Set heuristic levels for finding initial solutions")
      ("annealing", po::bool_switch(&m_params.m_annealing), "Enable annealing technique")
      ("annealing-initial", po::value<double>(&m_params.m_annealing_initial)->default_value(60.0),
       "Initial value for annealing")
      ("annealing-rate", po::value<double>(&m_params.m_annealing_rate)->default_value(0.4),
       "Cooling coefficient for annealing")
      ("weight-method,w", po::value<std::string>(&m_params.m_weight_method)->default_value("LS"),
       "Set weighted method");

  po::options_description utility("Utility options");
  utility.add_options()
      ("extract", "Extract chains data from the PDB files")
      ("evaluate", po::value<std::string>(), "Evaluate a given alignment")
      ("improve", po::value<std::string>(), "Improve a given alignment");

  po::options_description hidden;
  hidden.add_options()
      ("filename", po::value<std::vector<std::string>>(&m_inputs), "input files");

  m_all_options.add(generic).add(configurations).add(parameters).add(utility).add(hidden);
  m_visible_options.add(generic).add(configurations).add(parameters).add(utility);

  po::positional_options_description positional;
  positional.add("filename", -1);

  po::options_description command_line_set;
  command_line_set.add(generic).add(configurations).add(parameters).add(utility).add(hidden);
  po::options_description config_file_set;
  config_file_set.add(configurations).add(parameters).add(utility);

  try {
    const po::parsed_options command_line = po::command_line_parser(argc, argv)
                                                .options(command_line_set)
                                                .positional(positional)
                                                .style(po::command_line_style::default_style)
                                                .run();
    po::store(command_line, m_variables);
    for (const po::option& option : command_line.options) {
      if (!option.value.empty()) m_given_values[option.string_key] = option.value.front();
    }

    // A configuration file that cannot be opened is passed over in silence.
    const std::string config_path = m_variables["config"].as<std::string>();
    bool config_opened = false;
    std::istringstream config_file(read_config_file(config_path, &config_opened));
    if (config_opened) m_config_read = config_path;
    try {
      const po::parsed_options parsed =
          po::parse_config_file(config_file, config_file_set, false);
      // The command line wins: the file supplies the options it did not give.
      for (const po::option& option : parsed.options) {
        const auto given = m_variables.find(option.string_key);
        if (given == m_variables.end() || given->second.defaulted()) {
          m_config_options.insert(option.string_key);
          if (!option.value.empty()) {
            m_given_values[option.string_key] = printable_text(option.value.front());
          }
        }
      }
      po::store(parsed, m_variables);
    } catch (po::error_with_option_name& error) {
      show_file_text_by_codes(error);
      throw;
    }

    po::notify(m_variables);
  } catch (po::error_with_option_name& error) {
    disarm_placeholders(error);
    throw;
  }

  handle_startup_options();
  build_chains();
}

void Application::handle_startup_options() {
  set_debug_level(m_variables["debug"].as<int>());
  if (m_variables.count("nologo") == 0) print_logo();
  if (m_variables.count("help") > 0) {
    print_usage();
    end_run(0);
  }
  if (m_inputs.empty()) {
    print_usage();
    end_run(0);
  }
  if (debug_level >= level_debug) print_used_options();
}

void Application::print_usage() {
  log_info("%s", "Usage 1: Kirv [options ...] [{code|file}[:id[:start[:end]]] ...]\n");
  log_info("%s", "  <code>  is the 4-character PDB assigned identifier");
  log_info("%s", "  <file>  is the PDB filename");
  log_info("%s", "  <id>    is the chain identifier in the PDB file");
  log_info("%s", "  <start> is the start residue sequence number");
  log_info("%s", "  <end>   is the end residue sequence number");
  log_info("%s", "");
  // The pocket switch is written with two dashes: with one dash the parser
  // reads "-pocket" as the short switches p, o, c, ... and rejects it.
  log_info("%s", "Usage 2: Kirv --pocket [options ...] [file[:pid[:cid]] ...]\n");
  log_info("%s", "  <file>  is the Pocket filename");
  log_info("%s", "  <pid>   is the pocket identifier in the Pocket file");
  log_info("%s", "  <cid>   is the chain identifier in the Pocket file");
  log_info("%s", "");
  if (debug_level >= level_information) std::cout << m_visible_options << "\n\n";
  log_info("%s", "Examples:");
  log_info("%s", "\tKirv 1dhf:a 8dfr");
  log_info("%s", "\tKirv pdb1dhf.ent:a pdb8dfr.ent");
  log_info("%s", "\tKirv 1dhf:a:20:120 8dfr:_:50:150");
}
