#include "util/output_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "util/log.h"
#include "util/output_file.h"
#include "util/run_end.h"

namespace {

struct CheckedOutput {
  bool compared = false;      // a regular file, opened by the check
  dev_t device = 0;
  ino_t inode = 0;
  std::string created;        // the file the check created, to be removed
};

bool is_device_or_pipe(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  return S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode);
}

// Opens path for writing as the writer will, but without emptying it, and
// notes its identity and whether this opening created it. The descriptor is
// closed at once; a file that was created stays until the check ends, so
// that its inode is not given to another output meanwhile.
bool open_without_truncation(const std::string& path, CheckedOutput& output) {
  const char* name = path.c_str();
  int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    output.created = path;
  } else {
    if (errno != EEXIST) return false;
    fd = ::open(name, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) return false;
      // A symbolic link to a file that does not exist yet: opening creates
      // the file it points to, and that file (not the link) is removed.
      fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) return false;
      if (char* target = ::realpath(name, nullptr)) {
        output.created = target;
        std::free(target);
      }
    }
  }
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    output.compared = true;
    output.device = info.st_dev;
    output.inode = info.st_ino;
  }
  ::close(fd);
  return true;
}

void remove_created(const std::vector<CheckedOutput>& outputs) {
  for (const CheckedOutput& output : outputs) {
    if (!output.created.empty()) ::unlink(output.created.c_str());
  }
}

}  // namespace

void check_outputs(const std::vector<std::string>& outputs, const std::vector<RunInput>& inputs) {
  std::vector<CheckedOutput> checked;
  checked.reserve(outputs.size());
  for (const std::string& path : outputs) {
    checked.emplace_back();
    if (is_device_or_pipe(path)) continue;
    // An existing regular file is replaced by a new one written beside it:
    // its folder must be able to hold that file.
    CheckedOutput& output = checked.back();
    if (!open_without_truncation(path, output) ||
        (output.created.empty() && replaces_regular_file(path) && !can_replace(path))) {
      remove_created(checked);
      refuse_unopened_file(path);
    }
  }

  for (size_t i = 0; i < outputs.size(); ++i) {
    const CheckedOutput& output = checked[i];
    if (!output.compared) continue;
    for (const RunInput& input : inputs) {
      if (input.may_be_output == static_cast<int>(i)) continue;
      struct stat info;
      if (::stat(input.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      if (info.st_dev == output.device && info.st_ino == output.inode) {
        remove_created(checked);
        log_error("The output file %s is the input file %s: choose another name for the output!",
                  outputs[i].c_str(), input.path.c_str());
        end_run(1);
      }
    }
    for (size_t k = 0; k < i; ++k) {
      if (checked[k].compared && checked[k].device == output.device &&
          checked[k].inode == output.inode) {
        remove_created(checked);
        log_error("The output files %s and %s are one file: choose two different names!",
                  outputs[k].c_str(), outputs[i].c_str());
        end_run(1);
      }
    }
  }
  remove_created(checked);
}
