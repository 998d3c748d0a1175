// Listing of the options in use, and checks of relations between options.
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <utility>

#include <boost/program_options.hpp>

// Lines of one listing section: "  name = value".
// Mode 1 writes the entries that hold their defaults, mode 2 the others.
// The text values of the options named in from_file (when not null), which
// the configuration file supplied, show every byte outside printable ASCII
// by its code; values typed on the command line are written as typed.
class print_option_value {
 public:
  print_option_value(std::ostream& stream, int mode,
                     const std::set<std::string>* from_file = nullptr)
      : m_stream(stream), m_mode(mode), m_from_file(from_file) {}

  void operator()(
      const std::pair<const std::string, boost::program_options::variable_value>& entry) const;

 private:
  std::ostream& m_stream;
  int m_mode;
  const std::set<std::string>* m_from_file;
};

// Applies print_option_value to every entry, in the order of the names.
void print_variables_map(const boost::program_options::variables_map& variables,
                         std::ostream& stream, int mode,
                         const std::set<std::string>* from_file = nullptr);

// Throws std::logic_error when option was given (not defaulted) and
// required was not.
void require_option(const boost::program_options::variables_map& variables, const char* option,
                    const char* required);

// Throws std::logic_error when both options were given (neither defaulted).
void check_conflicting_options(const boost::program_options::variables_map& variables,
                               const char* first, const char* second);
