// Fuzz target: the input specifications, against a small fixed PDB file
// (pdb1abc.ent, also as pdb.ent and 1abc.pdb: chains A, blank and B with
// N, CA and C atoms) and a fixed pocket file (site.poc: pockets 1, 2 and 3).
// The input holds one input specification per line, at most eight; a first line
// "--pocket" makes them pocket inputs. They are handed to the program as
// positional arguments (after "--") with "--extract", so each one is
// completed to a file name, read, selected and written as a coordinate file.
// Input specifications stay inside the working directory: an input with a "/" is
// skipped.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "app/application.h"
#include "run_input.h"
#include "util/log.h"
#include "util/run_end.h"

namespace {

constexpr size_t kMostInputs = 8;

std::string structure_file() {
  int serial = 1;
  std::string text =
      "HEADER    TEST PROTEIN                            01-JAN-00   1ABC              \n";
  text += kirv_fuzz::fixture_chain('A', -2, 7, serial, 0.0);
  text += "TER" + std::string(77, ' ') + "\n";
  text += kirv_fuzz::fixture_chain(' ', 50, 4, serial, 10.0);
  text += kirv_fuzz::fixture_chain('B', 10, 5, serial, 20.0);
  return text + "END" + std::string(77, ' ') + "\n";
}

std::string pocket_file() {
  int serial = 1;
  return kirv_fuzz::fixture_pocket(1, 'A', 1, 4, serial, 0.0) +
         kirv_fuzz::fixture_pocket(2, 'A', 3, 3, serial, 5.0) +
         kirv_fuzz::fixture_pocket(3, 'B', 7, 2, serial, 9.0);
}

// The lines of the input being run (owned by LLVMFuzzerTestOneInput).
const std::vector<std::string>* current = nullptr;

void run(const uint8_t*, size_t) {
  const std::vector<std::string>& inputs = *current;
  static const std::string structure = structure_file();  // the same for every run
  static const std::string pocket = pocket_file();
  kirv_fuzz::write_file("pdb1abc.ent", structure);
  kirv_fuzz::write_file("pdb.ent", structure);
  kirv_fuzz::write_file("1abc.pdb", structure);
  kirv_fuzz::write_file("site.poc", pocket);

  std::vector<std::string> words = {"Kirv", "--nologo", "-d", "2", "--extract"};
  size_t first = 0;
  if (!inputs.empty() && inputs[0] == "--pocket") {
    words.push_back("--pocket");
    first = 1;
  }
  words.push_back("--");
  for (size_t i = first; i < inputs.size(); ++i) words.push_back(inputs[i]);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  try {
    Application application(static_cast<int>(words.size()), argv.data());
    application.run();
  } catch (const std::exception& error) {
    log_error("%s", error.what());
    end_run(1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> inputs;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size() && inputs.size() < kMostInputs + 1) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    inputs.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& typed : inputs) {
    if (typed.find('/') != std::string::npos) return 0;
  }
  current = &inputs;
  kirv_fuzz::run_input(run, data, size);
  current = nullptr;
  return 0;
}
