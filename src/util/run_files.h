// What a run knows of its files from its start to its end: the regular
// files it has read, and what the check before the work found of each
// output, so that the writer after the work writes only what the check
// saw.
//
// One RunFiles lives as long as a run (the Application holds it) and is the
// run's own while it lives. Code that runs without one (a unit test of a
// reader or a writer, a fuzz target of a reader) notes nothing and is told
// nothing.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

// What the check found that an output is: a regular file or no file yet
// (the two are one kind here, since another run may make or replace the
// file while this one works), or one device, FIFO or socket (or the pipe
// or terminal of a standard stream), known by its identity.
struct OutputKind {
  bool special = false;
  dev_t device = 0;  // special: the one it is
  ino_t inode = 0;
};

class RunFiles {
 public:
  RunFiles();
  ~RunFiles();
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;

  // The run's own, or null where none lives.
  static RunFiles* current();

  // Notes that path was opened for reading as fd, which info describes;
  // only a regular file is noted. The file is held open (a descriptor of its own) until the run
  // ends, so that no other file can take its device and inode meanwhile;
  // past a share of the process's limit of descriptors, the rest are
  // noted by their identity alone.
  void note_read(const std::string& path, int fd, const struct stat& info);
  // A path under which the run read the file of that device and inode,
  // other than allowed (the one input that the output may be: a solution
  // file that is improved in place); null where it read no such file.
  const std::string* read_as(dev_t device, ino_t inode, const std::string& allowed) const;

  // Notes what the check found of the output named path, and the input it
  // may be (else empty). A device or FIFO is held open (O_PATH, a
  // descriptor of its own taken from held), so that no other one can take
  // its identity before the write.
  void note_output(const std::string& path, const OutputKind& kind, int held,
                   const std::string& allowed);
  // What the check found of the output named path; null where the run did
  // not check it.
  const OutputKind* checked_kind(const std::string& path) const;
  // The input that the output may be (empty for none).
  std::string allowed_input(const std::string& path) const;

 private:
  struct FileRead {
    dev_t device;
    ino_t inode;
    std::vector<std::string> paths;
    int held;  // -1 where only its identity is noted
  };
  struct CheckedOutput {
    std::string path;
    OutputKind kind;
    std::string allowed;
    int held;
  };
  std::vector<FileRead> m_read;
  std::vector<CheckedOutput> m_outputs;
  size_t m_most_held = 0;
  size_t m_held = 0;
  RunFiles* m_before = nullptr;
};
