/*
 * Runs the delay command: the next word of the command line is read as a count of milliseconds,
 * which is then waited out in steps of one millisecond so that a key press can end it early.
 */
#include "kv/prog/delay_command.h"

#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_language.h"
#include "kv/prog/status_output.h"

namespace kv::prog {
namespace {

// Gives 0 for a word that does not parse, so the caller needs a single test; a typed 0 is refused
// the same way.
std::int32_t delay_parameter() {
  std::int32_t value = 0;
  std::size_t error_position = 0;
  return val_int32(trim_string(next_command_word().view()), value, error_position) ? value : 0;
}

}  // namespace

void delay_command() {
  write_status_line("");
  const std::int32_t milliseconds = delay_parameter();
  if (milliseconds == 0) {
    write_status_text("Error specifying decimal delay in milliseconds.");
    internal_prog_halt(kDelayNotSpecified);
  }
  write_status_text("Delaying.");
  for (std::int32_t step = 0; step < milliseconds; ++step) {
    delay_ms(1);
    // The abort request itself cancels: the poll records it, not a key code.
    if (key_pressed()) {
      write_status_text("Canceled by user.");
      internal_prog_halt(kAbortedByUserCode);
    }
  }
  write_status_text("Done.");
}

}  // namespace kv::prog
