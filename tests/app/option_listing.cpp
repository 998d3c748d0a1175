/*
 * Checks the option helpers against boost::program_options variable maps built by hand.
 * print_option_value formats one map entry by its stored type; print_variables_map lists a map's
 * entries in name order, mode 1 only the defaulted ones and mode 2 only those given.
 * require_option and check_conflicting_options throw std::logic_error with fixed messages,
 * treating a defaulted entry as not given. The helpers given and defaulted build entries with the
 * defaulted flag off or on, which all this filtering depends on.
 */
#include "app/option_listing.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace po = boost::program_options;

namespace {

// The second argument of variable_value is the defaulted flag.
po::variable_value given(const boost::any& value) { return po::variable_value(value, false); }
po::variable_value defaulted(const boost::any& value) { return po::variable_value(value, true); }

std::string line_of(const boost::any& value) {
  std::ostringstream out;
  // print_option_value returns a callable applied to one (name, value) pair; given values go with
  // mode 2, as in print_variables_map.
  print_option_value(out, 2)({"name", given(value)});
  return out.str();
}

// Only these exact types are recognised: float, long and vector<int> print as unknown rather than
// as double, int or a list. Doubles print at the stream's default precision of six, so 1234567
// becomes 1.23457e+06. Bool prints in capitals, and each vector element is followed by a space.
TEST(PrintOptionValue, WritesTheValueByItsType) {
  const struct {
    boost::any value;
    const char* line;
  } cases[] = {
      {boost::any(), "  name =  <empty> \n"},
      {boost::any(5), "  name = 5\n"},
      {boost::any(-12), "  name = -12\n"},
      {boost::any(6.0), "  name = 6\n"},
      {boost::any(0.4), "  name = 0.4\n"},
      {boost::any(60.0), "  name = 60\n"},
      {boost::any(3.25), "  name = 3.25\n"},
      {boost::any(7.0), "  name = 7\n"},
      {boost::any(1234567.0), "  name = 1.23457e+06\n"},
      {boost::any(0.0000001), "  name = 1e-07\n"},
      {boost::any(true), "  name = TRUE\n"},
      {boost::any(false), "  name = FALSE\n"},
      {boost::any(std::string("LS")), "  name = LS\n"},
      {boost::any(std::string()), "  name = \n"},
      {boost::any(std::vector<std::string>{"1dhf:a", "8dfr"}), "  name = 1dhf:a 8dfr \n"},
      {boost::any(std::vector<std::string>{}), "  name = \n"},
      {boost::any(2.5f), "  name =  <unknown type> \n"},
      {boost::any(7L), "  name =  <unknown type> \n"},
      {boost::any(std::vector<int>{1}), "  name =  <unknown type> \n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_of(c.value), c.line) << "type " << c.value.type().name();
  }
}

TEST(PrintOptionValue, LeavesTheStreamFormattingAlone) {
  std::ostringstream out;
  // Even with fixed and precision 2 set, the value prints as 0.4, and the stream's flags and
  // precision are restored afterwards.
  out << std::fixed << std::setprecision(2);
  const auto flags = out.flags();
  print_option_value(out, 1)({"lambda", defaulted(boost::any(0.4))});
  EXPECT_EQ(out.str(), "  lambda = 0.4\n");
  EXPECT_EQ(out.flags(), flags);
  EXPECT_EQ(out.precision(), 2);
}

po::variables_map sample_map() {
  // Entries are inserted out of name order; the map keeps them sorted by name, and that is the
  // order printed.
  po::variables_map variables;
  variables.insert({"weight-method", defaulted(boost::any(std::string("LS")))});
  variables.insert({"annealing-initial", defaulted(boost::any(60.0))});
  variables.insert({"debug", given(boost::any(5))});
  variables.insert({"annealing", given(boost::any(true))});
  variables.insert({"nologo", given(boost::any(std::string()))});
  variables.insert({"filename", given(boost::any(std::vector<std::string>{"a", "b"}))});
  variables.insert({"output-solution", given(boost::any(std::string("r.sol")))});
  variables.insert({"output-pdb", given(boost::any(std::string("r.pdb")))});
  variables.insert({"annealing-rate", defaulted(boost::any(0.4))});
  return variables;
}

TEST(PrintVariablesMap, EachModeWritesItsEntriesInNameOrder) {
  const po::variables_map variables = sample_map();
  std::ostringstream defaults, user, all;
  print_variables_map(variables, defaults, 1);
  print_variables_map(variables, user, 2);
  EXPECT_EQ(defaults.str(),
            "  annealing-initial = 60\n"
            "  annealing-rate = 0.4\n"
            "  weight-method = LS\n");
  EXPECT_EQ(user.str(),
            "  annealing = TRUE\n"
            "  debug = 5\n"
            "  filename = a b \n"
            "  nologo = \n"
            "  output-pdb = r.pdb\n"
            "  output-solution = r.sol\n");
}

TEST(PrintVariablesMap, EmptyMapWritesNothing) {
  std::ostringstream out;
  print_variables_map(po::variables_map(), out, 1);
  print_variables_map(po::variables_map(), out, 2);
  EXPECT_EQ(out.str(), "");
}

// require_option throws only when the option is given and the required one is absent or only
// defaulted; an absent or defaulted option requires nothing.
TEST(RequireOption, ThrowsOnlyWhenGivenWithoutTheRequiredOne) {
  po::variables_map variables;
  variables.insert({"given", given(boost::any(1))});
  variables.insert({"also-given", given(boost::any(2))});
  variables.insert({"default", defaulted(boost::any(3))});
  const struct {
    const char* option;
    const char* required;
    bool throws;
  } cases[] = {
      {"given", "absent", true},   {"given", "default", true},
      {"given", "also-given", false}, {"absent", "absent", false},
      {"absent", "given", false},  {"default", "absent", false},
  };
  for (const auto& c : cases) {
    if (c.throws) {
      try {
        require_option(variables, c.option, c.required);
        ADD_FAILURE() << c.option << " requires " << c.required << ": no exception";
      } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), std::string("Option '") + c.option +
                                                 "' requires option '" + c.required + "'.");
      }
    } else {
      EXPECT_NO_THROW(require_option(variables, c.option, c.required))
          << c.option << " requires " << c.required;
    }
  }
}

TEST(CheckConflictingOptions, ThrowsOnlyWhenBothAreGiven) {
  po::variables_map variables;
  variables.insert({"evaluate", given(boost::any(std::string("a.sol")))});
  variables.insert({"improve", given(boost::any(std::string("b.sol")))});
  variables.insert({"lambda", defaulted(boost::any(6.0))});
  try {
    check_conflicting_options(variables, "evaluate", "improve");
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "Conflicting options 'evaluate' and 'improve'.");
  }
  // A defaulted or absent option never conflicts; both must be given.
  EXPECT_NO_THROW(check_conflicting_options(variables, "evaluate", "lambda"));
  EXPECT_NO_THROW(check_conflicting_options(variables, "lambda", "improve"));
  EXPECT_NO_THROW(check_conflicting_options(variables, "evaluate", "absent"));
  EXPECT_NO_THROW(check_conflicting_options(variables, "absent", "improve"));
}

}  // namespace
