// Standard input, output and error as the entry point hands them over and
// takes them back.
#pragma once

#include <sys/stat.h>

// Notes the descriptors that the process was started with (the shell's
// 3>>log as well as 0, 1 and 2), and then puts a harmless descriptor in the
// place of each of 0, 1 and 2 that was closed: /dev/null, opened for
// reading only. So no file that the run opens can take the place of
// standard output or standard error (a report would be written into it),
// and a write to a closed standard output still fails as it would have.
// An output named by such a number (/dev/stdout, /dev/fd/1) is refused as
// any descriptor that was not open at the start (util/output_place.h).
// Called first thing by the entry point.
void hold_standard_descriptors();

// Whether fd was open when the process started (as noted by
// hold_standard_descriptors; true for every descriptor in a process that
// never calls it, such as a fuzz target): a descriptor that the caller
// handed over, not one that the run opened.
bool is_inherited_descriptor(int fd);

// Whether a descriptor that the process was started with holds the flock
// lock of the file described: held is a lock that the caller took through
// an open file that it handed the run (flock r.sol Kirv ..., or exec
// 9>>r.sol; flock 9), which is held until the run ends. A descriptor that
// is merely open on the file (exec 7<r.sol) holds none. unknown where the
// system does not tell (no /proc, or a look at it failed).
enum class HandedLock { none, held, unknown };
HandedLock handed_lock_of(const struct stat& file);

// Makes a write past the file-size limit fail (errno EFBIG) rather than
// kill the process with SIGXFSZ, so a file cut short is removed and
// reported like any other failed write, and standard output that reaches
// the limit ends the run with its error. Called first thing by the entry
// point.
void ignore_file_size_signal();

// The last step of a run in a process of its own: flushes standard output
// (the log's stdio stream and std::cout) and closes it. When any write to
// it failed, or the flush or the close does, writes
// "Can not write the standard output!" through log_error and gives 1;
// otherwise gives status.
int close_standard_output(int status);

// The same for a run inside a process that goes on (a fuzz target):
// flushes and checks, and leaves the stream open.
int finish_standard_output(int status);
