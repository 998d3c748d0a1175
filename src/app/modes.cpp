#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "align/multiple_aligner.h"
#include "align/pair_aligner.h"
#include "app/application.h"
#include "util/log.h"
#include "util/output_check.h"
#include "util/run_end.h"
#include "util/text.h"
#include "util/timer.h"

void Application::run() {
  try {
    run_mode();
  } catch (const std::bad_alloc&) {
    // The tables of an alignment grow with the products of the chain
    // lengths; what the run had built is released on the way here.
    report_out_of_memory();
    end_run(1);
  }
}

void Application::report_out_of_memory() const {
  if (m_variables.count("extract") > 0) {
    log_error("Out of memory extracting chains of %s residues!", chain_sizes_text().c_str());
  } else if (m_input_count == 2) {
    log_error(
        "Out of memory aligning chains of %d and %d residues: align shorter pieces, or on a "
        "machine with more memory!",
        m_chains[0].residue_count(), m_chains[1].residue_count());
  } else if (m_input_count > 2) {
    log_error(
        "Out of memory aligning %d chains of %s residues: align fewer or shorter chains, or on a "
        "machine with more memory!",
        m_input_count, chain_sizes_text().c_str());
  } else {
    log_error("Out of memory!");
  }
}

// "99, 120 and 8" for three chains: their residue counts in input order.
std::string Application::chain_sizes_text() const {
  std::string text;
  for (int i = 0; i < m_input_count; ++i) {
    if (i > 0) text += (i + 1 == m_input_count) ? " and " : ", ";
    text += std::to_string(m_chains[i].residue_count());
  }
  return text;
}

void Application::warn_short_chains() const {
  // The local-structure weights compare windows of m_ls_window residues: a
  // chain of at most that many has one window or none, so at most its first
  // residue weighs anything in the search.
  const bool pocket = m_variables.count("pocket") > 0;
  for (int i = 0; i < m_input_count; ++i) {
    const ProteinChain& chain = m_chains[i];
    if (chain.residue_count() > m_params.m_ls_window) continue;
    const int count = chain.residue_count();
    log_warning(
        "%s %s has only %d residue%s: too short for the local-structure weights, nothing may be "
        "aligned!",
        pocket ? "Pocket" : "Chain", chain.m_spec.c_str(), count, count == 1 ? "" : "s");
  }
}

void Application::run_mode() {
  if (m_variables.count("extract") > 0) {
    std::vector<std::string> paths(m_input_count);
    for (int i = 0; i < m_input_count; ++i) {
      // The name comes from the file's HEADER and ATOM records: a "/" in it
      // must not lead the coordinate file out of the working directory, and
      // a byte outside printable ASCII would make a name that cannot be
      // typed or shown.
      paths[i] = std::string(m_chains[i].m_name) + ".d";
      for (char& c : paths[i]) {
        if (c == '/' || !is_printable_byte(c)) c = '_';
      }
    }
    // Two inputs with one file name would leave only the later one's
    // coordinates: refuse before anything is written.
    std::map<std::string, int> first_input;
    for (int i = 0; i < m_input_count; ++i) {
      const auto found = first_input.emplace(paths[i], i);
      if (!found.second) {
        log_error(
            "Inputs %s and %s would both be extracted to the file %s: extract them one at a "
            "time, in different folders!",
            m_chains[found.first->second].m_spec.c_str(), m_chains[i].m_spec.c_str(),
            paths[i].c_str());
        end_run(1);
      }
    }
    check_outputs(paths, files_read());
    for (int i = 0; i < m_input_count; ++i) {
      ProteinChain& chain = m_chains[i];
      chain.write_coordinates(paths[i]);
      log_info("Length of the protein chain %s is %d", printable_text(chain.m_name).c_str(),
               chain.residue_count());
    }
    return;
  }

  if (m_variables.count("evaluate") > 0) {
    if (m_input_count != 2) {
      log_error("2 protein chains are required for evaluation!");
      end_run(1);
    }
    check_alignment_params();
    const std::string solution = m_variables["evaluate"].as<std::string>();
    check_result_outputs(&solution);
    warn_short_chains();
    PairAligner aligner(&m_chains[0], &m_chains[1]);
    aligner.m_params = m_params;
    aligner.evaluate_solution(solution);
    aligner.report();
    write_pair_outputs(&aligner);
    return;
  }

  if (m_variables.count("improve") > 0) {
    if (m_input_count != 2) {
      log_error("2 protein chains are required for improvement!");
      end_run(1);
    }
    check_alignment_params();
    const std::string solution = m_variables["improve"].as<std::string>();
    check_result_outputs(&solution);
    warn_short_chains();
    PairAligner aligner(&m_chains[0], &m_chains[1]);
    aligner.m_params = m_params;
    aligner.improve_solution(solution);
    aligner.report();
    write_pair_outputs(&aligner);
    return;
  }

  if (m_input_count < 2) {
    log_error("At least 2 protein chains are required for alignment!");
    end_run(1);
  }
  check_alignment_params();
  check_result_outputs(nullptr);
  if (m_input_count > MultipleAligner::most_pdb_members && m_variables.count("output-pdb") > 0) {
    log_error(
        "Can not write the PDB file %s: its TITLE records name at most %d chains, and %d are "
        "aligned!",
        m_variables["output-pdb"].as<std::string>().c_str(), MultipleAligner::most_pdb_members,
        m_input_count);
    end_run(1);
  }
  warn_short_chains();

  if (m_input_count == 2) {
    timer_begin(1, "Pairwise alignment");
    PairAligner aligner(&m_chains[0], &m_chains[1]);
    aligner.m_params = m_params;
    aligner.align();
    aligner.report();
    timer_end(1);
    write_pair_outputs(&aligner);
    return;
  }

  timer_begin(1, "Multiple alignment");
  MultipleAligner aligner(m_input_count);
  aligner.m_params = m_params;
  for (int i = 0; i < m_input_count; ++i) aligner.set_chain(i, &m_chains[i]);
  aligner.align();
  timer_end(1);
  write_multiple_outputs(&aligner);
}

std::vector<RunInput> Application::files_read() const {
  std::vector<RunInput> inputs;
  for (const PdbFile& file : m_files) inputs.push_back({file.m_path});
  if (!m_config_read.empty()) inputs.push_back({m_config_read});
  return inputs;
}

void Application::check_result_outputs(const std::string* solution) const {
  std::vector<std::string> outputs;
  if (m_variables.count("output-solution") > 0) {
    outputs.push_back(m_variables["output-solution"].as<std::string>());
  }
  if (m_variables.count("output-pdb") > 0) {
    outputs.push_back(m_variables["output-pdb"].as<std::string>());
  }
  std::vector<RunInput> inputs = files_read();
  if (solution != nullptr) {
    // The solution file is read whole before anything is written: the
    // solution output may improve it in place.
    const int solution_output = m_variables.count("output-solution") > 0 ? 0 : -1;
    inputs.push_back({*solution, solution_output});
  }
  check_outputs(outputs, inputs);
}

void Application::write_pair_outputs(PairAligner* aligner) {
  if (m_variables.count("output-solution") > 0) {
    aligner->write_solution(m_variables["output-solution"].as<std::string>());
  }
  if (m_variables.count("output-pdb") > 0) {
    aligner->write_pdb(m_variables["output-pdb"].as<std::string>());
  }
}

void Application::write_multiple_outputs(MultipleAligner* aligner) {
  if (m_variables.count("output-solution") > 0) {
    aligner->write_solution(m_variables["output-solution"].as<std::string>());
  }
  if (m_variables.count("output-pdb") > 0) {
    aligner->write_pdb(m_variables["output-pdb"].as<std::string>());
  }
}

namespace {

// A value that no one typed (a default, a stage's cut-off) in the fewest
// significant digits, six at least as with "%g", that read back as it: a
// cut-off of 1.0000001e+150 must not show as 1e+150, below its bound.
std::string exact_text(double x) {
  char text[32];
  for (int digits = 6; digits < 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, x);
    if (std::strtod(text, nullptr) == x) return text;
  }
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

}  // namespace

std::string Application::value_text(const std::string& name, double value) const {
  const auto given = m_given_values.find(name);
  return given != m_given_values.end() ? given->second : exact_text(value);
}

void Application::check_alignment_params() const {
  // Any other method name would leave every residue-pair weight at zero:
  // nothing would be aligned, and that would be reported as a result.
  if (m_params.m_weight_method != "LS") {
    const std::string method = m_config_options.count("weight-method") > 0
                                   ? printable_text(m_params.m_weight_method)
                                   : m_params.m_weight_method;
    log_error("Unknown weight method: %s", method.c_str());
    end_run(1);
  }
  // A cut-off that is not a number, or whose square is not finite, makes
  // every pair cost the same non-number or infinity: nothing would be
  // aligned, and branch and bound could prune nothing and walk every
  // assignment.
  if (!(std::fabs(m_params.m_lambda) <= 1e150)) {
    log_error("Invalid lambda %s: the distance cut-off must be a finite number of at most 1e150!",
              value_text("lambda", m_params.m_lambda).c_str());
    end_run(1);
  }
  if (!m_params.m_annealing) return;
  // The first stage always runs; further stages run while the value,
  // multiplied by the rate after each stage, stays above 0.01. A rate of 1
  // keeps a value above 0.01 there, a rate above 1 lifts any positive one.
  const double rate = m_params.m_annealing_rate;
  const double initial = m_params.m_annealing_initial;
  const std::string rate_text = value_text("annealing-rate", rate);
  const std::string initial_text = value_text("annealing-initial", initial);
  if ((rate >= 1.0 && initial > 0.01) || (rate > 1.0 && initial > 0.0)) {
    log_error(
        "Annealing never ends with annealing-rate %s and annealing-initial %s: the rate must be "
        "below 1!",
        rate_text.c_str(), initial_text.c_str());
    end_run(1);
  }
  if (initial == std::numeric_limits<double>::infinity() && rate > 0.0) {
    log_error("Annealing never ends with annealing-initial %s: the initial value must be finite!",
              initial_text.c_str());
    end_run(1);
  }
  if (!std::isfinite(rate)) {
    log_error("Invalid annealing-rate %s: the rate must be a finite number!", rate_text.c_str());
    end_run(1);
  }
  // Every stage's cut-off has the bound of lambda; a rate just below 1
  // would lower the value by a rounding step per stage and run for hours.
  const int max_stages = 100000;
  const AnnealingWalk walk = walk_annealing_schedule(m_params, max_stages);
  if (walk.bad_stage > 0) {
    log_error(
        "Invalid annealing schedule with annealing-initial %s and annealing-rate %s: the cut-off "
        "of stage %d, %s, must be a finite number of at most 1e150!",
        initial_text.c_str(), rate_text.c_str(), walk.bad_stage,
        exact_text(walk.bad_cutoff).c_str());
    end_run(1);
  }
  if (walk.stages > max_stages) {
    log_error(
        "Annealing never ends in practice with annealing-rate %s and annealing-initial %s: the "
        "schedule has more than %d stages!",
        rate_text.c_str(), initial_text.c_str(), max_stages);
    end_run(1);
  }
}
