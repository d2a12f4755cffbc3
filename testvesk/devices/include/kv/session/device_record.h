// One device of the session library's device database. The debug and the
// programming libraries read it by address through the interface-state
// record, so its bytes are a binary interface: packed, with every offset
// checked. Its leading part is the device_struct_type of kv/host_records.h.
//
// The record's arrays count from 1 in the code that uses them: RAM range i
// (1..16), alternative algorithm i (1..10) and algorithm-list entry i (1..10)
// sit at element i - 1; description i (0..10) at element i, 0 being the
// description of the main algorithm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kv/host_record_binding.h"
#include "kv/host_records.h"
#include "kv/packed.h"

namespace kv::session {

inline constexpr std::size_t kMaxRamRanges = 16;
inline constexpr std::size_t kMaxAlternativeAlgorithms = 10;
inline constexpr std::size_t kMaxListedAlgorithms = 10;
inline constexpr std::size_t kDeviceTextLength = 50;

struct KV_PACKED DeviceRecord {
  std::int32_t device_number;
  std::int32_t menu_handle;
  kv_short_string_50 name;
  kv_short_string_50 programming_library;
  kv_short_string_50 flash_algorithm;
  kv_short_string_50 high_speed_flash_algorithm;
  kv_short_string_50 full_simulation_library;
  kv_short_string_50 cpu_simulation_library;
  kv_short_string_50 in_circuit_simulation_library;
  kv_short_string_50 in_circuit_debug_library;
  kv_short_string_50 register_mask;
  std::uint16_t mcu_id;
  std::uint16_t ram_range_count;
  std::uint32_t ram_range_starts[kMaxRamRanges];
  std::uint32_t ram_range_ends[kMaxRamRanges];
  kv_short_string_50 interactive_programming_library;
  kv_short_string_50 special_tag;
  std::uint16_t alternative_algorithm_count;
  kv_short_string_50 alternative_algorithms[kMaxAlternativeAlgorithms];
  kv_short_string_50 alternative_high_speed_algorithms[kMaxAlternativeAlgorithms];
  kv_short_string_50 algorithm_descriptions[kMaxAlternativeAlgorithms + 1];
  kv_short_string_50 communication_interface;
  kv_short_string_255 target_description;
  kv_short_string_255 requested_name;
  kv_short_string_255 reserved_text;
  std::int32_t listed_algorithm_count;
  kv_short_string_255 listed_algorithms[kMaxListedAlgorithms];
  std::uint32_t listed_algorithm_starts[kMaxListedAlgorithms];
  std::uint32_t listed_algorithm_ends[kMaxListedAlgorithms];
  kv_short_string_255 source_file;
  kv_short_string_50 source_section;
};

KV_CHECK_RECORD(DeviceRecord, 6054);
KV_CHECK_OFFSET(DeviceRecord, device_number, 0);
KV_CHECK_OFFSET(DeviceRecord, menu_handle, 4);
KV_CHECK_OFFSET(DeviceRecord, name, 8);
KV_CHECK_OFFSET(DeviceRecord, programming_library, 59);
KV_CHECK_OFFSET(DeviceRecord, flash_algorithm, 110);
KV_CHECK_OFFSET(DeviceRecord, high_speed_flash_algorithm, 161);
KV_CHECK_OFFSET(DeviceRecord, full_simulation_library, 212);
KV_CHECK_OFFSET(DeviceRecord, cpu_simulation_library, 263);
KV_CHECK_OFFSET(DeviceRecord, in_circuit_simulation_library, 314);
KV_CHECK_OFFSET(DeviceRecord, in_circuit_debug_library, 365);
KV_CHECK_OFFSET(DeviceRecord, register_mask, 416);
KV_CHECK_OFFSET(DeviceRecord, mcu_id, 467);
KV_CHECK_OFFSET(DeviceRecord, ram_range_count, 469);
KV_CHECK_OFFSET(DeviceRecord, ram_range_starts, 471);
KV_CHECK_OFFSET(DeviceRecord, ram_range_ends, 535);
KV_CHECK_OFFSET(DeviceRecord, interactive_programming_library, 599);
KV_CHECK_OFFSET(DeviceRecord, special_tag, 650);
KV_CHECK_OFFSET(DeviceRecord, alternative_algorithm_count, 701);
KV_CHECK_OFFSET(DeviceRecord, alternative_algorithms, 703);
KV_CHECK_OFFSET(DeviceRecord, alternative_high_speed_algorithms, 1213);
KV_CHECK_OFFSET(DeviceRecord, algorithm_descriptions, 1723);
KV_CHECK_OFFSET(DeviceRecord, communication_interface, 2284);
KV_CHECK_OFFSET(DeviceRecord, target_description, 2335);
KV_CHECK_OFFSET(DeviceRecord, requested_name, 2591);
KV_CHECK_OFFSET(DeviceRecord, reserved_text, 2847);
KV_CHECK_OFFSET(DeviceRecord, listed_algorithm_count, 3103);
KV_CHECK_OFFSET(DeviceRecord, listed_algorithms, 3107);
KV_CHECK_OFFSET(DeviceRecord, listed_algorithm_starts, 5667);
KV_CHECK_OFFSET(DeviceRecord, listed_algorithm_ends, 5707);
KV_CHECK_OFFSET(DeviceRecord, source_file, 5747);
KV_CHECK_OFFSET(DeviceRecord, source_section, 6003);

// The libraries that know only the leading part read the same bytes.
static_assert(offsetof(device_struct_type, device_name) == offsetof(DeviceRecord, name));
static_assert(offsetof(device_struct_type, ram_range_count) == offsetof(DeviceRecord, ram_range_count));
static_assert(offsetof(device_struct_type, ram_range_starts) == offsetof(DeviceRecord, ram_range_starts));
static_assert(offsetof(device_struct_type, ram_range_ends) == offsetof(DeviceRecord, ram_range_ends));
static_assert(sizeof(device_struct_type) <= sizeof(DeviceRecord));

// Stores the text cut to the capacity (50).
void assign(kv_short_string_50& s, std::string_view text);
using kv::assign;
using kv::text_of;

// What the interface-state record points to, and back.
device_struct_type* as_shared_device(DeviceRecord* record);
const DeviceRecord* device_record_of(const vesk_data_struct& state);

}  // namespace kv::session
