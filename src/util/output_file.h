// Writing of result files, with the checks every writer shares, and the
// line of any file, read or written, that cannot be opened.
//
// A result never destroys the file it is to replace until it is whole:
//   - an output that is an existing regular file (reached directly or
//     through symbolic links) is written to a new file beside it, in the
//     folder of the file the links lead to, which takes the old one's place
//     (rename) only once it is written, closed and found whole. The new
//     file takes the old one's permission bits (and, where the system
//     allows, its owner and group); a link stays a link. A file with other
//     hard links is replaced under the name given: its other names keep
//     the old content;
//   - an output that does not exist yet is created under its name;
//   - a device, a pipe or any other file that is not a regular one
//     (/dev/null, /dev/stdout, a FIFO, a terminal) is written directly, and
//     so is the file that the standard output or the standard error goes
//     to (/dev/stdout when the output is sent to a file).
// A write that fails, or a writer that gives up (the run ends while the
// file is open), removes the new file and leaves the old one exactly as it
// was; nothing is removed from a device or a pipe.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

// Writes "Can not open the file: <path>" and an empty line, and ends the run
// with status 1 (end_run).
[[noreturn]] void refuse_unopened_file(const std::string& path);

// True when path leads (through any symbolic links) to an existing regular
// file that is not the file of the standard output or the standard error
// (/dev/stdout of a run whose output goes to a file): the outputs that are
// written beside the old file and replace it.
bool replaces_regular_file(const std::string& path);

// Whether the folder of the regular file that path leads to can hold the
// new file that would replace it (such a file is made and removed again),
// and the new file may take the old one's place there (in a folder with the
// sticky bit, such as /tmp, only for the file's or the folder's owner).
bool can_replace(const std::string& path);

class OutputFile {
 public:
  // Opens path for writing as above; when that fails writes
  // "Can not open the file: <path>" and an empty line, and ends the run
  // with status 1.
  explicit OutputFile(const std::string& path);
  // A file that was not finished is given up: see the top of this file.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  FILE* stream() const { return m_stream; }
  const std::string& path() const { return m_path; }

  // Closes the file and puts it in place. When any write, the close or the
  // replacement failed (a full disk, a file size limit, a device that
  // refuses data) the file is given up, "Can not write the file: <path>"
  // and an empty line are written, and the run ends with status 1.
  void finish();

 private:
  void give_up();

  std::string m_path;         // as given
  std::string m_target;       // the regular file to replace, links resolved
  std::string m_replacement;  // the new file beside it, until it takes its place
  bool m_created = false;     // written directly under a name that did not exist
  dev_t m_device = 0;         // and the file so created
  ino_t m_inode = 0;
  FILE* m_stream = nullptr;
};
