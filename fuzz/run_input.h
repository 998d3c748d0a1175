// Runs one fuzz input in the fuzzer's own process.
//
// The program ends a run early by throwing a RunEnd (util/run_end.h) after
// an error line, and the entry point turns it into the exit status. A fuzz
// target calls the program's code directly through run_input, which takes
// that end of a run as the entry point would:
//
//   - the run's status is 0 when the body returns, or that of the RunEnd,
//     then passed through finish_standard_output as the entry point does;
//     status 0 is accepted, and so is status 1 when the run wrote a line
//     that says why ("ERROR: ", "WARNING: " or the decomposition's failure
//     line) or when the message level at its end hides warnings;
//   - any other status, a status 1 without a reason, another exception
//     leaving the body, or a file the run left open is a crash: the harness
//     shows what the run wrote to standard error and aborts, so that
//     libFuzzer saves the input. A sanitizer report is one too; a leak is
//     found by libFuzzer's own leak check after the input (-detect_leaks).
//
// During the run standard output is discarded and standard error is kept in
// memory: the stdio streams stdout and stderr and std::cout are pointed
// elsewhere, while file descriptors 1 and 2 stay as they are, so that
// libFuzzer's and the sanitizers' own messages always reach the real
// standard error. When a sanitizer ends the process during a run, the kept
// text is written to standard error after the report.
//
// Runs stay independent: each one starts in an empty scratch directory of
// the fuzzer's own (emptied after a run that left files there), at the
// program's initial message level, with the timer table reset; the
// fuzzer's working directory is restored after it. A run that hangs is
// caught by libFuzzer's -timeout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kirv_fuzz {

// The body of one run, called with the scratch directory as the working
// directory; it may return or end the run with end_run.
using Body = void (*)(const uint8_t* data, size_t size);

void run_input(Body body, const uint8_t* data, size_t size);

// Writes a file into the working directory (the scratch directory).
void write_file(const char* name, const void* data, size_t size);
void write_file(const char* name, const std::string& text);

// The debug level that the readers and aligners are run at: warnings and
// errors are shown, information is not.
constexpr int fuzz_debug_level = 2;

// Small PDB and pocket texts shared by the targets' fixed files.
// count alpha-carbon records (with N and C atoms) of one chain along a
// helix-like curve, numbered from first; serial numbers continue.
std::string fixture_chain(char chain, int first, int count, int& serial, double shift);
std::string fixture_pocket(int pocket, char chain, int first, int count, int& serial,
                           double shift);

}  // namespace kirv_fuzz
