// Fuzz target: the PDB reader, and what the program does with the chains it
// yields. The input is the text of a PDB file. It is read as the program
// reads an input; its identifiers are queried; the chain of its first atom
// is loaded (a file without atoms or an empty chain ends the run with status
// 1, as the program does) and must carry that atom's identifier, whatever
// byte it is; it is extracted, written as a PDB model with all its atoms,
// which must read back to the chain's records, and its first twelve
// residues are aligned onto a copy of themselves; the solution written for
// that alignment must read back to the same map.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "align/pair_aligner.h"
#include "result_records.h"
#include "run_input.h"
#include "structure/pdb_file.h"
#include "structure/protein_chain.h"
#include "util/log.h"
#include "util/output_file.h"
#include "util/run_end.h"

namespace {

// Alignment cost grows fast with the length: only the chain's first
// residues are aligned, so that every input is aligned and none takes long.
constexpr size_t kAlignedResidues = 12;

void run(const uint8_t* data, size_t size) {
  set_debug_level(kirv_fuzz::fuzz_debug_level);
  kirv_fuzz::write_file("input.pdb", data, size);

  PdbFile file;
  file.read_pdb_file("input.pdb");
  for (unsigned n = 0; n < 4; ++n) file.nth_chain_id(n);

  ProteinChain chain;
  chain.m_spec = "input.pdb";
  chain.load(&file, 0);
  // Whatever byte column 22 holds, the default chain is the first atom's.
  if (chain.m_chain_id != file.m_atoms.front().m_chain_id) {
    log_error("%s", "the default chain is not the chain of the first atom");
    std::abort();
  }
  if (chain.m_residues.empty()) end_run(1);
  chain.write_coordinates("input.d");

  {
    OutputFile model("model.pdb");
    const double t[3] = {1.0, -2.0, 0.5};
    const double R[9] = {0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
    chain.write_result_model(model, 1, t, R);
    const std::optional<WideCoordinate> wide =
        chain.write_pdb_model(model.stream(), 2, false, nullptr, nullptr);
    if (wide) chain.refuse_wide_coordinate(model.path(), *wide);
    model.finish();
  }
  // Model 1 holds every atom of the chain, as the file has them.
  std::vector<AtomRecord> written;
  for (const AtomRecord& atom : file.m_atoms) {
    if (atom.m_chain_id == chain.m_chain_id) written.push_back(atom);
  }
  kirv_fuzz::expect_model_reads_back("model.pdb", written);

  ProteinChain every;
  every.load_all_chains(&file);

  ProteinChain head = chain;
  if (head.m_residues.size() > kAlignedResidues) head.m_residues.resize(kAlignedResidues);
  ProteinChain copy = head;
  copy.m_spec = "copy";
  PairAligner aligner(&head, &copy);
  aligner.m_params.m_heuristic_start = 2;
  aligner.align();
  aligner.report();
  aligner.write_solution("pair.sol");

  PairAligner reread(&head, &copy);
  reread.evaluate_solution("pair.sol");
  if (reread.m_map != aligner.m_map) {
    log_error("%s", "a written solution reads back to another alignment");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kirv_fuzz::run_input(run, data, size);
  return 0;
}
