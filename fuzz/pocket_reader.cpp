// Fuzz target: the pocket reader and the pocket loader. The input is the
// text of a pocket file. It is read as the program reads a pocket input; its
// pocket and chain identifiers are queried; every pocket of every chain is
// loaded (nothing loaded ends the run with status 1, as the program does),
// then pocket 1 of the first chain and the second pocket, as the front end
// selects them; the chain is extracted, written as a PDB model, which must
// read back to the centroid records, and its first twelve residues are
// aligned onto a copy of themselves.
#include <cstdint>
#include <cstdlib>

#include "align/pair_aligner.h"
#include "result_records.h"
#include "run_input.h"
#include "structure/pdb_file.h"
#include "structure/protein_chain.h"
#include "util/log.h"
#include "util/output_file.h"
#include "util/run_end.h"

namespace {

// Only the first residues are aligned (see pdb_reader.cpp).
constexpr size_t kAlignedResidues = 12;

void run(const uint8_t* data, size_t size) {
  set_debug_level(kirv_fuzz::fuzz_debug_level);
  kirv_fuzz::write_file("input.poc", data, size);

  PdbFile file;
  file.read_pocket_file("input.poc");
  for (int n = -1; n < 4; ++n) file.nth_pocket_id(n);
  for (unsigned n = 0; n < 3; ++n) file.nth_chain_id(n);

  ProteinChain every;
  every.m_chain_id = -1;
  every.load_pocket(&file, -1);
  if (every.m_residues.empty()) end_run(1);

  ProteinChain first;
  first.load_pocket(&file, 0);
  // Whatever byte column 22 holds, the default chain is the first atom's.
  if (first.m_chain_id != file.m_atoms.front().m_chain_id) {
    log_error("%s", "the default chain is not the chain of the first atom");
    std::abort();
  }
  ProteinChain second;
  second.set_pocket_id(file.nth_pocket_id(2));
  if (second.m_pocket_id >= -1) second.load_pocket(&file, 0);

  every.m_spec = "input.poc:-1";
  every.write_coordinates("POC.d");
  {
    OutputFile model("model.pdb");
    const double t[3] = {1.0, -2.0, 0.5};
    const double R[9] = {0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
    every.write_result_model(model, 1, t, R);
    model.finish();
  }
  kirv_fuzz::expect_model_reads_back("model.pdb", every.m_residues);

  ProteinChain head = every;
  if (head.m_residues.size() > kAlignedResidues) head.m_residues.resize(kAlignedResidues);
  ProteinChain copy = head;
  PairAligner aligner(&head, &copy);
  aligner.m_params.m_heuristic_start = 2;
  aligner.align();
  aligner.report();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kirv_fuzz::run_input(run, data, size);
  return 0;
}
