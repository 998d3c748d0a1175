// The check, before a run does its work, that every file it will write can
// be written and destroys neither a file it reads nor another of its
// outputs.
#pragma once

#include <string>
#include <vector>

// A file that the run reads (a structure or pocket file, the configuration
// file, a solution file).
struct RunInput {
  std::string path;
  // The index (in the list of outputs) of the one output that may be this
  // file, or -1: an output that is written only after this input has been
  // read whole (a solution file improved in place).
  int may_be_output = -1;
};

// Checks the outputs in order, before anything is written:
//   - an output that exists and is a device or a pipe (/dev/null,
//     /dev/stdout, a FIFO) is left alone: it is neither opened nor compared;
//   - every other output is opened for writing without emptying it, and for
//     an existing regular file, which the writer replaces by a new file
//     beside it, such a file is made in its folder and removed again; when
//     either fails, "Can not open the file: <path>" and an empty line,
//     status 1;
//   - an output that is a regular file the run reads (the same device and
//     inode, links followed) gives
//     "The output file <output> is the input file <input>: choose another
//     name for the output!", status 1;
//   - two outputs that are one regular file give
//     "The output files <first> and <second> are one file: choose two
//     different names!", status 1.
// Every file that the check itself created is removed again, whatever the
// outcome; the run ends through end_run (util/run_end.h).
void check_outputs(const std::vector<std::string>& outputs, const std::vector<RunInput>& inputs);
