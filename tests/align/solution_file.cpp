// Solution files: the writer's exact layout, the reader's edge cases, the
// evaluation, improvement and refinement of a given solution, and round trips
// through the built program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "align/align_fixtures.h"
#include "align/pair_aligner.h"
#include "support/kirv_run.h"
#include "support/run_end.h"
#include "util/log.h"
#include "util/run_end.h"

namespace {

using align_fixtures::Point;
using Rotation = std::array<double, 9>;

// The rotation that the edge-case files give when their rotation section is the identity, kept for
// exact comparison.
const Rotation kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// A chain, a rigidly moved copy of it and the motion.
struct MovedPair {
  // Both chains are built from one point set, with b moved by the rotation and translation below,
  // so the true map pairs each residue with itself.
  ProteinChain a;
  ProteinChain b;
  Rotation rotation;
  Point translation;
};

// Only the length and the seed vary between pairs; the motion is always the same. The chain names
// a.pdb and b.pdb are the names that written files show.
MovedPair moved_pair(int n, unsigned seed) {
  MovedPair pair;
  const std::vector<Point> points = align_fixtures::random_walk(n, seed);
  pair.rotation = align_fixtures::axis_rotation(0.3, -1.0, 0.7, 1.1);
  pair.translation = {12.5, -7.25, 3.0};
  pair.a = align_fixtures::make_chain(points, {}, "a.pdb");
  pair.b = align_fixtures::make_chain(
      align_fixtures::moved(points, pair.rotation, pair.translation), {}, "b.pdb");
  return pair;
}

// A file named solution.txt in a work directory of its own, written at construction and empty by
// default. path and read refer to that file for as long as the object lives.
class TempFile {
 public:
  explicit TempFile(const std::string& text = "") {
    m_dir.write("solution.txt", text);
  }
  std::string path() const { return m_dir.file("solution.txt"); }
  std::string read() const { return m_dir.read("solution.txt"); }

 private:
  kirv_test::WorkDir m_dir;
};

// The lines between "[Alignment]" and "[Translation]" of a written file.
std::vector<std::string> alignment_block(const std::string& text) {
  const std::vector<std::string> lines = align_fixtures::split_lines(text);
  std::vector<std::string> block;
  bool inside = false;
  for (const std::string& line : lines) {
    if (line == "[Translation]") break;
    if (inside) block.push_back(line);
    if (line == "[Alignment]") inside = true;
  }
  return block;
}

// A tolerance of 0 asks for exact values.
void expect_transform(const PairAligner& aligner, const Rotation& rotation, const Point& t,
                      double tolerance) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(aligner.m_translation[i], t[i], tolerance) << i;
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(aligner.m_rotation[i], rotation[i], tolerance) << i;
}

// Sets the global debug level for one scope and restores the old level when the scope ends, also
// when an ASSERT returns early.
class DebugLevel {
 public:
  explicit DebugLevel(int level) : m_old(debug_level) { set_debug_level(level); }
  ~DebugLevel() { set_debug_level(m_old); }

 private:
  int m_old;
};

// ---- Writer ------------------------------------------------------------------

TEST(SolutionWriter, WritesEveryRecordExactly) {
  // The chain names given here are the ones the abstract line must show.
  ProteinChain a = align_fixtures::make_chain({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, "1abc:a");
  ProteinChain b = align_fixtures::make_chain({{0, 0, 0}, {1, 0, 0}}, {}, "2xyz");
  PairAligner aligner(&a, &b);
  aligner.m_map = {1, -1, 0};
  aligner.m_rmsd = 1.5;
  aligner.m_aligned = 2;
  // The 1e-7 checks that six decimals round it to 0.000000.
  const double t[3] = {1.0, -2.5, 1e-7};
  const double r[9] = {0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
  for (int i = 0; i < 3; ++i) aligner.m_translation[i] = t[i];
  for (int i = 0; i < 9; ++i) aligner.m_rotation[i] = r[i];

  TempFile file;
  aligner.write_solution(file.path());
  // Map entries take four columns each, the result line gives RMSD and then the aligned count, the
  // rotation is written row by row, and a blank line closes each section.
  EXPECT_EQ(file.read(),
            "[Abstact]\n"
            "Alignment result of 1abc:a AND 2xyz\n"
            "\n"
            "[Result]\n"
            " 1.500000 2\n"
            "\n"
            "[Alignment]\n"
            "   1  -1   0\n"
            "\n"
            "[Translation]\n"
            " 1.000000 -2.500000 0.000000\n"
            "\n"
            "[Rotation]\n"
            " 0.000000 -1.000000 0.000000\n"
            " 1.000000 0.000000 0.000000\n"
            " 0.000000 0.000000 1.000000\n"
            "\n");
}

TEST(SolutionWriter, TwentyEntriesToALine) {
  struct Case {
    int entries;
    std::vector<std::string> block;  // lines between the section lines
  };
  const std::string twenty =
      "   0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17  18  19";
  const std::string next =
      "  20  21  22  23  24  25  26  27  28  29  30  31  32  33  34  35  36  37  38  39";
  // After a multiple of 20 entries, the block holds an empty line where a partial line would go,
  // followed by the closing blank. So 40 entries give two full lines and two empty ones, while 41
  // give a third line holding only 40.
  const std::vector<Case> cases = {
      {1, {"   0", ""}},
      {20, {twenty, "", ""}},
      {40, {twenty, next, "", ""}},
      {41, {twenty, next, "  40", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    std::vector<Point> points(c.entries, Point{0, 0, 0});
    ProteinChain a = align_fixtures::make_chain(points);
    ProteinChain b = align_fixtures::make_chain(points);
    PairAligner aligner(&a, &b);
    for (int k = 0; k < c.entries; ++k) aligner.m_map[k] = k;
    aligner.m_rmsd = 0.0;
    aligner.m_aligned = c.entries;
    TempFile file;
    aligner.write_solution(file.path());
    EXPECT_EQ(alignment_block(file.read()), c.block);
  }
}

TEST(SolutionWriter, WideEntriesStaySeparated) {
  ProteinChain a = align_fixtures::make_chain({{0, 0, 0}, {1, 0, 0}});
  ProteinChain b = align_fixtures::make_chain({{0, 0, 0}});
  PairAligner aligner(&a, &b);
  // 12345 and -1234 are wider than four columns, yet each must still have a blank before it.
  // Nothing checks them against chain B, which has one residue.
  aligner.m_map = {12345, -1234};
  aligner.m_rmsd = 0.0;
  aligner.m_aligned = 1;
  TempFile file;
  aligner.write_solution(file.path());
  EXPECT_EQ(alignment_block(file.read()), (std::vector<std::string>{" 12345 -1234", ""}));
}

TEST(SolutionWriterDeathTest, UnopenablePathEndsTheRun) {
  ProteinChain a = align_fixtures::make_chain({{0, 0, 0}});
  PairAligner aligner(&a, &a);
  aligner.m_rmsd = 0.0;
  aligner.m_aligned = 0;
  // ends_run_as_main turns the end of the run into the process's exit status. EXPECT_EXIT can then
  // check for status 1 and match the whole of standard error against the anchored pattern.
  EXPECT_EXIT(
      kirv_test::ends_run_as_main([&] { aligner.write_solution("/nonexistent-dir/out.sol"); }),
      testing::ExitedWithCode(1), "^ERROR: Can not open the file: /nonexistent-dir/out\\.sol\n\n$");
}

// ---- Evaluation --------------------------------------------------------------

TEST(EvaluateSolution, WrittenFileGivesBackItsMapAndTheRigidMotion) {
  MovedPair pair = moved_pair(30, 11);
  PairAligner writer(&pair.a, &pair.b);
  // Aligned pairs of the rigid motion, with gaps, and one pair in the last
  // rows, whose weights are 0: it moves nothing but counts in the RMSD.
  for (int k = 0; k < 30; ++k) writer.m_map[k] = (k < 23 && k % 5 != 3) ? k : -1;
  // 25 -> 27 adds a pair and 4 -> -2 removes one, leaving 19 aligned pairs. The -2 must come back
  // unchanged.
  writer.m_map[25] = 27;
  writer.m_map[4] = -2;
  // The file's transform must play no part when it has an alignment.
  writer.m_translation[0] = 99.0;
  writer.m_rotation[1] = 0.5;
  writer.m_rmsd = 0.0;
  writer.m_aligned = 0;
  TempFile file;
  writer.write_solution(file.path());

  PairAligner reader(&pair.a, &pair.b);
  reader.m_params.m_heuristic_start = 2;
  const double rmsd = reader.evaluate_solution(file.path());

  EXPECT_EQ(reader.m_map, writer.m_map);
  expect_transform(reader, pair.rotation, pair.translation, 1e-9);
  int aligned = 0;
  for (int v : writer.m_map) aligned += v >= 0 ? 1 : 0;
  EXPECT_EQ(reader.m_aligned, aligned);
  // Only the pair 25 -> 27 is off: its distance is that of residues 25 and 27.
  const Point p = {pair.a.m_residues[25].m_x, pair.a.m_residues[25].m_y,
                   pair.a.m_residues[25].m_z};
  const Point q = {pair.a.m_residues[27].m_x, pair.a.m_residues[27].m_y,
                   pair.a.m_residues[27].m_z};
  const double d2 = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                    (p[2] - q[2]) * (p[2] - q[2]);
  // B27 is A27 moved rigidly. Under the true motion the pair 25 -> 27 therefore lies at the
  // distance between A25 and A27, and the RMSD is sqrt(d2 / 19).
  EXPECT_NEAR(rmsd, std::sqrt(d2 / aligned), 1e-9);
  EXPECT_EQ(reader.m_rmsd, rmsd);
  // The weights are those of the alignment: "LS" over windows of 8.
  ASSERT_EQ(reader.m_weights.rows(), 30);
  ASSERT_EQ(reader.m_weights.cols(), 30);
  // Residue 0 lies in the first window and weighs 1, while the pair 25 -> 27 falls in the
  // zero-weight rows.
  EXPECT_DOUBLE_EQ(reader.m_weights[0][0], 1.0);
  EXPECT_EQ(reader.m_weights[25][27], 0.0);
}

TEST(EvaluateSolution, TransformOnlyFileIsMatchedUnderIt) {
  const int n = 30;
  MovedPair pair = moved_pair(n, 5);
  char text[512];
  // "%lf" in printf writes six decimals, so the file holds the motion rounded to six places.
  std::snprintf(text, sizeof text,
                "[Translation]\n %lf %lf %lf\n\n[Rotation]\n %lf %lf %lf\n %lf %lf %lf\n"
                " %lf %lf %lf\n",
                pair.translation[0], pair.translation[1], pair.translation[2],
                pair.rotation[0], pair.rotation[1], pair.rotation[2], pair.rotation[3],
                pair.rotation[4], pair.rotation[5], pair.rotation[6], pair.rotation[7],
                pair.rotation[8]);
  TempFile file(text);
  PairAligner aligner(&pair.a, &pair.b);
  aligner.m_map.assign(n, 3);  // not a start value: evaluation resets it
  aligner.evaluate_solution(file.path());

  // Under the motion every residue sits on its copy. The pairs of the last
  // seven rows and columns weigh 0 and gain nothing, so they stay unaligned.
  ResidueMap expected(n, -1);
  // Gives 30 - 7 = 23 pairs.
  for (int k = 0; k < n - 7; ++k) expected[k] = k;
  EXPECT_EQ(aligner.m_map, expected);
  EXPECT_EQ(aligner.m_aligned, n - 7);
  EXPECT_LT(aligner.m_rmsd, 1e-5);
  // The transform is the file's, to its six decimals.
  for (int i = 0; i < 3; ++i) {
    char number[64];
    std::snprintf(number, sizeof number, "%lf", pair.translation[i]);
    // The values must equal strtod of the same six-decimal text exactly, so the transform read is
    // not refitted from the matched pairs.
    EXPECT_EQ(aligner.m_translation[i], std::strtod(number, nullptr));
  }
  for (int i = 0; i < 9; ++i) {
    char number[64];
    std::snprintf(number, sizeof number, "%lf", pair.rotation[i]);
    EXPECT_EQ(aligner.m_rotation[i], std::strtod(number, nullptr));
  }
}

// The reader: what each file gives. Files with an alignment are checked by
// their map, files without one by their transform (which the matching keeps).
TEST(EvaluateSolution, ReaderEdgeCases) {
  struct Case {
    std::string name;
    std::string text;
    bool has_alignment;
    std::vector<int> map;  // the first entries; the rest must be -1
    Point translation;
    Rotation rotation;
  };
  // x98 and x99 put a tag at the 99th and the 100th character of its line. In neither place is it
  // taken as a section line.
  const std::string x98(98, 'x');
  const std::string x99(99, 'x');
  // An identity rotation section for cases that check the translation read before it.
  const std::string rotation_text = "[Rotation]\n 1 0 0\n 0 1 0\n 0 0 1\n";
  const std::vector<Case> cases = {
      {"fewer numbers leave the rest unaligned", "[Alignment]\n 0 1 2\n[Translation]\n 1 2 3\n",
       true, {0, 1, 2}, {}, {}},
      {"surplus numbers are ignored",
       "[Alignment]\n 0 1 2 3 4 5 6 7 8 9 10 11 5 5\n 7 7\n", true,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}, {}},
      {"text after the tag is skipped", "[Alignment] 9 9 9\n 3 2 1\n", true, {3, 2, 1}, {}, {}},
      {"a tag in other case opens nothing", "[ALIGNMENT]\n 6 6\n[Alignment]\n 1\n", true, {1},
       {}, {}},
      {"signs and leading zeros are integers", "[Alignment]\n +5 007 -1 -0\n", true,
       {5, 7, -1, 0}, {}, {}},
      {"entries end at the next section line", "[Alignment]\n 4 5\n\n[Alignment] 3\n 6\n",
       true, {6, 5}, {}, {}},
      {"every negative entry is unaligned", "[Alignment]\n -5 -2 3\n", true, {-5, -2, 3}, {}, {}},
      {"free layout across lines", "[Alignment]\n0\n1\n\n2    3\n4", true, {0, 1, 2, 3, 4}, {},
       {}},
      {"a repeated section overwrites what it reads",
       "[Alignment]\n 0 1 2\n[Alignment]\n 5 6\n", true, {5, 6, 2}, {}, {}},
      {"a tag after 99 characters opens nothing",
       x99 + "[Alignment]\n 7 8\n[Translation]\n 1 2 3\n" + rotation_text, false, {}, {1, 2, 3},
       kIdentity},
      {"the alignment decides over a transform",
       "[Translation]\n 50 50 50\n" + rotation_text + "[Alignment]\n 2 2\n", true, {2, 2}, {},
       {}},

      {"sections in any order, numbers in free layout",
       "[Rotation]\n0 1 0\n-1 0 0\n0 0 1\n[Translation]\n 1.5\n -2\n 3e1\n", false, {},
       {1.5, -2, 30}, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
      {"a section line where a number is due ends the section",
       "[Translation]\n 1.5\n[Rotation]\n 0.5 0.25\n[Abstact]\n 7\n", false, {}, {1.5, 0, 0},
       {0.5, 0.25, 0, 0, 1, 0, 0, 0, 1}},
      {"signs, exponents and hexadecimal constants",
       "[Translation]\n +2.0 -0.5 1e-3\n[Rotation]\n 0x1p-1 -0X.8P1 1e-400 0 1 0 0 0 1\n", false,
       {}, {2.0, -0.5, 1e-3}, {0.5, -1.0, 0, 0, 1, 0, 0, 0, 1}},
      {"an empty translation before the rotation", "[Translation]\n[Rotation]\n 0 1 0\n", false,
       {}, {}, {0, 1, 0, 0, 1, 0, 0, 0, 1}},
      {"missing numbers at the end keep the start values",
       "[Translation]\n1 2 3\n[Rotation]\n 0 1", false, {}, {1, 2, 3},
       {0, 1, 0, 0, 1, 0, 0, 0, 1}},
      {"a repeated translation replaces what it reaches",
       "[Translation]\n 1 2 3\n[Translation]\n 4 5\n" + rotation_text, false, {}, {4, 5, 3},
       kIdentity},
      {"a tag cut at column 99 opens nothing",
       x98 + "[Translation] 1 2 3\n[Translation]\n 4 5 6\n" + rotation_text, false, {},
       {4, 5, 6}, kIdentity},
      {"a blank before the tag opens nothing",
       " [Alignment]\n 5 5\n[Translation]\n 1 2 3\n" + rotation_text, false, {}, {1, 2, 3},
       kIdentity},
      {"abstract and result sections are ignored",
       "[Abstact]\nAlignment result of a AND b\n\n[Result]\n 1.0 5\n\n[Translation]\n 7 8 9\n" +
           rotation_text,
       false, {}, {7, 8, 9}, kIdentity},
  };

  // Twelve residues on each chain, so every map entry in the cases is within range.
  const std::vector<Point> points = align_fixtures::random_walk(12, 3);
  ProteinChain a = align_fixtures::make_chain(points);
  ProteinChain b = align_fixtures::make_chain(
      align_fixtures::moved(points, align_fixtures::axis_rotation(1, 1, 0, 0.4), {1, 2, 3}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.text);
    // A fresh aligner for each case, so nothing read from one file carries into the next.
    PairAligner aligner(&a, &b);
    aligner.evaluate_solution(file.path());
    if (c.has_alignment) {
      ResidueMap expected(12, -1);
      for (size_t k = 0; k < c.map.size(); ++k) expected[k] = c.map[k];
      EXPECT_EQ(aligner.m_map, expected);
      int aligned = 0;
      for (int v : expected) aligned += v >= 0 ? 1 : 0;
      EXPECT_EQ(aligner.m_aligned, aligned);
    } else {
      // Files without an alignment keep the transform they read, compared to the last bit. Where
      // numbers are absent, the translation stays zero and the rotation stays the identity, as the
      // cases with an empty translation and with missing numbers show.
      expect_transform(aligner, c.rotation, c.translation, 0.0);
    }
  }
}

// A stream that reads the text, from a temporary file.
FILE* stream_of(const std::string& text) {
  // tmpfile opens a file for update that is removed when closed. rewind makes the reader start at
  // the first byte written.
  FILE* stream = std::tmpfile();
  if (stream == nullptr) return nullptr;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::rewind(stream);
  return stream;
}

// Collects every byte left after a reader stops, so tests can compare where each one stopped.
std::string rest_of(FILE* stream) {
  std::string rest;
  for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) rest += static_cast<char>(c);
  return rest;
}

// fscanf with the format is the oracle of an entry reader on each text: the
// same value to the last bit and the same characters taken, read after
// read, and the same rest.
template <typename T, typename Result, typename Reader>
void expect_reads_as_fscanf(const std::vector<std::string>& texts, const char* format,
                            Result read, Result end, Reader reader) {
  // Two reads per text show that the reader stays in step with fscanf across consecutive entries,
  // not only on the first.
  for (const std::string& text : texts) {
    SCOPED_TRACE("text [" + text + "]");
    FILE* oracle = stream_of(text);
    FILE* stream = stream_of(text);
    ASSERT_NE(oracle, nullptr);
    ASSERT_NE(stream, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      // -77 marks a value that a read reaching the end must leave alone.
      T expected = T(-77);
      T value = T(-77);
      const bool oracle_read = std::fscanf(oracle, format, &expected) == 1;
      std::string written;
      EXPECT_EQ(reader(stream, value, written), oracle_read ? read : end);
      // memcmp compares bit patterns, so -0 and 0 are told apart.
      EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value << " " << expected;
      EXPECT_EQ(written, "");
      // Equal positions mean both took the same characters.
      EXPECT_EQ(std::ftell(stream), std::ftell(oracle));
    }
    EXPECT_EQ(rest_of(stream), rest_of(oracle));
    std::fclose(oracle);
    std::fclose(stream);
  }
}

TEST(MapEntryReader, ReadsIntegersAsFscanfDoes) {
  // Each text must read as %d reads it: the int32_t extremes, a long run of leading zeros, every
  // kind of blank character, and a number glued to a following "[".
  expect_reads_as_fscanf<int32_t>(
      {"  12", "+3", "007", " \t\n\v\f\r5 6", "-0", "2147483647", "-2147483648 -1",
       "000000000000000000000000000000000000000000000000000042", "3\n[Translation]\n", "1 2\r\n3",
       "4[Rotation]"},
      "%d", MapEntry::read, MapEntry::end, read_map_entry);
}

// The end of the file, or a section line, ends the entries of either
// reader: the value is kept and the "[" stays for the next piece.
TEST(EntryReaders, EndAtTheEndOfTheFileOrTheNextSection) {
  const struct {
    std::string text, rest;
  } cases[] = {{"", ""},
               {" \n\t ", ""},
               {" \r\n\t ", ""},
               {"\n\n[Translation]\n 1 2 3\n", "[Translation]\n 1 2 3\n"},
               {"[", "["},
               {"[Abstact]", "[Abstact]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("text [" + c.text + "]");
    FILE* map_stream = stream_of(c.text);
    FILE* transform_stream = stream_of(c.text);
    ASSERT_NE(map_stream, nullptr);
    ASSERT_NE(transform_stream, nullptr);
    int32_t entry = -77;
    double value = -77.0;
    std::string written;
    EXPECT_EQ(read_map_entry(map_stream, entry, written), MapEntry::end);
    EXPECT_EQ(read_transform_entry(transform_stream, value, written), TransformEntry::end);
    EXPECT_EQ(entry, -77);
    EXPECT_EQ(value, -77.0);
    // The "[" of a section line stays in the stream for the next section.
    EXPECT_EQ(rest_of(map_stream), c.rest);
    EXPECT_EQ(rest_of(transform_stream), c.rest);
    std::fclose(map_stream);
    std::fclose(transform_stream);
  }
}

// A token that is no integer comes back as written, up to white space or
// "[", and its first 41 characters at most; the entry keeps its value.
TEST(MapEntryReader, GivesBackATokenThatIsNoIntegerAsWritten) {
  // Sixty characters, so that only the first 41 come back.
  const std::string long_word(60, 'x');
  const struct {
    std::string text, written;
  } cases[] = {
      {" abc 5", "abc"},      {"1e3", "1e3"},   {"5.5\n", "5.5"}, {"0x1", "0x1"},
      {"-", "-"},             {"- 4", "-"},     {"+", "+"},       {"-x", "-x"},
      {"+-3", "+-3"},         {"--3", "--3"},   {"1-2", "1-2"},   {"12abc", "12abc"},
      {"x[5", "x"},           {"nan", "nan"},   {"\xff\x80", "\xff\x80"},
      {long_word + " 1", long_word.substr(0, 41)},
      {"99999999999x", "99999999999x"},
  };
  // The whole token decides: "99999999999x" counts as no integer rather than as out of range, and
  // "x[5" stops at the "[".
  for (const auto& c : cases) {
    SCOPED_TRACE("text [" + c.text + "]");
    FILE* stream = stream_of(c.text);
    ASSERT_NE(stream, nullptr);
    int32_t entry = -77;
    std::string written;
    EXPECT_EQ(read_map_entry(stream, entry, written), MapEntry::not_integer);
    EXPECT_EQ(entry, -77);
    EXPECT_EQ(written, c.written);
    std::fclose(stream);
  }
}

// Out of range: the field keeps its value, the number comes back as
// written, and the characters taken are still those of fscanf.
TEST(MapEntryReader, GivesBackANumberOutOfRangeAsWritten) {
  // Both the 60 digits and the number behind 40 leading zeros pass 41 characters, so they come
  // back cut. The leading zeros do not bring the value into range.
  const std::string sixty(60, '9');
  const std::string zeros_then_past = "-" + std::string(40, '0') + "2147483649";
  const struct {
    std::string text, written, rest;
  } cases[] = {
      {" 4294967298 7", "4294967298", " 7"},
      {"2147483648", "2147483648", ""},
      {"-2147483649\n", "-2147483649", "\n"},
      {"\t+99999999999[", "+99999999999", "["},
      {sixty + " 1", sixty.substr(0, 41), " 1"},
      {zeros_then_past, zeros_then_past.substr(0, 41), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text [" + c.text + "]");
    FILE* oracle = stream_of(c.text);
    FILE* stream = stream_of(c.text);
    ASSERT_NE(oracle, nullptr);
    ASSERT_NE(stream, nullptr);
    int32_t ignored = 0;
    // From the oracle only the characters it takes are wanted; its result is read and discarded.
    if (std::fscanf(oracle, "%d", &ignored) != 1) {
      // the oracle here gives only the characters taken
    }
    int32_t entry = -77;
    std::string written;
    EXPECT_EQ(read_map_entry(stream, entry, written), MapEntry::out_of_range);
    EXPECT_EQ(entry, -77);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(std::ftell(stream), std::ftell(oracle));
    // The digits are taken in full, and the blank, newline or "[" after them stays.
    EXPECT_EQ(rest_of(stream), c.rest);
    std::fclose(oracle);
    std::fclose(stream);
  }
}

// For the translation and the rotation the oracle is fscanf "%lf".
TEST(TransformEntryReader, ReadsNumbersAsFscanfDoes) {
  // The texts include hexadecimal and subnormal values, an underflowing value, a 55-digit decimal
  // and the largest double, and each must match fscanf to the bit. "-0" must keep its sign.
  expect_reads_as_fscanf<double>(
      {"  1.5 2", "+2.0 -0.5 1e-3", "0x1.8p1 -0X.8P1", "1e-400 4.9e-324", ".5 5.",
       " \t\n\v\f\r-3.25e+2 7", " 0.000000 1.000000\n\n", "3.0[Rotation]\n", "1\r\n2",
       "0.1000000000000000055511151231257827021181583404541015625 1.7976931348623157e308",
       "-0 000012.5000"},
      "%lf", TransformEntry::read, TransformEntry::end, read_transform_entry);
}

// A token that is not, as a whole, a finite number comes back as written,
// up to white space or "[", its first 41 characters at most; the value is
// kept. The rest of the text is left for the reader.
TEST(TransformEntryReader, GivesBackATokenThatIsNoFiniteNumberAsWritten) {
  // Sixty characters: only the first 41 come back, while the rest " 1" shows that the whole word
  // is taken.
  const std::string long_word(60, 'x');
  const struct {
    std::string text, written, rest;
  } cases[] = {
      {" abc 5", "abc", " 5"},
      {"5x", "5x", ""},
      {"1.2.3\n", "1.2.3", "\n"},
      {"nan", "nan", ""},
      {"NAN(1)", "NAN(1)", ""},
      {"inf", "inf", ""},
      {"-inf", "-inf", ""},
      {"Infinity", "Infinity", ""},
      {"1e999", "1e999", ""},
      {"-1e999 0", "-1e999", " 0"},
      {"0x1p99999", "0x1p99999", ""},
      {"1e", "1e", ""},
      {"1e+ 2", "1e+", " 2"},
      {"-", "-", ""},
      {".", ".", ""},
      {"0x", "0x", ""},
      {"1,5", "1,5", ""},
      {"1.0-2.0", "1.0-2.0", ""},
      {"x[5", "x", "[5"},
      {"\x01\x02\xff\xfe\x1b[31mred", "\x01\x02\xff\xfe\x1b", "[31mred"},
      {long_word + " 1", long_word.substr(0, 41), " 1"},
  };
  // Each rest shows the whole token is taken, up to a blank or a "[", even where what comes back
  // is cut. "1e+ 2" leaves " 2", and "x[5" leaves "[5".
  for (const auto& c : cases) {
    SCOPED_TRACE("text [" + c.text + "]");
    FILE* stream = stream_of(c.text);
    ASSERT_NE(stream, nullptr);
    double value = -77.0;
    std::string written;
    EXPECT_EQ(read_transform_entry(stream, value, written), TransformEntry::not_finite);
    EXPECT_EQ(value, -77.0);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(rest_of(stream), c.rest);
    std::fclose(stream);
  }
}

TEST(EvaluateSolutionDeathTest, FatalFiles) {
  struct Case {
    std::string name;
    std::string text;
    std::string error;  // a regular expression for standard error
  };
  // The cases pin down an order of checks. A missing translation is reported before a missing
  // rotation. An entry that cannot be read is reported as it is read, before the earlier entry 99,
  // which lies beyond B. A word over 40 characters is shown as its first 40 followed by "...".
  // Control and non-ASCII bytes appear as \x codes.
  const std::vector<Case> cases = {
      {"empty file", "", "^ERROR: Translation matrix is missing!\n$"},
      {"no tag at all", "[Abstact]\nAlignment result of a AND b\n\n[Result]\n 1.0 5\n",
       "^ERROR: Translation matrix is missing!\n$"},
      {"a translation tag in other case", "[translation]\n 1 2 3\n[Rotation]\n 1 0 0 0 1 0 0 0 1\n",
       "^ERROR: Translation matrix is missing!\n$"},
      {"an indented translation tag", " [Translation]\n 1 2 3\n[Rotation]\n 1 0 0 0 1 0 0 0 1\n",
       "^ERROR: Translation matrix is missing!\n$"},
      {"an indented rotation tag", "[Translation]\n 1 2 3\n [Rotation]\n 1 0 0 0 1 0 0 0 1\n",
       "^ERROR: Rotation matrix is missing!\n$"},
      {"the translation is tested first", "[Rotation]\n 1 0 0 0 1 0 0 0 1\n",
       "^ERROR: Translation matrix is missing!\n$"},
      {"translation without rotation", "[Translation]\n 1 2 3\n",
       "^ERROR: Rotation matrix is missing!\n$"},
      {"an entry equal to the second chain's length",
       "[Alignment]\n 0 1 12 3\n",
       "^ERROR: Invalid alignment in solution file .*solution\\.txt: residue 2 is aligned to 12, "
       "beyond the last residue of the second chain!\n$"},
      {"an entry far beyond, with a transform as well",
       "[Translation]\n 0 0 0\n[Rotation]\n 1 0 0 0 1 0 0 0 1\n[Alignment]\n 0 -1 5 99999\n",
       "^ERROR: Invalid alignment in solution file .*solution\\.txt: residue 3 is aligned to "
       "99999, beyond the last residue of the second chain!\n$"},
      // found while reading, before the earlier entry beyond chain B
      {"an entry past the range of int",
       "[Alignment]\n 0 99 -4294967298\n",
       "^ERROR: Invalid alignment in solution file .*solution\\.txt: entry 2, -4294967298, is "
       "out of the range of residue indices!\n$"},
      {"an entry that is no integer", "[Alignment]\n 0 1 5.5 3\n",
       "^ERROR: Invalid alignment in solution file .*solution\\.txt: entry 2, 5\\.5, is not an "
       "integer!\n$"},
      {"an entry that is no integer, cut where it is shown",
       "[Alignment]\n 0 " + std::string(45, 'x') + "\n",
       "^ERROR: Invalid alignment in solution file .*solution\\.txt: entry 1, " +
           std::string(40, 'x') + "\\.\\.\\., is not an integer!\n$"},
      {"a translation that is not a number", "[Translation]\n 1 nan 3\n[Rotation]\n 1 0 0\n",
       "^ERROR: Invalid translation in solution file .*solution\\.txt: entry 1, nan, is not a "
       "finite number!\n$"},
      {"a rotation entry that overflows, with an alignment as well",
       "[Alignment]\n 0 1 2\n[Rotation]\n 1 0 0\n 0 1e999 0\n",
       "^ERROR: Invalid rotation in solution file .*solution\\.txt: entry 4, 1e999, is not a "
       "finite number!\n$"},
      {"a transform entry shown with its control bytes as codes",
       "[Translation]\n 1 2 \x1b\x7f\xc3\xa9x\n",
       "^ERROR: Invalid translation in solution file .*solution\\.txt: entry 2, "
       "\\\\x1b\\\\x7f\\\\xc3\\\\xa9x, is not a finite number!\n$"},
      {"a NUL byte", "[Translation]\n 1 2 3\n[Rotation]\n 1 0 0\n" + std::string(1, '\0'),
       "^ERROR: Can not read the file .*solution\\.txt: line 5 holds a NUL byte, it is not a "
       "text file!\n$"},
  };
  const std::vector<Point> points = align_fixtures::random_walk(14, 8);
  ProteinChain a = align_fixtures::make_chain(points);
  // B is the first 12 of A's 14 residues, so an entry of 12 is one past B's last residue while the
  // map still has room for it.
  ProteinChain b = align_fixtures::make_chain(std::vector<Point>(points.begin(), points.begin() + 12));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.text);
    PairAligner aligner(&a, &b);
    // Run in a child process, the call must exit with status 1 and exactly this message.
    EXPECT_EXIT(kirv_test::ends_run_as_main([&] { aligner.evaluate_solution(file.path()); }),
                testing::ExitedWithCode(1), c.error);

    // Ended in the same process, the run leaves no file open behind it.
    DebugLevel quiet(0);
    // dup returns the lowest free descriptor; closing it at once records which number is free
    // before the call.
    const int free_before = ::dup(0);
    ::close(free_before);
    int status = -1;
    try {
      // With the debug level at 0, the same failure is caught here in this process, as a RunEnd
      // that carries the status.
      aligner.evaluate_solution(file.path());
    } catch (const RunEnd& end) {
      status = end.status;
    }
    EXPECT_EQ(status, 1);
    const int free_after = ::dup(0);
    ::close(free_after);
    // If the reader left a descriptor open, it would hold that lowest number, and dup would return
    // a higher one.
    EXPECT_EQ(free_after, free_before) << "the solution file was left open";
  }
}

TEST(EvaluateSolutionDeathTest, UnreadableFileEndsTheRun) {
  const std::vector<Point> points = align_fixtures::random_walk(10, 2);
  ProteinChain a = align_fixtures::make_chain(points);
  PairAligner aligner(&a, &a);
  EXPECT_EXIT(
      kirv_test::ends_run_as_main([&] { aligner.evaluate_solution("/nonexistent-dir/in.sol"); }),
      testing::ExitedWithCode(1), "^ERROR: Can not open the file: /nonexistent-dir/in\\.sol\n\n$");
}

// ---- Improvement and refinement ----------------------------------------------

TEST(ImproveSolution, ConvergesFromAnOffsetTransformWithItsMessages) {
  const int n = 40;
  MovedPair pair = moved_pair(n, 21);
  // The true motion followed by a shift of 1.2 A.
  char text[512];
  // The x translation is off by 1.2 A, so under the file's motion each A residue lies 1.2 A from
  // its copy.
  std::snprintf(text, sizeof text,
                "[Translation]\n %lf %lf %lf\n[Rotation]\n %lf %lf %lf %lf %lf %lf %lf %lf %lf\n",
                pair.translation[0] + 1.2, pair.translation[1], pair.translation[2],
                pair.rotation[0], pair.rotation[1], pair.rotation[2], pair.rotation[3],
                pair.rotation[4], pair.rotation[5], pair.rotation[6], pair.rotation[7],
                pair.rotation[8]);
  TempFile file(text);
  PairAligner aligner(&pair.a, &pair.b);
  std::string err;
  {
    // At level 5, improve_solution writes its progress lines to standard error.
    DebugLevel level(5);
    testing::internal::CaptureStderr();
    aligner.improve_solution(file.path());
    err = testing::internal::GetCapturedStderr();
  }
  ResidueMap expected(n, -1);
  for (int k = 0; k < n - 7; ++k) expected[k] = k;
  EXPECT_EQ(aligner.m_map, expected);
  EXPECT_EQ(aligner.m_aligned, n - 7);
  EXPECT_LT(aligner.m_rmsd, 1e-9);
  expect_transform(aligner, pair.rotation, pair.translation, 1e-9);

  // "\tEvaluated: ..." with the offset RMSD, then one "\t<score>" per matching,
  // then "\tImproved: ...".
  const std::vector<std::string> lines = align_fixtures::split_lines(err);
  ASSERT_GE(lines.size(), 4u);
  // The file's transform is kept to six decimals: the offset RMSD is 1.2 to
  // about 1e-5.
  const std::string evaluated = "\tEvaluated: 33, RMSD: ";
  // Under the offset motion 33 = 40 - 7 pairs are matched, and the seven zero-weight rows stay
  // out.
  ASSERT_EQ(lines.front().rfind(evaluated, 0), 0u) << lines.front();
  EXPECT_NEAR(std::strtod(lines.front().c_str() + evaluated.size(), nullptr), 1.2, 1e-4);
  EXPECT_EQ(lines.back(), "\tImproved: 33, RMSD: 0.000000");
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("\t-", 0), 0u) << lines[i];
  }
  // The first matching after the evaluation, then at least one more; the
  // scores settle on 33 pairs at distance 0, each -36 with weight 1.
  EXPECT_GE(lines.size(), 4u);
  // The last matching has 33 pairs at distance 0, each giving 0 - 36 with weight 1, so the score
  // is 33 x -36 = -1188.
  EXPECT_EQ(lines[lines.size() - 2], "\t-1188.000000");
  EXPECT_EQ(err.find("Not convergent!"), std::string::npos);
}

TEST(ImproveSolution, QuietBelowDebugLevel) {
  MovedPair pair = moved_pair(20, 4);
  // The file holds only ten pairs; improvement extends them to 13 = 20 - 7.
  TempFile file("[Alignment]\n 0 1 2 3 4 5 6 7 8 9\n");
  PairAligner aligner(&pair.a, &pair.b);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  aligner.improve_solution(file.path());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(aligner.m_aligned, 13);
}

TEST(Refine, RepairsAMapSilentlyAndKeepsAStableOne) {
  const int n = 40;
  MovedPair pair = moved_pair(n, 9);
  PairAligner aligner(&pair.a, &pair.b);
  // The weights are computed before refine runs on the hand-made map.
  aligner.compute_weights();
  // A mostly right map: two pairs swapped, some residues left out.
  for (int k = 0; k < n; ++k) aligner.m_map[k] = k < n - 7 ? k : -1;
  // Two crossed pairs, one residue left out and one marked -2; refine must restore the plain
  // identity map on the 33 weighted residues.
  std::swap(aligner.m_map[5], aligner.m_map[6]);
  aligner.m_map[10] = -1;
  aligner.m_map[20] = -2;

  std::string out, err;
  {
    DebugLevel level(5);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const double rmsd = aligner.refine();
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rmsd, aligner.m_rmsd);
  }
  // Nothing is printed, even at level 5.
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  ResidueMap expected(n, -1);
  for (int k = 0; k < n - 7; ++k) expected[k] = k;
  EXPECT_EQ(aligner.m_map, expected);
  EXPECT_EQ(aligner.m_aligned, n - 7);
  EXPECT_LT(aligner.m_rmsd, 1e-9);
  expect_transform(aligner, pair.rotation, pair.translation, 1e-9);

  // A second refine, starting from the repaired map, changes neither the map nor the motion.
  aligner.refine();
  EXPECT_EQ(aligner.m_map, expected);
  expect_transform(aligner, pair.rotation, pair.translation, 1e-9);
}

// ---- Through the program -----------------------------------------------------

struct SolutionFile {
  std::vector<std::string> sections;  // the section lines in order
  std::vector<int> map;
  std::vector<double> transform;  // translation, then rotation
};

// An independent reading of a written file, line by line.
SolutionFile parse_solution(const std::string& text) {
  // Any line opening with "[" is a section line. Numbers are gathered only under the alignment,
  // translation and rotation sections, so abstract and result lines are skipped. On each line,
  // reading stops at the first word that is not a number.
  SolutionFile file;
  std::string section;
  for (const std::string& line : align_fixtures::split_lines(text)) {
    if (!line.empty() && line[0] == '[') {
      section = line;
      file.sections.push_back(line);
      continue;
    }
    std::istringstream words(line);
    if (section == "[Alignment]") {
      int v;
      while (words >> v) file.map.push_back(v);
    } else if (section == "[Translation]" || section == "[Rotation]") {
      double v;
      while (words >> v) file.transform.push_back(v);
    }
  }
  return file;
}

TEST(SolutionFileProgram, PairwiseThenEvaluateThenImprove) {
  kirv_test::WorkDir dir;
  const std::vector<Point> points = align_fixtures::random_walk(40, 17);
  dir.write("a.pdb", align_fixtures::pdb_text(points, 'A', true, "1AAA"));
  dir.write("b.pdb",
            align_fixtures::pdb_text(
                align_fixtures::moved(points, align_fixtures::axis_rotation(1, 2, 3, 0.8),
                                      {5, 6, 7}),
                'A', false, "2BBB"));

  // A plain pairwise run writes s1.sol, whose abstract names the two input paths.
  const kirv_test::RunResult first =
      kirv_test::run_kirv({"--nologo", "a.pdb", "b.pdb", "--output-solution", "s1.sol"}, dir);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("PairAlign: a.pdb (size=40) vs b.pdb (size=40)\n\tAligned = 40, "),
            std::string::npos)
      << first.out;
  const SolutionFile s1 = parse_solution(dir.read("s1.sol"));
  const std::vector<std::string> layout = {"[Abstact]", "[Result]", "[Alignment]",
                                           "[Translation]", "[Rotation]"};
  EXPECT_EQ(s1.sections, layout);
  ASSERT_EQ(s1.map.size(), 40u);
  // The written map must be the identity on all 40 residues.
  for (int k = 0; k < 40; ++k) EXPECT_EQ(s1.map[k], k);
  ASSERT_EQ(s1.transform.size(), 12u);

  // Both modes read s1.sol and write s2.sol. The map must come back unchanged and the twelve
  // transform numbers within 2e-5, allowing for the six-decimal rounding of the file they start
  // from.
  for (const char* mode : {"--evaluate", "--improve"}) {
    SCOPED_TRACE(mode);
    const kirv_test::RunResult run = kirv_test::run_kirv(
        {"--nologo", "a.pdb", "b.pdb", mode, "s1.sol", "--output-solution", "s2.sol"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("PairAlign: a.pdb (size=40) vs b.pdb (size=40)\n\tAligned = 40, ",
                            0),
              0u)
        << run.out;
    const std::string written = dir.read("s2.sol");
    EXPECT_EQ(written.rfind("[Abstact]\nAlignment result of a.pdb AND b.pdb\n\n[Result]\n", 0),
              0u);
    const SolutionFile s2 = parse_solution(written);
    EXPECT_EQ(s2.sections, layout);
    EXPECT_EQ(s2.map, s1.map);
    ASSERT_EQ(s2.transform.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(s2.transform[i], s1.transform[i], 2e-5) << i;
  }
}

TEST(SolutionFileProgram, SolutionForALongerChainIsRejected) {
  kirv_test::WorkDir dir;
  const std::vector<Point> points = align_fixtures::random_walk(30, 23);
  dir.write("a.pdb", align_fixtures::pdb_text(points, 'A', false, "1AAA"));
  std::string solution = "[Alignment]\n";
  // Thirty entries, each mapping a residue to itself.
  for (int k = 0; k < 30; ++k) solution += " " + std::to_string(k);
  solution += "\n";
  dir.write("s.sol", solution);
  // Chain B is residues 1-25 of the same file: entry 25 is beyond it.
  const kirv_test::RunResult run =
      kirv_test::run_kirv({"--nologo", "a.pdb", "a.pdb:A:1:25", "--evaluate", "s.sol"}, dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // The message names the file as given on the command line, and nothing reaches standard output.
  EXPECT_EQ(run.err,
            "ERROR: Invalid alignment in solution file s.sol: residue 25 is aligned to 25, "
            "beyond the last residue of the second chain!\n");
}

}  // namespace
