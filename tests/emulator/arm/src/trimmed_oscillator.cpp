/*
 * Places two byte-wide trim registers over an optional inner bus: an access touching either one is
 * served here in full, and others go to the inner bus or fail when there is none.
 */
#include "kvemu/arm/trimmed_oscillator.h"

namespace kvemu::arm {

std::uint8_t* TrimmedOscillator::register_at(std::uint32_t address) {
  if (address == config_.trim_address) return &trim_;
  if (address == config_.fine_trim_address) return &fine_trim_;
  return nullptr;
}

bool TrimmedOscillator::touches_registers(std::uint32_t address, unsigned size) const {
  // Unsigned wrap makes one comparison enough. For address 0x100 and size 4, a register at 0x103
  // gives 3 and is inside, while one at 0xFF wraps to a huge value.
  const auto inside = [&](std::uint32_t r) { return r - address < size; };
  return inside(config_.trim_address) || inside(config_.fine_trim_address);
}

// The registers' word reads their bytes, with zeros in the others.
bool TrimmedOscillator::read(std::uint32_t address, unsigned size, std::uint32_t& value) {
  if (!touches_registers(address, size)) return inner_ != nullptr && inner_->read(address, size, value);
  value = 0;
  for (unsigned k = 0; k < size; ++k)
    if (const std::uint8_t* r = register_at(address + k)) value |= static_cast<std::uint32_t>(*r) << (8 * k);
  return true;
}

bool TrimmedOscillator::write(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (!touches_registers(address, size)) return inner_ != nullptr && inner_->write(address, size, value);
  for (unsigned k = 0; k < size; ++k) {
    std::uint8_t* r = register_at(address + k);
    // Bytes beside the registers are dropped and do not reach the inner bus.
    if (r == nullptr) continue;
    *r = static_cast<std::uint8_t>(value >> (8 * k));
    // Rewriting the same trim value counts as well; fine trim writes do not.
    if (r == &trim_) ++trim_writes_;
  }
  return true;
}

}  // namespace kvemu::arm
