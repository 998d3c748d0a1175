// The occupancy (columns 55-60) and the temperature factor (columns 61-66)
// of each input record: the alignment reads neither, and the PDB result
// writes both back as the input line holds them, so that a reader of the
// result can choose between the locations of an atom by their occupancy.
// Each result is read back by column here, and by three independent
// readers of the format: gemmi, and Biopython's parser in its default
// (permissive) mode and in its strict one.
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/kirv_run.h"
#include "support/pdb_result.h"

namespace {

using kirv_test::format;
using kirv_test::is_atom;
using kirv_test::model_records;
using kirv_test::RunResult;
using kirv_test::source_records;
using kirv_test::split_lines;
using kirv_test::trimmed;
using kirv_test::WorkDir;

const char* const kHpv = "/usr/share/pymol/data/tut/1hpv.pdb";

int residue_of(const std::string& line) { return std::atoi(line.substr(22, 4).c_str()); }

// ---- Inputs made from 1hpv -------------------------------------------------------

// 1hpv with alternate locations in chain A, each location of an atom right
// after the other and with an occupancy of its own: atom CB of residue 20
// in locations A (0.60) and B (0.40), every atom of residue 25 in
// locations A (0.55) and B (0.45). Location B lies half an angstrom
// further along x and has a temperature factor 5 higher.
std::string alternate_locations() {
  std::string out;
  for (std::string line : split_lines(kirv_test::read_file(kHpv))) {
    const int residue = is_atom(line) && line[21] == 'A' ? residue_of(line) : 0;
    if ((residue == 20 && line.compare(12, 4, " CB ") == 0) || residue == 25) {
      const double a = residue == 20 ? 0.60 : 0.55;
      line[16] = 'A';
      line.replace(54, 6, format("%6.2f", a));
      std::string other = line;
      other[16] = 'B';
      other.replace(30, 8, format("%8.3f", std::atof(line.substr(30, 8).c_str()) + 0.5));
      other.replace(54, 12,
                    format("%6.2f%6.2f", 1.0 - a, std::atof(line.substr(60, 6).c_str()) + 5.0));
      out += line + "\n";
      line = other;
    }
    out += line + "\n";
  }
  return out;
}

// 1hpv with residue A11 renumbered "10A" and residue B50 "49A".
std::string insertion_codes() {
  std::string out;
  for (std::string line : split_lines(kirv_test::read_file(kHpv))) {
    if (is_atom(line) && line[21] == 'A' && residue_of(line) == 11) line.replace(22, 5, "  10A");
    if (is_atom(line) && line[21] == 'B' && residue_of(line) == 50) line.replace(22, 5, "  49A");
    out += line + "\n";
  }
  return out;
}

// 1hpv with records cut short: in chain A, residues 30-34 end at column 54
// (neither number), residues 35-37 at column 60 with a CRLF line break (no
// temperature factor), residues 38-39 at column 63 (a temperature factor
// of three columns); in chain B, residue 10 ends at column 58 (an
// occupancy of four columns).
std::string short_lines() {
  std::string out;
  for (const std::string& line : split_lines(kirv_test::read_file(kHpv))) {
    const int residue = is_atom(line) ? residue_of(line) : 0;
    const char chain = is_atom(line) ? line[21] : 0;
    if (chain == 'A' && residue >= 30 && residue <= 34) {
      out += line.substr(0, 54) + "\n";
    } else if (chain == 'A' && residue >= 35 && residue <= 37) {
      out += line.substr(0, 60) + "\r\n";
    } else if (chain == 'A' && residue >= 38 && residue <= 39) {
      out += line.substr(0, 63) + "\n";
    } else if (chain == 'B' && residue == 10) {
      out += line.substr(0, 58) + "\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

// Columns 55-66 of an input line as the result is to hold them: each as
// read, a blank where the line has ended (its CR included).
std::string number_columns(const std::string& line) {
  std::string columns(12, ' ');
  for (size_t i = 0; i < 12 && 54 + i < line.size(); ++i) {
    if (line[54 + i] != '\r') columns[i] = line[54 + i];
  }
  return columns;
}

// ---- The runs --------------------------------------------------------------------

struct ColumnRun {
  std::string name;
  std::vector<std::string> args;  // run with --nologo in front; the result is r.pdb
  std::string input;              // the file the models are written from
  std::vector<int> sources;       // per model: the chain identifier, or the pocket number
  bool lacks_numbers;             // some input record lacks a number: the strict parser refuses
};

std::ostream& operator<<(std::ostream& out, const ColumnRun& row) { return out << row.name; }

bool is_pocket(const ColumnRun& row) { return row.input.find(".poc") != std::string::npos; }

// The row's run in a fresh folder holding every input; the result's text,
// empty with a failure recorded when the run did not write it.
std::string run_row(const ColumnRun& row, const WorkDir& dir) {
  const std::string alt = alternate_locations();
  dir.write("alt.pdb", alt);
  // In pocket 1, the last record of residue 25 is location B of its last atom.
  dir.write("alt.poc", kirv_test::pocket_file(alt, {{'A', 18, 27}, {'B', 1, 12}}));
  dir.write("ins.pdb", insertion_codes());
  dir.write("short.pdb", short_lines());
  std::vector<std::string> args = {"--nologo", "--output-pdb", "r.pdb"};
  args.insert(args.end(), row.args.begin(), row.args.end());
  const RunResult run = kirv_test::run_kirv(args, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(dir.exists("r.pdb"));
  return dir.read("r.pdb");
}

std::vector<std::string> sources_of(const ColumnRun& row, const WorkDir& dir, size_t k) {
  return source_records(dir.read(row.input), is_pocket(row), row.sources[k]);
}

class RecordColumns : public testing::TestWithParam<ColumnRun> {};

// Each ATOM record of a model holds, in columns 55-66, those of the input
// record it is written from, and blanks in 67-80; columns 1-27 name that
// record, so the model maps one to one onto its records, in order.
TEST_P(RecordColumns, AreWrittenAsTheInputHoldsThem) {
  if (!kirv_test::file_exists(kHpv)) GTEST_SKIP() << "pymol-data is not installed";
  const ColumnRun& row = GetParam();
  WorkDir dir;
  const std::string result = run_row(row, dir);
  for (size_t k = 0; k < row.sources.size(); ++k) {
    SCOPED_TRACE("model " + std::to_string(k + 1));
    const std::vector<std::string> expected = sources_of(row, dir, k);
    std::vector<std::string> written;
    for (const std::string& line : model_records(result, static_cast<int>(k) + 1)) {
      if (is_atom(line)) written.push_back(line);
    }
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(written[i].size(), 80u) << "[" << written[i] << "]";
      EXPECT_EQ(written[i].substr(0, 27), expected[i].substr(0, 27));
      EXPECT_EQ(written[i].substr(54, 12), number_columns(expected[i])) << written[i];
      EXPECT_EQ(written[i].substr(66), std::string(14, ' ')) << written[i];
    }
  }
}

// ---- Independent readers ---------------------------------------------------------

// One atom as a reader gives it; the numbers with two decimals, "none" for
// an occupancy that the reader holds none of.
struct ReadAtom {
  std::string name, alt_loc, residue_name, chain;
  int residue_number;
  std::string insertion_code, occupancy, temperature;
  bool operator==(const ReadAtom& o) const {
    return name == o.name && alt_loc == o.alt_loc && residue_name == o.residue_name &&
           chain == o.chain && residue_number == o.residue_number &&
           insertion_code == o.insertion_code && occupancy == o.occupancy &&
           temperature == o.temperature;
  }
};

std::ostream& operator<<(std::ostream& out, const ReadAtom& a) {
  return out << a.name << " alt=" << a.alt_loc << " " << a.residue_name << " " << a.chain << " "
             << a.residue_number << " ins=" << a.insertion_code << " occ=" << a.occupancy
             << " b=" << a.temperature;
}

std::string two_decimals(const std::string& text) {
  return format("%.2f", std::strtod(text.c_str(), nullptr));
}

// The atoms that a reader should give for the records of a model: each
// number as its columns in the result hold it, or, where they are blank,
// what the reader makes of blank columns.
std::vector<ReadAtom> expected_atoms(const std::vector<std::string>& records,
                                     const std::string& blank_occupancy,
                                     const std::string& blank_temperature) {
  std::vector<ReadAtom> atoms;
  for (const std::string& line : records) {
    const std::string numbers = number_columns(line);
    const std::string occupancy = trimmed(numbers.substr(0, 6));
    const std::string temperature = trimmed(numbers.substr(6, 6));
    atoms.push_back({trimmed(line.substr(12, 4)), line.substr(16, 1), line.substr(17, 3),
                     line.substr(21, 1), residue_of(line), line.substr(26, 1),
                     occupancy.empty() ? blank_occupancy : two_decimals(occupancy),
                     temperature.empty() ? blank_temperature : two_decimals(temperature)});
  }
  return atoms;
}

// Runs a shell command in dir; its status, 0 when it ran and succeeded.
int shell(const WorkDir& dir, const std::string& command) {
  const int status = std::system(("cd '" + dir.path() + "' && " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

bool have_gemmi() { return std::system("command -v gemmi > /dev/null 2>&1") == 0; }

// The atoms of every model of a PDB file as gemmi reads it: the file
// written again by gemmi as PDB, its ATOM records read by column.
std::map<int, std::vector<ReadAtom>> gemmi_atoms(const WorkDir& dir, const std::string& pdb) {
  EXPECT_EQ(shell(dir, "gemmi convert --to=pdb '" + pdb + "' gemmi.pdb > gemmi.log 2>&1"), 0)
      << dir.read("gemmi.log");
  std::map<int, std::vector<ReadAtom>> models;
  int model = 1;
  for (const std::string& line : split_lines(dir.read("gemmi.pdb"))) {
    if (line.compare(0, 6, "MODEL ") == 0) model = std::atoi(line.substr(10, 4).c_str());
    if (!is_atom(line)) continue;
    models[model].push_back({trimmed(line.substr(12, 4)), line.substr(16, 1), line.substr(17, 3),
                             line.substr(21, 1), residue_of(line), line.substr(26, 1),
                             trimmed(line.substr(54, 6)), trimmed(line.substr(60, 6))});
  }
  return models;
}

// What Biopython's PDBParser reads: per atom, in the order of its
// structure (locations of one atom together), a line of tab-separated
// fields; or one line "refused", a tab and the exception, when it reads no
// structure.
const char* const kBiopythonReader = R"(import sys, warnings
from Bio.PDB import PDBParser
warnings.simplefilter("ignore")
try:
    structure = PDBParser(PERMISSIVE=int(sys.argv[2])).get_structure("r", sys.argv[1])
except Exception as e:
    print("refused\t%s: %s" % (type(e).__name__, e))
    sys.exit(0)
for model in structure:
    for residue in model.get_residues():
        for atom in residue.get_unpacked_list():
            occupancy = atom.get_occupancy()
            print("\t".join([str(model.serial_num), atom.get_name(), atom.get_altloc(),
                             residue.get_resname(), residue.get_parent().id, str(residue.id[1]),
                             residue.id[2],
                             "none" if occupancy is None else "%.2f" % occupancy,
                             "%.2f" % atom.get_bfactor()]))
)";

// Debian's own Python, which has Debian's Biopython.
const char* const kPython = "/usr/bin/python3";

bool have_biopython() {
  return std::system((std::string(kPython) + " -c 'import Bio.PDB' > /dev/null 2>&1").c_str()) ==
         0;
}

struct BiopythonRead {
  std::map<int, std::vector<ReadAtom>> models;
  std::string refusal;  // the exception, when it read no structure
};

BiopythonRead biopython_atoms(const WorkDir& dir, const std::string& pdb, bool strict) {
  dir.write("read.py", kBiopythonReader);
  const int status = shell(dir, std::string(kPython) + " read.py '" + pdb + "' " +
                                    (strict ? "0" : "1") + " > bio.out 2> bio.err");
  EXPECT_EQ(status, 0) << dir.read("bio.err");
  EXPECT_EQ(dir.read("bio.err"), "");
  BiopythonRead read;
  for (const std::string& line : split_lines(dir.read("bio.out"))) {
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
      const size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() == 2 && fields[0] == "refused") {
      read.refusal = fields[1];
    } else if (fields.size() == 9) {
      read.models[std::atoi(fields[0].c_str())].push_back(
          {fields[1], fields[2], fields[3], fields[4], std::atoi(fields[5].c_str()), fields[6],
           fields[7], fields[8]});
    } else {
      ADD_FAILURE() << "Biopython wrote [" << line << "]";
    }
  }
  return read;
}

// gemmi reads every model back to its records, a blank number as 0.
TEST_P(RecordColumns, ReadBackByGemmi) {
  if (!kirv_test::file_exists(kHpv)) GTEST_SKIP() << "pymol-data is not installed";
  if (!have_gemmi()) GTEST_SKIP() << "gemmi is not installed";
  const ColumnRun& row = GetParam();
  WorkDir dir;
  run_row(row, dir);
  const std::map<int, std::vector<ReadAtom>> models = gemmi_atoms(dir, "r.pdb");
  ASSERT_EQ(models.size(), row.sources.size());
  for (size_t k = 0; k < row.sources.size(); ++k) {
    SCOPED_TRACE("model " + std::to_string(k + 1));
    const auto found = models.find(static_cast<int>(k) + 1);
    ASSERT_NE(found, models.end());
    EXPECT_EQ(found->second, expected_atoms(sources_of(row, dir, k), "0.00", "0.00"));
  }
}

// The refusal of Biopython's strict parser for the first ATOM record of a
// text that lacks its occupancy or its temperature factor; empty when none
// does.
std::string strict_refusal(const std::string& text) {
  const std::vector<std::string> lines = split_lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!is_atom(lines[i])) continue;
    const std::string numbers = number_columns(lines[i]);
    const char* missing = trimmed(numbers.substr(0, 6)).empty()   ? "occupancy"
                          : trimmed(numbers.substr(6, 6)).empty() ? "B factor"
                                                                  : nullptr;
    if (missing != nullptr) {
      return format("PDBConstructionException: Invalid or missing %s at line %zu.", missing, i + 1);
    }
  }
  return "";
}

// Biopython's default parser reads a structure of every result, each
// model back to its records: a blank occupancy as none, a blank temperature
// factor as 0. Its strict parser reads the same, unless an input record
// lacks a number: it then refuses the first result line that lacks it, as
// it refuses the input itself.
TEST_P(RecordColumns, ReadBackByBiopython) {
  if (!kirv_test::file_exists(kHpv)) GTEST_SKIP() << "pymol-data is not installed";
  if (!have_biopython()) GTEST_SKIP() << "Biopython is not installed for " << kPython;
  const ColumnRun& row = GetParam();
  WorkDir dir;
  const std::string refusal = strict_refusal(run_row(row, dir));
  EXPECT_EQ(!refusal.empty(), row.lacks_numbers);

  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "strict parser" : "default parser");
    const BiopythonRead read = biopython_atoms(dir, "r.pdb", strict);
    if (strict && row.lacks_numbers) {
      EXPECT_EQ(read.refusal, refusal);
      EXPECT_TRUE(read.models.empty());
      const std::string input_refusal = strict_refusal(dir.read(row.input));
      EXPECT_NE(input_refusal, "");
      EXPECT_EQ(biopython_atoms(dir, row.input, true).refusal, input_refusal);
      continue;
    }
    ASSERT_EQ(read.refusal, "");
    ASSERT_EQ(read.models.size(), row.sources.size());
    for (size_t k = 0; k < row.sources.size(); ++k) {
      SCOPED_TRACE("model " + std::to_string(k + 1));
      const auto found = read.models.find(static_cast<int>(k) + 1);
      ASSERT_NE(found, read.models.end());
      EXPECT_EQ(found->second, expected_atoms(sources_of(row, dir, k), "none", "0.00"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RecordColumns,
    testing::ValuesIn(std::vector<ColumnRun>{
        {"alternate_locations_pairwise", {"alt.pdb:A", "alt.pdb:B"}, "alt.pdb", {'A', 'B'}, false},
        {"alternate_locations_multiple",
         {"alt.pdb:B", "alt.pdb:A", "alt.pdb:A"},
         "alt.pdb",
         {'B', 'A', 'A'},
         false},
        {"insertion_codes_pairwise", {"ins.pdb:A", "ins.pdb:B"}, "ins.pdb", {'A', 'B'}, false},
        // A residue range selects, but the result holds every atom of the chain.
        {"insertion_codes_multiple",
         {"ins.pdb:A", "ins.pdb:B:30:80", "ins.pdb:A"},
         "ins.pdb",
         {'A', 'B', 'A'},
         false},
        {"short_lines_pairwise", {"short.pdb:A", "short.pdb:B"}, "short.pdb", {'A', 'B'}, true},
        {"pocket_pairwise", {"-p", "alt.poc:1", "alt.poc:2:B"}, "alt.poc", {1, 2}, false},
        {"pocket_multiple",
         {"-p", "alt.poc:1", "alt.poc:2:B", "alt.poc:1"},
         "alt.poc",
         {1, 2, 1},
         false},
    }),
    [](const testing::TestParamInfo<ColumnRun>& info) { return info.param.name; });

}  // namespace
