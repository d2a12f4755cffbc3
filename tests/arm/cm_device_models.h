// What the Cortex-M connect and unsecure tests share: a device that records
// what is done to it, a host that answers the mass-erase question, the
// Cortex-M routines behind the dispatch, and a powered SWD link to an
// emulated target.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arm_fixture.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"
#include "kv/testing/fake_host.h"
#include "kvemu/arm/mdm_ap.h"

namespace kv::testing {

// The debug block of a core as far as halting goes: DHCSR, DEMCR, an FPB with
// six comparators (revision 0); the rest is plain memory. The core halts on
// a halt request and, with reset vector catch armed, on leaving reset.
class HaltingCore : public kvemu::arm::DebugBus, public kvemu::arm::TargetDevice {
 public:
  static constexpr std::uint32_t kDhcsr = 0xE000EDF0;
  static constexpr std::uint32_t kDemcr = 0xE000EDFC;
  static constexpr std::uint32_t kFpCtrl = 0xE0002000;
  static constexpr std::uint32_t kFpComp1 = 0xE0002008;

  kvemu::arm::SparseMemory memory;
  bool catches_reset_vector = true;
  bool halted = false;
  int resets = 0;
  int resumes = 0;
  int mass_erases = 0;
  std::vector<std::uint32_t> fp_comp1_writes;

  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override {
    if (address == kDhcsr) {
      value = (debug_enabled_ ? 1u : 0u) | (halted ? 0x00030002u : 0u);
      return true;
    }
    if (address == kDemcr) {
      value = demcr_;
      return true;
    }
    if (address == kFpCtrl) {
      value = 0x00000260u | fp_ctrl_;
      return true;
    }
    return memory.read(address, size, value);
  }
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override {
    if (address == kDhcsr) {
      if ((value >> 16) != 0xA05F) return true;
      debug_enabled_ = (value & 1) != 0;
      if (in_reset_) return true;
      const bool halt = debug_enabled_ && (value & 2) != 0;
      if (halted && !halt) ++resumes;
      halted = halt;
      return true;
    }
    if (address == kDemcr) {
      demcr_ = value;
      return true;
    }
    if (address == kFpCtrl) {
      fp_ctrl_ = value & 3;
      return true;
    }
    if (address == kFpComp1) fp_comp1_writes.push_back(value);
    return memory.write(address, size, value);
  }
  void mass_erase() override { ++mass_erases; }
  void hold_in_reset(bool asserted) override {
    if (asserted) {
      in_reset_ = true;
      halted = false;
      return;
    }
    if (!in_reset_) return;
    in_reset_ = false;
    ++resets;
    halted = catches_reset_vector && debug_enabled_ && (demcr_ & 1) != 0;
  }
  bool core_halted() const override { return halted; }
  bool core_sleeping() const override { return false; }
  bool core_sleepdeep() const override { return false; }

 private:
  bool debug_enabled_ = false;
  bool in_reset_ = false;
  std::uint32_t demcr_ = 0;
  std::uint32_t fp_ctrl_ = 0;
};

// Answers the host dialogs over the Java link with Yes or No and keeps the
// texts that were asked.
class DialogHost {
 public:
  explicit DialogHost(FakeHost& host) {
    host.set_javalink_connected(true);
    host.set_javalink_responder(
        [this](std::uint8_t* reply, const std::uint8_t* request) { answer(reply, request); });
    host.install();
  }
  bool say_yes = true;
  std::vector<std::string> questions;

 private:
  void answer(std::uint8_t* reply, const std::uint8_t* request) {
    // Body: kind, count, text with a length byte, style, icon.
    const std::uint8_t* body = request + 23;
    questions.emplace_back(reinterpret_cast<const char*>(body + 5), body[4]);
    const std::uint16_t button = say_yes ? 64 : 128;
    std::array<std::uint8_t, 25> bytes{0xBB, 0x66, 0x01, 0, 0, 0, 25};
    for (int i = 7; i < 11; ++i) bytes[i] = static_cast<std::uint8_t>(~request[i]);
    bytes[23] = static_cast<std::uint8_t>(button >> 8);
    bytes[24] = static_cast<std::uint8_t>(button);
    std::copy(bytes.begin(), bytes.end(), reply);
  }
};

// A powered SWD link to an emulated target whose AP 0 reaches `bus`.
class DeviceLink {
 public:
  explicit DeviceLink(std::shared_ptr<kvemu::arm::DebugBus> bus,
                      std::shared_ptr<kvemu::arm::TargetDevice> device = nullptr)
      : target(make_config(std::move(bus), std::move(device))), sink(target) {
    kv::arm::set_dap_protocol(kv::arm::kDapProtocolSwd);
    kv::arm::send_shift_pattern_table();
    kv::arm::request_debug_power_up();
    // Word accesses, as the debug enable leaves the MEM-AP.
    kv::arm::current_core_settings().cached_csw = 0;
    kv::arm::set_ap_csw_access_size(4, false);
    kv::arm::flush_queue(kv::arm::kDecodeAll);
  }
  // The probe's start-up commands (0x1E) and re-acquires (0x12 0x44), in order.
  std::vector<std::vector<std::uint8_t>> probe_commands() const {
    std::vector<std::vector<std::uint8_t>> kept;
    for (const auto& c : target.probe_commands()) {
      const bool reacquire = c.sub_command == 0x12 && !c.arguments.empty() && c.arguments[0] == 0x44;
      if (c.sub_command != 0x1E && !reacquire) continue;
      std::vector<std::uint8_t> bytes{c.sub_command};
      bytes.insert(bytes.end(), c.arguments.begin(), c.arguments.end());
      kept.push_back(bytes);
    }
    return kept;
  }

  kvemu::arm::EmulatedTarget target;
  EmulatorSink sink;
  kv::arm::ScopedShiftPacketSink use{sink};

 private:
  static kvemu::arm::EmulatedTargetConfig make_config(std::shared_ptr<kvemu::arm::DebugBus> bus,
                                                      std::shared_ptr<kvemu::arm::TargetDevice> device) {
    kvemu::arm::EmulatedTargetConfig config;
    config.bus = std::move(bus);
    config.device = std::move(device);
    return config;
  }
};

}  // namespace kv::testing
