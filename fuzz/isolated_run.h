// Runs one fuzz input in a child process.
//
// Many of Kirv's fatal paths end the run with status 1 by design (a file
// that cannot be opened, a chain without residues, a solution file without
// its rotation). A fuzz target that called that code in the fuzzer's own
// process would end the fuzzer. So every input runs in a forked child:
//
//   - the child moves into a scratch directory of its own, sends standard
//     output to /dev/null and standard error to a buffer that the parent
//     shows when something went wrong;
//   - however the child ends (its body returns, or the code it calls runs
//     exit), an on_exit handler copies the child's coverage counters into
//     memory shared with the parent, records the status and the debug level,
//     and leaves with _exit; the parent copies the counters back, so the
//     fuzzer is guided by what the child reached;
//   - on the normal path (the body returned and its objects are gone) the
//     child runs a leak check first;
//   - the parent accepts exit status 0 and exit status 1, the latter only
//     with a line that says why ("ERROR: ", "WARNING: ", or the numerical
//     failure) whenever the debug level at the exit shows warnings. Any other
//     end (a signal, a sanitizer report, a leak, another status, a status 1
//     without a reason) is shown and turned into a crash of the fuzzer
//     (abort), which saves the input.
//
// A child that runs too long is caught by the fuzzer's -timeout in the
// parent, and by an alarm of its own; it never outlives the parent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kirv_fuzz {

// The body of one run, called in the child with the scratch directory as
// the working directory; it may return, end the run with end_run or end the
// process with exit().
using Body = void (*)(const uint8_t* data, size_t size);

void run_isolated(Body body, const uint8_t* data, size_t size);

// Writes a file into the working directory (the child's scratch directory).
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
