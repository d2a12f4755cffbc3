// The algorithm file's trim and range lines and the settings built on them.
#include "kv/session/trim_settings.h"

#include <cmath>
#include <fstream>

#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/session/description_paths.h"
#include "kv/session/device_record.h"
#include "kv/session/option_fields.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::session {
namespace {

AlgorithmSettings& settings() {
  static UnitState<AlgorithmSettings> s;
  return *s;
}

// Pascal's Round(x) <> 0: ties go to the even neighbour, so 0.5 is still 0.
bool rounds_to_non_zero(long double x) { return std::fabs(x) > 0.5L; }

// Two things outlive a reload: partition support, once seen, and the messages, since the form's
// defaults button reloads the file between two showings. The rest returns to its defaults,
// including a divisor of 1.
void reset_for_load(AlgorithmSettings& s) {
  const bool partition_supported = s.partition_supported;
  const std::array<ShortStr255, kFormMessageCount> messages = s.messages;
  s = AlgorithmSettings{};
  s.partition_supported = partition_supported;
  s.messages = messages;
}

// The algorithm file of the record: the user's alternative file, else the
// device's algorithm (or its alternative k) beside its description file.
std::string algorithm_file(vesk_data_struct& state) {
  if (use_alternative_algorithm(state) != 0) {
    const std::string path(text_of(alternative_algorithm_path(state)));
    // An alternative file that does not exist is passed over, and the device's own algorithm is
    // used.
    if (valid_file_exists(path)) return path;
  }
  const DeviceRecord* device = device_record_of(state);
  if (device == nullptr) return {};
  const std::uint8_t k = algorithm_index(state);
  // An index the device has no alternative for reads the main algorithm.
  const kv_short_string_50& name = (k >= 1 && k <= kMaxAlternativeAlgorithms)
                                       ? device->alternative_algorithms[k - 1]
                                       : device->flash_algorithm;
  const std::string folder = just_pathname(text_of(device->source_file)).str();
  // The name is looked up in the folder of the device's description file; if it is not found, the
  // empty path means that no file is read.
  return file_inside_folder(folder, text_of(name)).value_or(std::string());
}

// The high limit selects the divisor, with a tolerance below 1: 40000000 takes 1024 and 20000000
// takes 512, and both give a high limit of 39062.5.
void apply_trim_range(AlgorithmSettings& s, const AlgorithmLine& line) {
  s.trim_low = line.low;
  s.trim_high = line.high;
  s.trim_reference = line.reference;
  if (std::fabs(s.trim_high - 40000000.0L) < 1) {
    s.divisor = 1024;
  } else if (std::fabs(s.trim_high - 20000000.0L) < 1) {
    s.divisor = 512;
  } else {
    // For another high limit both limits become 0. Load_Trim_Parameters needs low < high, so
    // trimming stays impossible even if a trim value line follows.
    s.trim_value = s.trim_high = s.trim_low = 0;
  }
  s.trim_low /= s.divisor;
  s.trim_high /= s.divisor;
  s.trim_range_form = true;
}

void apply_line(AlgorithmSettings& s, const AlgorithmLine& line) {
  switch (line.kind) {
    case AlgorithmLineKind::trim_value:
      s.trim_value = line.number;
      break;
    case AlgorithmLineKind::base_address:
      s.base_address = line.number;
      break;
    case AlgorithmLineKind::address_range:
      // Leaves the case before the type test, so a range past the 31st cannot make the device
      // partition capable either.
      if (s.ranges.size() == kMaxAlgorithmRanges) break;
      s.ranges.push_back(line.range);
      // The base is added as the range is read, so a base address line affects only the ranges
      // after it.
      s.ranges.back().start += s.base_address;
      s.ranges.back().end += s.base_address;
      if (line.range.type == 1) s.partition_capable = true;
      break;
    case AlgorithmLineKind::trim_range:
      apply_trim_range(s, line);
      break;
    case AlgorithmLineKind::ics_range:
      s.trim_low = line.low;
      s.trim_high = line.high;
      s.trim_reference = line.reference;
      // Selects the other pair of conversion formulas. Where a file has both kinds of range line,
      // the later one decides.
      s.trim_range_form = false;
      break;
    case AlgorithmLineKind::partition_support:
      s.partition_supported = true;
      break;
    case AlgorithmLineKind::other:
      break;
  }
}

void read_algorithm_file(AlgorithmSettings& s, const std::string& path) {
  // A file that cannot be opened yields no lines, and the settings keep their defaults.
  std::ifstream in(path, std::ios::binary);
  std::string raw;
  std::size_t number = 0;
  while (std::getline(in, raw)) {
    ++number;
    const AlgorithmLine line = parse_algorithm_line(raw);
    if (!line.problem.empty() && debug_log_active()) {
      debug_log(path + ":" + std::to_string(number) + ": " + line.problem);
    }
    // A line with a problem is applied as well, with 0 for the fields that failed; its text goes
    // only to the debug log.
    apply_line(s, line);
  }
}

}  // namespace

const AlgorithmSettings& algorithm_settings() { return settings(); }

// The reference stays valid across a reload, because reset_for_load assigns into the same object.
ShortStr255& form_message(FormMessage message) {
  return settings().messages[static_cast<std::size_t>(message)];
}

void Read_Trim_Settings(vesk_data_struct& state) {
  state.do_trim = host_read_setting_boolean("", "KVDEBUG", "DOTRIM", false) ? 1 : 0;
  const std::int32_t index = host_read_setting_integer("", "KVDEBUG", "CURRENT_ALGORITHM_INDEX", 0);
  // The sign is tested first because % keeps it in C++: -3 % 10 is -3, which would become 253 as a
  // byte. An index of 13 gives 3.
  algorithm_index(state) = static_cast<std::uint8_t>(index < 0 ? 0 : index % 10);
}

void Load_Trim_Parameters(vesk_data_struct& state) {
  AlgorithmSettings& s = settings();
  reset_for_load(s);
  const std::string path = algorithm_file(state);
  if (!path.empty()) read_algorithm_file(s, path);
  // The range already includes the base, so this start is absolute.
  if (!s.ranges.empty()) s.first_range_start = s.ranges.front().start;

  // With no file, or no range line, both limits are 0 and the strict comparison fails. The
  // non-zero reference also protects the division below.
  const bool possible =
      s.trim_low < s.trim_high && rounds_to_non_zero(s.trim_reference) && rounds_to_non_zero(s.trim_value);
  trim_possible(state) = possible ? 1 : 0;
  if (!possible) return;
  // Turns the file's raw value into a frequency, once per load, since it overwrites its own input.
  // With raw 1000, reference 40000 and divisor 1024 the range form gives 39062.5; the other form
  // turns 1000000 with reference 32 into 31250.
  s.trim_value =
      s.trim_range_form ? s.trim_value * s.trim_reference / s.divisor : s.trim_value / s.trim_reference;
}

// Copies the loaded values into the record. When trimming is impossible the record's trim fields
// keep their earlier values and only the custom trim is switched off.
void Apply_Trim_Parameters(vesk_data_struct& state) {
  Load_Trim_Parameters(state);
  if (trim_possible(state) == 0) {
    state.custom_trim = 0;
    return;
  }
  const AlgorithmSettings& s = settings();
  set_trim(state, TrimField::range_low, s.trim_low);
  set_trim(state, TrimField::range_high, s.trim_high);
  set_trim(state, TrimField::reference, s.trim_reference);
  set_trim(state, TrimField::value, s.trim_value);
}

// The inverse of the conversion in Load_Trim_Parameters: 39062.5 * 1024 / 40000 gives 1000 again.
// It uses the settings of the last load and does not read the file itself.
void Compute_Trim_Value(vesk_data_struct& state) {
  const AlgorithmSettings& s = settings();
  // The reference is not 0 whenever the trim is possible.
  if (trim_possible(state) == 0 || !rounds_to_non_zero(s.trim_reference)) return;
  const long double requested = get_trim(state, TrimField::requested_frequency);
  set_trim(state, TrimField::value_to_program,
           s.trim_range_form ? requested * s.divisor / s.trim_reference : requested * s.trim_reference);
}

// Reloads the algorithm file on each call and so also refreshes the record's trim fields. The
// result is 0 when trimming is impossible.
long double Trim_Frequency_Of_Value(vesk_data_struct& state, long double value) {
  Apply_Trim_Parameters(state);
  if (trim_possible(state) == 0) return 0;
  const AlgorithmSettings& s = settings();
  return value * s.trim_reference / s.divisor;
}

void Read_Preserve_Settings(vesk_data_struct& state) {
  if (!host_read_setting_boolean("", "KVDEBUG", "IS_GDB_CONFIG", false)) return;
  // Comes from the last load, so Load_Trim_Parameters has to run for this device first.
  const std::uint32_t base = settings().base_address;
  PreserveRanges ranges(state);
  for (int n = 1; n <= 3; ++n) {
    vesk_preserve_range_type& range = ranges[n];
    const std::string key = "PRESERVE" + std::to_string(n);
    // The defaults are absolute like the settings, so an absent key keeps the range.
    const auto start = static_cast<std::uint32_t>(host_read_setting_integer(
        "", "KVDEBUG", key + "_START", static_cast<std::int32_t>(range.start + base)));
    const auto end = static_cast<std::uint32_t>(
        host_read_setting_integer("", "KVDEBUG", key + "_END", static_cast<std::int32_t>(range.end + base)));
    range.enabled = host_read_setting_boolean("", "KVDEBUG", key + "_ACTIVE", range.enabled != 0) ? 1 : 0;
    // The host gives absolute addresses and the record keeps them relative: with base 0x10000000,
    // 0x10000400 is stored as 0x400.
    range.start = start - base;
    range.end = end - base;
  }
}

void Reset_Programming_Ranges(vesk_data_struct& state) {
  // Has to come first: the range start and the default frequency used below both come from this
  // load.
  Apply_Trim_Parameters(state);
  PreserveRanges ranges(state);
  for (int n = 1; n <= 3; ++n) {
    ranges[n].start = ranges[n].end = settings().first_range_start;
    ranges[n].enabled = 0;
  }
  if (trim_possible(state) != 0) {
    // The file's own frequency becomes the requested one; without a possible trim the earlier
    // request stays.
    set_trim(state, TrimField::requested_frequency, get_trim(state, TrimField::value));
  }
}

// Treats 0 as not given and puts the start of the first range in its place, with the base taken
// off.
std::uint32_t Default_Range_Address(std::uint32_t address) {
  if (address != 0) return address;
  return settings().first_range_start - settings().base_address;
}

bool Snap_To_Sector(std::uint32_t& address, bool end_address) {
  const AlgorithmSettings& s = settings();
  // The caller's address is changed here even if the search below fails.
  if (address == 0) address = s.first_range_start;
  for (const AddressRange& range : s.ranges) {
    // Both ends belong to the range, and the first match in file order decides.
    if (range.start > address || address > range.end) continue;
    // The mask's clear low bits give the sector size; a range without a
    // mask has no sectors to snap to.
    const std::uint32_t sector_size = 0u - range.sector_mask;
    if (sector_size == 0) return false;
    // Sectors are counted from address 0, not from the start of the range. With mask 0xFFFFFC00
    // the size is 0x400, so 0x1234 goes down to 0x1000, and as an end address up to 0x13FF.
    address -= address % sector_size;
    // If the range begins inside a sector, rounding down would leave it, so a start address stops
    // at the range's first byte.
    if (range.start > address && !end_address) {
      address = range.start;
    } else if (end_address) {
      address += sector_size - 1;
    }
    return true;
  }
  return false;
}

// The ranges must share at least one address: 0x1000-0x13FF and 0x1400-0x17FF are neighbours and
// stay apart. Without an overlap the first range is unchanged.
bool Merge_Ranges(std::uint32_t& start1, std::uint32_t& end1, std::uint32_t start2, std::uint32_t end2) {
  const auto within = [](std::uint32_t x, std::uint32_t low, std::uint32_t high) {
    return low <= x && x <= high;
  };
  bool overlap = false;
  if (within(start2, start1, end1)) {
    overlap = true;
    end1 = std::max(end1, end2);
  }
  if (within(end2, start1, end1)) {
    overlap = true;
    start1 = std::min(start1, start2);
  }
  // Needed when range 2 encloses range 1, where neither of its ends lies inside. For 0x1400-0x17FF
  // within 0x1000-0x1FFF this test raises the end to 0x1FFF, and the next, using that new end,
  // lowers the start to 0x1000.
  if (within(start1, start2, end2)) {
    overlap = true;
    end1 = std::max(end1, end2);
  }
  if (within(end1, start2, end2)) {
    overlap = true;
    start1 = std::min(start1, start2);
  }
  return overlap;
}

}  // namespace kv::session
