#include "align/pair_aligner.h"
#include "numeric/svd.h"
#include "util/log.h"

// Weighted least-squares fit of chain A onto chain B over the pairs of map
// (Kabsch, weighted): each pair (k, map[k]) counts with m_weights[k][map[k]].
// Returns false only for a reflection that no sign change of the smallest
// singular vector removes; the transform is written in every case.
bool PairAligner::superpose(double* translation, double* rotation, const ResidueMap& map) const {
  // 1-based 3x3 tables for the decomposition, rows of four with column 0 unused.
  double h_block[16];
  double v_block[16];
  double* h[4] = {h_block, h_block + 4, h_block + 8, h_block + 12};
  double* v[4] = {v_block, v_block + 4, v_block + 8, v_block + 12};
  double w[4] = {0.0, 0.0, 0.0, 0.0};
  for (int i = 0; i < 16; ++i) {
    h_block[i] = 0.0;
    v_block[i] = 0.0;
  }

  double total = 0.0;
  double sa[4] = {0.0, 0.0, 0.0, 0.0};
  double sb[4] = {0.0, 0.0, 0.0, 0.0};
  const AtomRecord* residues_a = m_chain_a->m_residues.data();
  const AtomRecord* residues_b = m_chain_b->m_residues.data();
  for (int32_t k = 0; k < m_len_a; ++k) {
    const int32_t j = map[k];
    // unaligned entries, and entries naming no residue of chain B, are left out
    if (j < 0 || j >= m_len_b) continue;
    const double weight = m_weights[k][j];
    const double a[4] = {0.0, residues_a[k].m_x, residues_a[k].m_y, residues_a[k].m_z};
    const double b[4] = {0.0, residues_b[j].m_x, residues_b[j].m_y, residues_b[j].m_z};
    total += weight;
    for (int r = 1; r <= 3; ++r) {
      sa[r] += weight * a[r];
      sb[r] += weight * b[r];
    }
    for (int r = 1; r <= 3; ++r) {
      for (int c = 1; c <= 3; ++c) h[r][c] += a[r] * b[c] * weight;
    }
  }

  if (total == 0.0) {
    // nothing to fit: the identity
    for (int i = 0; i < 3; ++i) translation[i] = 0.0;
    for (int i = 0; i < 9; ++i) rotation[i] = (i % 4 == 0) ? 1.0 : 0.0;
    return true;
  }

  double ca[4];
  double cb[4];
  for (int r = 1; r <= 3; ++r) {
    ca[r] = sa[r] / total;
    cb[r] = sb[r] / total;
  }
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) h[r][c] -= total * ca[r] * cb[c];
  }

  const double det = h[1][1] * (h[2][2] * h[3][3] - h[2][3] * h[3][2]) -
                     h[1][2] * (h[2][1] * h[3][3] - h[2][3] * h[3][1]) +
                     h[1][3] * (h[2][1] * h[3][2] - h[2][2] * h[3][1]);

  svdcmp(h, 3, 3, w, v);  // h now holds U

  bool result = true;
  if (det < 0.0) {
    // smallest singular value; on equal values the lowest index
    int k = 1;
    for (int i = 2; i <= 3; ++i) {
      if (w[i] < w[k]) k = i;
    }
    if (w[k] > 1e-6) {
      log_debug("Degenerate case, SVD method fails!");
      log_debug("\t\tD = (%f, %f, %f)", w[1], w[2], w[3]);
      result = false;
    }
    for (int r = 1; r <= 3; ++r) v[r][k] = -v[r][k];
  }

  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      rotation[3 * (i - 1) + (j - 1)] = v[i][1] * h[j][1] + v[i][2] * h[j][2] + v[i][3] * h[j][3];
    }
  }
  for (int i = 1; i <= 3; ++i) {
    const double* row = rotation + 3 * (i - 1);
    translation[i - 1] = cb[i] - (row[0] * ca[1] + row[1] * ca[2] + row[2] * ca[3]);
  }
  return result;
}
