// The pairwise result PDB file, read back line by line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "align/pair_aligner.h"
#include "align_fixtures.h"
#include "structure/pdb_file.h"
#include "support/run_end.h"
#include "util/log.h"

using namespace align_fixtures;

namespace {

// Each test runs in a fresh directory from mkdtemp, which replaces the XXXXXX in place. Logging is
// lowered to warnings for the test, and the saved level is restored in TearDown.
class PairPdbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_level_ = debug_level;
    debug_level = level_warning;
    char pattern[] = "/tmp/kirv_pair_pdb_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    debug_level = saved_level_;
    // The path is single-quoted so the shell passes it as one word.
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // A chain read from PDB text (a " CA " and a " CB " atom per residue).
  void load(const std::string& name, const std::vector<Point>& points, char chain_id,
            const std::string& typed, PdbFile& file, ProteinChain& chain) {
    const std::string path = dir_ + "/" + name;
    // pdb_text is asked for CB atoms, so each residue gives a CA line and then a CB line.
    write_text(path, pdb_text(points, chain_id, true));
    file.read_pdb_file(path);
    chain.set_chain_id(chain_id);
    // The chain id is set first, and load then reads the atoms carrying that id.
    chain.load(&file, chain.m_chain_id);
    // The spec is set after loading, so the title shows the typed name, not the temporary path.
    chain.m_spec = typed;
  }

  int saved_level_ = 0;
  std::string dir_;
};

double column_value(const std::string& line, size_t first, size_t width) {
  // Fixed-width fields are cut out by column before parsing, so neighbouring fields cannot run
  // together.
  return std::strtod(line.substr(first, width).c_str(), nullptr);
}

}  // namespace

TEST_F(PairPdbTest, FrameModelsAndMovedCoordinates) {
  const std::vector<Point> pa = random_walk(4, 1);
  const std::vector<Point> pb = random_walk(3, 2);
  PdbFile file_a, file_b;
  ProteinChain a, b;
  load("a.pdb", pa, 'A', "1dhf:a", file_a, a);
  load("b.pdb", pb, 'B', "8dfr", file_b, b);
  ASSERT_EQ(a.residue_count(), 4);
  PairAligner aligner(&a, &b);
  const auto r = axis_rotation(0, 0, 1, 0.5);
  for (int i = 0; i < 9; ++i) aligner.m_rotation[i] = r[i];
  const Point t = {1.5, -2.0, 3.25};
  for (int i = 0; i < 3; ++i) aligner.m_translation[i] = t[i];

  const std::string out = dir_ + "/result.pdb";
  aligner.write_pdb(out);
  const std::vector<std::string> lines = split_lines(read_text(out));
  // HEADER, TITLE, MODEL, 8 ATOM, TER, ENDMDL, MODEL, 6 ATOM, TER, ENDMDL, END
  ASSERT_EQ(lines.size(), 23u);
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 80u) << line;
  EXPECT_EQ(lines[0], "HEADER    PAIRWISE PROTEIN STRUCTURE ALIGNMENT" + std::string(34, ' '));
  // The title uses the typed specs "1dhf:a" and "8dfr", not the file paths.
  EXPECT_EQ(lines[1], "TITLE     ALIGNMENT RESULT OF 1dhf:a AND 8dfr" + std::string(35, ' '));
  EXPECT_EQ(lines[2].substr(0, 14), "MODEL        1");
  EXPECT_EQ(lines[13].substr(0, 14), "MODEL        2");
  EXPECT_EQ(lines[11].substr(0, 3), "TER");
  EXPECT_EQ(lines[12].substr(0, 6), "ENDMDL");
  EXPECT_EQ(lines[20].substr(0, 3), "TER");
  EXPECT_EQ(lines[21].substr(0, 6), "ENDMDL");
  EXPECT_EQ(lines[22], "END" + std::string(77, ' '));

  // model 1: every atom of chain A (CB included) moved by R x + t
  for (int atom = 0; atom < 8; ++atom) {
    const std::string& line = lines[3 + atom];
    ASSERT_EQ(line.substr(0, 6), "ATOM  ");
    EXPECT_EQ(line.substr(12, 4), atom % 2 == 0 ? " CA " : " CB ");
    EXPECT_EQ(line[21], 'A');
    // Atom index / 2 gives the residue, and odd atoms are CB atoms, placed 1.0 further along x.
    Point x = pa[atom / 2];
    if (atom % 2 == 1) x[0] += 1.0;
    // The source point is rounded to the three decimals the PDB text held before the transform is
    // applied, because the chain was read from that text.
    x = {std::round(x[0] * 1000) / 1000, std::round(x[1] * 1000) / 1000,
         std::round(x[2] * 1000) / 1000};
    const Point y = apply(r, t, x);
    EXPECT_NEAR(column_value(line, 30, 8), y[0], 6e-4);
    EXPECT_NEAR(column_value(line, 38, 8), y[1], 6e-4);
    EXPECT_NEAR(column_value(line, 46, 8), y[2], 6e-4);
  }
  // model 2: chain B unmoved
  for (int atom = 0; atom < 6; ++atom) {
    const std::string& line = lines[14 + atom];
    ASSERT_EQ(line.substr(0, 6), "ATOM  ");
    EXPECT_EQ(line[21], 'B');
    Point x = pb[atom / 2];
    if (atom % 2 == 1) x[0] += 1.0;
    EXPECT_NEAR(column_value(line, 30, 8), x[0], 6e-4);
    EXPECT_NEAR(column_value(line, 38, 8), x[1], 6e-4);
    EXPECT_NEAR(column_value(line, 46, 8), x[2], 6e-4);
  }
}

// The fixed words "ALIGNMENT RESULT OF " and " AND " add 25 characters to the two specs.
TEST_F(PairPdbTest, LongTitlesAreWrittenWhole) {
  const std::vector<Point> p = random_walk(2, 3);
  PdbFile file_a, file_b;
  ProteinChain a, b;
  load("a.pdb", p, 'A', "", file_a, a);
  load("b.pdb", p, 'A', "", file_b, b);
  PairAligner aligner(&a, &b);
  struct Case {
    std::string spec_a, spec_b;
  } cases[] = {
      {std::string(20, 'a'), std::string(15, 'b')},  // 60 characters: 80 columns
      {std::string(20, 'a'), std::string(16, 'b')},  // 61
      {std::string(30, 'a'), std::string(24, 'b')},  // 79
      {std::string(60, 'a'), std::string(50, 'b')},  // 135: kept whole
  };
  for (const Case& c : cases) {
    a.m_spec = c.spec_a;
    b.m_spec = c.spec_b;
    const std::string title = "ALIGNMENT RESULT OF " + c.spec_a + " AND " + c.spec_b;
    SCOPED_TRACE(title.size());
    aligner.write_pdb(dir_ + "/long.pdb");
    const std::vector<std::string> lines = split_lines(read_text(dir_ + "/long.pdb"));
    ASSERT_GE(lines.size(), 2u);
    std::string expected = "TITLE     " + title;
    // The title is padded to 60 characters and then followed by 10 more spaces. A 60-character
    // title fills exactly 80 columns; longer ones, up to 135 characters here, are never cut.
    if (title.size() < 60) expected += std::string(60 - title.size(), ' ');
    expected += std::string(10, ' ');
    EXPECT_EQ(lines[1], expected);
  }
}

TEST_F(PairPdbTest, UnwritableFilesEndTheRun) {
  const std::vector<Point> p = random_walk(2, 3);
  PdbFile file_a;
  ProteinChain a;
  load("a.pdb", p, 'A', "x", file_a, a);
  // One chain serves as both sides, since only the file error matters here.
  PairAligner aligner(&a, &a);
  const std::string missing = dir_ + "/no/such/dir/out.pdb";
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] { aligner.write_pdb(missing); }),
              ::testing::ExitedWithCode(1), "ERROR: Can not open the file: " + missing + "\n\n");
  // /dev/full accepts the open but fails every write. The check only runs where that device is
  // writable, and it expects the write error message rather than the open error.
  if (access("/dev/full", W_OK) == 0) {
    // the device takes the open but refuses the data
    EXPECT_EXIT(kirv_test::ends_run_as_main([&] { aligner.write_pdb("/dev/full"); }),
                ::testing::ExitedWithCode(1), "ERROR: Can not write the file: /dev/full\n\n");
  }
}
