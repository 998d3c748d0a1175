#include "util/output_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/log.h"
#include "util/output_file.h"
#include "util/output_place.h"
#include "util/run_end.h"

namespace {

// What an output is, for telling it from the run's inputs and from the
// other outputs.
struct CheckedOutput {
  bool exists = false;      // a regular file that is there now
  bool is_new = false;      // a name that no file has yet
  bool is_stream = false;   // written through standard output or error
  dev_t device = 0;         // the existing file, or the new one's folder
  ino_t inode = 0;
  std::string name;         // a new file's name in that folder
};

bool same_output(const CheckedOutput& a, const CheckedOutput& b) {
  if (a.exists && b.exists) {
    // Two outputs into one standard stream are written there in turn.
    return !(a.is_stream && b.is_stream) && a.device == b.device && a.inode == b.inode;
  }
  return a.is_new && b.is_new && a.device == b.device && a.inode == b.inode && a.name == b.name;
}

// Whether the output can be written, as its writer will do it, without
// changing anything: an existing file is opened for writing without
// emptying it; for a new one, the folder is tried with a file of the
// check's own, which is removed again. Nothing is made under the output's
// name.
bool can_write(const std::string& path, const OutputPlace& place, CheckedOutput& output) {
  switch (place.way()) {
    case OutputWay::refused:
      return false;
    case OutputWay::direct:
      // A socket is no file to open; a FIFO is not opened here, since that
      // would wait for its reader.
      return !S_ISSOCK(place.file().st_mode);
    case OutputWay::stream:
      output.is_stream = true;
      output.exists = S_ISREG(place.file().st_mode);
      output.device = place.file().st_dev;
      output.inode = place.file().st_ino;
      return true;
    case OutputWay::replace:
    case OutputWay::in_place: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) return false;
      ::close(fd);
      output.exists = true;
      output.device = place.file().st_dev;
      output.inode = place.file().st_ino;
      return true;
    }
    case OutputWay::create: {
      std::string made;
      struct stat made_file;
      const int fd = place.make_new_file(0600, &made, &made_file);
      if (fd < 0) return false;
      ::close(fd);
      place.remove_new_file(made, made_file);
      output.is_new = true;
      output.device = place.folder().st_dev;
      output.inode = place.folder().st_ino;
      output.name = place.name();
      return true;
    }
  }
  return false;
}

}  // namespace

void check_outputs(const std::vector<std::string>& outputs, const std::vector<RunInput>& inputs) {
  std::vector<CheckedOutput> checked(outputs.size());
  for (size_t i = 0; i < outputs.size(); ++i) {
    const OutputPlace place(outputs[i]);
    if (!can_write(outputs[i], place, checked[i])) refuse_unopened_file(outputs[i]);
  }

  for (size_t i = 0; i < outputs.size(); ++i) {
    const CheckedOutput& output = checked[i];
    if (output.exists) {
      for (const RunInput& input : inputs) {
        if (input.may_be_output == static_cast<int>(i)) continue;
        struct stat info;
        if (::stat(input.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (info.st_dev == output.device && info.st_ino == output.inode) {
          log_error(
              "The output file %s is the input file %s: choose another name for the output!",
              outputs[i].c_str(), input.path.c_str());
          end_run(1);
        }
      }
    }
    for (size_t k = 0; k < i; ++k) {
      if (same_output(checked[k], output)) {
        log_error("The output files %s and %s are one file: choose two different names!",
                  outputs[k].c_str(), outputs[i].c_str());
        end_run(1);
      }
    }
  }
}
