/*
 * Runs each logging case in a forked child whose standard output and standard error go to files,
 * then compares the file contents with the expected text. The expectations set where each function
 * writes: errors and warnings go to standard error with a prefix, information goes to standard
 * output, and verbose and debug lines go to standard error with no prefix. Each line appears only
 * once the debug level reaches that function's number. A child per case keeps level changes and
 * buffering changes out of the test process.
 */
#include "util/log.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/kirv_run.h"

namespace {

struct Captured {
  std::string out;
  std::string err;
};

// Runs body in a child process whose standard output and standard error go
// to files; the child ends with _exit after flushing, unless body ends it.
Captured capture(const std::function<void()>& body) {
  kirv_test::WorkDir dir;
  const std::string out_path = dir.file("out");
  const std::string err_path = dir.file("err");
  // Flushing before fork empties the parent's stdio buffers; otherwise pending text would be
  // copied into the child and written into its files as well.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Replacing descriptors 1 and 2 sends stdout and stderr into the files, while the stdio
    // streams above them stay as they are.
    dup2(out, 1);
    dup2(err, 2);
    body();
    std::fflush(nullptr);
    // _exit skips exit handlers and the framework's teardown in the child, so the fflush above is
    // the only flush of what the body wrote.
    _exit(0);
  }
  int status = 0;
  // Waiting first means both files are complete before they are read; the child's status is not
  // checked.
  waitpid(pid, &status, 0);
  return {kirv_test::read_file(out_path), kirv_test::read_file(err_path)};
}

void all_levels() {
  log_error("error %d", 1);
  log_warning("warning %s", "two");
  log_info("info %c", '3');
  log_verbose("verbose %.1f", 4.0);
  log_debug("debug %x", 5);
}

TEST(Log, EachLevelHasItsStreamPrefixAndLineEnd) {
  // Levels at or below 0 print nothing, levels above 5 print the same as 5, and each step between
  // adds the line of one more function.
  const struct {
    int level;
    const char* out;
    const char* err;
  } cases[] = {
      {-3, "", ""},
      {0, "", ""},
      {1, "", "ERROR: error 1\n"},
      {2, "", "ERROR: error 1\nWARNING: warning two\n"},
      {3, "info 3\n", "ERROR: error 1\nWARNING: warning two\n"},
      {4, "info 3\n", "ERROR: error 1\nWARNING: warning two\nverbose 4.0\n"},
      {5, "info 3\n", "ERROR: error 1\nWARNING: warning two\nverbose 4.0\ndebug 5\n"},
      {9, "info 3\n", "ERROR: error 1\nWARNING: warning two\nverbose 4.0\ndebug 5\n"},
  };
  for (const auto& c : cases) {
    const Captured got = capture([&] {
      set_debug_level(c.level);
      all_levels();
    });
    EXPECT_EQ(got.out, c.out) << "debug level " << c.level;
    EXPECT_EQ(got.err, c.err) << "debug level " << c.level;
  }
}

TEST(Log, StartsAtInformationLevel) {
  // A fresh process, before any level is set: the level is 3.
  const Captured got = capture(all_levels);
  EXPECT_EQ(got.out, "info 3\n");
  EXPECT_EQ(got.err, "ERROR: error 1\nWARNING: warning two\n");
}

TEST(Log, OutsideTextTravelsUnchanged) {
  const Captured got = capture([] {
    set_debug_level(3);
    // The text arrives as an argument, so its percent signs and backslash must come out verbatim
    // rather than be formatted again.
    log_error("%s", "100%d of %s");
    log_info("%s", "50% done\\n");
  });
  EXPECT_EQ(got.err, "ERROR: 100%d of %s\n");
  EXPECT_EQ(got.out, "50% done\\n\n");
}

TEST(Log, AFormatEndingInNewlineLeavesAnEmptyLine) {
  const Captured got = capture([] {
    set_debug_level(3);
    // The log adds its own line end, so a format already ending in a newline yields an extra empty
    // line, and an empty message yields an empty line.
    log_error("Can not open the file: %s\n", "x.pdb");
    log_info("first\n");
    log_info("second");
    log_info("%s", "");
  });
  EXPECT_EQ(got.err, "ERROR: Can not open the file: x.pdb\n\n");
  EXPECT_EQ(got.out, "first\n\nsecond\n\n");
}

TEST(Log, GivenLevelAndRawAndProgress) {
  const struct {
    int level;
    const char* err;
  } cases[] = {
      {3, ""},
      {4, "at4\nraw4progress 7               \r"},
      {6, "at4\nat6\nraw4raw6progress 7               \r"},
  };
  for (const auto& c : cases) {
    const Captured got = capture([&] {
      set_debug_level(c.level);
      // Per the cases, at-level lines appear only when the debug level reaches the given one, raw
      // lines get no line end, and progress shows from level 4, padded with blanks and ended by a
      // carriage return instead of a newline.
      log_at_level(4, "at%d", 4);
      log_at_level(6, "at%d", 6);
      log_at_level_raw(4, "raw%d", 4);
      log_at_level_raw(6, "raw%d", 6);
      log_progress("progress %d", 7);
    });
    EXPECT_EQ(got.out, "") << "debug level " << c.level;
    EXPECT_EQ(got.err, c.err) << "debug level " << c.level;
  }
}

TEST(Log, NeverFlushes) {
  // Both streams fully buffered, then the process ends without flushing:
  // whatever the log had flushed would be in the files.
  const Captured got = capture([] {
    // Static, because setvbuf needs its buffer to outlive every write made through the stream.
    static char out_buffer[BUFSIZ];
    static char err_buffer[BUFSIZ];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);
    set_debug_level(5);
    all_levels();
    log_progress("progress");
    // Ending here bypasses the flush in capture, so the files hold only what the log itself
    // flushed.
    _exit(0);
  });
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "");
}

TEST(Log, SetDebugLevelStoresTheValueUnchanged) {
  for (int level : {-7, 0, 3, 5, 42}) {
    set_debug_level(level);
    EXPECT_EQ(debug_level, level);
  }
  // This test runs in the test process, not a child, so the start level is put back for later
  // tests.
  set_debug_level(level_information);
}

TEST(Log, LevelConstants) {
  EXPECT_EQ(level_error, 1);
  EXPECT_EQ(level_warning, 2);
  EXPECT_EQ(level_information, 3);
  EXPECT_EQ(level_verbose, 4);
  EXPECT_EQ(level_debug, 5);
}

}  // namespace
