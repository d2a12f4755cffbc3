// -configfile=: the file whose settings answer the libraries' requests.
#include "kv/gdbserver/command_line.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/program_folder.h"
#include "kv/gdbserver/settings_requests.h"
#include "kv/host_services.h"

namespace kv::gdbserver {

// Looks beside the program first, so a file there wins over one of the same name in the current
// directory. The folder and value are simply joined, so the folder must end with its separator.
std::optional<std::string> find_configuration_file(const std::string& program_folder,
                                                   const std::string& value) {
  const std::string beside_program = program_folder + value;
  if (valid_file_exists(beside_program)) return beside_program;
  if (valid_file_exists(value)) return value;
  return std::nullopt;
}

OptionOutcome select_configuration_file(const std::string& argument) {
  const std::size_t equals = argument.rfind('=');
  // Without a "=" the value is empty.
  const std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
  const std::optional<std::string> path = find_configuration_file(program_folder(), value);
  if (!path) {
    write_message(MessageLevel::error, "ERROR: Invalid config file parameter \"" + value + "\"");
    // A value, even 0, stops parse_command_line, so later arguments are not handled; the nullopt
    // below lets it go on.
    return 0;
  }
  set_configuration_file(*path);
  write_message(MessageLevel::plain, "Config file selected: " + *path);
  return std::nullopt;
}

}  // namespace kv::gdbserver
