#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "app/application.h"
#include "util/log.h"
#include "util/run_end.h"
#include "util/text.h"

namespace {

// A structure input without any "." is a code: pdb<code>.ent, with no second
// "pdb" when the code already begins with it.
std::string structure_file_name(const std::string& field) {
  if (field.find('.') != std::string::npos) return field;
  std::string name = field + ".ent";
  if (name.compare(0, 3, "pdb") != 0) name = "pdb" + name;
  return name;
}

std::string pocket_file_name(const std::string& field) {
  if (field.find('.') != std::string::npos) return field;
  return field + ".poc";
}

// The text of a field that is read as a number ("#" and its count k
// included): empty, or an optional "-" and decimal digits in the range of
// int. Anything else would be read as some other number.
void check_number(const std::string& input, const std::string& text) {
  if (text.empty() || is_int32_text(text)) return;
  log_error("Invalid input specification %s: %s is not an integer from -2147483648 to "
            "2147483647!",
            input.c_str(), text.c_str());
  end_run(1);
}

// The fields of an input that are numbers: the residue range of a
// structure input, the pocket field of a pocket input, and the count after
// a "#" of a chain or pocket field.
void check_numbers(const std::string& input, const std::vector<std::string>& fields,
                   bool pocket) {
  const auto check_id = [&input](const std::string& field) {
    if (!field.empty() && field[0] == '#') check_number(input, field.substr(1));
  };
  const size_t count = fields.size();
  if (pocket) {
    if (count >= 2) {
      if (!fields[1].empty() && fields[1][0] == '#') {
        check_id(fields[1]);
      } else {
        check_number(input, fields[1]);
      }
    }
    if (count >= 3) check_id(fields[2]);
  } else {
    if (count >= 2) check_id(fields[1]);
    if (count >= 3) check_number(input, fields[2]);
    if (count >= 4) check_number(input, fields[3]);
  }
}

}  // namespace

void Application::build_chains() {
  const int n = static_cast<int>(m_inputs.size());
  m_input_count = n;
  m_files.resize(n, PdbFile());
  m_chains.resize(n, ProteinChain());

  const bool pocket = m_variables.count("pocket") > 0;

  // Every input is checked before any file is read.
  std::vector<std::string> fields;
  for (int i = 0; i < n; ++i) {
    split_string(fields, m_inputs[i], ":", true);
    check_numbers(m_inputs[i], fields, pocket);
  }

  for (int i = 0; i < n; ++i) {
    ProteinChain& chain = m_chains[i];
    chain.m_spec = m_inputs[i];
    split_string(fields, m_inputs[i], ":", true);
    const size_t count = fields.size();

    try {
      if (pocket) {
        m_files[i].read_pocket_file(pocket_file_name(fields[0]));
      } else {
        m_files[i].read_pdb_file(structure_file_name(fields[0]));
      }
      chain.m_file = &m_files[i];

      if (pocket) {
        if (count >= 2) parse_pocket_id_arg(i, fields[1]);
        if (count >= 3) parse_chain_id_arg(i, fields[2]);
        chain.load_pocket(nullptr, 0);
      } else {
        if (count >= 2) parse_chain_id_arg(i, fields[1]);
        if (count >= 3) {
          chain.set_residue_range(string_to_int(fields[2]),
                                  count >= 4 ? string_to_int(fields[3]) : 0);
        }
        chain.load(nullptr, 0);
      }
    } catch (const std::bad_alloc&) {
      // Give the memory back before the line is written.
      std::vector<AtomRecord>().swap(m_files[i].m_atoms);
      std::vector<AtomRecord>().swap(chain.m_residues);
      log_error(
          "Out of memory reading the input %s: the file holds more records than fit in memory!",
          m_inputs[i].c_str());
      end_run(1);
    }

    // The loader has already warned about the empty selection.
    if (chain.m_residues.empty()) end_run(1);
  }
}

void Application::parse_chain_id_arg(int index, const std::string& field) {
  // The typed byte as its value, 1-255: no byte can be taken for one of
  // the markers below 1 (argv holds no NUL).
  const int c = field.empty() ? 0 : static_cast<unsigned char>(field[0]);
  if (c != '#') {
    m_chains[index].set_chain_id(c);
    return;
  }
  // The k-th identifier is read from the file: it is kept exactly as the
  // file spells it (a lower-case one included), not converted like a typed
  // letter.
  const int32_t k = string_to_int(field.substr(1));
  m_chains[index].m_chain_id = m_files[index].nth_chain_id(static_cast<unsigned>(k));
}

void Application::parse_pocket_id_arg(int index, const std::string& field) {
  if (field.empty() || field[0] != '#') {
    m_chains[index].set_pocket_id(string_to_int(field));
    return;
  }
  const int32_t k = string_to_int(field.substr(1));
  m_chains[index].set_pocket_id(m_files[index].nth_pocket_id(k));
}
