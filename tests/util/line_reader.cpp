// The line reader of the input files: lines as a 100-byte fgets reads
// them, the rest of a longer line passed over, NUL bytes, folders, pipes,
// failed reads.
#include "util/line_reader.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/kirv_run.h"
#include "support/run_end.h"

namespace {

struct Lines {
  std::vector<std::string> lines;
  std::vector<long> numbers;
  TextFile::Read last = TextFile::Read::line;
  long nul_line = 0;
};

Lines read_all(TextFile& file) {
  Lines result;
  char buffer[100];
  int length = -1;
  while ((result.last = file.read_line(buffer, &length)) == TextFile::Read::line) {
    result.lines.emplace_back(buffer, static_cast<size_t>(length));
    result.numbers.push_back(file.line_number());
  }
  result.nul_line = file.nul_line();
  return result;
}

Lines read_text(const std::string& text) {
  kirv_test::WorkDir dir;
  dir.write("in.txt", text);
  TextFile file;
  EXPECT_TRUE(file.open(dir.file("in.txt")));
  EXPECT_FALSE(file.is_folder());
  return read_all(file);
}

// What fgets with a buffer of 100 bytes reads, line after line.
std::vector<std::string> fgets_lines(const std::string& text) {
  kirv_test::WorkDir dir;
  dir.write("in.txt", text);
  FILE* stream = std::fopen(dir.file("in.txt").c_str(), "r");
  std::vector<std::string> lines;
  char buffer[100];
  while (std::fgets(buffer, sizeof buffer, stream) != nullptr) lines.push_back(buffer);
  std::fclose(stream);
  return lines;
}

TEST(LineReader, ReadsLinesAsFgetsDoes) {
  const std::string text = "HEADER x\n\n\r\nATOM  1\r\n" + std::string(98, 'a') + "\n" +
                           std::string(97, 'b') + "\r\n" + "last line without its break";
  const Lines read = read_text(text);
  EXPECT_EQ(read.lines, fgets_lines(text));
  EXPECT_EQ(read.numbers, (std::vector<long>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(read.last, TextFile::Read::end);
  EXPECT_EQ(read.nul_line, 0);
}

// The first 99 characters are the line; the rest up to its break is
// passed over, so a line counts once.
TEST(LineReader, PassesOverTheRestOfALongLine) {
  const std::string a99(99, 'a');
  const Lines read = read_text(a99 + "\n" + a99 + "END   \n" + a99 + std::string(5000, 'c') +
                               "\nnext\n" + a99 + "tail at the end");
  EXPECT_EQ(read.lines, (std::vector<std::string>{a99, a99, a99, "next\n", a99}));
  EXPECT_EQ(read.numbers, (std::vector<long>{1, 2, 3, 4, 5}));
  EXPECT_EQ(read.last, TextFile::Read::end);
}

// The stream ends before the first NUL byte; the reader says so when it
// gets there, with the line of the NUL byte, however far the stream has
// read ahead.
TEST(LineReader, StopsAtTheFirstNulByte) {
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "line\n";
  const struct {
    const char* name;
    std::string text;
    size_t lines;
    long nul_line;
  } cases[] = {
      {"first byte", std::string("\0abc\n", 5), 0, 1},
      {"inside a line", std::string("one\ntw\0o\nthree\n", 15), 1, 2},
      {"at the start of a line", std::string("one\n\0", 5), 1, 2},
      {"in the rest of a long line", "one\n" + std::string(150, 'x') + std::string(1, '\0'), 1, 2},
      {"after many lines", many + std::string("\0\0\0", 3) + many, 5000, 5001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Lines read = read_text(c.text);
    EXPECT_EQ(read.lines.size(), c.lines);
    EXPECT_EQ(read.last, TextFile::Read::nul);
    EXPECT_EQ(read.nul_line, c.nul_line);
  }
}

// Between lines the stream serves reads of free layout; the next line
// starts where they stopped.
TEST(LineReader, FreeLayoutReadsBetweenLines) {
  kirv_test::WorkDir dir;
  dir.write("in.txt", "[Translation]\n 1.5 2\n3 rest\n[Rotation]\n");
  TextFile file;
  ASSERT_TRUE(file.open(dir.file("in.txt")));
  char buffer[100];
  int length = 0;
  ASSERT_EQ(file.read_line(buffer, &length), TextFile::Read::line);
  EXPECT_STREQ(buffer, "[Translation]\n");
  double v[3] = {};
  EXPECT_EQ(std::fscanf(file.stream(), "%lf %lf %lf", &v[0], &v[1], &v[2]), 3);
  EXPECT_EQ(v[2], 3.0);
  ASSERT_EQ(file.read_line(buffer, &length), TextFile::Read::line);
  EXPECT_STREQ(buffer, " rest\n");
  ASSERT_EQ(file.read_line(buffer, &length), TextFile::Read::line);
  EXPECT_STREQ(buffer, "[Rotation]\n");
  EXPECT_EQ(file.read_line(buffer, &length), TextFile::Read::end);
}

TEST(LineReader, FoldersOpenAndSayWhatTheyAre) {
  kirv_test::WorkDir dir;
  dir.write("sub/x", "");
  TextFile file;
  ASSERT_TRUE(file.open(dir.file("sub")));
  EXPECT_TRUE(file.is_folder());
  EXPECT_FALSE(file.open(dir.file("missing")));
}

// A read that fails (a folder's fails with EISDIR) ends the run, whether
// read_line or a read of the stream itself meets it; reads that succeed
// leave the run alone.
TEST(LineReader, AFailedReadEndsTheRun) {
  kirv_test::WorkDir dir;
  dir.write("sub/x", "");
  dir.write("in.txt", "one\n");
  const std::string folder = dir.file("sub");
  const std::string line = "^ERROR: Can not read the file " + folder + ": Is a directory!\n\n$";
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                TextFile file;
                file.open(folder);
                char buffer[100];
                int length = 0;
                file.read_line(buffer, &length);
              }),
              testing::ExitedWithCode(1), line);
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] {
                TextFile file;
                file.open(folder);
                std::getc(file.stream());
                file.end_run_if_read_failed();
              }),
              testing::ExitedWithCode(1), line);
  TextFile file;
  ASSERT_TRUE(file.open(dir.file("in.txt")));
  EXPECT_EQ(std::getc(file.stream()), 'o');
  file.end_run_if_read_failed();
  char buffer[100];
  int length = 0;
  EXPECT_EQ(file.read_line(buffer, &length), TextFile::Read::line);
  EXPECT_STREQ(buffer, "ne\n");
  EXPECT_EQ(file.read_line(buffer, &length), TextFile::Read::end);
  file.end_run_if_read_failed();
}

// A pipe is read like a file, whatever its size: nothing asks for the
// size of the file or seeks in it.
TEST(LineReader, ReadsAPipe) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "ATOM  " + std::to_string(i) + "\n";
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    ::close(ends[0]);
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(ends[1], text.data() + done, text.size() - done);
      if (n <= 0) ::_exit(1);
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  TextFile file;
  ASSERT_TRUE(file.open("/dev/fd/" + std::to_string(ends[0])));
  ::close(ends[0]);
  const Lines read = read_all(file);
  int status = 0;
  ::waitpid(writer, &status, 0);
  EXPECT_EQ(read.last, TextFile::Read::end);
  ASSERT_EQ(read.lines.size(), 20000u);
  EXPECT_EQ(read.lines[19999], "ATOM  19999\n");
}

}  // namespace
