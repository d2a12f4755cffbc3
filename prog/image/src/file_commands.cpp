/*
 * Takes a file name from the current command line, checks that the file exists and keeps it for
 * later commands. The object file name, the serial file name and the parsed serial number share
 * one state record. A halt leaves the command by exception, so nothing after it runs.
 */
#include "kv/prog/file_commands.h"

#include <string_view>

#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_output.h"
#include "kv/unit_state.h"

namespace kv::prog {
namespace {

constexpr char kBell = 7;

struct FileCommandState {
  std::optional<std::string> object_file;
  std::optional<std::string> serial_file;
  std::optional<SerialNumberState> serial_number;
};

FileCommandState& state() {
  static UnitState<FileCommandState> s;
  return *s;
}

// The line after its two letters and the blank that follows, up to a comment.
std::string file_name_parameter() {
  const std::string line = trim_string(command_line_buffer().view());
  // "CS a.ser ;lot 2" gives "a.ser ;lot 2" here and "a.ser" after the cut at the semicolon. A line
  // of three characters or fewer gives an empty name.
  const std::string_view rest = line.size() > 3 ? std::string_view(line).substr(3) : std::string_view();
  return trim_string(rest.substr(0, rest.find(';')));
}

void halt_file_not_found(std::string_view what, const std::string& name) {
  write_status_line("");
  write_status_text(std::string(what) + name + " not found." + kBell);
  internal_prog_halt(kFileNotFound);
}

}  // namespace

void specify_object_file() {
  const std::string name = file_name_parameter();
  // The halt comes before the assignment, so a missing file leaves the earlier object file name in
  // place.
  if (!valid_file_exists(name)) halt_file_not_found("Object file ", name);
  state().object_file = name;
}

void choose_serial_file() {
  const std::string name = file_name_parameter();
  if (!valid_file_exists(name)) halt_file_not_found(".SER file ", name);
  state().serial_file = name;
  state().serial_number = read_serial_file(name);
  if (!state().serial_number) {
    // The failed read has already emptied the number; dropping the name too keeps both set or both
    // empty.
    state().serial_file.reset();
    write_status_line("Error reading Serial File " + name);
    internal_prog_halt(kSerialFileUnreadable);
  }
  write_status_text("Serial number is " + state().serial_number->display_text());
}

std::optional<std::string> object_file_name() { return state().object_file; }
std::optional<std::string> serial_file_name() { return state().serial_file; }
void forget_serial_file() {
  state().serial_file.reset();
  state().serial_number.reset();
}
std::optional<SerialNumberState>& serial_number_state() { return state().serial_number; }

void advance_serial_number() {
  std::optional<SerialNumberState>& number = state().serial_number;
  // Having no serial number at all ends in the same halt as a number past its end.
  if (number && next_serial_number(*number)) return;
  write_status_line("Error - Can NOT update Serial Number.");
  internal_prog_halt(kSerialNumberOverflow);
}

}  // namespace kv::prog
