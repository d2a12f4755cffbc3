/*
 * Reads a serial number with its target address from a one-line hexadecimal file, shows it as text
 * and steps it to the next number. Each character carries its own highest value and the value it
 * wraps to, so counting works like an odometer with a separate range per position.
 */
#include "kv/prog/serial_number_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

namespace kv::prog {
namespace {

// A serial file is one short line; anything much longer is not one.
constexpr std::size_t kMaxSerialFileBytes = 4096;

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Exactly `digits` hexadecimal digits at `at` (from_chars alone would take fewer).
template <typename Number>
bool read_hex_field(std::string_view text, std::size_t& at, std::size_t digits, Number& value) {
  // On failure neither the position nor the value changes; the position advances only past a
  // complete field.
  if (at + digits > text.size()) return false;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (!is_hex_digit(text[i])) return false;
  }
  std::from_chars(text.data() + at, text.data() + at + digits, value, 16);
  at += digits;
  return true;
}

}  // namespace

std::string SerialNumberState::display_text() const {
  std::string text;
  for (std::uint8_t i = 0; i < length; ++i) {
    const std::uint8_t c = characters[i].current;
    text += c >= 32 && c <= 126 ? static_cast<char>(c) : kUnprintableSerialCharacter;
  }
  return text;
}

std::optional<SerialNumberState> parse_serial_file(std::string_view text) {
  text = text.substr(0, text.find_first_of("\r\n"));
  SerialNumberState state;
  std::size_t at = 0;
  std::uint8_t count = 0;
  // The count is checked before it bounds the loop that indexes characters. For example,
  // 0100001000393130 means one character, address 0x1000, highest '9', current '1' and '0' after
  // the highest.
  if (!read_hex_field(text, at, 2, count) || count == 0 || count > kMaxSerialCharacters) return std::nullopt;
  if (!read_hex_field(text, at, 8, state.address)) return std::nullopt;
  state.length = count;
  for (std::uint8_t i = 0; i < count; ++i) {
    SerialCharacter& c = state.characters[i];
    if (!read_hex_field(text, at, 2, c.highest) || !read_hex_field(text, at, 2, c.current) ||
        !read_hex_field(text, at, 2, c.after_highest)) {
      return std::nullopt;
    }
  }
  // Forward order is the default; only an L right after the last character's fields turns it off.
  state.forward_order = !(at < text.size() && (text[at] == 'L' || text[at] == 'l'));
  return state;
}

std::optional<SerialNumberState> read_serial_file(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, before fstat can reject it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    text.resize(kMaxSerialFileBytes);
    const ssize_t got = ::read(fd, text.data(), text.size());
    // A failed read leaves empty text, which the parser rejects for lack of a count.
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(fd);
  return parse_serial_file(text);
}

bool next_serial_number(SerialNumberState& state) {
  // The last character counts fastest: with range '0' to '9', "19" becomes "20". When every
  // position wraps, the result is false and the state already holds the wrapped values.
  for (std::size_t i = state.length; i-- > 0;) {
    SerialCharacter& c = state.characters[i];
    if (c.current != c.highest) {
      ++c.current;
      return true;
    }
    c.current = c.after_highest;
  }
  return false;
}

}  // namespace kv::prog
