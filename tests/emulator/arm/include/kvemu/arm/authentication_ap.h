// The authentication AP of a secured-device family: while the device's
// debug lock is on it stands where the core's MEM-AP would be and offers
// only a device erase and a system reset, guarded by a command key.
//
// Registers: command 0x00 (1 device erase, 2 system reset request), command
// key 0x04 (commands are obeyed only while it holds 0xCFACC118; 0 locks
// again), status 0x08 (bit 0 erase busy), IDR 0xFC (0x16E60001, or
// 0x26E60011 on the later parts). A device erase keeps the status busy for
// `erase_busy_reads` status reads, then the device's flash is erased and the
// debug lock is cleared; the AP still shows until the next system reset.
// A command while an erase runs, or without the key, is refused.
//
// Two placements: AuthenticationAp is the AP itself (cores with a full
// MEM-AP: it replaces the MEM-AP and, once unlocked and reset, forwards to
// it); AuthenticationApBus maps the same registers as memory at
// 0xF0E00000..0xF0E000FC over another bus (the smaller cores) and forwards
// every other access, and everything once unlocked and reset.
//
// Knobs (AuthenticationApConfig): idr, locked (FALSE: the AP never shows),
// erase_busy_reads, erase_never_ends (the status stays busy, no erase).
#pragma once

#include <cstdint>
#include <memory>

#include "kvemu/arm/access_port.h"
#include "kvemu/arm/debug_bus.h"
#include "kvemu/arm/target_device.h"

namespace kvemu::arm {

inline constexpr std::uint32_t kAuthenticationApIdr = 0x16E60001;
inline constexpr std::uint32_t kAuthenticationApLaterIdr = 0x26E60011;
inline constexpr std::uint32_t kAuthenticationApMemoryBase = 0xF0E00000;
inline constexpr std::uint32_t kAuthenticationApCommandKey = 0xCFACC118;

struct AuthenticationApConfig {
  std::uint32_t idr = kAuthenticationApIdr;
  bool locked = true;
  int erase_busy_reads = 3;
  bool erase_never_ends = false;
};

class AuthenticationApRegisters {
 public:
  AuthenticationApRegisters(TargetDevice& device, AuthenticationApConfig config);

  // `offset` 0x00..0xFC.
  std::uint32_t read(std::uint32_t offset);
  void write(std::uint32_t offset, std::uint32_t value);

  // The AP stands in the device's way: locked, or unlocked without a reset since.
  bool shown() const { return shown_; }
  bool locked() const { return locked_; }
  bool erase_busy() const { return busy_; }
  int erases() const { return erases_; }
  int system_resets() const { return system_resets_; }
  int refused_commands() const { return refused_commands_; }

 private:
  void command(std::uint32_t value);
  void finish_erase();

  TargetDevice& device_;
  AuthenticationApConfig config_;
  bool locked_;
  bool shown_;
  std::uint32_t key_ = 0;
  bool busy_ = false;
  int busy_reads_left_ = 0;
  int erases_ = 0;
  int system_resets_ = 0;
  int refused_commands_ = 0;
};

class AuthenticationAp : public AccessPort {
 public:
  // `unlocked`: the MEM-AP that shows once the device is unlocked and reset; may be empty.
  AuthenticationAp(TargetDevice& device, std::shared_ptr<AccessPort> unlocked,
                   AuthenticationApConfig config = {})
      : registers_(device, config), unlocked_(std::move(unlocked)) {}

  ApResult read(std::uint8_t address, std::uint32_t& value) override;
  ApResult write(std::uint8_t address, std::uint32_t value) override;
  AuthenticationApRegisters& registers() { return registers_; }

 private:
  AuthenticationApRegisters registers_;
  std::shared_ptr<AccessPort> unlocked_;
};

class AuthenticationApBus : public DebugBus {
 public:
  AuthenticationApBus(TargetDevice& device, std::shared_ptr<DebugBus> inner,
                      AuthenticationApConfig config = {})
      : registers_(device, config), inner_(std::move(inner)) {}

  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override;
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override;
  AuthenticationApRegisters& registers() { return registers_; }

 private:
  bool maps(std::uint32_t address) const;

  AuthenticationApRegisters registers_;
  std::shared_ptr<DebugBus> inner_;
};

}  // namespace kvemu::arm
