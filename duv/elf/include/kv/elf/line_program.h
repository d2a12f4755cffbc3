// The line-number programs of ".debug_line" (versions 2 to 4): each unit's
// header, its source files registered with the database, and the state
// machine whose rows become line records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::elf {

struct ElfReader;

struct state_register_header_type {
  std::int32_t srh_unit_length = 0;
  bool srh_offset_64 = false;
  std::uint16_t srh_version = 0;
  std::uint32_t srh_header_length = 0;
  std::uint8_t srh_minimum_instruction_length = 0;
  std::uint8_t srh_maximum_operations_per_instruction = 1;
  std::uint8_t srh_default_is_stmt = 0;
  std::int8_t srh_line_base = 0;
  std::uint8_t srh_line_range = 0;
  std::uint8_t srh_opcode_base = 0;
  std::uint8_t srh_address_size_from_debug_info = 4;
  std::vector<std::uint8_t> srh_standard_opcode_lengths;
  std::vector<std::string> srh_include_directories;  // at most 255 characters each
  // The five file lists run in parallel; program file n is element n - 1.
  std::vector<std::string> srh_file_names;
  std::vector<std::int32_t> srh_directory_index;
  std::vector<std::int32_t> srh_time;
  std::vector<std::int32_t> srh_length;
  std::vector<std::int32_t> srh_kelvane_internal_file_number;
};

// Runs the program of every unit that names one (its statement-list offset
// not negative) into the current core's database. Failures set the load
// error code and stop the run; what was registered before stays.
void ANALYZE_DEBUG_LINE(ElfReader& reader);

// A program's file name as the database gets it: "\" made "/", and a bare
// name (or one starting with ".") that is the unit's own name qualified with
// the unit's compilation directory.
void qualify_line_file_name(std::string& name, std::size_t max_length, std::uint32_t unit);

}  // namespace kv::elf
