// Requests of the stand-alone-programmer protocol: a command byte and its
// big-endian parameters, built in a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kv/short_str.h"

namespace kv::sap {

ShortStr<1> bool_param(bool value);
ShortStr<1> byte_param(std::uint8_t value);
ShortStr<2> word_param(std::uint16_t value);
ShortStr<4> long_param(std::uint32_t value);
// A length byte, then the characters: nothing for a text the byte cannot count.
std::optional<std::string> text_param(std::string_view text);
// The same with a 0 after the characters, which the length byte counts.
std::optional<std::string> terminated_text_param(std::string_view text);

class CommandStream {
 public:
  explicit CommandStream(std::uint8_t command_byte) : bytes_{command_byte} {}
  CommandStream& add(std::string_view param_bytes);
  CommandStream& add(std::span<const std::uint8_t> raw);
  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
  std::size_t size() const noexcept { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace kv::sap
