// The serial number file that CS names: one line of hexadecimal fields (the
// character count, the address PS writes at, then highest, current and
// after-highest value of every character, and an optional L for reverse
// order), and the odometer that advances the number after each part.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::prog {

inline constexpr std::size_t kMaxSerialCharacters = 16;
// How a character outside 32..126 shows in the display text.
inline constexpr char kUnprintableSerialCharacter = static_cast<char>(130);

struct SerialCharacter {
  std::uint8_t highest = 0;
  std::uint8_t current = 0;
  std::uint8_t after_highest = 0;
};

struct SerialNumberState {
  std::uint32_t address = 0;
  std::uint8_t length = 0;
  std::array<SerialCharacter, kMaxSerialCharacters> characters{};
  bool forward_order = true;

  // The current values as text.
  std::string display_text() const;
};

// The state the file's first line gives; nothing when a field does not read
// or the count is outside 1..16.
std::optional<SerialNumberState> parse_serial_file(std::string_view text);
// The file read as a regular file (no device, no pipe) of sensible size;
// nothing when it cannot be read or does not parse.
std::optional<SerialNumberState> read_serial_file(const std::string& path);

// One step of the odometer, last character first; false when every
// character was at its highest (the number is then past its end).
bool next_serial_number(SerialNumberState& state);

}  // namespace kv::prog
