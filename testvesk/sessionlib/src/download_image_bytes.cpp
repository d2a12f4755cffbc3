/*
 * Walks the records of the download image, classifies their addresses by the selected device's RAM
 * ranges and writes the bytes that are not left to a programmer. All walks share one record
 * cursor, which each rewinds before it starts, so a visitor must not start another walk. The debug
 * mode and device are read from the session core at each question, so answers follow a change of
 * either.
 */
#include "download_image_bytes.h"

#include <algorithm>
#include <vector>

#include "kv/dbinfo/per_core.h"
#include "kv/host_services.h"
#include "kv/probe/firmware_image.h"
#include "kv/session/device_database.h"
#include "kv/session/forwarding.h"
#include "kv/session/session_core.h"

namespace kv::sessionlib {
namespace {

namespace core_ns = kv::session;

bool in_circuit_debug() { return core_ns::session_core().current_debug_mode == core_ns::DUV; }

// Outside in-circuit debug mode every byte qualifies; inside it only RAM bytes do, so a device
// without RAM ranges gets none.
bool to_be_written(std::uint32_t address) { return !in_circuit_debug() || !is_outside_ram_ranges(address); }

const core_ns::DeviceRecord* selected_device() {
  return core_ns::device_by_number(static_cast<std::int32_t>(core_ns::session_core().Current_device_number));
}

// Capped at kMaxRamRanges so that loops over the range arrays stay in bounds. An unknown device
// counts as having no ranges.
std::uint16_t ram_range_count(const core_ns::DeviceRecord* device) {
  if (device == nullptr || device->ram_range_count < 1) return 0;
  return std::min<std::uint16_t>(device->ram_range_count, core_ns::kMaxRamRanges);
}

// False when the target refused the run.
bool write_run(std::uint32_t address, const std::vector<std::uint8_t>& run) {
  std::uint32_t written = 0;
  const auto count = static_cast<std::uint32_t>(run.size());
  if (core_ns::forward_write_bytes(address, run.data(), count, &written) == 0) return true;
  host_error_writeln("Error occured while writing data to memory");
  return false;
}

}  // namespace

// The flush comes first: it turns a run still being collected into a record, which the clear then
// removes. The other way round, that run would survive as a new record.
void clear_download_image() {
  probe::flush_object_block();
  dbinfo::clear_object_records();
}

void for_each_image_record(
    const std::function<void(std::uint32_t, const std::uint8_t*, std::uint16_t)>& visit) {
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  probe::ObjectRun bytes{};
  dbinfo::rewind_object_records();
  while (dbinfo::next_object_record(address, length, bytes)) visit(address, bytes.data(), length);
}

// Empty records are skipped because length - 1 would wrap. A record at 0x100 with 0x10 bytes is
// visited as 0x100 to 0x10F.
bool any_image_record(const std::function<bool(std::uint32_t first, std::uint32_t last)>& visit) {
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  probe::ObjectRun bytes{};
  dbinfo::rewind_object_records();
  while (dbinfo::next_object_record(address, length, bytes))
    if (length != 0 && visit(address, address + (length - 1u))) return true;
  return false;
}

// Asks for one record after a rewind, so it moves the shared cursor. A record of length 0 still
// makes the image non-empty.
bool image_is_empty() {
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  probe::ObjectRun bytes{};
  dbinfo::rewind_object_records();
  return !dbinfo::next_object_record(address, length, bytes);
}

// Both ends are inclusive. A range 0x80 to 0xFF is touched by 0x70 to 0x80, since 0x80 <= 0x80 and
// 0x70 <= 0xFF.
bool touches_ram_ranges(std::uint32_t first, std::uint32_t last) {
  const core_ns::DeviceRecord* device = selected_device();
  for (std::uint16_t i = 0; i < ram_range_count(device); ++i)
    if (device->ram_range_starts[i] <= last && first <= device->ram_range_ends[i]) return true;
  return false;
}

bool is_outside_ram_ranges(std::uint32_t address) {
  const core_ns::DeviceRecord* device = selected_device();
  if (ram_range_count(device) == 0) return true;
  return !touches_ram_ranges(address, address);
}

bool image_has_flash_bytes() {
  return any_image_record([](std::uint32_t first, std::uint32_t last) {
    // The counter is 64 bits wide so that the loop ends when last is 0xFFFFFFFF; a 32-bit one
    // would wrap to 0.
    for (std::uint64_t at = first; at <= last; ++at)
      if (is_outside_ram_ranges(static_cast<std::uint32_t>(at))) return true;
    return false;
  });
}

bool image_has_ram_bytes() {
  return any_image_record([](std::uint32_t first, std::uint32_t last) {
    return ram_range_count(selected_device()) != 0 && touches_ram_ranges(first, last);
  });
}

bool write_non_flash_bytes() {
  bool all_written = true;
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  probe::ObjectRun bytes{};
  dbinfo::rewind_object_records();
  while (dbinfo::next_object_record(address, length, bytes)) {
    // In-circuit debug mode writes only RAM bytes: a record of flash bytes alone has none.
    if (in_circuit_debug() && (length == 0 || !touches_ram_ranges(address, address + (length - 1u))))
      continue;
    // Collects neighbouring bytes to write them in one call. In debug mode, with RAM starting at
    // 0x82, a record of four bytes at 0x80 gives one run of two bytes with run_start 0x82. Runs
    // never join across records.
    std::vector<std::uint8_t> run;
    std::uint32_t run_start = 0;
    for (std::uint16_t i = 0; i <= length; ++i) {
      // False at i == length too, so a run reaching the record's end is written by the same branch
      // as one cut short by a flash byte. The test on i also keeps bytes[i] inside the record.
      const bool more = i < length && to_be_written(address + i);
      if (more) {
        if (run.empty()) run_start = address + i;
        run.push_back(bytes[i]);
        continue;
      }
      if (run.empty()) continue;
      if (!write_run(run_start, run)) {
        all_written = false;
        // Other modes go on with the remaining runs and report the failure at the end.
        if (in_circuit_debug()) return false;
      }
      run.clear();
    }
  }
  return all_written;
}

}  // namespace kv::sessionlib
