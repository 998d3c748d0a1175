// The aligner of one pair of chains: chain A (moved) onto chain B (fixed).
#pragma once

#include <cstdint>
#include <cstdio>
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

// The annealing schedule as the iterative search runs it (search.cpp): the
// value T starts at the initial value, stage n (from 1) matches at the
// cut-off T + lambda, T is multiplied by the rate after each stage, and a
// further stage runs while T is above 0.01. The walk goes through the same
// operations, stops at the first stage whose cut-off is not a finite number
// of at most 1e150, and stops after stage limit + 1 at the latest.
struct AnnealingWalk {
  int stages = 0;         // the stages walked: the schedule's count when at most limit
  int bad_stage = 0;      // the first stage with a cut-off out of bounds, 0 if none
  double bad_cutoff = 0;  // that stage's cut-off
};
AnnealingWalk walk_annealing_schedule(const AlignParams& params, int limit);

// Reads one alignment entry of a solution file (solution_file.cpp): white
// space is skipped, then a token runs up to the next white space, "[" or the
// end of the file, which stays unread. An optional sign and decimal digits
// in the range of int32_t are stored in entry (read). The end of the file,
// or a "[" that opens the next section line, ends the entries and leaves
// entry as it was (end). Any other token is not_integer, a number outside
// the range out_of_range; written then holds the token as written (its
// first 41 characters at most) and entry keeps its value.
enum class MapEntry { read, end, not_integer, out_of_range };
MapEntry read_map_entry(FILE* stream, int32_t& entry, std::string& written);

// Reads one entry of a solution file's translation or rotation in the same
// way: a token up to the next white space, "[" or the end of the file. A
// token that is, as a whole, a finite number as "%lf" reads it is stored in
// value (read); the end of the file or a "[" ends the section and leaves
// value as it was (end); any other token, "nan", "inf" and numbers too
// large for a double among them, is not_finite, with written holding the
// token as written (its first 41 characters at most).
enum class TransformEntry { read, end, not_finite };
TransformEntry read_transform_entry(FILE* stream, double& value, std::string& written);
