/*
 * Programs one serial number and keeps the number file in step with it. The file's number is read,
 * the file is moved on to the next, and the part is then programmed and compared. On a mismatch
 * the file gets the old number back, while the shared serial_number_state moves on only after a
 * match.
 */
#include "kv/prog/program/serial_number_command.h"
#include "kv/kstring.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/module_enable.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/file_commands.h"
#include "kv/prog/program/program_pipeline.h"
#include "kv/prog/status_output.h"
#include "pipeline_write.h"
#include "read_back_scope.h"

namespace kv::prog::program {
namespace {

using algo::loaded_algorithm;

// The number's bytes from the serial address up.
std::vector<std::uint8_t> serial_bytes(const SerialNumberState& state) {
  std::vector<std::uint8_t> bytes;
  // Characters A, B, C are laid out as A B C in forward order and as C B A otherwise.
  for (std::uint8_t i = 0; i < state.length; ++i)
    bytes.push_back(state.characters[state.forward_order ? i : state.length - 1 - i].current);
  return bytes;
}

void store_or_stop(const std::string& path, const SerialNumberState& state) {
  if (write_serial_file(path, state)) return;
  // Forgotten before the halt, which does not return, so later commands do not carry on with a
  // file that could not be written.
  forget_serial_file();
  write_status_line("Error writing Serial File " + path);
  internal_prog_halt(kSerialFileWriteFailed);
}

bool program_and_read_back(const SerialNumberState& state) {
  const algo::module_record& m = loaded_algorithm().module;
  // Without a running algorithm the section with the byte routine has to be loaded before anything
  // is programmed.
  if (!loaded_algorithm().options.running_algorithm)
    algo::load_routine_section(m.entry(algo::kProgramBytesEntry));
  log_blank_line();
  write_status_text("Programming serial number " + state.display_text() + " at address $" +
                    hex_text(state.address, 8));
  const std::vector<std::uint8_t> bytes = serial_bytes(state);
  // Both bounds are rounded down to a multiple of four: address 0x1002 gives 0x1000 and 0x1014.
  program_bytes_at(state.address, bytes, state.address & ~3u, (state.address + 18) & ~3u,
                   programming_state().program_preserved);
  bool same = true;
  // Runs through all the bytes even after a mismatch. A device value above 0xFF can never equal a
  // byte, so a failed read counts as a mismatch.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint16_t device = algo::getmem_prim(algo::module_address(m, state.address + i));
    algo::module_read_steps().after_read();
    same = same && device == bytes[i];
  }
  return same;
}

}  // namespace

// Length and address come first, then three two-digit fields for each character, in stored order
// whatever the direction; a closing L marks reverse order. Two characters take 2 + 8 + 12 = 22
// digits.
std::string serial_file_line(const SerialNumberState& state) {
  std::string line = hex_text(state.length, 2) + hex_text(state.address, 8);
  for (std::uint8_t i = 0; i < state.length; ++i) {
    const SerialCharacter& c = state.characters[i];
    line += hex_text(c.highest, 2) + hex_text(c.current, 2) + hex_text(c.after_highest, 2);
  }
  if (!state.forward_order) line += 'L';
  return line;
}

bool write_serial_file(const std::string& path, const SerialNumberState& state) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return false;
  const std::string line = serial_file_line(state) + "\r\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // close() stands first so that it runs even after a short write; a failure of either makes the
  // result false.
  return ::close(fd) == 0 && written;
}

void program_serial_number() {
  const std::optional<std::string> path = serial_file_name();
  // With no serial file chosen the command does nothing and reports nothing.
  if (!path) return;
  const std::optional<SerialNumberState> current = read_serial_file(*path);
  if (!current) {
    forget_serial_file();
    write_status_line("Error reading Serial File " + *path);
    internal_prog_halt(kSerialFileUnreadable);
  }
  serial_number_state() = current;
  // The file moves on before the part is programmed: two parts never get one number.
  SerialNumberState next = *current;
  if (!next_serial_number(next)) {
    write_status_line("Error - Can NOT update Serial Number.");
    internal_prog_halt(kSerialNumberOverflow);
  }
  store_or_stop(*path, next);
  if (!program_and_read_back(*current)) {
    write_status_line(" Failed.");
    // Written back before the halt, so the number that failed is used again next time.
    store_or_stop(*path, *current);
    internal_prog_halt(kSerialReadBackFailed);
  }
  write_status_line(" Success.");
  // The comparison alone decides success, so an error flag left by the write is cleared.
  programming_state().error = false;
  serial_number_state() = next;
}

}  // namespace kv::prog::program
