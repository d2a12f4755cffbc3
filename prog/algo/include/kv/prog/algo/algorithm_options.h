// What an algorithm file's keyword header and user-function lines set: the
// options, their tables with the engine's capacities, and the records the
// command handlers read. Every keyword read starts from AlgorithmOptions{}.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kv/packed.h"
#include "kv/prog/object_image.h"
#include "kv/short_str.h"

namespace kv::prog::algo {

inline constexpr std::size_t kPreserveRangeCapacity = 15;
inline constexpr std::size_t kTestValueCapacity = 24;
inline constexpr std::size_t kMoveCapacity = 16;
inline constexpr std::size_t kKeepoutCapacity = 16;
inline constexpr std::size_t kBlockingCapacity = 16;
inline constexpr std::size_t kAddressRangeCapacity = 32;
// The classic routine table has 24 entries: forced entries beyond it have no place.
inline constexpr std::uint32_t kRoutineTableEntries = 24;
inline constexpr std::size_t kParameterWords = 8;
inline constexpr std::size_t kUserFunctionCapacity = 6;

inline constexpr std::uint32_t kDefaultTimeoutMicroseconds = 10'000'000;

struct AddressRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool operator==(const AddressRange&) const = default;
};

struct PreserveRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::vector<std::uint8_t> saved;
  bool all_bytes_erased = false;
};

struct BlockingMaskRange {
  std::int32_t mask = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool operator==(const BlockingMaskRange&) const = default;
};

enum TTestValCmpType : std::uint8_t { comptypeByte = 0, comptypeByteWithAccess = 1 };

struct KV_PACKED test_value_record {
  std::uint8_t kind;
  std::int32_t address;
  std::int32_t mask;
  std::int32_t value;
  std::uint8_t dialog_type;
  std::uint16_t buttons;
  std::int32_t answer;
  std::uint8_t message_length;
  char message[255];
};
KV_CHECK_RECORD(test_value_record, 276);
KV_CHECK_OFFSET(test_value_record, buttons, 14);
KV_CHECK_OFFSET(test_value_record, message_length, 20);

struct UserFunctionParameter {
  std::uint16_t kind = 0;
  ShortStr<10> label;
  std::uint32_t minimum = 0;
  std::uint32_t maximum = 0;
};

struct user_function_record {
  ShortStr<22> name;
  ShortStr<2> letters;
  std::array<UserFunctionParameter, 3> parameters;
  ShortStr255 description;
  bool reset_on_use = false;
  bool stop_on_use = false;
};

struct AddressPaging {
  bool on = false;
  std::uint32_t select_mask = 0;
  std::uint32_t offset_mask = 0xFFFFFFFF;
  std::uint32_t page_offset = 0;
};

struct TrimRequest {
  std::uint32_t trim_register = 0;
  std::uint32_t fine_trim_register = 0;
  std::uint8_t fine_trim_mask = 0;
  std::uint32_t trim_store = 0;
  std::uint32_t fine_trim_store = 0;
  std::uint32_t target_frequency = 0;
};

struct AlgorithmOptions {
  bool running_algorithm = false;
  bool no_byte_writes = false;
  bool speed_shift_after_enable = false;
  std::uint32_t running_timeout_us = kDefaultTimeoutMicroseconds;
  std::uint32_t erase_timeout_us = kDefaultTimeoutMicroseconds;
  bool serialize_allowed = true;
  bool crc_allowed = true;
  bool no_individual_writes = false;
  bool no_base_address = false;
  std::optional<std::uint32_t> file_base_address;
  bool buffering = true;
  MoveTable moves;
  std::vector<PreserveRange> preserve_ranges;
  std::vector<AddressRange> crc_keepout_ranges;
  std::vector<AddressRange> verify_keepout_ranges;
  std::vector<test_value_record> test_values;
  bool preserve_partition = false;
  bool always_reset_on_erase = false;
  bool do_mass_erase_and_reset = false;
  std::vector<AddressRange> address_ranges;
  std::vector<BlockingMaskRange> blocking_masks;
  bool blocking_table_given = false;
  std::uint32_t boundary_mask = 0xFFFFFFFF;
  bool boundary_mask_given = false;
  bool short_table = false;
  // Entry k at index k - 1; the table is taken from here when any was forced.
  std::array<std::uint32_t, kRoutineTableEntries> forced_entries{};
  bool forced_table = false;
  bool use_table_key = false;
  bool blank_module_only = false;
  bool do_not_expand_buffer_size = false;
  std::uint8_t set_timing_count = 0;
  AddressPaging paging;
  std::optional<std::uint32_t> section_mask;
  bool programming_also_does_verify = false;
  bool fixed_address_read = false;
  std::array<std::optional<std::uint32_t>, kParameterWords> parameter_words{};
  bool no_timing_test = false;
  std::optional<TrimRequest> trim;
};

// The mask of the first blocking entry holding the address; without one, 1
// when the module has no program-bytes routine and 0 when it has one.
std::uint32_t blocking_mask_for_address(const AlgorithmOptions& options, std::uint32_t program_bytes_routine,
                                        std::uint32_t address);

}  // namespace kv::prog::algo
