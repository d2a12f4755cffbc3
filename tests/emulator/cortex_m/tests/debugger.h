// What a debugger does over the bus, for the core model's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

#include "kvemu/arm/debug_bus.h"

namespace kvemu::cortex_m::testing {

constexpr std::uint32_t kDhcsr = 0xE000EDF0, kDcrsr = 0xE000EDF4, kDcrdr = 0xE000EDF8, kDemcr = 0xE000EDFC;
constexpr std::uint32_t kAircr = 0xE000ED0C, kDfsr = 0xE000ED30, kCpuid = 0xE000ED00;
constexpr std::uint32_t kFpCtrl = 0xE0002000, kFpComp0 = 0xE0002008;
constexpr std::uint32_t kDwtComp0 = 0xE0001020, kDwtMask0 = 0xE0001024, kDwtFunction0 = 0xE0001028;
constexpr std::uint32_t kSHalt = 1u << 17, kSRegRdy = 1u << 16, kSSleep = 1u << 18, kSLockup = 1u << 19;
constexpr std::uint32_t kSResetSt = 1u << 25;
constexpr unsigned kPc = 15, kXpsr = 16, kMsp = 17;

class Debugger {
 public:
  // Keeps a reference, so the bus must outlive the debugger.
  explicit Debugger(arm::DebugBus& bus) : bus_(bus) {}

  std::uint32_t read(std::uint32_t address) {
    std::uint32_t value = 0;
    // A refused access is recorded as a test failure, and the test goes on with value as the bus
    // left it.
    EXPECT_TRUE(bus_.read(address, 4, value)) << std::hex << address;
    return value;
  }
  void write(std::uint32_t address, std::uint32_t value) {
    EXPECT_TRUE(bus_.write(address, 4, value)) << std::hex << address;
  }
  void load(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    // Writes whole words, padding the last with zeros: five bytes become two words, and the three
    // bytes after the data are overwritten.
    for (std::size_t k = 0; k < bytes.size(); k += 4) {
      std::uint32_t word = 0;
      for (std::size_t b = 0; b < 4 && k + b < bytes.size(); ++b)
        word |= std::uint32_t{bytes[k + b]} << (8 * b);
      write(address + static_cast<std::uint32_t>(k), word);
    }
  }
  void load_halfwords(std::uint32_t address, std::span<const std::uint16_t> code) {
    for (std::size_t k = 0; k < code.size(); ++k) {
      EXPECT_TRUE(bus_.write(address + static_cast<std::uint32_t>(2 * k), 2, code[k]));
    }
  }

  // The upper half is the key without which DHCSR writes are ignored. The low bits are enable 1,
  // halt 2 and step 4.
  void halt() { write(kDhcsr, 0xA05F0003); }
  void resume() { write(kDhcsr, 0xA05F0001); }
  // Acts only on a halted core, and the step is finished when the write returns.
  void step() { write(kDhcsr, 0xA05F0005); }
  // Wants the halt status bit and both control bits. The read also clears the sticky reset and
  // retire flags.
  bool halted() { return (read(kDhcsr) & 0x20003u) == 0x20003u; }
  // Halted with debug enabled and the reset vector caught on the next reset.
  void reset_and_catch() {
    // Debug enable and vector catch must be set before the reset request, because the reset checks
    // them as it ends.
    write(kDhcsr, 0xA05F0003);
    write(kDemcr, 0x01000001);
    write(kAircr, 0x05FA0004);
  }

  // Does not poll the ready bit, so it suits cores with no transfer delay; slow ones need explicit
  // DHCSR reads.
  std::uint32_t reg(unsigned selector) {
    write(kDcrsr, selector);
    return read(kDcrdr);
  }
  void set_reg(unsigned selector, std::uint32_t value) {
    // The data goes first, as writing DCRSR may start and finish the transfer at once.
    write(kDcrdr, value);
    write(kDcrsr, selector | 0x10000u);
  }

 private:
  arm::DebugBus& bus_;
};

}  // namespace kvemu::cortex_m::testing
