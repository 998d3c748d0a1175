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

// Makes a write past the file-size limit fail (errno EFBIG) rather than
// kill the process with SIGXFSZ, so a file cut short is removed and
// reported like any other failed write, and standard output that reaches
// the limit ends the run with its error. Called first thing by the entry
// point.
void ignore_file_size_signal();

// The last step of a run: flushes standard output (the log's stdio stream
// and std::cout). When any write to it failed, or the flush does, writes
// "Can not write the standard output!" through log_error and gives 1;
// otherwise gives status.
int finish_standard_output(int status);
