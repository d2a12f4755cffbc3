/*
 * Turns request parameters into the bytes a programmer command carries. Numbers become fixed-size
 * strings with the high byte first, texts get a length byte in front, and CommandStream appends
 * the results in call order. Texts that do not fit the length byte give nullopt, so callers must
 * test before adding.
 */
#include "kv/sap/sap_params.h"

#include "kv/packed.h"

namespace kv::sap {

ShortStr<1> bool_param(bool value) { return byte_param(value ? 1 : 0); }

ShortStr<1> byte_param(std::uint8_t value) {
  const char byte = static_cast<char>(value);
  // The explicit length of 1 keeps a zero byte, which would otherwise end the string.
  return ShortStr<1>(std::string_view(&byte, 1));
}

ShortStr<2> word_param(std::uint16_t value) {
  std::uint8_t bytes[2];
  write_be16(bytes, value);
  return ShortStr<2>(std::string_view(reinterpret_cast<const char*>(bytes), 2));
}

ShortStr<4> long_param(std::uint32_t value) {
  std::uint8_t bytes[4];
  write_be32(bytes, value);
  return ShortStr<4>(std::string_view(reinterpret_cast<const char*>(bytes), 4));
}

std::optional<std::string> text_param(std::string_view text) {
  if (text.size() > 0xFF) return std::nullopt;
  return static_cast<char>(text.size()) + std::string(text);
}

// The length byte counts the closing zero, so the text may have 254 characters at most: "AB"
// becomes 03 41 42 00, while text_param gives 02 41 42.
std::optional<std::string> terminated_text_param(std::string_view text) {
  if (text.size() + 1 > 0xFF) return std::nullopt;
  return static_cast<char>(text.size() + 1) + std::string(text) + '\0';
}

CommandStream& CommandStream::add(std::string_view param_bytes) {
  for (char c : param_bytes) bytes_.push_back(static_cast<std::uint8_t>(c));
  return *this;
}

// `raw` must not point into this stream's own bytes, since the insert may move them.
CommandStream& CommandStream::add(std::span<const std::uint8_t> raw) {
  bytes_.insert(bytes_.end(), raw.begin(), raw.end());
  return *this;
}

}  // namespace kv::sap
