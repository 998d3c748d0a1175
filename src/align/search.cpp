#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "align/pair_aligner.h"
#include "util/log.h"

// Start k of the heuristic level: fragment q of chain A laid residue by
// residue onto fragment r of chain B, r running fastest. Level 0 or below
// has the single identity start.
bool PairAligner::initial_solution(int k, ResidueMap& map) const {
  for (int32_t i = 0; i < m_len_a; ++i) map[i] = -1;
  const int64_t level = m_params.m_heuristic_start;
  const int64_t len_a = m_len_a;
  const int64_t len_b = m_len_b;
  if (level > 0) {
    // 64-bit throughout: a level near the largest int must neither overflow
    // nor leave a fragment length of 0
    const int64_t s = (std::max(len_a, len_b) + level - 1) / level;
    const int64_t n_b = (len_b + s - 1) / s;
    const int64_t n_a = (len_a + s - 1) / s;
    if (k < 0 || n_b <= 0) return false;
    const int64_t q = k / n_b;
    const int64_t r = k % n_b;
    if (q >= n_a) return false;
    for (int64_t i = 0; i < s; ++i) {
      const int64_t ia = q * s + i;
      const int64_t ib = r * s + i;
      if (ia >= len_a || ib >= len_b) break;
      map[ia] = static_cast<int32_t>(ib);
    }
    return true;
  }
  if (k > 0) return false;
  const int32_t n = std::min(m_len_a, m_len_b);
  for (int32_t i = 0; i < n; ++i) map[i] = i;
  return true;
}

namespace {

constexpr double kTolerance = 0.01;

}  // namespace

AnnealingWalk walk_annealing_schedule(const AlignParams& params, int limit) {
  AnnealingWalk walk;
  double t = params.m_annealing_initial;
  do {
    ++walk.stages;
    const double cutoff = t + params.m_lambda;
    if (!(std::fabs(cutoff) <= 1e150)) {
      walk.bad_stage = walk.stages;
      walk.bad_cutoff = cutoff;
      return walk;
    }
    if (walk.stages > limit) return walk;
    t = t * params.m_annealing_rate;
  } while (t > kTolerance);
  return walk;
}

double PairAligner::iterative_search() {
  const double infinity = std::numeric_limits<double>::infinity();
  const double lambda = m_params.m_lambda;
  ResidueMap map(static_cast<size_t>(m_len_a), 0);
  double translation[3] = {0.0, 0.0, 0.0};
  double rotation[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  m_best_score = infinity;

  for (int k = 0; initial_solution(k, map); ++k) {
    superpose(translation, rotation, map);
    log_info("\tInitial solution: %f", m_chain_a->rmsd(*m_chain_b, translation, rotation, map));

    // Without annealing the scoring matching below would repeat the loop's
    // last one on the same transform, weights and cut-off (the matching does
    // not read the map it is given), so its score and map are kept instead.
    double score = 0.0;
    if (!m_params.m_annealing) {
      double prev = infinity;
      for (;;) {
        superpose(translation, rotation, map);
        const double v = align_nonsequential(translation, rotation, map, lambda);
        score = v;
        log_debug("\t%f", v);
        if (v > prev) {
          log_warning("Not convergent!");
          break;
        }
        if (!(std::fabs(v - prev) > kTolerance)) break;
        prev = v;
      }
    } else {
      double t = m_params.m_annealing_initial;
      do {
        double prev = infinity;
        for (;;) {
          superpose(translation, rotation, map);
          const double cutoff = t + lambda;
          const double v = align_nonsequential(translation, rotation, map, cutoff);
          log_debug("\t%f, %f", cutoff, v);
          if (v > prev) {
            log_warning("Not convergent!");
            break;
          }
          if (!(std::fabs(v - prev) > kTolerance)) break;
          prev = v;
        }
        t = t * m_params.m_annealing_rate;
      } while (t > kTolerance);
      // the start's score at the plain cut-off, under the last superposition
      score = align_nonsequential(translation, rotation, map, lambda);
    }

    const int32_t aligned = count_aligned(map);
    const double rmsd = m_chain_a->rmsd(*m_chain_b, translation, rotation, map);
    log_info("\tScore: %f, Aligned: %d, RMSD: %f", score, aligned, rmsd);
    log_info("%s", "===============================================================================");

    // ties keep the earlier start; a score that is not a number never wins
    if (m_best_score > score) {
      keep_result(score, aligned, rmsd, translation, rotation, map);
    }
  }
  return m_rmsd;
}
