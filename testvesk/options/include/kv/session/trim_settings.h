// Clock trim, preserve ranges and partitioning: what the programming library
// reads from the interface-state record while it programs flash, filled from
// the trim and range lines of the device's flash algorithm file and from the
// host's settings.
//
// Runs under the session library's API lock; nothing else guards the state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kv/host_records.h"
#include "kv/session/algorithm_line.h"
#include "kv/short_str.h"

namespace kv::session {

inline constexpr std::size_t kMaxAlgorithmRanges = 31;

// The messages of the options form, empty when there is none.
enum class FormMessage {
  preserve1_start,
  preserve1_end,
  preserve2_start,
  preserve2_end,
  preserve3_start,
  preserve3_end,
  eeprom_start,
  eeprom_end,
  overlap_1_2,
  overlap_1_3,
  overlap_2_3,
  custom_trim,
};
inline constexpr std::size_t kFormMessageCount = 12;

// What the last algorithm file gave, rebuilt by every Load_Trim_Parameters.
struct AlgorithmSettings {
  std::vector<AddressRange> ranges;  // range i (from 1) at i - 1, at most 31
  std::uint32_t base_address = 0;
  std::uint32_t first_range_start = 0;
  long double trim_low = 0, trim_high = 0, trim_value = 0, trim_reference = 0, divisor = 1;
  bool trim_range_form = false;
  bool partition_capable = false;
  // Once a file said so, for the life of the library.
  bool partition_supported = false;
  std::array<ShortStr255, kFormMessageCount> messages;
};
const AlgorithmSettings& algorithm_settings();
ShortStr255& form_message(FormMessage message);

// DOTRIM and CURRENT_ALGORITHM_INDEX (modulo 10; negative gives 0) from the host.
void Read_Trim_Settings(vesk_data_struct& state);
// Reads the algorithm file of the record's device (or the alternative one)
// and sets the trim-possible flag.
void Load_Trim_Parameters(vesk_data_struct& state);
void Apply_Trim_Parameters(vesk_data_struct& state);
void Compute_Trim_Value(vesk_data_struct& state);
long double Trim_Frequency_Of_Value(vesk_data_struct& state, long double value);
// PRESERVE1..3 from the host when IS_GDB_CONFIG is set.
void Read_Preserve_Settings(vesk_data_struct& state);
void Reset_Programming_Ranges(vesk_data_struct& state);

std::uint32_t Default_Range_Address(std::uint32_t address);
// Rounds to the sector of the algorithm range holding the address (an end
// to the sector's last byte); false when no range holds it or the range has
// no sectors.
bool Snap_To_Sector(std::uint32_t& address, bool end_address);
// Grows range 1 to cover range 2 when they touch; true then.
bool Merge_Ranges(std::uint32_t& start1, std::uint32_t& end1, std::uint32_t start2, std::uint32_t end2);

}  // namespace kv::session
