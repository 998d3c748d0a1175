// Exhaustive search over the one-to-one assignments of chain A's residues to
// chain-B residues or to none, depth first, with the iterative search's best
// score as the first incumbent and a bound on what the undecided residues
// could still gain.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "align/pair_aligner.h"
#include "util/log.h"

namespace {

// Assignment entry of a residue not decided yet, and of one decided to stay
// unaligned.
constexpr int32_t kUndecided = -1;
constexpr int32_t kUnaligned = -2;

}  // namespace

double PairAligner::branch_and_bound() {
  const int32_t len_a = m_len_a;
  const int32_t len_b = m_len_b;

  // 1. Working data.
  ResidueMap assignment(static_cast<size_t>(len_a), kUndecided);
  std::vector<uint8_t> taken(static_cast<size_t>(len_b), 0);
  const double lambda_sq = m_params.m_lambda * m_params.m_lambda;
  double translation[3];
  double rotation[9];

  // 2. The iterative search gives the first incumbent.
  iterative_search();
  if (static_cast<int64_t>(m_map.size()) < len_a) m_map.resize(static_cast<size_t>(len_a), -1);

  // 3. Nothing decided, nothing taken, start at residue 0.
  int32_t b = len_a > 0 ? 0 : -1;

  // 4. The walk.
  while (b >= 0) {
    const int32_t v = assignment[b];
    if (v == kUnaligned) {
      // every choice for residue b has been tried: back to the previous one
      assignment[b] = kUndecided;
      --b;
      continue;
    }
    if (v >= 0) taken[v] = 0;
    int32_t c = v + 1;
    while (c < len_b && taken[c]) ++c;

    bool deeper = true;
    if (c >= len_b) {
      // no chain-B residue left for b: it stays unaligned (not scored)
      assignment[b] = kUnaligned;
    } else {
      assignment[b] = c;
      taken[c] = 1;
      const int32_t n = count_aligned(assignment);
      // an assignment whose superposition is degenerate is neither scored
      // nor pruned
      if (superpose(translation, rotation, assignment)) {
        const double rmsd = m_chain_a->rmsd(*m_chain_b, translation, rotation, assignment);
        const double score = (rmsd * rmsd - lambda_sq) * n;
        if (m_best_score > score) {
          keep_result(score, n, rmsd, translation, rotation, assignment);
          log_debug("\tScore: %f, Aligned: %d, RMSD: %f", score, n, rmsd);
        } else if (score - lambda_sq * (len_a - 1 - b) >= m_best_score) {
          // even a pair at distance 0 for every residue after b could not
          // beat the incumbent: the next choice for b
          deeper = false;
        }
      }
    }
    // at the last residue b stays, and the next pass takes its next choice
    if (deeper && b < len_a - 1) ++b;
  }

  // 5. The working data goes with the scope.
  return m_rmsd;
}
