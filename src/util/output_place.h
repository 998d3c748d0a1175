// Where an output file's bytes go: what its path names when the run looks,
// decided once for the check before the work and once more for the writer.
//
// The path is followed a step at a time, each symbolic link from the folder
// it lies in (openat), so that neither a long path nor a working folder
// whose own path is longer than PATH_MAX keeps a file from being replaced.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

enum class OutputWay {
  // The file, pipe or terminal that standard output or standard error goes
  // to (/dev/stdout, /dev/fd/2, or the file's own name), or a descriptor
  // that the run was handed and that is named by its number (/dev/fd/3,
  // /proc/self/fd/3 of a shell's 3>>log): written through that descriptor,
  // after what the log has printed, never opened again.
  stream,
  // A device, a FIFO or a socket: opened and written as it is.
  direct,
  // An existing regular file: a new file in its folder takes its place once
  // it is whole. Where the folder refuses the new file (a folder this user
  // may not write) or its taking the place, the writer writes the file where
  // it is, as below.
  replace,
  // An existing regular file that no new file can take the place of (a
  // mount point of its own, a file of another user in a folder with the
  // sticky bit, a file reached through /proc/self/fd of a deleted file):
  // emptied and written where it is.
  in_place,
  // No file yet: a new file in the folder takes the name once it is whole.
  create,
  // Nothing can be written there: a folder, a folder that does not exist, a
  // name that is too long, a loop of links, a descriptor named by its number
  // that was not open when the run started (/dev/stdout of a run started
  // with standard output closed, /dev/fd/5). And any path whose look failed
  // for a reason of the system (an error of the disk): what it names is not
  // known, so no way of writing it is chosen.
  refused,
};

// Whether a failed call of a look at a path is the path's own answer
// (nothing is there, no way leads through, this user may not look), and
// not an error of the disk or of the system, which tells nothing of it.
bool is_answer_of_path(int error);

// The number of the descriptor that path names in this process's own folder
// of descriptors, through links and all (/dev/stdin, /dev/fd/0,
// /proc/self/fd/0, /dev/./stdin); -1 where it names none, -2 where the
// look failed.
int descriptor_named_by(const std::string& path);

// Whether a failed attempt to make a new file beside an existing one, or to
// give it the old one's name, means that no new file may take that place
// here (permissions, a read-only or bound file), so that the file is to be
// written where it is. No other failure chooses another way of writing.
bool cannot_replace_here(int error);

enum class FileLock {
  taken,
  // Not to be had, and so the write goes on without it: a file system
  // without locks, or a lock that the caller holds through an open file
  // that it handed the run (flock r.sol Kirv ... --output-solution r.sol,
  // exec 9>>r.sol; flock 9: the caller holds the lock until the run ends).
  without,
  // The system failed (errno): the write is not to go on.
  failed,
};

// Takes the exclusive lock (flock) of the regular file open as fd, which
// every run holds while it writes a file in place and while it renames a
// new file over one, waiting for any other holder's: another run's, or
// another program's, even where the caller handed the run a descriptor of
// the file through which no lock is held (exec 7<r.sol).
FileLock lock_exclusively(int fd);

class OutputPlace {
 public:
  explicit OutputPlace(const std::string& path);
  ~OutputPlace();
  OutputPlace(const OutputPlace&) = delete;
  OutputPlace& operator=(const OutputPlace&) = delete;

  OutputWay way() const { return m_way; }
  // stream: the descriptor.
  int stream_descriptor() const { return m_stream_fd; }
  // The existing file (every way but create and refused). It is held open
  // while the OutputPlace lives, so no other file can take its identity.
  const struct stat& file() const { return m_file; }
  // replace, create: the folder that holds the file, links followed, and
  // the file's name in it (the identity of a new output).
  const struct stat& folder() const { return m_folder_info; }
  const std::string& name() const { return m_name; }
  // That folder's descriptor (O_PATH), or -1.
  int folder_descriptor() const { return m_folder; }

  // Opens the existing file that the look found (every way but stream,
  // create and refused) with the flags given (never O_CREAT nor O_TRUNC).
  // held: through the descriptor that the look holds, so that it is that
  // very file even where another has taken the name since; otherwise the
  // file that the path shows now, and only where it is still the one
  // looked at (so a FIFO that is gone is not waited for). Where the system
  // has no /proc, by the path, and then only where that is still the same
  // file. -1 with errno where it cannot be opened, ESTALE where the path
  // now shows another file.
  int open_file(const std::string& path, int flags, bool held) const;

  // Makes a new, empty file in the folder under a name of its own,
  // ".<name>.XXXXXX", with the permission bits mode (less the umask).
  // Gives its descriptor, its name in made and its identity in made_file;
  // or -1 with errno.
  int make_new_file(mode_t mode, std::string* made, struct stat* made_file) const;
  // Removes a file that make_new_file made, while that name is still it.
  // Where the removal fails (a folder with the append-only attribute, an
  // error of the disk), a warning names the file that is left.
  void remove_new_file(const std::string& made, const struct stat& made_file) const;
  // Gives the new file the name of the output, replacing what is there.
  // The file that the name shows is locked (flock) around the rename, as a
  // run that writes it in place locks it from its write to its close, so
  // that the name never moves while such a write is under way.
  // True when it did; false with errno.
  bool put_in_place(const std::string& made) const;

 private:
  OutputPlace() = default;
  friend int descriptor_named_by(const std::string& path);

  // Decides the way; false when the two looks at the path disagree.
  bool look(const std::string& path);
  // Notes a look that failed for a reason of the system, not of the path:
  // the output is then refused. True, as look gives.
  bool fail();
  // Lets go of what a look found.
  void forget();
  void find_entry(const std::string& path);
  // A file of the folder as a user finds it: the folder's path as the
  // output's path and its links give it, then the name.
  std::string shown_path(const std::string& name) const;
  // "Can not remove the file <path> that this run made: <reason>!"
  void warn_left(const std::string& made) const;
  // Opens the regular file that the output's name shows and takes its
  // exclusive lock, once the name is found still to show it; gives the
  // descriptor (the lock goes with its close), -1 where the name shows no
  // regular file or one that this user can open neither way, and -2 with
  // errno where a look, the open or the lock failed.
  int lock_named_file() const;

  OutputWay m_way = OutputWay::refused;
  int m_stream_fd = -1;
  struct stat m_file = {};
  int m_folder = -1;  // O_PATH descriptor of the folder that holds the entry
  struct stat m_folder_info = {};
  std::string m_name;
  std::string m_folder_text = ".";  // that folder, as shown (shown_path)
  int m_named_fd = -1;  // the descriptor that the path names, as /dev/fd/N does
  int m_file_fd = -1;   // what the path leads to, held open (O_PATH)
  bool m_failed = false;  // a call of the look failed for a reason of the system
  bool m_entry_exists = false;
  struct stat m_entry = {};  // the entry itself, not followed
};
