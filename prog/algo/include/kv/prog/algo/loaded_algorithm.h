// The algorithm that CM selected: its file, the options its header set, the
// user functions, and the module_record every command handler works on.
// One per library copy.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kv/prog/algo/algorithm_options.h"
#include "kv/prog/algo/user_function_reader.h"

namespace kv::prog::algo {

inline constexpr std::uint32_t kClassicTableEntries = 18;

struct module_record {
  std::uint32_t base_address = 0;
  std::uint32_t module_start = 0;
  std::uint32_t module_size = 0;
  std::uint32_t algorithm_address = 0;
  std::uint32_t stack_pointer = 0;
  std::uint32_t buffer_address = 0;
  std::uint32_t buffer_size = 0;
  std::uint32_t second_buffer_address = 0;
  std::uint32_t second_buffer_size = 0;
  std::uint32_t entry_point = 0;
  std::uint16_t header_version = 0;
  // Entry k at index k - 1.
  std::array<std::uint32_t, kRoutineTableEntries> routine_table{};
  std::uint32_t clock_value = 0;
  std::uint8_t command_list_count = 0;
  std::uint32_t command_list_address = 0;
  bool module_selected = false;

  std::uint32_t entry(std::uint32_t k) const { return routine_table[k - 1]; }
};

// Classic routine-table entries by number.
enum RoutineEntry : std::uint32_t {
  kStackEntry = 1,
  kBufferAddressEntry = 2,
  kBufferSizeEntry = 3,
  kModuleStartEntry = 4,
  kModuleSizeEntry = 5,
  kBlankByteEntry = 6,
  kBlankWordEntry = 7,
  kEraseBytesEntry = 8,
  kEraseWordsEntry = 9,
  kEraseModuleEntry = 10,
  kProgramBytesEntry = 11,
  kProgramWordsEntry = 12,
  kInitialisationEntry = 15,
  kReservedEntry = 16,
  kBeforeReadEntry = 17,
  kAfterReadEntry = 18,
};

struct LoadedAlgorithm {
  std::string file_name;
  std::uint32_t cm_base_address = 0;
  bool cm_base_address_given = false;
  AlgorithmOptions options;
  UserFunctionRead user_functions;
  module_record module;
  // Set by the handlers around a reload: the CM line is not read again.
  bool reload = false;
  // Set by the erase and unlock paths around a reload: preserve ranges, trim
  // state and partition value survive the keyword read.
  bool keep_preserved = false;
  std::uint32_t partition_value = 0;
  // FFFFFFFF: RE asks init_prg for the chip reset only.
  std::uint32_t algorithm_address_marker = 0;
  std::int64_t last_keyword_read_us = 0;
  std::int64_t total_keyword_read_us = 0;
  // Data commands assemble their block here: buffer size + 64 bytes.
  std::vector<std::uint8_t> staging_area;
  // The section the code load writes, with code sections in force.
  std::optional<std::uint32_t> current_section;
};

LoadedAlgorithm& loaded_algorithm();

// How long a classic routine or a SET_PC_AND_RUN= run may take to halt: a
// routine that never halts ends its wait instead of hanging the command.
inline std::uint32_t routine_timeout_ms() { return loaded_algorithm().options.running_timeout_us / 1000; }

// A user address of the module as the target sees it.
inline std::uint32_t module_address(const module_record& module, std::uint32_t user_address) {
  return user_address - module.base_address + module.module_start;
}
inline std::uint32_t user_address(const module_record& module, std::uint32_t module_address) {
  return module_address - module.module_start + module.base_address;
}

}  // namespace kv::prog::algo
