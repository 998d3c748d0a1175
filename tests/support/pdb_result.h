// The lines of a PDB result and of the input records its models are written
// from, for the whole-program tests that read results back:
//
//   source_records(input, false, 'A')   every ATOM record of chain A
//   model_records(result, 1)            the ATOM and TER records of MODEL 1
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/kirv_run.h"

namespace kirv_test {

inline bool is_atom(const std::string& line) { return line.compare(0, 6, "ATOM  ") == 0; }
inline bool is_ter(const std::string& line) { return line.compare(0, 6, "TER   ") == 0; }

inline std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The records that a model of the result is written from, as input lines
// (a CR before the line break kept): every ATOM record of a chain in file
// order, or, for a pocket, the last record of each residue number in
// ascending order (the record its centroid is made from).
inline std::vector<std::string> source_records(const std::string& text, bool pocket,
                                               int source) {
  std::vector<std::string> records;
  std::map<int, std::string> last_of_residue;
  for (const std::string& line : split_lines(text)) {
    if (line.compare(0, 6, "END   ") == 0) break;
    if (!is_atom(line)) continue;
    if (!pocket && line[21] == static_cast<char>(source)) records.push_back(line);
    if (pocket && std::atoi(line.substr(66).c_str()) == source) {
      last_of_residue[std::atoi(line.substr(22, 4).c_str())] = line;
    }
  }
  for (const auto& entry : last_of_residue) records.push_back(entry.second);
  return records;
}

// A residue range of one chain that makes a pocket.
struct PocketRange {
  char chain;
  int first;
  int last;
};

// A pocket file of a structure's ATOM records: those of ranges[k] form
// pocket k + 1, each record kept through column 66 with the pocket number
// in columns 67-70; every other record is left out.
inline std::string pocket_file(const std::string& pdb, const std::vector<PocketRange>& ranges) {
  std::string out;
  for (const std::string& line : split_lines(pdb)) {
    if (!is_atom(line)) continue;
    const int residue = std::atoi(line.substr(22, 4).c_str());
    for (size_t k = 0; k < ranges.size(); ++k) {
      const PocketRange& range = ranges[k];
      if (line[21] == range.chain && residue >= range.first && residue <= range.last) {
        out += format("%-66.66s%4d\n", line.c_str(), static_cast<int>(k + 1));
        break;
      }
    }
  }
  return out;
}

// The ATOM and TER records of model k (from 1) of a result.
inline std::vector<std::string> model_records(const std::string& text, int k) {
  std::vector<std::string> records;
  bool inside = false;
  for (const std::string& line : split_lines(text)) {
    if (line.compare(0, 6, "MODEL ") == 0) inside = std::atoi(line.substr(10, 4).c_str()) == k;
    if (inside && (is_atom(line) || is_ter(line))) records.push_back(line);
  }
  return records;
}

}  // namespace kirv_test
