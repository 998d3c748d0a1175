// Fuzz target: the solution-file reader, on two small fixed chains (12 and
// 10 residues). The input is the text of a solution file. It is evaluated as
// "evaluate" does, reported and written out again, and the written file must
// read back to the same alignment; then it is improved as "improve" does.
// A file without an alignment that lacks its translation or rotation, an
// alignment entry beyond chain B or outside the range of int, or a
// translation or rotation entry that is not a finite number, ends the run
// with status 1 and its error line, as the program does.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "align/pair_aligner.h"
#include "run_input.h"
#include "structure/pdb_file.h"
#include "structure/protein_chain.h"
#include "util/log.h"

namespace {

std::string fixed_file(int count, double shift) {
  int serial = 1;
  return "HEADER    FIXED CHAIN                             01-JAN-00   1FIX              \n" +
         kirv_fuzz::fixture_chain('A', 1, count, serial, shift) + "END   \n";
}

void run(const uint8_t* data, size_t size) {
  set_debug_level(kirv_fuzz::fuzz_debug_level);
  static const std::string text_a = fixed_file(12, 0.0);  // the same for every run
  static const std::string text_b = fixed_file(10, 1.5);
  kirv_fuzz::write_file("a.pdb", text_a);
  kirv_fuzz::write_file("b.pdb", text_b);
  kirv_fuzz::write_file("input.sol", data, size);

  PdbFile file_a;
  PdbFile file_b;
  file_a.read_pdb_file("a.pdb");
  file_b.read_pdb_file("b.pdb");
  ProteinChain a;
  ProteinChain b;
  a.m_spec = "a.pdb";
  b.m_spec = "b.pdb";
  a.load(&file_a, 0);
  b.load(&file_b, 0);

  {
    PairAligner aligner(&a, &b);
    aligner.m_params.m_heuristic_start = 2;
    aligner.evaluate_solution("input.sol");
    aligner.report();
    aligner.write_solution("written.sol");
    aligner.write_pdb("written.pdb");

    PairAligner reread(&a, &b);
    reread.evaluate_solution("written.sol");
    if (reread.m_map != aligner.m_map) {
      log_error("%s", "a written solution reads back to another alignment");
      std::abort();
    }
  }

  PairAligner improver(&a, &b);
  improver.m_params.m_heuristic_start = 2;
  improver.improve_solution("input.sol");
  improver.report();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kirv_fuzz::run_input(run, data, size);
  return 0;
}
