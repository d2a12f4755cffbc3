// The vocabulary of the debugger command language: two keyword tables that
// map keywords to command numbers. The target-command table holds the
// numbers below 1180 (the target command interpreter serves them), the
// UI-command table 1180 to 1252. A record's keyword field is a flag
// character ("_" for almost all, "/" for two, none for a few) and the
// keyword, blank-padded to 16 characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kv::command {

inline constexpr std::size_t kKeywordFieldWidth = 16;
inline constexpr std::size_t kTargetCommandCount = 184;
inline constexpr std::size_t kUiCommandCount = 107;
inline constexpr std::int32_t kFirstUiCommand = 1180;
inline constexpr std::int32_t kLastUiCommand = 1252;
// The number of a record index past the end of a table.
inline constexpr std::int32_t kNoSuchRecordNumber = 16384;

struct KeywordRecord {
  std::array<char, kKeywordFieldWidth> field{};
  std::int32_t number = 0;

  constexpr std::string_view padded_field() const { return {field.data(), field.size()}; }
  // The field without its padding blanks.
  constexpr std::string_view keyword() const {
    std::string_view text = padded_field();
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

std::span<const KeywordRecord> target_command_table();
std::span<const KeywordRecord> ui_command_table();

// Record `index` (1-based) of a table: the keyword field with its flag and
// padding, and the number. Past the end: 16 blanks and 16384.
std::string_view get_target_command_name(std::size_t index);
std::int32_t get_target_command_number(std::size_t index);
std::string_view get_ui_command_name(std::size_t index);
std::int32_t get_ui_command_number(std::size_t index);

}  // namespace kv::command
