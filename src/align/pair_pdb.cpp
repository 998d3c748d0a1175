#include <cstdio>
#include <string>

#include "align/pair_aligner.h"
#include "util/output_file.h"

// Chain A moved onto chain B as model 1, chain B as read as model 2.
void PairAligner::write_pdb(const std::string& path) const {
  OutputFile output(path);
  FILE* stream = output.stream();
  std::fprintf(stream, "HEADER    %-40s%30c\n", "PAIRWISE PROTEIN STRUCTURE ALIGNMENT", ' ');
  // a long title is written whole; the record then runs past column 80
  const std::string title =
      "ALIGNMENT RESULT OF " + m_chain_a->m_spec + " AND " + m_chain_b->m_spec;
  std::fprintf(stream, "TITLE     %-60s%10c\n", title.c_str(), ' ');
  m_chain_a->write_result_model(output, 1, m_translation, m_rotation);
  m_chain_b->write_result_model(output, 2, nullptr, nullptr);
  std::fprintf(stream, "END   %74c\n", ' ');
  output.finish();
}
