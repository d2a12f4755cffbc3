// The log scrambler: c = ((p XOR key) + step) mod 256; after each byte the key
// is rotated and mixed with the scrambled byte and the step grows by the clear
// byte, so every byte depends on all bytes before it since the last reset.
#include <string>

#include "kv/trace_log.h"

namespace kv {
namespace {

std::uint8_t rotate_left_3(std::uint8_t v) { return static_cast<std::uint8_t>((v << 3) | (v >> 5)); }

}  // namespace

void LogScrambler::reset() noexcept {
  key_ = kInitialKey;
  step_ = kInitialStep;
}

void LogScrambler::advance(std::uint8_t clear, std::uint8_t scrambled) noexcept {
  key_ = static_cast<std::uint8_t>(rotate_left_3(key_) ^ scrambled);
  step_ = static_cast<std::uint8_t>(step_ + 0x3D + clear);
}

std::uint8_t LogScrambler::scramble(std::uint8_t clear) noexcept {
  auto scrambled = static_cast<std::uint8_t>((clear ^ key_) + step_);
  advance(clear, scrambled);
  return scrambled;
}

std::uint8_t LogScrambler::unscramble(std::uint8_t scrambled) noexcept {
  auto clear = static_cast<std::uint8_t>(static_cast<std::uint8_t>(scrambled - step_) ^ key_);
  advance(clear, scrambled);
  return clear;
}

std::string unscramble_log(std::string_view file_bytes) {
  LogScrambler scrambler;
  std::string clear(file_bytes.size(), '\0');
  for (std::size_t i = 0; i < file_bytes.size(); ++i)
    clear[i] = static_cast<char>(scrambler.unscramble(static_cast<std::uint8_t>(file_bytes[i])));
  return clear;
}

}  // namespace kv
