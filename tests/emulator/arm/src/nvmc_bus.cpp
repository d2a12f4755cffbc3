/*
 * Lays flash controller registers and a protection word over another bus, passing other addresses
 * through. An erase has to be enabled in the config register before it is requested, and then
 * advances only as the host polls the ready register. Its completion erases the device and returns
 * the protection word to all ones.
 */
#include "kvemu/arm/nvmc_bus.h"

#include "kvemu/arm/word_registers.h"

namespace kvemu::arm {
namespace {

constexpr std::uint32_t kReadOnly = 0;
constexpr std::uint32_t kWriteEnabled = 1;
constexpr std::uint32_t kEraseEnabled = 2;
constexpr std::uint32_t kProtectedWord = 0xFFFF00FF;
constexpr std::uint32_t kErasedWord = 0xFFFFFFFF;

}  // namespace

NvmcBus::NvmcBus(TargetDevice& device, std::shared_ptr<DebugBus> inner, NvmcConfig config)
    : device_(device),
      inner_(std::move(inner)),
      config_(config),
      config_register_(kReadOnly),
      protection_word_(config.read_back_protected ? kProtectedWord : kErasedWord) {}

std::uint32_t NvmcBus::ready() {
  if (!erasing_) return 1;
  // With two busy reads configured, two polls answer 0 and the third completes the erase and
  // answers 1.
  if (config_.never_ready || busy_reads_left_-- > 0) return 0;
  erasing_ = false;
  device_.mass_erase();
  protection_word_ = kErasedWord;
  ++erases_;
  return 1;
}

bool NvmcBus::read(std::uint32_t address, unsigned size, std::uint32_t& value) {
  switch (address & ~3u) {
    case kNvmcReady:
      value = register_lanes(ready(), address, size);
      return true;
    case kNvmcConfig:
      value = register_lanes(config_register_, address, size);
      return true;
    case kNvmcEraseAll:
      value = 0;
      return true;
    case kUicrProtection:
      value = register_lanes(protection_word_, address, size);
      return true;
    default:
      return inner_->read(address, size, value);
  }
}

bool NvmcBus::write(std::uint32_t address, unsigned size, std::uint32_t value) {
  const std::uint32_t word = address & ~3u;
  if (word != kNvmcReady && word != kNvmcConfig && word != kNvmcEraseAll && word != kUicrProtection)
    return inner_->write(address, size, value);
  // Narrow writes to these registers succeed on the bus but change nothing.
  if (size != 4) return true;
  switch (word) {
    case kNvmcConfig:
      config_register_ = value & 3u;
      break;
    case kNvmcEraseAll:
      // A request during a running erase is ignored and does not count as refused.
      if ((value & 1u) == 0 || erasing_) break;
      if (config_register_ != kEraseEnabled) {
        ++refused_erases_;
        break;
      }
      erasing_ = true;
      busy_reads_left_ = config_.erase_busy_reads;
      break;
    case kUicrProtection:
      // Like flash, a write can only clear bits: 0xFFFF00FF stays so when 0xFFFFFFFF is written
      // over it, until an erase completes.
      if (config_register_ == kWriteEnabled) protection_word_ &= value;
      break;
    default:
      break;
  }
  return true;
}

}  // namespace kvemu::arm
