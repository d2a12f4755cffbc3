// FILL: bytes, words or longwords written straight through the back end, past
// the memory cache (the runner drops its lines before the next command).
#include <cstdint>
#include <string>

#include "kv/arm/arm_dispatch.h"
#include "kv/arm/shift_queue.h"
#include "kv/command/argument.h"
#include "kv/command/register_commands.h"
#include "kv/command/target_commands.h"
#include "kv/engine/messages.h"
#include "kv/host_services.h"
#include "kv/kstring.h"

namespace kv::command {
namespace {

// These equal the numbers of _FILL.W and _FILL.L in the target keyword table. A change there has
// to be made here too, or those commands would fill bytes.
constexpr std::int32_t kFillWords = 212;
constexpr std::int32_t kFillLongs = 213;
constexpr std::uint16_t kImproperParameter = 1;
constexpr std::uint16_t kEvenAddressRequired = 26;
constexpr std::uint16_t kFirstBelowSecond = 38;

struct FillRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t value = 0;
};

// Evaluates words 2 to 4 into start, end and value through the pointer array. The first bad word
// ends the command with a message, before anything is written.
std::optional<FillRange> fill_arguments(std::uint32_t step) {
  FillRange range;
  std::uint32_t* targets[] = {&range.start, &range.end, &range.value};
  for (std::int32_t n = 2; n <= 4; ++n) {
    evaluate_argument(n);
    if (argument_error()) {
      engine::show_interpreter_message(kImproperParameter);
      return std::nullopt;
    }
    *targets[n - 2] = argument_value();
  }
  if (range.start > range.end) {
    engine::show_interpreter_message(kFirstBelowSecond);
    return std::nullopt;
  }
  // Words and longwords alike need an even start and end; bit 0 is the one tested, so 0x1002
  // passes for a longword.
  if (step > 1 && ((range.start & 1) != 0 || (range.end & 1) != 0)) {
    engine::show_interpreter_message(kEvenAddressRequired);
    return std::nullopt;
  }
  return range;
}

// The value is cut to the unit: 0x1234 written as a byte stores 0x34.
void write_unit(std::uint32_t address, std::uint32_t step, std::uint32_t value) {
  if (step == 1)
    arm::arm_write_data_byte(address, static_cast<std::uint8_t>(value));
  else if (step == 2)
    arm::arm_write_data_word(address, static_cast<std::uint16_t>(value));
  else
    arm::arm_write_data_long(address, value);
}

}  // namespace

void fill_command(std::int32_t command) {
  const std::uint32_t step = command == kFillLongs ? 4 : command == kFillWords ? 2 : 1;
  const std::optional<FillRange> range = fill_arguments(step);
  if (!range) return;
  write_status_text("Filling .");
  std::string ending = " done";
  // Cleared first, so an error left by an earlier command is not taken for a refusal of the first
  // write.
  arm::set_memory_error_flag(false);
  // 64 bits, so a range that ends at 0xFFFFFFFF ends instead of wrapping to 0.
  for (std::uint64_t address = range->start; address <= range->end; address += step) {
    // The key is looked for before the write, so an abort leaves the units already written in
    // place.
    if (key_pressed()) {
      read_extended_key();
      ending = " User aborted";
      break;
    }
    write_unit(static_cast<std::uint32_t>(address), step, range->value);
    if (arm::memory_error_flag()) {
      ending = " failed - the target refused the write at " +
               hex_long(static_cast<std::uint32_t>(address)).str() + ".";
      break;
    }
    // One dot whenever the next address is a multiple of 256: the longword at 0x10FC brings one,
    // since 0x1100 follows.
    if (((address + step) & 0xFF) == 0) write_status_text(".");
  }
  write_status_line(ending);
  refresh_after_stop();
}

}  // namespace kv::command
