// Reading a structure file of a million atoms, and loading its chains.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "structure/pdb_file.h"
#include "structure/protein_chain.h"

namespace {

constexpr int atom_count = 1000000;

// A PDB file of atom_count ATOM lines (four atoms a residue, chains A to J)
// with a HEADER, some other records, written once for the whole run.
class GeneratedFile {
 public:
  GeneratedFile() {
    // The pattern's last six characters are replaced in place by mkstemp, so the buffer must be
    // writable; the chosen path is kept so the destructor can remove the file.
    char pattern[] = "/tmp/kirv-read-bench-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) std::abort();
    m_path = pattern;
    FILE* out = ::fdopen(fd, "w");
    // Records are padded to 80 columns, the fixed width of PDB lines.
    std::fprintf(out, "%-80s\n",
                 "HEADER    BENCHMARK STRUCTURE                         01-JAN-00   9BEN");
    static const char* const names[] = {" N  ", " CA ", " C  ", " O  "};
    static const char* const residues[] = {"ALA", "GLY", "LEU", "SER", "VAL", "ASP"};
    for (int i = 0; i < atom_count; ++i) {
      const int residue = i / 4;
      // Residue numbers run 0 to 249999, so each chain letter covers 25000 residues (100000
      // atoms): atom 100000 is residue 25000, the first of chain B.
      const char chain = static_cast<char>('A' + (residue / 25000) % 10);
      const double t = 0.31 * i;
      // Serials wrap at 100000 and residue numbers at 10000 so they fit their 5- and 4-column
      // fields; the element column is the second character of the atom name.
      std::fprintf(out, "ATOM  %5d %-4s %3s %c%4d    %8.3f%8.3f%8.3f  1.00 %5.2f           %c  \n",
                   i % 100000, names[i % 4], residues[residue % 6], chain, residue % 10000,
                   40.0 * std::cos(t), 40.0 * std::sin(t), 0.05 * (i % 20000) - 500.0,
                   (i % 7) * 3.5, names[i % 4][1]);
      // One REMARK after every 500th atom, 2000 in all, interleaved with the ATOM lines.
      if (i % 500 == 499) std::fprintf(out, "%-80s\n", "REMARK 999 A LINE TO SKIP");
    }
    std::fprintf(out, "%-80s\n", "END");
    std::fclose(out);
  }
  ~GeneratedFile() { std::remove(m_path.c_str()); }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// A function-local static writes the file once, on first use by any benchmark, and its destructor
// deletes it at exit.
const GeneratedFile& generated() {
  static const GeneratedFile file;
  return file;
}

void BM_ReadPdbFile(benchmark::State& state) {
  const std::string& path = generated().path();
  for (auto _ : state) {
    PdbFile file;
    file.read_pdb_file(path);
    benchmark::DoNotOptimize(file.m_atoms.data());
    // Every generated ATOM line must come back as an atom.
    if (file.m_atoms.size() != static_cast<size_t>(atom_count)) state.SkipWithError("atoms lost");
  }
  state.SetItemsProcessed(state.iterations() * atom_count);
}
BENCHMARK(BM_ReadPdbFile)->Unit(benchmark::kMillisecond);

void BM_ReadPocketFile(benchmark::State& state) {
  const std::string& path = generated().path();
  for (auto _ : state) {
    PdbFile file;
    file.read_pocket_file(path);
    benchmark::DoNotOptimize(file.m_atoms.data());
  }
  state.SetItemsProcessed(state.iterations() * atom_count);
}
BENCHMARK(BM_ReadPocketFile)->Unit(benchmark::kMillisecond);

void BM_LoadAlphaCarbonsOfEveryChain(benchmark::State& state) {
  PdbFile file;
  // The file is parsed once outside the loop, so only the chain loading is timed.
  file.read_pdb_file(generated().path());
  for (auto _ : state) {
    ProteinChain chain;
    chain.load_all_chains(&file);
    benchmark::DoNotOptimize(chain.m_residues.data());
  }
  state.SetItemsProcessed(state.iterations() * atom_count);
}
BENCHMARK(BM_LoadAlphaCarbonsOfEveryChain)->Unit(benchmark::kMillisecond);

}  // namespace
