// Access ports behind an emulated debug port, and the MEM-AP onto a DebugBus.
#pragma once

#include <cstdint>
#include <memory>

#include "kvemu/arm/debug_bus.h"

namespace kvemu::arm {

enum class ApResult : std::uint8_t { ok, wait, bus_fault };

class AccessPort {
 public:
  virtual ~AccessPort() = default;
  // `address` is the register address within the AP, 0x00..0xFC.
  virtual ApResult read(std::uint8_t address, std::uint32_t& value) = 0;
  virtual ApResult write(std::uint8_t address, std::uint32_t value) = 0;
};

// What keeps a debugger off the system bus: a secured device's control port
// closes the MEM-AP's data registers until the device is erased.
class BusAccessGate {
 public:
  virtual ~BusAccessGate() = default;
  virtual bool bus_open() const = 0;
};

struct MemApConfig {
  std::uint32_t idr = 0x24770011;   // an AHB-AP
  std::uint32_t base = 0xE00FF003;  // ROM table present
  std::uint32_t reset_csw = 0x03000040;
  // Auto-increment carries only inside a block of this many bytes (a power of two).
  std::uint32_t increment_block = 0x400;
};

class MemAp : public AccessPort {
 public:
  MemAp(std::shared_ptr<DebugBus> bus, MemApConfig config = {});

  ApResult read(std::uint8_t address, std::uint32_t& value) override;
  ApResult write(std::uint8_t address, std::uint32_t value) override;

  std::uint32_t csw() const { return csw_; }
  std::uint32_t tar() const { return tar_; }
  std::size_t csw_writes() const { return csw_writes_; }
  // Decides whether DRW and BD0..BD3 may reach the bus; without one they always may.
  void set_gate(std::shared_ptr<const BusAccessGate> gate) { gate_ = std::move(gate); }

 private:
  unsigned access_size() const;
  bool bus_closed() const { return gate_ && !gate_->bus_open(); }
  void advance_tar();
  ApResult data_read(std::uint32_t address, std::uint32_t& value);
  ApResult data_write(std::uint32_t address, std::uint32_t value);

  std::shared_ptr<DebugBus> bus_;
  MemApConfig config_;
  std::uint32_t csw_;
  std::uint32_t tar_ = 0;
  std::size_t csw_writes_ = 0;
  std::shared_ptr<const BusAccessGate> gate_;
};

}  // namespace kvemu::arm
