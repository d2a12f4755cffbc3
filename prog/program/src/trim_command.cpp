/*
 * Programs a trim value into flash as one to three single bytes, depending on its kind.
 * program_trim checks the settings, loads the programming routine when the algorithm is not one
 * that stays running, and gives each byte to program_trim_location. That method reads the location
 * before it writes: a blank one is programmed and read back, one that already holds the byte is
 * accepted, and one that holds something else ends the command unless it is preserved.
 */
#include <string>

#include "kv/kstring.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/module_enable.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/arm/trim_state.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/program/feature_commands.h"
#include "kv/prog/program/program_pipeline.h"
#include "kv/prog/status_output.h"
#include "pipeline_write.h"
#include "read_back_scope.h"

namespace kv::prog::program {
namespace {

inline constexpr std::uint16_t kNineBitsSet = 0x1FF;

[[noreturn]] void trim_failed(const std::string& line) {
  write_status_line(line);
  internal_prog_halt(kTrimFailed);
}

// Refuses values whose bits are all zero or all one in the width of the kind. A byte trim looks at
// the low byte alone, so 0x1200 is refused like 0x00; a nine-bit trim refuses 0x1FF but takes
// 0x0FF. Other kinds pass here, and program_trim has to deal with them.
bool value_valid(const TrimSettings& trim) {
  const std::uint16_t v = trim.value;
  switch (trim.kind) {
    case kTrimByte:
      return (v & 0xFF) != 0x00 && (v & 0xFF) != 0xFF;
    case kTrimWord:
      return v != 0x0000 && v != 0xFFFF;
    case kNineBitTrim:
    case kNineBitTrimWithAdc:
      return v != 0 && (v & kNineBitsSet) != kNineBitsSet;
    default:
      return true;
  }
}

std::string location_text(std::uint32_t address) {
  return std::string(hex_word(static_cast<std::uint16_t>(address)).view());
}

}  // namespace

void program_trim_location(std::uint32_t address, std::uint8_t value, std::string_view label_view) {
  const std::string label(label_view);
  // One conversion: the byte is programmed and read back at the same module address.
  const std::uint32_t at = algo::module_address(algo::loaded_algorithm().module, address);
  // Drops bytes buffered earlier, so that the blank check below sees what the flash holds now.
  algo::invalidate_page_buffer();
  const std::uint16_t device = algo::getmem_prim(at);
  const std::string where = location_text(address);
  const std::string device_text = hex_text(static_cast<std::uint8_t>(device), 2);
  if (device == 0xFF) {
    write_status_text("Programming " + label + " value $" + hex_text(value, 2) + " to location $" + where);
    const std::uint8_t bytes[] = {value};
    program_bytes_at(address, bytes, address, address + 3, true);
    // Read from the target directly, not through getmem_prim as above, so the byte fetched for the
    // blank check cannot stand in for the programmed one.
    const auto back = static_cast<std::uint8_t>(algo::algorithm_target().read_memory(at, 1));
    if (back != value)
      trim_failed(" Failure. " + label + " value in device($" + hex_text(back, 2) +
                  ") does not match calculated value $" + hex_text(value, 2) + ".");
    write_status_line(" Success.");
  } else if (in_preserved_range(address)) {
    write_status_line("Skipping Preserved " + label + " Location $" + where + " as it is not blank($" +
                      device_text + ").");
  } else if (device != value) {
    trim_failed("Unable to program " + label + " Location $" + where + " as it is not blank($" + device_text +
                ").");
  } else {
    write_status_line(label + " Location ($" + where + ") has been programmed ($" + device_text + ").");
  }
}

void program_trim() {
  const TrimSettings trim = trim_settings();
  if (!trim.enabled) return;
  if (!trim.value_set) trim_failed(" Error : Trim value not set.");
  // Has to be refused here, because value_valid lets this kind through.
  if (trim.kind == kTrim32Bit) trim_failed("Error - 32 bit trim not supported.");
  if (!value_valid(trim)) trim_failed(" Error : Trim value is not valid.");
  const algo::module_record& m = algo::loaded_algorithm().module;
  if (!algo::loaded_algorithm().options.running_algorithm)
    algo::load_routine_section(m.entry(algo::kProgramBytesEntry));
  log_blank_line();
  const auto low = static_cast<std::uint8_t>(trim.value);
  // The lowest bit of a nine-bit trim decides whether the second byte carries ftrim_value or 0;
  // the other eight bits form the first byte. 0x155 gives 0xAA with ftrim_value, 0x154 gives 0xAA
  // with 0.
  const auto fine = static_cast<std::uint8_t>((trim.value & 1) != 0 ? trim.ftrim_value : 0);
  switch (trim.kind) {
    case kTrimByte:
      program_trim_location(trim.address, low, "Trim");
      break;
    // High byte at the lower address: 0x1234 puts 0x12 at the address and 0x34 after it.
    case kTrimWord:
      program_trim_location(trim.address, static_cast<std::uint8_t>(trim.value >> 8), "Trim High");
      program_trim_location(trim.address + 1, low, "Trim Low");
      break;
    case kNineBitTrim:
      program_trim_location(trim.address, static_cast<std::uint8_t>(trim.value >> 1), "Trim");
      program_trim_location(trim.second_address, fine, "FTrim");
      break;
    // Bits 8 and 9 of the ADC word move to bits 6 and 7 of the fine byte, and its low byte goes
    // one address below. An ADC word of 0x3A5 adds 0xC0 to the fine byte and stores 0xA5.
    case kNineBitTrimWithAdc:
      program_trim_location(trim.address, static_cast<std::uint8_t>(trim.value >> 1), "Trim");
      program_trim_location(trim.second_address,
                            static_cast<std::uint8_t>(fine | ((trim.adc_trim_word >> 2) & 0xC0)),
                            "FTrim/ADC26H");
      program_trim_location(trim.second_address - 1, static_cast<std::uint8_t>(trim.adc_trim_word), "ADC26L");
      break;
    default:
      break;
  }
}

}  // namespace kv::prog::program
