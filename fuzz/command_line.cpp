// Fuzz target: the parsing of the command line and of the configuration
// file, the start-up and the run they lead to. The input holds one argument
// per line up to a line "%%"; the rest is the configuration file Kirv.cfg.
// The working directory holds small inputs (pdb1abc.ent with chains A and
// B, a.pdb, b.pdb, site.poc and a solution file good.sol), so runs reach the
// modes. The program is run as its entry point runs it: an exception of the
// standard family becomes an error line and status 1.
//
// Arguments stay inside the working directory: an input with a "/" in an
// argument is skipped. A run with annealing at a rate above 0.9 is only
// parsed, not run: it may take as many stages as it asks for.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "app/application.h"
#include "run_input.h"
#include "util/log.h"
#include "util/run_end.h"

namespace {

constexpr size_t kMostArguments = 24;

struct Input {
  std::vector<std::string> arguments;
  std::string config;
  bool has_config = false;
};

const Input* current = nullptr;

std::string structure(const char* code, int residues, double shift, char second) {
  int serial = 1;
  std::string text = std::string("HEADER    TEST PROTEIN                            01-JAN-00   ") +
                     code + "              \n";
  text += kirv_fuzz::fixture_chain('A', 1, residues, serial, shift);
  if (second != 0) text += kirv_fuzz::fixture_chain(second, 1, 3, serial, shift + 4.0);
  return text + "END   \n";
}

void run(const uint8_t*, size_t) {
  const Input& input = *current;
  // The same files for every run.
  static const std::string text_1abc = structure("1ABC", 5, 0.0, 'B');
  static const std::string text_a = structure("2AAA", 4, 1.0, 0);
  static const std::string text_b = structure("3BBB", 5, -1.0, 0);
  static const std::string text_site = [] {
    int serial = 1;
    return kirv_fuzz::fixture_pocket(1, 'A', 1, 3, serial, 0.0) +
           kirv_fuzz::fixture_pocket(2, 'A', 4, 2, serial, 3.0);
  }();
  kirv_fuzz::write_file("pdb1abc.ent", text_1abc);
  kirv_fuzz::write_file("a.pdb", text_a);
  kirv_fuzz::write_file("b.pdb", text_b);
  kirv_fuzz::write_file("site.poc", text_site);
  kirv_fuzz::write_file("good.sol",
                        "[Alignment]\n   0   1  -1   2\n\n[Translation]\n 0.5 0 0\n\n"
                        "[Rotation]\n 1 0 0\n 0 1 0\n 0 0 1\n\n");
  if (input.has_config) kirv_fuzz::write_file("Kirv.cfg", input.config);

  std::vector<std::string> words = {"Kirv"};
  words.insert(words.end(), input.arguments.begin(), input.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  try {
    Application application(static_cast<int>(words.size()), argv.data());
    const AlignParams& params = application.m_params;
    if (params.m_annealing && !(params.m_annealing_rate <= 0.9)) return;
    application.run();
  } catch (const std::exception& error) {
    log_error("%s", error.what());
    end_run(1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input;
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line == "%%") {
      input.has_config = true;
      if (start < text.size()) input.config = text.substr(start);
      break;
    }
    if (input.arguments.size() == kMostArguments) return 0;
    if (line.find('/') != std::string::npos) return 0;
    input.arguments.push_back(line);
  }
  current = &input;
  kirv_fuzz::run_input(run, data, size);
  current = nullptr;
  return 0;
}
