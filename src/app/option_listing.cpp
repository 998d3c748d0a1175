/*
 * Lists the parsed option values and checks how options depend on one another. print_variables_map
 * applies print_option_value to each entry of the map in key order, writing one "name = value"
 * line per entry that the mode keeps. require_option and check_conflicting_options throw
 * std::logic_error; if that reaches main, its message becomes the error line and the status is 1.
 */
#include "app/option_listing.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "app/application.h"
#include "util/text.h"

namespace po = boost::program_options;

void print_option_value::operator()(
    const std::pair<const std::string, po::variable_value>& entry) const {
  const po::variable_value& value = entry.second;
  // Mode 1 keeps only defaulted values and mode 2 only values that were given; any other mode
  // prints every entry.
  if (m_mode == 1 && !value.defaulted()) return;
  if (m_mode == 2 && value.defaulted()) return;

  m_stream << "  " << entry.first << " = ";
  // Values taken from the configuration file go through printable_text, so their unprintable bytes
  // show as codes; typed values print as typed.
  const bool from_file = m_from_file != nullptr && m_from_file->count(entry.first) > 0;
  const auto text = [from_file](const std::string& written) {
    return from_file ? printable_text(written) : written;
  };
  const boost::any& held = value.value();
  if (held.empty()) {
    m_stream << " <empty> ";
  } else if (held.type() == typeid(int)) {
    m_stream << boost::any_cast<int>(held);
  } else if (held.type() == typeid(double)) {
    // Default formatting on a stream of its own, so that the state of the
    // target stream neither matters nor changes.
    std::ostringstream text;
    text << boost::any_cast<double>(held);
    m_stream << text.str();
  } else if (held.type() == typeid(bool)) {
    m_stream << (boost::any_cast<bool>(held) ? "TRUE" : "FALSE");
  } else if (held.type() == typeid(std::string)) {
    m_stream << text(boost::any_cast<const std::string&>(held));
  } else if (held.type() == typeid(std::vector<std::string>)) {
    // Each element is followed by a space, the last one included.
    for (const std::string& element : boost::any_cast<const std::vector<std::string>&>(held)) {
      m_stream << text(element) << " ";
    }
  } else {
    m_stream << " <unknown type> ";
  }
  m_stream << std::endl;
}

void print_variables_map(const po::variables_map& variables, std::ostream& stream, int mode,
                         const std::set<std::string>* from_file) {
  std::for_each(variables.begin(), variables.end(), print_option_value(stream, mode, from_file));
}

void require_option(const po::variables_map& variables, const char* option,
                    const char* required) {
  // An option left at its default counts as absent on both sides, so a default for the required
  // option does not satisfy the rule.
  if (variables.count(option) == 0 || variables[option].defaulted()) return;
  if (variables.count(required) == 0 || variables[required].defaulted()) {
    throw std::logic_error(std::string("Option '") + option + "' requires option '" + required +
                           "'.");
  }
}

void check_conflicting_options(const po::variables_map& variables, const char* first,
                               const char* second) {
  // Only two explicitly given options conflict; a default on either side never does.
  if (variables.count(first) > 0 && !variables[first].defaulted() && variables.count(second) > 0 &&
      !variables[second].defaulted()) {
    throw std::logic_error(std::string("Conflicting options '") + first + "' and '" + second +
                           "'.");
  }
}

// User-given values come first, then defaults, and each group keeps the map's key order.
void Application::print_used_options() {
  std::cout << "Used options (user specified):" << std::endl;
  print_variables_map(m_variables, std::cout, 2, &m_config_options);
  std::cout << "Used options (default):" << std::endl;
  print_variables_map(m_variables, std::cout, 1, &m_config_options);
  std::cout << std::endl;
}
