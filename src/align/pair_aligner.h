// The aligner of one pair of chains: chain A (moved) onto chain B (fixed).
#pragma once

#include <cstdint>
#include <string>

#include "align/align_params.h"
#include "align/weight_matrix.h"
#include "structure/protein_chain.h"

class PairAligner {
 public:
  PairAligner(ProteinChain* chain_a = nullptr, ProteinChain* chain_b = nullptr);

  // State (pair_aligner.cpp)
  void set_chain(int which, ProteinChain* chain);
  void set_solution(const double* translation, const double* rotation, const ResidueMap& map);
  int32_t count_aligned(const ResidueMap& map) const;
  int32_t count_breaks(const ResidueMap& map) const;
  int32_t count_permutations(const ResidueMap& map) const;
  double sequence_identity(const ResidueMap& map) const;
  // Stores a better result of a search as the aligner's current one.
  void keep_result(double score, int32_t aligned, double rmsd, const double* translation,
                   const double* rotation, const ResidueMap& map);

  // Weighted superposition (superpose.cpp)
  bool superpose(double* translation, double* rotation, const ResidueMap& map) const;

  // Order-free matching (matching.cpp)
  double align_nonsequential(const double* translation, const double* rotation,
                             ResidueMap& map, double cutoff) const;

  // Iterative search (search.cpp)
  bool initial_solution(int k, ResidueMap& map) const;
  double iterative_search();

  // Branch and bound (branch_and_bound.cpp)
  double branch_and_bound();

  // Weights and the align operation (weights.cpp)
  void compute_weights();
  double align();

  // Realignment and report (report.cpp)
  double align_sequential(const double* translation, const double* rotation, ResidueMap& map,
                          double cutoff) const;
  double realign(bool sequential);
  void report();

  // Solution files (solution_file.cpp)
  void write_solution(const std::string& path) const;
  double evaluate_solution(const std::string& path);
  double improve_solution(const std::string& path);
  double refine();

  // Pairwise result PDB file (pair_pdb.cpp)
  void write_pdb(const std::string& path) const;

  ProteinChain* m_chain_a;
  ProteinChain* m_chain_b;
  int32_t m_len_a;
  int32_t m_len_b;
  ResidueMap m_map;
  double m_translation[3];
  double m_rotation[9];
  int32_t m_aligned;
  int32_t m_breaks;
  int32_t m_permutations;
  double m_rmsd;
  double m_best_score;
  AlignParams m_params;
  WeightMatrix m_weights;
};
