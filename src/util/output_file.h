// Writing of result files, with the checks every writer shares, and the
// line of any file, read or written, that cannot be opened.
//
// A result lands where its path points (util/output_place.h says how each
// path is looked at), and never destroys the file it replaces until it is
// whole:
//   - an existing regular file is written to a new file beside it, in the
//     folder of the file its links lead to, which takes the old one's place
//     (rename) only once it is written, synced, closed and found whole. The
//     new file takes the old one's owner and group before it is written and
//     its mode after its last write (a write by a user who may not keep the
//     set-id bits clears them); where the system does not allow all three,
//     the file is written in place instead (as below). The old file is
//     locked around the rename, as below. A link stays a link. A file with
//     other hard links is replaced under the name given: its other names
//     keep the old content;
//   - an output that does not exist yet is written to a new file in its
//     folder that takes the name once it is whole and synced, so that runs
//     at once on the same output each leave a whole file, the last one's;
//   - where no new file can take the old one's place (a folder this user
//     may not write, another user's file in a folder with the sticky bit, a
//     file that is a mount point of its own), the result is held until it
//     is whole and then written over the file where it is, under the file's
//     exclusive lock (flock) from the write to the close, so that two runs
//     at once leave one whole result; once the lock is taken, the file that
//     the path names then is the one written (another run may have
//     replaced it meanwhile, under the old file's lock). The set-id bits
//     that the write clears are given back, or a warning says the mode the
//     file now has. The write counts once it is synced and closed without
//     an error; when it fails the old content is written back; only where
//     that fails too (a full disk, a file that may be written but not
//     read, one of more than 64 MiB) is the file left cut, as with any
//     program that writes in place, and the error says so;
//   - the file of standard output or standard error (/dev/stdout, or the
//     file's own name, when the stream goes to a file), and a descriptor
//     that the run was handed and that the path names by its number
//     (/dev/fd/3), is written through that descriptor, after everything the
//     log has printed: a shell's ">", ">>" and "3>>log" hold. Streams are
//     not synced;
//   - a device, a pipe or a FIFO (/dev/null, a terminal) is written
//     directly.
// A write that fails, or a writer that gives up (the run ends while the
// file is open), removes the new file and leaves the old one exactly as it
// was; nothing else is ever removed. A new file that the system does not
// let the run remove is named in a warning.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

class OutputPlace;

// Writes "Can not open the file: <path>" and an empty line, and ends the run
// with status 1 (end_run).
[[noreturn]] void refuse_unopened_file(const std::string& path);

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

  // Closes the file and puts it in place. When any write, the sync, the
  // close or the replacement failed (a full disk, a file size limit, a
  // device that refuses data, a disk error) the file is given up, "Can not
  // write the file: <path>" and an empty line are written, and the run ends
  // with status 1. Where a file written in place could not get its old
  // content back either, the line is "Can not write the file: <path>, nor
  // write its old content back: it may hold parts of both!".
  void finish();

 private:
  void write_new_file(int fd);
  void open_in_place();
  bool take_place_of_new_file();
  bool write_new_file_in_place();
  bool rewrite_in_place(const char* data, size_t size);
  bool write_to_stream();
  void give_up();

  std::string m_path;
  std::unique_ptr<OutputPlace> m_place;
  std::string m_made;           // the new file in the folder, until it takes the name
  struct stat m_made_file = {};
  int m_in_place = -1;          // the file written where it is
  FILE* m_stream = nullptr;
  char* m_buffer = nullptr;     // the result held until whole (a standard
  size_t m_buffer_size = 0;     // stream, a file written in place)
  bool m_parts_of_both = false; // a write in place failed, and so did the
                                // write of the old content back
  bool m_changed = false;       // the name came to show what may not be
                                // written (no regular file, or an input)
};
