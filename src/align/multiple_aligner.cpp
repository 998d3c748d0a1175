// Multiple alignment as a star: every member is aligned onto a centre chain,
// the centre is moved to the mean of the member residues aligned to it, and
// the pairs are refined against it.
#include "align/multiple_aligner.h"

#include <cstdio>
#include <string>
#include <vector>

#include "util/log.h"
#include "util/output_file.h"

namespace {

constexpr int kPasses = 5;

// Index of the first member with the most residues, or -1 without members.
int longest_member(ProteinChain* const* chains, int32_t count) {
  int best = -1;
  for (int32_t j = 0; j < count; ++j) {
    if (chains[j] == nullptr) continue;
    if (best < 0 || chains[j]->residue_count() > chains[best]->residue_count()) best = j;
  }
  return best;
}

}  // namespace

MultipleAligner::MultipleAligner(int32_t n)
    : m_chains(nullptr), m_pairs(nullptr), m_count(n), m_mean_rmsd(0.0), m_mean_aligned(0) {
  if (n >= 1) {
    m_chains = new ProteinChain*[n]();
    m_pairs = new PairAligner[n];
  }
}

MultipleAligner::~MultipleAligner() {
  delete[] m_pairs;
  delete[] m_chains;
}

void MultipleAligner::set_chain(int index, ProteinChain* chain) { m_chains[index] = chain; }

void MultipleAligner::resize(int32_t n) {
  if (n == m_count) return;
  m_count = n;
  delete[] m_pairs;
  delete[] m_chains;
  m_pairs = nullptr;
  m_chains = nullptr;
  if (n >= 1) {
    m_chains = new ProteinChain*[n]();
    m_pairs = new PairAligner[n];
  }
}

void MultipleAligner::align() {
  // Without members, or with a member left unset, there is nothing to align.
  if (m_count <= 0 || m_chains == nullptr || m_pairs == nullptr) return;
  for (int32_t j = 0; j < m_count; ++j) {
    if (m_chains[j] == nullptr) return;
  }

  // The centre is a copy of the first of the longest members.
  m_centre = *m_chains[longest_member(m_chains, m_count)];

  int32_t aligned_sum = 0;
  double rmsd_sum = 0.0;
  for (int32_t j = 0; j < m_count; ++j) {
    PairAligner& pair = m_pairs[j];
    pair.set_chain(0, m_chains[j]);
    pair.set_chain(1, &m_centre);
    pair.m_params = m_params;
    pair.align();
    rmsd_sum += pair.m_rmsd;
    aligned_sum += pair.m_aligned;
  }
  m_mean_aligned = aligned_sum / m_count;
  m_mean_rmsd = rmsd_sum / m_count;
  log_info("Multiple Aligned: %d, RMSD: %f\n", m_mean_aligned, m_mean_rmsd);

  // Fixed number of passes; the weights of the first alignment are kept.
  for (int pass = 0; pass < kPasses; ++pass) {
    update_centre();
    aligned_sum = 0;
    rmsd_sum = 0.0;
    for (int32_t j = 0; j < m_count; ++j) {
      PairAligner& pair = m_pairs[j];
      pair.refine();
      rmsd_sum += pair.m_rmsd;
      aligned_sum += pair.m_aligned;
    }
    m_mean_aligned = aligned_sum / m_count;
    m_mean_rmsd = rmsd_sum / m_count;
    log_info("Multiple Aligned: %d, RMSD: %f\n", m_mean_aligned, m_mean_rmsd);
  }
}

void MultipleAligner::update_centre() {
  const int length = m_centre.residue_count();
  std::vector<int32_t> counts(static_cast<size_t>(length), 0);
  for (AtomRecord& residue : m_centre.m_residues) {
    residue.m_x = 0.0;
    residue.m_y = 0.0;
    residue.m_z = 0.0;
  }

  for (int32_t j = 0; j < m_count; ++j) {
    const ProteinChain* member = m_chains[j];
    if (member == nullptr || member->residue_count() == 0) continue;
    const PairAligner& pair = m_pairs[j];
    const CoordinateRows moved =
        member->transformed_coordinates(pair.m_translation, pair.m_rotation);
    const int n = member->residue_count();
    const int mapped = static_cast<int>(pair.m_map.size()) < n
                           ? static_cast<int>(pair.m_map.size())
                           : n;
    for (int k = 0; k < mapped; ++k) {
      const int32_t c = pair.m_map[k];
      if (c < 0 || c >= length) continue;
      AtomRecord& target = m_centre.m_residues[c];
      target.m_x += moved[k][0];
      target.m_y += moved[k][1];
      target.m_z += moved[k][2];
      ++counts[c];
    }
  }

  for (int c = 0; c < length; ++c) {
    if (counts[c] > 1) {
      AtomRecord& target = m_centre.m_residues[c];
      target.m_x /= counts[c];
      target.m_y /= counts[c];
      target.m_z /= counts[c];
    }
  }
}

void MultipleAligner::write_pdb(const std::string& path) const {
  OutputFile output(path);
  FILE* stream = output.stream();

  std::fprintf(stream, "HEADER    %-40s%30c\n", "MULTIPLE PROTEIN STRUCTURE ALIGNMENT", ' ');

  // Five names on the first TITLE record, eight on each continuation.
  std::string title = "ALIGNMENT RESULT OF ";
  int record = 1;
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_chains[i] != nullptr) title += m_chains[i]->m_name;
    const bool last = (i == m_count - 1);
    if (!last) title += ", ";
    if (i % 8 == 4 || last) {
      if (record == 1) {
        std::fprintf(stream, "TITLE     %-60s%10c\n", title.c_str(), ' ');
      } else {
        std::fprintf(stream, "TITLE   %2d%-60s%10c\n", record, title.c_str(), ' ');
      }
      title = " ";
      ++record;
    }
  }

  for (int32_t k = 0; k < m_count; ++k) {
    if (m_chains[k] == nullptr) continue;
    m_chains[k]->write_result_model(output, k + 1, m_pairs[k].m_translation,
                                    m_pairs[k].m_rotation);
  }

  std::fprintf(stream, "END   %74c\n", ' ');
  output.finish();
}

// Plain-text result for people and scripts (nothing reads it back):
//   [Members]      the member count, then one line per member:
//                  index, short name, input specification
//   [Centre]       the member the centre was copied from, its residue count
//   [Result]       the mean RMSD and the mean aligned count
//   [Alignment]    one line per centre residue: its index, then for each
//                  member the index of its residue aligned to it, or -1
//   [Member k]     followed by [Translation] and [Rotation] of member k onto
//                  the centre, as in the pairwise solution file
// Residue indices count the residues of a chain from 0.
void MultipleAligner::write_solution(const std::string& path) const {
  OutputFile output(path);
  FILE* stream = output.stream();

  std::fprintf(stream, "[Members]\n");
  std::fprintf(stream, " %d\n", m_count);
  for (int32_t j = 0; j < m_count; ++j) {
    const ProteinChain* member = m_chains[j];
    std::fprintf(stream, " %d %s %s\n", j, member != nullptr ? member->m_name : "",
                 member != nullptr ? member->m_spec.c_str() : "");
  }
  std::fprintf(stream, "\n");

  const int length = m_centre.residue_count();
  std::fprintf(stream, "[Centre]\n");
  std::fprintf(stream, " %d %d\n\n", longest_member(m_chains, m_count), length);

  std::fprintf(stream, "[Result]\n");
  std::fprintf(stream, " %f %d\n\n", m_mean_rmsd, m_mean_aligned);

  // For each member, which of its residues sits on each centre residue.
  std::vector<int32_t> inverse(static_cast<size_t>(length) * static_cast<size_t>(m_count), -1);
  for (int32_t j = 0; j < m_count; ++j) {
    const ResidueMap& map = m_pairs[j].m_map;
    for (size_t k = 0; k < map.size(); ++k) {
      const int32_t c = map[k];
      if (c < 0 || c >= length) continue;
      int32_t& slot = inverse[static_cast<size_t>(c) * m_count + j];
      if (slot < 0) slot = static_cast<int32_t>(k);
    }
  }
  std::fprintf(stream, "[Alignment]\n");
  for (int c = 0; c < length; ++c) {
    std::fprintf(stream, " %4d", c);
    for (int32_t j = 0; j < m_count; ++j) {
      std::fprintf(stream, " %4d", inverse[static_cast<size_t>(c) * m_count + j]);
    }
    std::fprintf(stream, "\n");
  }
  std::fprintf(stream, "\n");

  for (int32_t j = 0; j < m_count; ++j) {
    const PairAligner& pair = m_pairs[j];
    std::fprintf(stream, "[Member %d]\n", j);
    std::fprintf(stream, "[Translation]\n");
    std::fprintf(stream, " %lf %lf %lf\n\n", pair.m_translation[0], pair.m_translation[1],
                 pair.m_translation[2]);
    std::fprintf(stream, "[Rotation]\n");
    for (int r = 0; r < 3; ++r) {
      std::fprintf(stream, " %lf %lf %lf\n", pair.m_rotation[3 * r], pair.m_rotation[3 * r + 1],
                   pair.m_rotation[3 * r + 2]);
    }
    std::fprintf(stream, "\n");
  }

  output.finish();
}
