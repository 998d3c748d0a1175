// Standard input, output and error as the entry point hands them over and
// takes them back.
#pragma once

// Puts a harmless descriptor in the place of each of 0, 1 and 2 that was
// closed when the process started: /dev/null, opened for reading only. So
// no file that the run opens can take the place of standard output or
// standard error (a report would be written into it), and a write to a
// closed standard output still fails as it would have. Called first thing
// by the entry point.
void hold_standard_descriptors();

// The last step of a run: flushes standard output (the log's stdio stream
// and std::cout). When any write to it failed, or the flush does, writes
// "Can not write the standard output!" through log_error and gives 1;
// otherwise gives status.
int finish_standard_output(int status);
