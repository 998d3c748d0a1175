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

// Checks the outputs in order, before anything is written, and changes
// nothing (util/output_place.h says how each path is looked at):
//   - a device, a pipe or a FIFO (/dev/null, a terminal) is left alone: it
//     is neither opened nor compared;
//   - an existing regular file must open for writing (it is opened without
//     being emptied); a new output's folder must take a new file (one of
//     the check's own, under a name no other file has, is made and removed
//     again; nothing is made under the output's name); a folder, a folder
//     that does not exist or a name that is too long is refused. Otherwise
//     "Can not open the file: <path>" and an empty line, status 1;
//   - an output that is a regular file the run reads (the same device and
//     inode, links followed) gives
//     "The output file <output> is the input file <input>: choose another
//     name for the output!", status 1;
//   - two outputs that are one regular file, or two new outputs of one name
//     in one folder, give
//     "The output files <first> and <second> are one file: choose two
//     different names!", status 1. Two outputs into the file of standard
//     output or standard error are both written there, in turn.
// The run ends through end_run (util/run_end.h).
void check_outputs(const std::vector<std::string>& outputs, const std::vector<RunInput>& inputs);
