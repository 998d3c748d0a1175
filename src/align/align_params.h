// The alignment parameters, copied member-wise into every aligner.
#pragma once

#include <cstdint>
#include <string>

struct AlignParams {
  double m_lambda = 6.0;
  int32_t m_heuristic_start = 0;
  bool m_branch_and_bound = false;
  bool m_sequential_order = false;
  bool m_annealing = false;
  double m_annealing_initial = 60.0;
  double m_annealing_rate = 0.4;
  std::string m_weight_method = "LS";
  int32_t m_ls_window = 8;
};
