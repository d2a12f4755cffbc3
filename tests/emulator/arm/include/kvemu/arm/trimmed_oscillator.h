// An internal oscillator whose frequency follows its trim registers, as a
// bus overlay: an 8-bit trim register and a fine-trim register (its mask
// bits are the fine trim) answer at their addresses, every other access goes
// on to the inner bus. megahertz() is the frequency the curve gives for the
// 9-bit trim (trim << 1 | fine), so a clocked core can run at it:
//
//   auto oscillator = std::make_shared<TrimmedOscillator>(config);
//   core_config.clocked->megahertz = [o = oscillator.get()] { return o->megahertz(); };
//   oscillator->set_inner(core);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kvemu/arm/debug_bus.h"

namespace kvemu::arm {

struct OscillatorConfig {
  std::uint32_t trim_address = 0x40048000;
  std::uint32_t fine_trim_address = 0x40048001;
  std::uint8_t fine_trim_mask = 0x01;
  std::uint8_t trim = 0x80;
  std::uint8_t fine_trim = 0;
  // MHz by 9-bit trim value.
  std::function<double(std::uint16_t trim9)> curve;
};

class TrimmedOscillator : public DebugBus {
 public:
  explicit TrimmedOscillator(OscillatorConfig config)
      : config_(std::move(config)), trim_(config_.trim), fine_trim_(config_.fine_trim) {}

  void set_inner(std::shared_ptr<DebugBus> inner) { inner_ = std::move(inner); }
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override;
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override;

  double megahertz() const { return config_.curve(trim9()); }
  std::uint16_t trim9() const {
    return static_cast<std::uint16_t>(trim_ << 1 | ((fine_trim_ & config_.fine_trim_mask) != 0 ? 1 : 0));
  }
  std::uint8_t trim() const { return trim_; }
  std::uint8_t fine_trim() const { return fine_trim_; }
  // Writes of the trim register so far.
  unsigned trim_writes() const { return trim_writes_; }

 private:
  // The register byte at `address`, or null.
  std::uint8_t* register_at(std::uint32_t address);
  bool touches_registers(std::uint32_t address, unsigned size) const;

  OscillatorConfig config_;
  std::shared_ptr<DebugBus> inner_;
  std::uint8_t trim_;
  std::uint8_t fine_trim_;
  unsigned trim_writes_ = 0;
};

}  // namespace kvemu::arm
