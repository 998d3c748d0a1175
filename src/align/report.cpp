#include <cstdint>
#include <vector>

#include "align/pair_aligner.h"
#include "util/log.h"

namespace {

// One byte per cell of the programme: whether the cell pairs its residues,
// and from which neighbour it was reached.
constexpr unsigned char kPairs = 1;
constexpr unsigned char kFromNone = 0 << 1;
constexpr unsigned char kFromDiagonal = 1 << 1;
constexpr unsigned char kFromLeft = 2 << 1;
constexpr unsigned char kFromUp = 3 << 1;
constexpr unsigned char kFromMask = 3 << 1;

}  // namespace

// Order-keeping correspondence under the given superposition: the set of
// pairs within the cut-off, increasing along both chains, of least total
// (d^2 - cutoff^2). Ties prefer the diagonal, then up over left. Rows are
// chain-B residues, columns chain-A residues; only two rows of scores are
// kept, and each cell's pairing and predecessor live in one byte.
double PairAligner::align_sequential(const double* translation, const double* rotation,
                                     ResidueMap& map, double cutoff) const {
  const int32_t len_a = m_len_a;
  const int32_t len_b = m_len_b;
  for (int32_t j = 0; j < len_a; ++j) map[j] = -1;
  if (len_a <= 0 || len_b <= 0) return 0.0;

  const CoordinateRows p = m_chain_a->transformed_coordinates(translation, rotation);
  const double cutoff2 = cutoff * cutoff;
  std::vector<unsigned char> trace(static_cast<size_t>(len_a) * static_cast<size_t>(len_b));
  std::vector<double> previous(static_cast<size_t>(len_a));
  std::vector<double> current(static_cast<size_t>(len_a));
  std::vector<double> d(static_cast<size_t>(len_a));

  for (int32_t i = 0; i < len_b; ++i) {
    const AtomRecord& b = m_chain_b->m_residues[i];
    for (int32_t j = 0; j < len_a; ++j) {
      const double* pa = p[j];
      const double dx = pa[0] - b.m_x;
      const double dy = pa[1] - b.m_y;
      const double dz = pa[2] - b.m_z;
      d[j] = dx * dx + dy * dy + dz * dz - cutoff2;
    }
    unsigned char* cell = trace.data() + static_cast<size_t>(i) * len_a;

    // column 0: at most one pair; a new pair wins ties against the running best
    if (i == 0) {
      if (d[0] <= 0.0) {
        current[0] = d[0];
        cell[0] = kPairs | kFromNone;
      } else {
        current[0] = 0.0;
        cell[0] = kFromNone;
      }
    } else if (previous[0] >= d[0]) {
      current[0] = d[0];
      cell[0] = kPairs | kFromNone;
    } else {
      current[0] = previous[0];
      cell[0] = kFromUp;
    }

    if (i == 0) {
      // row 0, likewise
      for (int32_t j = 1; j < len_a; ++j) {
        if (current[j - 1] >= d[j]) {
          current[j] = d[j];
          cell[j] = kPairs | kFromNone;
        } else {
          current[j] = current[j - 1];
          cell[j] = kFromLeft;
        }
      }
    } else {
      for (int32_t j = 1; j < len_a; ++j) {
        double diag;
        unsigned char pairs;
        if (d[j] <= 0.0) {
          diag = previous[j - 1] + d[j];
          pairs = kPairs;
        } else {
          diag = previous[j - 1];
          pairs = 0;
        }
        const double up = previous[j];
        const double left = current[j - 1];
        if (diag <= up && diag <= left) {
          current[j] = diag;
          cell[j] = pairs | kFromDiagonal;
        } else if (left < up) {
          current[j] = left;
          cell[j] = kFromLeft;
        } else {
          current[j] = up;
          cell[j] = kFromUp;
        }
      }
    }
    previous.swap(current);
  }
  const double score = previous[len_a - 1];

  int32_t i = len_b - 1;
  int32_t j = len_a - 1;
  while (i >= 0 && j >= 0) {
    const unsigned char cell = trace[static_cast<size_t>(i) * len_a + j];
    if (cell & kPairs) map[j] = i;
    switch (cell & kFromMask) {
      case kFromDiagonal:
        --i;
        --j;
        break;
      case kFromLeft:
        --j;
        break;
      case kFromUp:
        --i;
        break;
      default:
        i = -1;
        j = -1;
        break;
    }
  }
  return score;
}

double PairAligner::realign(bool sequential) {
  m_weights.assign(m_len_a, m_len_b, 1.0);
  const double cutoff = m_params.m_lambda;
  if (sequential) {
    align_sequential(m_translation, m_rotation, m_map, cutoff);
  } else {
    align_nonsequential(m_translation, m_rotation, m_map, cutoff);
  }
  m_aligned = count_aligned(m_map);
  m_rmsd = m_chain_a->rmsd(*m_chain_b, m_translation, m_rotation, m_map);
  m_breaks = count_breaks(m_map);
  m_permutations = count_permutations(m_map);
  return m_rmsd;
}

namespace {

void print_summary(const char* prefix, const PairAligner& aligner, double identity) {
  log_info("%s%s (size=%d) vs %s (size=%d)\n\tAligned = %d, RMSD = %f\n"
           "\tBreak/Permutation = %d/%d, SeqId = %5.3f",
           prefix, aligner.m_chain_a->m_spec.c_str(), aligner.m_len_a,
           aligner.m_chain_b->m_spec.c_str(), aligner.m_len_b, aligner.m_aligned, aligner.m_rmsd,
           aligner.m_breaks, aligner.m_permutations, identity);
}

}  // namespace

void PairAligner::report() {
  realign(false);
  print_summary("PairAlign: ", *this, sequence_identity(m_map));
  if (m_params.m_sequential_order) {
    realign(true);
    print_summary("PostAlign: ", *this, sequence_identity(m_map));
  }
}
