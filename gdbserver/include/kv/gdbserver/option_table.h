// The server's command-line options: one row per option, matched by prefix
// on the lower-cased argument, the first row that matches winning.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kv::gdbserver {

// A handler's answer: the exit code when the program must end now.
using OptionOutcome = std::optional<int>;
using OptionHandler = OptionOutcome (*)(const std::string& argument);

struct OptionRow {
  std::string_view text;
  OptionHandler handler;
  std::string_view help;  // empty: the usage does not list the option
};

std::span<const OptionRow> option_table();
// The option text up to and including its first "=", or all of it.
std::string_view option_key(const OptionRow& row);
// The first row whose key starts the lower-cased argument.
const OptionRow* matching_option(std::string_view argument);

}  // namespace kv::gdbserver
