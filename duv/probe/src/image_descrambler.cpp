// The de-scrambling of an image's record text.
#include <array>

#include "kv/probe/image_file_format.h"

namespace kv::probe {
namespace {

constexpr std::uint8_t kAddendStep = 0x0D;

// Firmware mode's substitution: an affine map of the byte, which is one to one.
constexpr std::array<std::uint8_t, 256> make_substitution() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned x = 0; x < 256; ++x) table[x] = static_cast<std::uint8_t>(x * 167 + 61);
  return table;
}
constexpr std::array<std::uint8_t, 256> kSubstitution = make_substitution();

}  // namespace

std::uint8_t ImageDescrambler::next(std::uint8_t stored) {
  const std::uint8_t b = mode_ == ImageMode::firmware ? kSubstitution[stored] : stored;
  const auto plain = static_cast<std::uint8_t>((b ^ previous_) - addend_);
  previous_ = stored;
  addend_ = static_cast<std::uint8_t>(addend_ + kAddendStep);
  return plain;
}

}  // namespace kv::probe
