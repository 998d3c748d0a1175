// Multiple alignment as a star around a centre chain.
#pragma once

#include <cstdint>
#include <string>

#include "align/align_params.h"
#include "align/pair_aligner.h"
#include "structure/protein_chain.h"

class MultipleAligner {
 public:
  explicit MultipleAligner(int32_t n);
  ~MultipleAligner();
  MultipleAligner(const MultipleAligner&) = delete;
  MultipleAligner& operator=(const MultipleAligner&) = delete;

  void set_chain(int index, ProteinChain* chain);
  void align();
  void update_centre();
  // The TITLE records of the PDB result name five members on the first
  // record and eight on each continuation, whose number has two columns:
  // 99 records name at most this many members.
  static constexpr int32_t most_pdb_members = 5 + 98 * 8;
  void write_pdb(const std::string& path) const;
  void write_solution(const std::string& path) const;
  void resize(int32_t n);

  ProteinChain** m_chains;
  ProteinChain m_centre;
  PairAligner* m_pairs;
  int32_t m_count;
  double m_mean_rmsd;
  int32_t m_mean_aligned;
  AlignParams m_params;
};
