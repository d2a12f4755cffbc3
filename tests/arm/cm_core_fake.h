// A Cortex-M core's debug registers behind the emulated MEM-AP, and an MDM-AP,
// for the run-control and register tests: DHCSR halt/step/run with S_HALT and
// S_REGRDY, DCRSR/DCRDR transfers into a register file, DEMCR, CPUID and
// FP_CTRL; everything else is plain memory.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "arm_fixture.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "kvemu/arm/debug_bus.h"

namespace kv::testing {

inline constexpr std::uint32_t kFakeScs = 0xE000E000;
inline constexpr std::uint32_t kFakeFpb = 0xE0002000;
// The debug registers at the architecture's addresses, not the product's names for them.
inline constexpr std::uint32_t kFakeCpuid = 0xE000ED00;
inline constexpr std::uint32_t kFakeDhcsr = 0xE000EDF0;
inline constexpr std::uint32_t kFakeDcrsr = 0xE000EDF4;
inline constexpr std::uint32_t kFakeDcrdr = 0xE000EDF8;
inline constexpr std::uint32_t kFakeDemcr = 0xE000EDFC;
inline constexpr std::uint32_t kFakeSHalt = 1u << 17;
inline constexpr std::uint32_t kFakeSRegRdy = 1u << 16;

class FakeCortexM : public kvemu::arm::DebugBus {
 public:
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override {
    tick();
    if (is_debug_register(address) && size != 4) return false;
    switch (address) {
      case kFakeDhcsr:
        ++dhcsr_reads;
        value = (halted ? kFakeSHalt : 0) | (transfer_pending_ ? 0 : kFakeSRegRdy) | control;
        return true;
      case kFakeDcrdr:
        value = dcrdr;
        return true;
      case kFakeDemcr:
        value = demcr;
        return true;
      case kFakeCpuid:
        value = cpuid;
        return true;
      default:
        return memory.read(address, size, value);
    }
  }

  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override {
    tick();
    if (is_debug_register(address) && size != 4) return false;
    switch (address) {
      case kFakeDhcsr:
        write_dhcsr(value);
        return true;
      case kFakeDcrsr:
        start_transfer(value);
        return true;
      case kFakeDcrdr:
        dcrdr = value;
        return true;
      case kFakeDemcr:
        demcr = value;
        return true;
      default:
        return memory.write(address, size, value);
    }
  }

  // Register transfers complete only on a halted core, and then only after
  // this many further bus accesses (0: at once); the one register
  // `slow_register` after `slow_register_accesses`.
  int transfer_accesses = 0;
  int slow_register = -1;
  int slow_register_accesses = 0;
  bool never_halts = false;
  bool halted = false;
  std::uint32_t control = 0;  // DHCSR bits 15..0 as last written
  std::array<std::uint32_t, 128> registers{};
  std::uint32_t dcrdr = 0;
  std::uint32_t demcr = 0;
  std::uint32_t cpuid = 0x410FC241;
  int dhcsr_reads = 0;
  int steps = 0;
  std::vector<std::uint32_t> dhcsr_writes;
  // DCRSR values in the order the transfers completed.
  std::vector<std::uint32_t> transfers;
  kvemu::arm::SparseMemory memory;

 private:
  static bool is_debug_register(std::uint32_t address) {
    return address == kFakeCpuid || (address >= kFakeDhcsr && address <= kFakeDemcr);
  }

  void write_dhcsr(std::uint32_t value) {
    if ((value >> 16) != 0xA05F) return;
    dhcsr_writes.push_back(value);
    control = value & 0xFFFF;
    const bool debug = (control & 1) != 0;
    const bool halt = (control & 2) != 0;
    const bool step = (control & 4) != 0;
    if (!debug)
      halted = false;
    else if (halt)
      halted = halted || !never_halts;
    else if (step && halted) {
      registers[15] += 2;
      ++steps;
    } else
      halted = false;
  }

  int accesses_needed() const {
    return static_cast<int>(selector_ & 0x7F) == slow_register ? slow_register_accesses : transfer_accesses;
  }

  void tick() {
    if (transfer_pending_ && halted && ++accesses_since_start_ >= accesses_needed()) complete_transfer();
  }

  void start_transfer(std::uint32_t value) {
    selector_ = value;
    transfer_pending_ = true;
    accesses_since_start_ = 0;
    if (halted && accesses_needed() == 0) complete_transfer();
  }

  void complete_transfer() {
    transfer_pending_ = false;
    const std::uint32_t n = selector_ & 0x7F;
    if ((selector_ & 0x10000) != 0)
      registers[n] = dcrdr;
    else
      dcrdr = registers[n];
    transfers.push_back(selector_);
  }

  std::uint32_t selector_ = 0;
  bool transfer_pending_ = false;
  int accesses_since_start_ = 0;
};

class FakeMdmAp : public kvemu::arm::AccessPort {
 public:
  static constexpr std::uint8_t kMdmStatus = 0x00;
  static constexpr std::uint8_t kMdmControl = 0x04;

  kvemu::arm::ApResult read(std::uint8_t address, std::uint32_t& value) override {
    if (address == kMdmStatus) ++status_reads;
    value = address == kMdmStatus ? status : address == kMdmControl ? control : 0;
    return kvemu::arm::ApResult::ok;
  }
  kvemu::arm::ApResult write(std::uint8_t address, std::uint32_t value) override {
    if (address == kMdmControl) control = value;
    return kvemu::arm::ApResult::ok;
  }
  std::uint32_t status = 0;
  std::uint32_t control = 0;
  int status_reads = 0;
};

// An SWD (or JTAG) link to an emulated target with the fake core at AP 0
// and the fake MDM-AP at AP 1, debug powered up.
class CortexMTest : public ArmTest {
 protected:
  CortexMTest() { connect(true); }

  void connect(bool swd) {
    use_.reset();
    sink_.reset();
    restart_units();
    core = std::make_shared<FakeCortexM>();
    mdm = std::make_shared<FakeMdmAp>();
    kvemu::arm::EmulatedTargetConfig config;
    config.bus = core;
    config.mem_ap.base = 0;  // no ROM table: the architectural defaults apply
    target = std::make_unique<kvemu::arm::EmulatedTarget>(config);
    target->debug_port().attach_ap(1, mdm);
    sink_ = std::make_unique<EmulatorSink>(*target);
    use_ = std::make_unique<kv::arm::ScopedShiftPacketSink>(*sink_);
    swd ? use_swd() : use_jtag();
    kv::arm::send_shift_pattern_table();
    kv::arm::core_settings_type& settings = kv::arm::current_core_settings();
    settings.scs_base = kFakeScs;
    settings.fpb_base = kFakeFpb;
    ASSERT_TRUE(kv::arm::request_debug_power_up());
    // As a debug enable leaves it: 32-bit accesses without increment.
    kv::arm::set_ap_csw_access_size(4, false);
    kv::arm::flush_queue(kv::arm::kDecodeAll);
  }

  // The core halted with debug enabled, as after a halt request.
  void halt_core() {
    core->halted = true;
    core->control = 0x3;
  }

  std::shared_ptr<FakeCortexM> core;
  std::shared_ptr<FakeMdmAp> mdm;
  std::unique_ptr<kvemu::arm::EmulatedTarget> target;
  std::unique_ptr<EmulatorSink> sink_;
  std::unique_ptr<kv::arm::ScopedShiftPacketSink> use_;
};

}  // namespace kv::testing
