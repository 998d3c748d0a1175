// The multiple aligner: centre choice, the six summary lines and their means,
// the centre update, the result PDB file and the plain-text solution file.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "align/align_fixtures.h"
#include "align/multiple_aligner.h"
#include "support/kirv_run.h"
#include "support/run_end.h"
#include "util/log.h"

namespace {

using align_fixtures::Point;
using Rotation = std::array<double, 9>;

// Rigid copies of one chain, each under its own motion.
std::vector<ProteinChain> rigid_copies(const std::vector<Point>& points, int count) {
  // Copy i is rotated by an axis_rotation whose arguments are derived from i and shifted by (3i,
  // -1 - i, 2.5), so even copy 0 is moved away from the source points. The specs "m0.pdb",
  // "m1.pdb" and so on let later checks tell which member the centre was copied from.
  std::vector<ProteinChain> chains;
  for (int i = 0; i < count; ++i) {
    const Rotation r = align_fixtures::axis_rotation(1.0 + i, -0.5, 0.25 * i, 0.3 + 0.7 * i);
    const Point t = {3.0 * i, -1.0 - i, 2.5};
    chains.push_back(align_fixtures::make_chain(align_fixtures::moved(points, r, t), {},
                                                "m" + std::to_string(i) + ".pdb"));
  }
  return chains;
}

// The "Multiple Aligned" lines of a run, each with the line that follows it.
std::vector<std::string> summary_lines(const std::string& out) {
  std::vector<std::string> found;
  const std::vector<std::string> lines = align_fixtures::split_lines(out);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("Multiple Aligned: ", 0) == 0) {
      found.push_back(lines[i]);
      found.push_back(i + 1 < lines.size() ? lines[i + 1] : "<none>");
    }
  }
  return found;
}

std::string align_and_capture(MultipleAligner& aligner) {
  // Capture has to start before align() and be collected after it, because the summary lines are
  // written to stdout and not returned.
  testing::internal::CaptureStdout();
  aligner.align();
  return testing::internal::GetCapturedStdout();
}

TEST(MultipleAligner, RigidCopiesAlignWithRmsdZeroInAllSixLines) {
  const int n = 40;
  std::vector<ProteinChain> chains = rigid_copies(align_fixtures::random_walk(n, 31), 3);
  MultipleAligner aligner(3);
  // The pairs take this value from the aligner's own parameters, as the check on each pair's
  // m_heuristic_start below shows.
  aligner.m_params.m_heuristic_start = 2;
  for (int i = 0; i < 3; ++i) aligner.set_chain(i, &chains[i]);
  const std::string out = align_and_capture(aligner);

  // Six lines, each followed by an empty line; every residue that the "LS"
  // weights allow (all but the last seven) is aligned.
  std::vector<std::string> expected;
  // Each of the six summaries reports 40 - 7 = 33 aligned residues, because the last seven
  // residues of each chain are never aligned.
  for (int i = 0; i < 6; ++i) {
    expected.push_back("Multiple Aligned: 33, RMSD: 0.000000");
    expected.push_back("");
  }
  EXPECT_EQ(summary_lines(out), expected);
  EXPECT_EQ(aligner.m_mean_aligned, n - 7);
  EXPECT_LT(aligner.m_mean_rmsd, 1e-6);

  // Expected map for each member: residues 0 to 32 land on the same centre residue, and residues
  // 33 to 39 hold -1, which marks a residue that is not aligned.
  ResidueMap identity(n, -1);
  for (int k = 0; k < n - 7; ++k) identity[k] = k;
  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    // Each pair aligns a member (chain a) onto the aligner's own centre chain (chain b), not onto
    // another member.
    EXPECT_EQ(aligner.m_pairs[j].m_chain_a, &chains[j]);
    EXPECT_EQ(aligner.m_pairs[j].m_chain_b, &aligner.m_centre);
    EXPECT_EQ(aligner.m_pairs[j].m_map, identity);
    EXPECT_EQ(aligner.m_pairs[j].m_params.m_heuristic_start, 2);
  }
  // The centre is member 0's copy: averaged residues where members align,
  // (0, 0, 0) where none does; the members themselves are untouched.
  EXPECT_EQ(aligner.m_centre.m_spec, "m0.pdb");
  ASSERT_EQ(aligner.m_centre.residue_count(), n);
  for (int c = 0; c < n; ++c) {
    const AtomRecord& centre = aligner.m_centre.m_residues[c];
    const AtomRecord& member = chains[0].m_residues[c];
    // Only aligned centre residues are compared with member 0. All members are rigid copies, so
    // their moved residues average back to member 0's coordinates within 1e-9.
    if (c < n - 7) {
      EXPECT_NEAR(centre.m_x, member.m_x, 1e-9);
      EXPECT_NEAR(centre.m_y, member.m_y, 1e-9);
      EXPECT_NEAR(centre.m_z, member.m_z, 1e-9);
    } else {
      EXPECT_EQ(centre.m_x, 0.0);
      EXPECT_EQ(centre.m_y, 0.0);
      EXPECT_EQ(centre.m_z, 0.0);
    }
  }
}

TEST(MultipleAligner, MeanAlignedIsTheIntegerQuotient) {
  // Aligned counts 101, 101 and 100: 302 over 3 members gives 100.
  const std::vector<Point> points = align_fixtures::random_walk(108, 41);
  // Chains of 108, 108 and 107 residues align 101, 101 and 100 residues once the last seven are
  // dropped. Their sum, 302, divided by 3 is 100.67, which integer division truncates to 100.
  std::vector<ProteinChain> chains = rigid_copies(points, 2);
  chains.push_back(align_fixtures::make_chain(
      std::vector<Point>(points.begin(), points.end() - 1), {}, "short.pdb"));
  MultipleAligner aligner(3);
  aligner.m_params.m_heuristic_start = 2;
  for (int i = 0; i < 3; ++i) aligner.set_chain(i, &chains[i]);
  const std::string out = align_and_capture(aligner);

  EXPECT_EQ(aligner.m_pairs[0].m_aligned, 101);
  EXPECT_EQ(aligner.m_pairs[1].m_aligned, 101);
  EXPECT_EQ(aligner.m_pairs[2].m_aligned, 100);
  EXPECT_EQ(aligner.m_mean_aligned, 100);
  // EXPECT_EQ on doubles needs bit equality, so the sum is formed left to right, pair by pair.
  const double sum =
      (aligner.m_pairs[0].m_rmsd + aligner.m_pairs[1].m_rmsd) + aligner.m_pairs[2].m_rmsd;
  EXPECT_EQ(aligner.m_mean_rmsd, sum / 3);
  const std::vector<std::string> lines = summary_lines(out);
  ASSERT_EQ(lines.size(), 12u);
  // Every summary line prints the integer mean, 100, rather than the count of its own pair.
  for (size_t i = 0; i < lines.size(); i += 2) {
    EXPECT_EQ(lines[i], "Multiple Aligned: 100, RMSD: 0.000000");
  }
}

TEST(MultipleAligner, CentreIsACopyOfTheFirstLongestMember) {
  // Each chain gets its own residue name, so the centre's names show which member it was copied
  // from.
  ProteinChain m0 = align_fixtures::make_chain(align_fixtures::random_walk(20, 1), {"ALA"}, "m0");
  ProteinChain m1 = align_fixtures::make_chain(align_fixtures::random_walk(24, 2), {"GLY"}, "m1");
  ProteinChain m2 = align_fixtures::make_chain(align_fixtures::random_walk(24, 3), {"SER"}, "m2");
  MultipleAligner aligner(3);
  aligner.m_params.m_heuristic_start = 2;
  aligner.set_chain(0, &m0);
  aligner.set_chain(1, &m1);
  aligner.set_chain(2, &m2);
  const std::string out = align_and_capture(aligner);

  EXPECT_EQ(summary_lines(out).size(), 12u);
  // m1 and m2 both have 24 residues, and the centre comes from m1. A tie therefore goes to the
  // lower index.
  EXPECT_EQ(aligner.m_centre.m_spec, "m1");
  ASSERT_EQ(aligner.m_centre.residue_count(), 24);
  for (const AtomRecord& r : aligner.m_centre.m_residues) {
    EXPECT_STREQ(r.m_residue_name, "GLY");
  }
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(aligner.m_pairs[j].m_len_b, 24);
    EXPECT_EQ(aligner.m_pairs[j].m_chain_b, &aligner.m_centre);
  }
  EXPECT_EQ(aligner.m_pairs[0].m_len_a, 20);
  // The members keep their coordinates.
  const std::vector<Point> original = align_fixtures::random_walk(24, 2);
  for (int k = 0; k < 24; ++k) EXPECT_EQ(m1.m_residues[k].m_x, original[k][0]);
}

TEST(MultipleAligner, NoMemberOrAnUnsetMemberAlignsNothing) {
  // A count of zero or a negative count allocates no arrays, and align() prints nothing.
  for (int n : {0, -2}) {
    MultipleAligner aligner(n);
    EXPECT_EQ(aligner.m_chains, nullptr);
    EXPECT_EQ(aligner.m_pairs, nullptr);
    EXPECT_EQ(align_and_capture(aligner), "");
  }
  // Member 1 is never set, so align() prints nothing, builds no centre and leaves pair 0 unbound.
  std::vector<ProteinChain> chains = rigid_copies(align_fixtures::random_walk(12, 5), 3);
  MultipleAligner aligner(3);
  aligner.set_chain(0, &chains[0]);
  aligner.set_chain(2, &chains[2]);
  EXPECT_EQ(align_and_capture(aligner), "");
  EXPECT_EQ(aligner.m_centre.residue_count(), 0);
  EXPECT_EQ(aligner.m_pairs[0].m_chain_a, nullptr);
}

TEST(MultipleAligner, ResizeRebuildsOnlyOnAnotherCount) {
  std::vector<ProteinChain> chains = rigid_copies(align_fixtures::random_walk(10, 6), 2);
  MultipleAligner aligner(2);
  aligner.set_chain(0, &chains[0]);
  // Resizing to the current count keeps the chains already set.
  aligner.resize(2);
  EXPECT_EQ(aligner.m_chains[0], &chains[0]);
  // A different count discards every chain and pair and starts from empty pairs.
  aligner.resize(4);
  EXPECT_EQ(aligner.m_count, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(aligner.m_chains[i], nullptr);
    EXPECT_EQ(aligner.m_pairs[i].m_len_a, 0);
    EXPECT_TRUE(aligner.m_pairs[i].m_map.empty());
  }
  // Resizing to zero leaves both arrays null, the same as constructing with zero.
  aligner.resize(0);
  EXPECT_EQ(aligner.m_chains, nullptr);
  EXPECT_EQ(aligner.m_pairs, nullptr);
}

TEST(MultipleAligner, CentreUpdateAveragesTheMovedMemberResidues) {
  const std::vector<Point> a = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
  const std::vector<Point> b = {{4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}};
  ProteinChain m0 = align_fixtures::make_chain(a);
  ProteinChain m1 = align_fixtures::make_chain(b);
  MultipleAligner aligner(2);
  aligner.set_chain(0, &m0);
  aligner.set_chain(1, &m1);
  // The centre is filled with 9s, so any residue that no member reaches can be seen to be
  // overwritten with zeros.
  aligner.m_centre = align_fixtures::make_chain({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}},
                                                {"TRP"}, "centre");
  // Member 0: a quarter turn about z, then (1, 0, 0); entry 4 is beyond the
  // centre. Member 1 unmoved; negative entries and 7 add nothing.
  const Rotation quarter = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  const Point shift = {1, 0, 0};
  for (int i = 0; i < 9; ++i) aligner.m_pairs[0].m_rotation[i] = quarter[i];
  for (int i = 0; i < 3; ++i) aligner.m_pairs[0].m_translation[i] = shift[i];
  // The map is indexed by member residue and holds a centre residue. Member 0 puts its residue 0
  // on centre 0 and its residue 2 on centre 2. Its residue 1 points at 4, which is past the
  // four-residue centre, so it is ignored.
  aligner.m_pairs[0].m_map = {0, 4, 2};
  // Member 1 puts its residue 0 on centre 0 and its residue 2 on centre 1. The -1 entry and the 7
  // entry add nothing.
  aligner.m_pairs[1].m_map = {0, -1, 1, 7};
  aligner.update_centre();

  const Point a0 = align_fixtures::apply(quarter, shift, a[0]);
  const Point a2 = align_fixtures::apply(quarter, shift, a[2]);
  // Centre 0 is the mean of moved a[0] and (4, 4, 4). Centre 1 holds only b[2] = (6, 6, 6), centre
  // 2 holds only moved a[2], and centre 3 has no contributor, so it becomes (0, 0, 0).
  const std::vector<Point> expected = {{(a0[0] + 4) / 2, (a0[1] + 4) / 2, (a0[2] + 4) / 2},
                                       {6, 6, 6},
                                       a2,
                                       {0, 0, 0}};
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    const AtomRecord& r = aligner.m_centre.m_residues[c];
    EXPECT_DOUBLE_EQ(r.m_x, expected[c][0]);
    EXPECT_DOUBLE_EQ(r.m_y, expected[c][1]);
    EXPECT_DOUBLE_EQ(r.m_z, expected[c][2]);
    // Only coordinates are averaged. The centre keeps its residue names and spec, and member 0
    // itself is not moved.
    EXPECT_STREQ(r.m_residue_name, "TRP");
  }
  EXPECT_EQ(aligner.m_centre.m_spec, "centre");
  EXPECT_EQ(m0.m_residues[0].m_x, 1.0);
}

// ---- Result PDB file ---------------------------------------------------------

std::string pad80(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// The first TITLE line holds up to five names. Each continuation line, numbered from 2, holds up
// to eight more. A line that is followed by another ends in ", ". With 13 members, 5 + 8 names
// fill two lines exactly, and a 14th member starts a third line.
TEST(MultiplePdb, TitleRecordsHoldFiveNamesThenEight) {
  struct Case {
    int members;
    std::vector<std::string> titles;
  };
  const std::vector<Case> cases = {
      {3, {"TITLE     ALIGNMENT RESULT OF C00QA, C01QA, C02QA"}},
      {5, {"TITLE     ALIGNMENT RESULT OF C00QA, C01QA, C02QA, C03QA, C04QA"}},
      {6,
       {"TITLE     ALIGNMENT RESULT OF C00QA, C01QA, C02QA, C03QA, C04QA, ",
        "TITLE    2 C05QA"}},
      {13,
       {"TITLE     ALIGNMENT RESULT OF C00QA, C01QA, C02QA, C03QA, C04QA, ",
        "TITLE    2 C05QA, C06QA, C07QA, C08QA, C09QA, C10QA, C11QA, C12QA"}},
      {14,
       {"TITLE     ALIGNMENT RESULT OF C00QA, C01QA, C02QA, C03QA, C04QA, ",
        "TITLE    2 C05QA, C06QA, C07QA, C08QA, C09QA, C10QA, C11QA, C12QA, ",
        "TITLE    3 C13QA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    // Pocket chains: each model holds one record per residue.
    std::vector<ProteinChain> chains;
    for (int i = 0; i < c.members; ++i) {
      chains.push_back(align_fixtures::make_chain({{1.0 * i, 2, 3}, {4, 5, 6}}));
      // Setting a pocket id makes each model hold one record per residue.
      chains.back().m_pocket_id = 1;
      // The modulo keeps the index to two digits, so each name fits the five-character form.
      std::snprintf(chains.back().m_name, sizeof chains.back().m_name, "C%02uQA",
                    static_cast<unsigned>(i) % 100u);
    }
    MultipleAligner aligner(c.members);
    for (int i = 0; i < c.members; ++i) aligner.set_chain(i, &chains[i]);
    kirv_test::WorkDir dir;
    // write_pdb is called without align(), so the file depends only on the members set here.
    aligner.write_pdb(dir.file("m.pdb"));
    const std::vector<std::string> lines = align_fixtures::split_lines(dir.read("m.pdb"));

    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], pad80("HEADER    MULTIPLE PROTEIN STRUCTURE ALIGNMENT"));
    std::vector<std::string> titles, expected_titles;
    int models = 0;
    for (const std::string& line : lines) {
      // Every record, including TITLE, MODEL and END, is padded to 80 columns.
      EXPECT_EQ(line.size(), 80u) << line;
      if (line.rfind("TITLE", 0) == 0) titles.push_back(line);
      if (line.rfind("MODEL", 0) == 0) {
        ++models;
        // Model serials count up from 1 and are right-aligned in four columns after "MODEL ".
        EXPECT_EQ(line, pad80("MODEL     " + kirv_test::format("%4d", models)));
      }
    }
    for (const std::string& t : c.titles) expected_titles.push_back(pad80(t));
    EXPECT_EQ(titles, expected_titles);
    EXPECT_EQ(models, c.members);
    EXPECT_EQ(lines.back(), pad80("END"));
  }
}

TEST(MultiplePdb, ModelsHoldEveryAtomOfEachMemberMovedByItsPair) {
  // Three members from one file of chains A and B with CA and CB atoms;
  // member 2 was aligned over residues 2-4 only, yet its model holds all.
  PdbFile file;
  file.m_path = "mem.pdb";
  std::snprintf(file.m_id_code, sizeof file.m_id_code, "1MEM");
  int serial = 1;
  for (char chain : {'A', 'B'}) {
    for (int i = 0; i < 5; ++i) {
      for (const char* name : {" CA ", " CB "}) {
        AtomRecord r;
        r.m_serial = serial++;
        std::snprintf(r.m_atom_name, sizeof r.m_atom_name, "%s", name);
        std::snprintf(r.m_residue_name, sizeof r.m_residue_name, "GLY");
        r.m_chain_id = chain;
        r.m_residue_number = i + 1;
        // CB atoms are offset by 0.7 in x and the two chains differ in y, so a wrong atom or chain
        // moves a coordinate.
        r.m_x = 1.5 * i + (name[2] == 'B' ? 0.7 : 0.0);
        r.m_y = chain == 'A' ? 2.0 : -3.0;
        r.m_z = 0.25 * i * i;
        file.m_atoms.push_back(r);
      }
    }
  }
  std::vector<ProteinChain> chains(3);
  const char ids[3] = {'A', 'B', 'A'};
  for (int i = 0; i < 3; ++i) {
    chains[i].m_spec = "mem.pdb";
    chains[i].m_file = &file;
    chains[i].set_chain_id(ids[i]);
    // Member 2 covers only residues 2 to 4 (three residues, asserted below), but its model must
    // still hold all ten chain-A atoms.
    if (i == 2) chains[i].set_residue_range(2, 4);
    chains[i].load(&file, 0);
  }
  ASSERT_EQ(chains[2].residue_count(), 3);

  MultipleAligner aligner(3);
  for (int i = 0; i < 3; ++i) aligner.set_chain(i, &chains[i]);
  std::vector<Rotation> rotations;
  std::vector<Point> shifts;
  for (int i = 0; i < 3; ++i) {
    rotations.push_back(align_fixtures::axis_rotation(0.2, 1, i, 0.5 * (i + 1)));
    shifts.push_back({10.0 * i, 1, -2});
    // The transforms are written straight into the pairs without align(), so each model can be
    // predicted exactly.
    for (int e = 0; e < 9; ++e) aligner.m_pairs[i].m_rotation[e] = rotations[i][e];
    for (int e = 0; e < 3; ++e) aligner.m_pairs[i].m_translation[e] = shifts[i][e];
  }
  kirv_test::WorkDir dir;
  aligner.write_pdb(dir.file("m.pdb"));

  // Read the models back: model k must be the atoms of its chain, moved.
  std::vector<std::vector<std::string>> models;
  for (const std::string& line : align_fixtures::split_lines(dir.read("m.pdb"))) {
    if (line.rfind("MODEL", 0) == 0) models.emplace_back();
    // Each ATOM line belongs to the MODEL that came most recently before it.
    if (line.rfind("ATOM  ", 0) == 0) models.back().push_back(line);
  }
  ASSERT_EQ(models.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    std::vector<const AtomRecord*> atoms;
    // Expected atoms are every file atom with the member's chain id, in file order.
    for (const AtomRecord& r : file.m_atoms) {
      if (r.m_chain_id == ids[k]) atoms.push_back(&r);
    }
    ASSERT_EQ(models[k].size(), atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i) {
      const std::string& line = models[k][i];
      // Fixed PDB columns are read here: serial at 7-11, atom name at 13-16 and chain at 22, with
      // x, y and z in three 8-wide fields from column 31.
      EXPECT_EQ(std::atoi(line.substr(6, 5).c_str()), atoms[i]->m_serial);
      EXPECT_EQ(line.substr(12, 4), atoms[i]->m_atom_name);
      EXPECT_EQ(line[21], ids[k]);
      const Point p = align_fixtures::apply(rotations[k], shifts[k],
                                            {atoms[i]->m_x, atoms[i]->m_y, atoms[i]->m_z});
      for (int c = 0; c < 3; ++c) {
        // A tolerance of 0.0006 is a little over half of the last digit of a three-decimal
        // coordinate field.
        EXPECT_NEAR(std::atof(line.substr(30 + 8 * c, 8).c_str()), p[c], 0.0006);
      }
    }
  }
}

TEST(MultiplePdbDeathTest, UnopenablePathEndsTheRun) {
  MultipleAligner aligner(3);
  // No chain is set, yet opening the file still fails first. The run ends with status 1 and the
  // message followed by a blank line, and both anchors require exactly that output.
  EXPECT_EXIT(kirv_test::ends_run_as_main([&] { aligner.write_pdb("/nonexistent-dir/m.pdb"); }),
              testing::ExitedWithCode(1),
              "^ERROR: Can not open the file: /nonexistent-dir/m\\.pdb\n\n$");
  EXPECT_EXIT(
      kirv_test::ends_run_as_main([&] { aligner.write_solution("/nonexistent-dir/m.sol"); }),
      testing::ExitedWithCode(1), "^ERROR: Can not open the file: /nonexistent-dir/m\\.sol\n\n$");
}

// ---- Solution file -----------------------------------------------------------

TEST(MultipleSolution, ListsMembersTheCentreTableAndEachTransform) {
  const int n = 30;
  const std::vector<Point> points = align_fixtures::random_walk(n, 13);
  std::vector<ProteinChain> chains = rigid_copies(points, 2);
  // A third member: the chain without its first two residues.
  chains.push_back(align_fixtures::make_chain(
      std::vector<Point>(points.begin() + 2, points.end()), {}, "cut typed.pdb"));
  for (int i = 0; i < 3; ++i) {
    std::snprintf(chains[i].m_name, sizeof chains[i].m_name, "X%dA", i);
  }
  MultipleAligner aligner(3);
  aligner.m_params.m_heuristic_start = 2;
  for (int i = 0; i < 3; ++i) aligner.set_chain(i, &chains[i]);
  align_and_capture(aligner);

  kirv_test::WorkDir dir;
  aligner.write_solution(dir.file("m.sol"));
  const std::vector<std::string> lines = align_fixtures::split_lines(dir.read("m.sol"));

  // An independent reading of the sections.
  std::vector<std::string> sections;
  std::vector<std::vector<std::string>> bodies;
  for (const std::string& line : lines) {
    // A line starting with '[' opens a section. Blank lines are skipped, and any text before the
    // first header fails the test.
    if (!line.empty() && line[0] == '[') {
      sections.push_back(line);
      bodies.emplace_back();
    } else if (!line.empty()) {
      ASSERT_FALSE(bodies.empty()) << line;
      bodies.back().push_back(line);
    }
  }
  const std::vector<std::string> layout = {
      "[Members]",  "[Centre]",      "[Result]",   "[Alignment]",   "[Member 0]",
      "[Translation]", "[Rotation]", "[Member 1]", "[Translation]", "[Rotation]",
      "[Member 2]", "[Translation]", "[Rotation]"};
  ASSERT_EQ(sections, layout);
  EXPECT_EQ(bodies[0], (std::vector<std::string>{" 3", " 0 X0A m0.pdb", " 1 X1A m1.pdb",
                                                 " 2 X2A cut typed.pdb"}));
  // Centre body " 0 30" fits member 0, the first longest member at 30 residues against 30 and 28.
  EXPECT_EQ(bodies[1], (std::vector<std::string>{" 0 30"}));
  EXPECT_EQ(bodies[2], (std::vector<std::string>{kirv_test::format(
                           " %f %d", aligner.m_mean_rmsd, aligner.m_mean_aligned)}));

  // One row per centre residue: its index, then each member's residue on it.
  ASSERT_EQ(bodies[3].size(), static_cast<size_t>(n));
  for (int c = 0; c < n; ++c) {
    std::istringstream row(bodies[3][c]);
    int index;
    row >> index;
    EXPECT_EQ(index, c);
    for (int j = 0; j < 3; ++j) {
      int k;
      ASSERT_TRUE(row >> k) << bodies[3][c];
      const ResidueMap& map = aligner.m_pairs[j].m_map;
      // The table inverts each map. A negative entry means no residue of that member maps to
      // centre residue c; otherwise map[k] must equal c.
      if (k < 0) {
        for (int v : map) EXPECT_NE(v, c);
      } else {
        EXPECT_EQ(map[k], c);
      }
    }
    // The rigid copies align to the centre's own residues; the cut member's
    // residue c - 2 lies on centre residue c.
    int expect0 = c < n - 7 ? c : -1;
    std::istringstream again(bodies[3][c]);
    int i0, k0, k1, k2;
    again >> i0 >> k0 >> k1 >> k2;
    EXPECT_EQ(k0, expect0);
    EXPECT_EQ(k1, expect0);
    EXPECT_EQ(k2, (c >= 2 && c - 2 < n - 2 - 7) ? c - 2 : -1);
  }

  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    // After the four fixed sections, member j owns bodies 4 + 3j (header), 5 + 3j (translation)
    // and 6 + 3j (rotation).
    const std::vector<std::string>& t = bodies[5 + 3 * j];
    const std::vector<std::string>& r = bodies[6 + 3 * j];
    const PairAligner& pair = aligner.m_pairs[j];
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], kirv_test::format(" %f %f %f", pair.m_translation[0], pair.m_translation[1],
                                      pair.m_translation[2]));
    ASSERT_EQ(r.size(), 3u);
    for (int row = 0; row < 3; ++row) {
      // The rotation is written one row per line, taking m_rotation[3 * row] to m_rotation[3 * row
      // + 2].
      EXPECT_EQ(r[row], kirv_test::format(" %f %f %f", pair.m_rotation[3 * row],
                                          pair.m_rotation[3 * row + 1],
                                          pair.m_rotation[3 * row + 2]));
    }
  }
}

// ---- Through the program -----------------------------------------------------

TEST(MultipleProgram, ThreeRigidCopiesWithBothOutputs) {
  kirv_test::WorkDir dir;
  const std::vector<Point> points = align_fixtures::random_walk(36, 77);
  const char* codes[3] = {"1AAA", "2BBB", "3CCC"};
  for (int i = 0; i < 3; ++i) {
    const Rotation r = align_fixtures::axis_rotation(1, i, 2, 0.6 * i);
    // Only member 1's file gets a CB atom per residue, which changes its atom count but not its
    // residue count.
    dir.write(std::string("m") + std::to_string(i) + ".pdb",
              align_fixtures::pdb_text(align_fixtures::moved(points, r, {1.0 * i, 2, 3}), 'A',
                                       i == 1, codes[i]));
  }
  const kirv_test::RunResult run = kirv_test::run_kirv(
      {"--nologo", "m0.pdb", "m1.pdb", "m2.pdb", "--output-pdb", "m.pdb", "--output-solution",
       "m.sol"},
      dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = summary_lines(run.out);
  ASSERT_EQ(lines.size(), 12u) << run.out;
  for (size_t i = 0; i < lines.size(); i += 2) {
    // Only a prefix is checked, because the RMSD comes from coordinates rounded in PDB text and
    // may not be exactly zero. The 29 aligned residues are 36 - 7.
    EXPECT_EQ(lines[i].rfind("Multiple Aligned: 29, RMSD: 0.00", 0), 0u) << lines[i];
    EXPECT_EQ(lines[i + 1], "");
  }
  const std::vector<std::string> pdb = align_fixtures::split_lines(dir.read("m.pdb"));
  ASSERT_GE(pdb.size(), 3u);
  // Each title name is the file's id code followed by the chain letter, for example 1AAA and A
  // give 1AAAA.
  EXPECT_EQ(pdb[1], pad80("TITLE     ALIGNMENT RESULT OF 1AAAA, 2BBBA, 3CCCA"));
  int models = 0, atoms = 0;
  for (const std::string& line : pdb) {
    EXPECT_EQ(line.size(), 80u) << line;
    models += line.rfind("MODEL", 0) == 0 ? 1 : 0;
    atoms += line.rfind("ATOM  ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(models, 3);
  EXPECT_EQ(atoms, 36 + 72 + 36);  // member 1 has a CB atom per residue
  const std::string solution = dir.read("m.sol");
  EXPECT_EQ(solution.rfind("[Members]\n 3\n 0 1AAAA m0.pdb\n 1 2BBBA m1.pdb\n 2 3CCCA m2.pdb\n", 0),
            0u)
      << solution;
}

}  // namespace
