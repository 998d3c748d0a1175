// The alternate location (column 17) and the insertion code (column 27) of
// each input record: the alignment reads neither, and the PDB result writes
// both back, so that residues 10 and 10A, and the locations A and B of an
// atom, stay apart for every program that reads the result. The result is
// read back by column here, and by gemmi, an independent reader of the
// format.
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/kirv_run.h"
#include "support/pdb_result.h"

namespace {

using kirv_test::format;
using kirv_test::is_atom;
using kirv_test::is_ter;
using kirv_test::model_records;
using kirv_test::RunResult;
using kirv_test::source_records;
using kirv_test::split_lines;
using kirv_test::trimmed;
using kirv_test::WorkDir;

const char* const kHpv = "/usr/share/pymol/data/tut/1hpv.pdb";

// 1hpv with residue A11 renumbered "10A", so that chain A holds residues 10
// and 10A, and atom CB of residue A20 in two locations: A as read, B half an
// angstrom further along x.
std::string coded_hpv() {
  std::string out;
  for (std::string line : split_lines(kirv_test::read_file(kHpv))) {
    const int residue =
        is_atom(line) && line[21] == 'A' ? std::atoi(line.substr(22, 4).c_str()) : 0;
    if (residue == 11) line.replace(22, 5, "  10A");
    if (residue == 20 && line.compare(12, 4, " CB ") == 0) {
      line[16] = 'A';
      std::string other = line;
      other[16] = 'B';
      other.replace(30, 8, format("%8.3f", std::atof(line.substr(30, 8).c_str()) + 0.5));
      out += line + "\n";
      line = other;
    }
    out += line + "\n";
  }
  return out;
}

// ---- gemmi ---------------------------------------------------------------------

bool have_gemmi() { return std::system("command -v gemmi > /dev/null 2>&1") == 0; }

// One atom as a reader of the format names it.
struct Atom {
  std::string name, alt_loc, residue_name, chain, residue_number, insertion_code;
  bool operator==(const Atom& o) const {
    return name == o.name && alt_loc == o.alt_loc && residue_name == o.residue_name &&
           chain == o.chain && residue_number == o.residue_number &&
           insertion_code == o.insertion_code;
  }
};

std::ostream& operator<<(std::ostream& out, const Atom& a) {
  return out << a.name << " alt=" << a.alt_loc << " " << a.residue_name << " " << a.chain << " "
             << a.residue_number << " ins=" << a.insertion_code;
}

// An input line's atom in the words of an mmCIF file: a blank alternate
// location is ".", a blank insertion code "?".
Atom atom_of_line(const std::string& line) {
  const std::string alt = line.substr(16, 1);
  const std::string code = line.substr(26, 1);
  return {trimmed(line.substr(12, 4)), alt == " " ? "." : alt, trimmed(line.substr(17, 3)),
          line.substr(21, 1), std::to_string(std::atoi(line.substr(22, 4).c_str())),
          code == " " ? "?" : code};
}

// The words of one line of a CIF loop: blanks between them, a quoted word
// taken without its quotes.
std::vector<std::string> cif_words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    if (line[i] == '\'' || line[i] == '"') {
      const char quote = line[i];
      size_t end = i + 1;
      while (end < line.size() &&
             !(line[end] == quote && (end + 1 == line.size() || line[end + 1] == ' '))) {
        ++end;
      }
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// The atoms of every model of a PDB file as gemmi reads it: the file
// converted to mmCIF, then its _atom_site loop. Empty, with a failure
// recorded, when gemmi refuses the file.
std::map<int, std::vector<Atom>> gemmi_atoms(const WorkDir& dir, const std::string& pdb) {
  const std::string command = "cd '" + dir.path() + "' && gemmi convert '" + pdb +
                              "' gemmi.cif > gemmi.log 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir.read("gemmi.log");
  std::vector<std::string> tags;
  std::vector<std::string> values;
  bool in_loop = false;
  for (const std::string& line : split_lines(dir.read("gemmi.cif"))) {
    if (line.compare(0, 11, "_atom_site.") == 0) {
      tags.push_back(trimmed(line.substr(11)));
      in_loop = true;
      continue;
    }
    if (!in_loop) continue;
    if (line.empty() || line[0] == '#' || line[0] == '_' || line.compare(0, 5, "loop_") == 0) {
      break;
    }
    for (const std::string& word : cif_words(line)) values.push_back(word);
  }
  std::map<std::string, size_t> column;
  for (size_t i = 0; i < tags.size(); ++i) column[tags[i]] = i;
  std::map<int, std::vector<Atom>> models;
  for (const char* tag : {"label_atom_id", "label_alt_id", "label_comp_id", "auth_asym_id",
                          "auth_seq_id", "pdbx_PDB_ins_code", "pdbx_PDB_model_num"}) {
    if (column.count(tag) == 0) {
      ADD_FAILURE() << "gemmi wrote no _atom_site." << tag;
      return models;
    }
  }
  if (tags.empty() || values.size() % tags.size() != 0) {
    ADD_FAILURE() << values.size() << " values for " << tags.size() << " columns";
    return models;
  }
  for (size_t row = 0; row < values.size(); row += tags.size()) {
    const auto value = [&](const char* tag) { return values[row + column[tag]]; };
    models[std::atoi(value("pdbx_PDB_model_num").c_str())].push_back(
        {value("label_atom_id"), value("label_alt_id"), value("label_comp_id"),
         value("auth_asym_id"), value("auth_seq_id"), value("pdbx_PDB_ins_code")});
  }
  return models;
}

// ---- The runs ------------------------------------------------------------------

struct CodeRun {
  std::string name;
  std::vector<std::string> args;  // run with --nologo in front; the result is r.pdb
  bool pocket;
  std::vector<int> sources;  // per model: the chain identifier, or the pocket number
};

std::ostream& operator<<(std::ostream& out, const CodeRun& row) { return out << row.name; }

class RecordCodes : public testing::TestWithParam<CodeRun> {};

// Every ATOM record of each model holds, in columns 1-27, the columns of
// the input record it is written from, codes included; the TER record the
// residue of the model's last record, its insertion code in column 27; and
// gemmi reads the same atoms back.
TEST_P(RecordCodes, AreWrittenBackInColumns17And27) {
  if (!kirv_test::file_exists(kHpv)) GTEST_SKIP() << "pymol-data is not installed";
  const CodeRun& row = GetParam();
  WorkDir dir;
  const std::string pdb = coded_hpv();
  // Pocket 1 ends with residues 10 and 10A, which make one point.
  const std::string poc = kirv_test::pocket_file(pdb, {{'A', 1, 10}, {'B', 1, 12}});
  dir.write("h.pdb", pdb);
  dir.write("h.poc", poc);
  std::vector<std::string> args = {"--nologo"};
  args.insert(args.end(), row.args.begin(), row.args.end());
  const RunResult run = kirv_test::run_kirv(args, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string result = dir.read("r.pdb");
  for (const std::string& line : split_lines(result)) {
    EXPECT_EQ(line.size(), 80u) << "[" << line << "]";
  }

  for (size_t k = 0; k < row.sources.size(); ++k) {
    SCOPED_TRACE("model " + std::to_string(k + 1));
    const std::vector<std::string> expected =
        source_records(row.pocket ? poc : pdb, row.pocket, row.sources[k]);
    const std::vector<std::string> written = model_records(result, static_cast<int>(k) + 1);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(written.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(written[i].substr(0, 27), expected[i].substr(0, 27));
    }
    const std::string& last = expected.back();
    const std::string& ter = written.back();
    ASSERT_TRUE(is_ter(ter)) << ter;
    EXPECT_EQ(ter.substr(17, 10), last.substr(17, 10));
    EXPECT_EQ(ter.substr(27), std::string(53, ' '));
  }

  if (!have_gemmi()) GTEST_SKIP() << "gemmi is not installed";
  const std::map<int, std::vector<Atom>> models = gemmi_atoms(dir, "r.pdb");
  ASSERT_EQ(models.size(), row.sources.size());
  for (size_t k = 0; k < row.sources.size(); ++k) {
    SCOPED_TRACE("model " + std::to_string(k + 1) + " read by gemmi");
    std::vector<Atom> expected;
    for (const std::string& line :
         source_records(row.pocket ? poc : pdb, row.pocket, row.sources[k])) {
      expected.push_back(atom_of_line(line));
    }
    const auto found = models.find(static_cast<int>(k) + 1);
    ASSERT_NE(found, models.end());
    EXPECT_EQ(found->second, expected);
  }

  // Model 1 as gemmi sees it: residue 10A apart from 10 and, for a chain,
  // one CB of residue 20 in each location.
  std::map<std::string, int> residues;  // "number insertion code" -> atoms
  std::vector<std::string> cb_locations;
  for (const Atom& atom : models.begin()->second) {
    residues[atom.residue_number + " " + atom.insertion_code] += 1;
    if (atom.residue_number == "20" && atom.name == "CB") cb_locations.push_back(atom.alt_loc);
  }
  EXPECT_EQ(residues.count("10 A"), 1u);
  if (row.pocket) {
    // One centroid for residue number 10, made from the last record of 10A.
    EXPECT_EQ(residues.count("10 ?"), 0u);
    EXPECT_EQ(residues["10 A"], 1);
  } else {
    EXPECT_EQ(residues["10 ?"], 8);  // LEU 10
    EXPECT_EQ(residues["10 A"], 7);  // VAL 10A
    EXPECT_EQ(cb_locations, (std::vector<std::string>{"A", "B"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RecordCodes,
    testing::ValuesIn(std::vector<CodeRun>{
        {"pairwise", {"--output-pdb", "r.pdb", "h.pdb:A", "h.pdb:B"}, false, {'A', 'B'}},
        {"multiple", {"--output-pdb", "r.pdb", "h.pdb:A", "h.pdb:B", "h.pdb:A"}, false,
         {'A', 'B', 'A'}},
        // A residue range selects, but the result holds every atom of the chain.
        {"pairwise_of_a_range", {"--output-pdb", "r.pdb", "h.pdb:A:5:60", "h.pdb:B"}, false,
         {'A', 'B'}},
        {"pocket_pairwise", {"--pocket", "--output-pdb", "r.pdb", "h.poc:1", "h.poc:2:B"}, true,
         {1, 2}},
        {"pocket_multiple",
         {"-p", "--output-pdb", "r.pdb", "h.poc:1", "h.poc:2:B", "h.poc:1"},
         true,
         {1, 2, 1}},
    }),
    [](const testing::TestParamInfo<CodeRun>& info) { return info.param.name; });

// A run's text with the second file's name as the first's, and the seconds
// of its timers left out.
std::string as_run_on(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  std::string out;
  for (const std::string& line : split_lines(text)) {
    const size_t equals = line.rfind(" = ");
    out += (line.compare(0, 6, "TIMER ") == 0 && equals != std::string::npos
                ? line.substr(0, equals)
                : line) +
           "\n";
  }
  return out;
}

// The alignment reads neither column: runs on the coded 1hpv print what
// runs on 1hpv print, every debug line included.
TEST(RecordCodes, LeaveTheAlignmentAsItWas) {
  if (!kirv_test::file_exists(kHpv)) GTEST_SKIP() << "pymol-data is not installed";
  WorkDir dir;
  dir.write("h.pdb", coded_hpv());
  dir.write("p.pdb", kirv_test::read_file(kHpv));
  for (const std::vector<std::string>& inputs :
       std::vector<std::vector<std::string>>{{":A", ":B"}, {":A", ":B", ":A:10:90"}}) {
    std::vector<std::string> coded = {"--nologo", "-d", "5"};
    std::vector<std::string> plain = coded;
    for (const std::string& input : inputs) {
      coded.push_back("h.pdb" + input);
      plain.push_back("p.pdb" + input);
    }
    const RunResult a = kirv_test::run_kirv(coded, dir);
    const RunResult b = kirv_test::run_kirv(plain, dir);
    SCOPED_TRACE(std::to_string(inputs.size()) + " inputs");
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(b.status, 0);
    EXPECT_NE(a.out, "");
    EXPECT_EQ(a.out, as_run_on(b.out, "p.pdb", "h.pdb"));
    EXPECT_EQ(as_run_on(a.err, "h.pdb", "h.pdb"), as_run_on(b.err, "p.pdb", "h.pdb"));
  }
}

}  // namespace
