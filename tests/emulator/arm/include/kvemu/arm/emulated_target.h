// A ready-made target for tests: one DP with a MEM-AP onto sparse memory at
// AP 0, reached over SWD through an SW-DP or over JTAG through a JTAG-DP that
// may sit between other TAPs, all behind one shift engine. It also answers
// whole USB probe payloads (escape 7 commands, reply behind the 0xEE
// acknowledge), so it can stand behind a FramedUsbDevice.
//
// Besides the shift packets it answers the escape-7 sub-commands a probe
// firmware carries out against the target: 0 status (one 16-bit word),
// 1 data register (reset line in bit 3), 2 control register, 0x19 block
// write and 0x17 block read (see block_commands.h) and 0x1E start-up mode.
// Every command but the shift packets and preset uploads is recorded in
// probe_commands(), among them the SWD connect 0x12 (18) whose argument
// byte (0x44) asks for a device acquire: the shift engine line-resets the
// SW-DP for it either way.
//
// Start-up mode 1 (quick halt) arms a halt: right after the next release of
// the reset line the firmware writes DHCSR := 0xA05F0003 onto the bus, as
// fast as the probe can, before boot code runs; this needs a device. The
// other modes are only recorded; every mode but 1 and 2 answers one byte 0
// (the boot-ROM run reads one).
//
// 0x70 (timed read pair: big-endian address, a count of milliseconds) reads
// the word twice, the count apart: the probe's wait goes to on_probe_wait,
// where a test moves its fake clock (a clocked core then runs that long).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kvemu/arm/access_port.h"
#include "kvemu/arm/block_commands.h"
#include "kvemu/arm/debug_port.h"
#include "kvemu/arm/jtag_dp.h"
#include "kvemu/arm/shift_engine.h"
#include "kvemu/arm/target_device.h"
#include "kvemu/framed_usb_device.h"

namespace kvemu::arm {

struct EmulatedTargetConfig {
  DebugPortConfig dp;
  MemApConfig mem_ap;
  // IR lengths of other TAPs between the JTAG-DP and TDO, then between TDI and the JTAG-DP.
  std::vector<unsigned> taps_towards_tdo;
  std::vector<unsigned> taps_towards_tdi;
  // What AP 0 reaches; without one, the target's own sparse memory.
  std::shared_ptr<DebugBus> bus = nullptr;
  // What the reset line holds and quick halt needs; without one only the
  // on_reset_line hook hears the line.
  std::shared_ptr<TargetDevice> device = nullptr;
  // The probe's status register as sub-command 0 answers it.
  std::uint16_t probe_status = 0x0078;
};

class EmulatedTarget : public FramePayloadHandler {
 public:
  explicit EmulatedTarget(EmulatedTargetConfig config = {});

  std::optional<std::vector<std::uint8_t>> handle_request(std::span<const std::uint8_t> payload) override;
  // The same for a network or serial probe's command (sub-command first).
  std::vector<std::uint8_t> handle_network_command(std::span<const std::uint8_t> command);
  // One escape-7 command, sub-command first; nothing: the probe stays silent.
  std::optional<std::vector<std::uint8_t>> handle_probe_command(std::span<const std::uint8_t> command,
                                                                ShiftWireForm form);

  struct ProbeCommand {
    std::uint8_t sub_command = 0;
    std::vector<std::uint8_t> arguments;
  };
  // Every command but the shift packets and preset uploads, in order.
  const std::vector<ProbeCommand>& probe_commands() const { return probe_commands_; }
  std::optional<std::uint8_t> start_up_mode() const { return start_up_mode_; }
  std::optional<std::uint8_t> control_register() const { return control_register_; }
  std::size_t quick_halts() const { return quick_halts_; }
  BlockCommands& block_commands() { return block_commands_; }

  SparseMemory& memory() { return *memory_; }
  DebugBus& bus() { return *bus_; }
  // The probe's data register (reset line in bit 3, high = released).
  void write_probe_data_register(std::uint8_t value);
  std::uint8_t probe_data_register() const { return data_register_; }
  bool reset_asserted() const { return (data_register_ & 0x08) == 0; }
  // Told of every change of the reset line (true: asserted).
  void on_reset_line(std::function<void(bool asserted)> hook) { reset_hook_ = std::move(hook); }
  // Told of every wait the probe makes itself (microseconds).
  void on_probe_wait(std::function<void(std::int64_t microseconds)> hook) { probe_wait_ = std::move(hook); }
  MemAp& mem_ap() { return *mem_ap_; }
  // For a model that stands in front of the MEM-AP (an authentication AP).
  std::shared_ptr<MemAp> shared_mem_ap() const { return mem_ap_; }
  DebugPort& debug_port() { return port_; }
  SwDp& sw_dp() { return sw_dp_; }
  JtagDp& jtag_dp() { return *jtag_dp_; }
  TapChain& chain() { return *chain_; }
  ShiftEngine& engine() { return *engine_; }
  // Cuts the link after a number of shift entries and block-read elements.
  LinkCut& link() { return link_; }
  // The other TAPs, TDO side first.
  const std::vector<std::shared_ptr<IdcodeTap>>& other_taps() const { return others_; }

 private:
  std::optional<std::vector<std::uint8_t>> target_command(std::uint8_t sub,
                                                          std::span<const std::uint8_t> args);
  void start_up(std::uint8_t mode, std::vector<std::uint8_t>& reply);
  std::vector<std::uint8_t> timed_read_pair(std::span<const std::uint8_t> args);

  std::shared_ptr<SparseMemory> memory_;
  std::shared_ptr<DebugBus> bus_;
  std::shared_ptr<TargetDevice> device_;
  std::uint16_t probe_status_;
  std::uint8_t data_register_ = 0xFF;
  std::optional<std::uint8_t> control_register_;
  std::optional<std::uint8_t> start_up_mode_;
  bool quick_halt_armed_ = false;
  std::size_t quick_halts_ = 0;
  std::vector<ProbeCommand> probe_commands_;
  std::function<void(bool)> reset_hook_;
  std::function<void(std::int64_t)> probe_wait_;
  LinkCut link_;
  std::shared_ptr<MemAp> mem_ap_;
  DebugPort port_;
  SwDp sw_dp_;
  std::shared_ptr<JtagDp> jtag_dp_;
  std::vector<std::shared_ptr<IdcodeTap>> others_;
  std::unique_ptr<TapChain> chain_;
  std::unique_ptr<ShiftEngine> engine_;
  BlockCommands block_commands_;
};

}  // namespace kvemu::arm
