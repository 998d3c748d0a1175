/*
 * Keeps one pair's state: the two chains and their residue counts, the current translation,
 * rotation and residue map, and counts read off a map. The constructor starts from zero
 * translation, identity rotation and a map of -1 entries sized to chain A. set_solution and
 * keep_result copy m_len_a map entries, so the given map must hold at least that many. Every count
 * reads the first m_len_a entries, and a negative entry means the A residue is unaligned.
 */
#include "align/pair_aligner.h"

#include <algorithm>

PairAligner::PairAligner(ProteinChain* chain_a, ProteinChain* chain_b)
    : m_chain_a(chain_a),
      m_chain_b(chain_b),
      m_len_a(0),
      m_len_b(0),
      m_aligned(0),
      m_breaks(0),
      m_permutations(0),
      m_rmsd(0.0),
      m_best_score(0.0) {
  for (int i = 0; i < 3; ++i) m_translation[i] = 0.0;
  // i % 4 == 0 picks indices 0, 4 and 8, the diagonal of the row-major 3x3 rotation, so the start
  // is the identity.
  for (int i = 0; i < 9; ++i) m_rotation[i] = (i % 4 == 0) ? 1.0 : 0.0;
  if (chain_a != nullptr) {
    m_len_a = chain_a->residue_count();
    m_map.assign(static_cast<size_t>(m_len_a), -1);
  }
  if (chain_b != nullptr) m_len_b = chain_b->residue_count();
}

void PairAligner::set_chain(int which, ProteinChain* chain) {
  if (which == 0) {
    m_chain_a = chain;
    if (chain != nullptr && chain->residue_count() != m_len_a) {
      m_len_a = chain->residue_count();
      // Entries already held keep their values; added ones are 0, not -1.
      m_map.resize(static_cast<size_t>(m_len_a), 0);
    }
  } else {
    m_chain_b = chain;
    if (chain != nullptr) m_len_b = chain->residue_count();
  }
}

void PairAligner::set_solution(const double* translation, const double* rotation,
                               const ResidueMap& map) {
  std::copy(translation, translation + 3, m_translation);
  std::copy(rotation, rotation + 9, m_rotation);
  std::copy(map.begin(), map.begin() + m_len_a, m_map.begin());
}

int32_t PairAligner::count_aligned(const ResidueMap& map) const {
  int32_t aligned = 0;
  for (int32_t k = 0; k < m_len_a; ++k) {
    if (map[k] >= 0) ++aligned;
  }
  return aligned;
}

int32_t PairAligner::count_breaks(const ResidueMap& map) const {
  if (m_len_a == 0) return 0;
  bool in_gap = map[0] < 0;
  int32_t breaks = 0;
  for (int32_t k = 1; k < m_len_a; ++k) {
    if (in_gap) {
      if (map[k] >= 0) in_gap = false;
    } else if (map[k] < 0) {
      // an unaligned run begins after an aligned residue
      ++breaks;
      in_gap = true;
    } else if (map[k] != map[k - 1] + 1 && map[k] != map[k - 1] - 1) {
      ++breaks;
    }
  }
  // a trailing unaligned run is no break: take back the one counted when it began
  if (in_gap && breaks > 0) --breaks;
  return breaks;
}

int32_t PairAligner::count_permutations(const ResidueMap& map) const {
  int32_t permutations = 0;
  int32_t prev = -1;
  for (int32_t k = 0; k < m_len_a; ++k) {
    if (map[k] < 0) continue;
    // One count per descent among aligned entries: map 2,5,-1,1,3 gives one, at 1, since the -1 is
    // skipped and prev stays 5.
    if (map[k] < prev) ++permutations;
    prev = map[k];
  }
  return permutations;
}

double PairAligner::sequence_identity(const ResidueMap& map) const {
  int32_t pairs = 0;
  int32_t identical = 0;
  for (int32_t k = 0; k < m_len_a; ++k) {
    if (map[k] < 0) continue;
    ++pairs;
    // an entry past chain B (a map read unchecked from a file) names no residue
    if (map[k] < m_len_b &&
        same_residue_name(m_chain_a->m_residues[k], m_chain_b->m_residues[map[k]])) {
      ++identical;
    }
  }
  // no aligned pair gives 0 / 0, not a number
  return static_cast<double>(identical) / static_cast<double>(pairs);
}

void PairAligner::keep_result(double score, int32_t aligned, double rmsd,
                              const double* translation, const double* rotation,
                              const ResidueMap& map) {
  m_best_score = score;
  m_aligned = aligned;
  m_rmsd = rmsd;
  std::copy(translation, translation + 3, m_translation);
  std::copy(rotation, rotation + 9, m_rotation);
  std::copy(map.begin(), map.begin() + m_len_a, m_map.begin());
}
