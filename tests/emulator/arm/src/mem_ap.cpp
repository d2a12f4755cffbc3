/*
 * Turns AP register accesses into bus reads and writes. CSW sets the access size and whether TAR
 * moves on, DRW accesses memory at TAR, and the BD registers reach the four words around TAR
 * without moving it. Bus failures are returned as faults for the debug port to record.
 */
#include "kvemu/arm/access_port.h"

namespace kvemu::arm {
namespace {

constexpr std::uint8_t kCsw = 0x00;
constexpr std::uint8_t kTar = 0x04;
constexpr std::uint8_t kDrw = 0x0C;
constexpr std::uint8_t kBd0 = 0x10;
constexpr std::uint8_t kBd3 = 0x1C;
constexpr std::uint8_t kCfg = 0xF4;
constexpr std::uint8_t kBase = 0xF8;
constexpr std::uint8_t kIdr = 0xFC;
// Device enable and transfer-in-progress are the AP's own.
constexpr std::uint32_t kCswReadOnly = 0xC0;
constexpr std::uint32_t kCswIncrementMask = 0x30;
constexpr std::uint32_t kCswIncrementSingle = 0x10;
// Auto-increment wraps inside a 1 KiB block, as the architecture lets it.

}  // namespace

MemAp::MemAp(std::shared_ptr<DebugBus> bus, MemApConfig config)
    : bus_(std::move(bus)), config_(config), csw_(config.reset_csw) {}

unsigned MemAp::access_size() const {
  switch (csw_ & 7u) {
    case 0:
      return 1;
    case 1:
      return 2;
    default:
      return 4;
  }
}

void MemAp::advance_tar() {
  if ((csw_ & kCswIncrementMask) != kCswIncrementSingle) return;
  // The block size must be a power of two for this mask. With 0x400, a word access at 0x200003FC
  // wraps TAR back to 0x20000000.
  const std::uint32_t block = config_.increment_block - 1;
  tar_ = (tar_ & ~block) | ((tar_ + access_size()) & block);
}

// Narrow accesses use the byte lanes of their address within the word.
ApResult MemAp::data_read(std::uint32_t address, std::uint32_t& value) {
  value = 0;
  if (bus_closed()) return ApResult::bus_fault;
  const unsigned size = access_size();
  const std::uint32_t aligned = address & ~(size - 1);
  std::uint32_t raw = 0;
  if (!bus_->read(aligned, size, raw)) return ApResult::bus_fault;
  // A byte 0xAB read from address 0x20000002 comes back as 0x00AB0000.
  value = size == 4 ? raw : raw << (8 * (aligned & 3u));
  return ApResult::ok;
}

ApResult MemAp::data_write(std::uint32_t address, std::uint32_t value) {
  if (bus_closed()) return ApResult::bus_fault;
  const unsigned size = access_size();
  const std::uint32_t aligned = address & ~(size - 1);
  // The reverse of the read: a byte write at offset 2 takes bits 23 to 16. Words skip the mask
  // because shifting by 32 is undefined.
  const std::uint32_t lane_value =
      size == 4 ? value : (value >> (8 * (aligned & 3u))) & ((1u << (8 * size)) - 1);
  return bus_->write(aligned, size, lane_value) ? ApResult::ok : ApResult::bus_fault;
}

ApResult MemAp::read(std::uint8_t address, std::uint32_t& value) {
  // Registers without a case below, and CFG, read as this zero.
  value = 0;
  switch (address) {
    case kCsw:
      value = csw_;
      return ApResult::ok;
    case kTar:
      value = tar_;
      return ApResult::ok;
    case kDrw: {
      const ApResult r = data_read(tar_, value);
      // A faulted access leaves TAR in place, so the host can read back the failing address.
      if (r == ApResult::ok) advance_tar();
      return r;
    }
    case kCfg:
      return ApResult::ok;
    case kBase:
      value = config_.base;
      return ApResult::ok;
    case kIdr:
      value = config_.idr;
      return ApResult::ok;
    default:
      if (address >= kBd0 && address <= kBd3) {
        const unsigned saved = csw_;
        // Banked accesses are always whole words: the size is forced for this one access and put
        // back even after a fault.
        csw_ = (csw_ & ~7u) | 2u;
        // With TAR at 0x20000014, register 0x18 reaches 0x20000018.
        const ApResult r = data_read((tar_ & ~0xFu) | (address & 0xCu), value);
        csw_ = saved;
        return r;
      }
      return ApResult::ok;
  }
}

ApResult MemAp::write(std::uint8_t address, std::uint32_t value) {
  switch (address) {
    case kCsw:
      ++csw_writes_;
      // The two read-only bits keep their reset values whatever the host writes.
      csw_ = (value & ~kCswReadOnly) | (config_.reset_csw & kCswReadOnly);
      return ApResult::ok;
    case kTar:
      tar_ = value;
      return ApResult::ok;
    case kDrw: {
      const ApResult r = data_write(tar_, value);
      if (r == ApResult::ok) advance_tar();
      return r;
    }
    default:
      if (address >= kBd0 && address <= kBd3) {
        const unsigned saved = csw_;
        csw_ = (csw_ & ~7u) | 2u;
        // As in the read path, TAR is not advanced here.
        const ApResult r = data_write((tar_ & ~0xFu) | (address & 0xCu), value);
        csw_ = saved;
        return r;
      }
      return ApResult::ok;
  }
}

}  // namespace kvemu::arm
