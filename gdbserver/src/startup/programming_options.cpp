// The options that program the target at start, and those that only end the program.
#include "kv/gdbserver/command_line.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/server_options.h"
#include "kv/kstring.h"
#include "option_values.h"

namespace kv::gdbserver {
namespace {

// Must equal the length of the key in the option table, equals sign included, or the file name
// would lose or gain characters.
constexpr std::size_t kFlashObjectFileKeyLength = 17;  // "-flashobjectfile="
constexpr std::int32_t kHighestProgrammingType = 3;

}  // namespace

// An empty file name still counts as a request, since the flag is set whatever the value is.
OptionOutcome set_flash_object_file(const std::string& argument) {
  ProgrammingAtStart& programming = server_options().programming;
  programming.object_file = value_after(argument, kFlashObjectFileKeyLength);
  programming.requested = true;
  return std::nullopt;
}

OptionOutcome quit_after_programming(const std::string&) {
  server_options().programming.quit_after = true;
  return std::nullopt;
}

// Running after programming also implies quitting, whether or not -quitafterprogramming is given,
// and in either order.
OptionOutcome run_after_programming(const std::string&) {
  ProgrammingAtStart& programming = server_options().programming;
  programming.run_after = true;
  programming.quit_after = true;
  return std::nullopt;
}

OptionOutcome set_programming_type(const std::string& argument) {
  std::int32_t type = 0;
  // The conversion is tested first, so the range tests see a parsed number. "2" passes; "4", "-1"
  // and "abc" end the program with code 99.
  if (!str_to_long(value_after_first_equals(argument), type) || type < 0 || type > kHighestProgrammingType) {
    report_launch_failure(
        "Illegal ProgrammingType Commandline parameter. Valid values are 0,1,2,3. Halting.");
    return 99;
  }
  // The range test above makes this narrowing lossless.
  server_options().programming.type = static_cast<std::uint8_t>(type);
  return std::nullopt;
}

// Prints the caller's text as a launch failure and ends the program with code 44; text after a
// second equals sign is kept.
OptionOutcome display_error_message(const std::string& argument) {
  report_launch_failure(value_after_first_equals(argument));
  write_message(MessageLevel::plain, "Terminating.");
  return 44;
}

// The password is neither read nor printed; the option ends the program with code 1 whatever
// follows it.
OptionOutcome refuse_uncensor(const std::string&) {
  write_message(MessageLevel::error, "ERROR: Uncensor unsupported");
  return 1;
}

}  // namespace kv::gdbserver
