#include <cmath>
#include <cstdint>
#include <vector>

#include "align/pair_aligner.h"
#include "util/log.h"

namespace {

// Full symmetric table of the distances between the residues of a chain.
void distance_table(const std::vector<AtomRecord>& residues, int32_t n, std::vector<double>& table) {
  table.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
  for (int32_t a = 0; a < n; ++a) {
    const AtomRecord& pa = residues[a];
    double* row_a = table.data() + static_cast<size_t>(a) * n;
    for (int32_t b = 0; b <= a; ++b) {
      const AtomRecord& pb = residues[b];
      const double dx = pa.m_x - pb.m_x;
      const double dy = pa.m_y - pb.m_y;
      const double dz = pa.m_z - pb.m_z;
      const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      row_a[b] = d;
      table[static_cast<size_t>(b) * n + a] = d;
    }
  }
}

}  // namespace

void PairAligner::compute_weights() {
  const int32_t len_a = m_len_a;
  const int32_t len_b = m_len_b;
  m_weights.assign(len_a, len_b, 0.0);
  if (m_params.m_weight_method != "LS") return;

  // "LS": local structure. Windows of G consecutive residues are compared by
  // the mean absolute difference of their internal distances; the residues at
  // which two windows start get a weight between 0 (the most different window
  // pair) and 1 (identical internal distances).
  std::vector<double> da;
  std::vector<double> db;
  distance_table(m_chain_a->m_residues, len_a, da);
  distance_table(m_chain_b->m_residues, len_b, db);

  const int32_t g = m_params.m_ls_window;
  const int64_t windows_a = static_cast<int64_t>(len_a) - g + 1;
  const int64_t windows_b = static_cast<int64_t>(len_b) - g + 1;
  if (g <= 0 || windows_a <= 0 || windows_b <= 0) return;
  const int32_t n_a = static_cast<int32_t>(windows_a);
  const int32_t n_b = static_cast<int32_t>(windows_b);
  const int32_t g2 = g * g;

  // The differences are kept in the window entries of the matrix itself and
  // turned into weights in place once the largest one is known.
  for (int32_t l = 0; l < n_a; ++l) {
    double* diff_row = m_weights[l];
    for (int32_t m = 0; m < n_b; ++m) {
      double sum = 0.0;
      for (int32_t i = 0; i < g; ++i) {
        const double* row_a = da.data() + static_cast<size_t>(l + i) * len_a + l;
        const double* row_b = db.data() + static_cast<size_t>(m + i) * len_b + m;
        for (int32_t j = 0; j < g; ++j) sum += std::fabs(row_a[j] - row_b[j]);
      }
      diff_row[m] = sum / g2;
    }
  }

  double maxdiff = 0.0;
  for (int32_t l = 0; l < n_a; ++l) {
    const double* diff_row = m_weights[l];
    for (int32_t m = 0; m < n_b; ++m) {
      if (diff_row[m] > maxdiff) maxdiff = diff_row[m];
    }
  }
  for (int32_t l = 0; l < n_a; ++l) {
    double* row = m_weights[l];
    for (int32_t m = 0; m < n_b; ++m) {
      // with no difference anywhere every window pair counts fully
      row[m] = (maxdiff == 0.0) ? 1.0 : (maxdiff - row[m]) / maxdiff;
    }
  }
}

double PairAligner::align() {
  m_aligned = 0;
  m_breaks = 0;
  m_permutations = 0;
  m_rmsd = 0.0;
  if (m_len_a == 0 || m_len_b == 0) {
    log_warning("Attmpt to align empty chain!");
    return m_rmsd;
  }
  compute_weights();
  if (m_params.m_branch_and_bound) {
    branch_and_bound();
  } else {
    iterative_search();
  }
  return m_rmsd;
}
