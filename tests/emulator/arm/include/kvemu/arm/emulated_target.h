// A ready-made target for tests: one DP with a MEM-AP onto sparse memory at
// AP 0, reached over SWD through an SW-DP or over JTAG through a JTAG-DP that
// may sit between other TAPs, all behind one shift engine. It also answers
// whole USB probe payloads (escape 7 commands, reply behind the 0xEE
// acknowledge), so it can stand behind a FramedUsbDevice.
#pragma once

#include <memory>
#include <vector>

#include "kvemu/arm/access_port.h"
#include "kvemu/arm/debug_port.h"
#include "kvemu/arm/jtag_dp.h"
#include "kvemu/arm/shift_engine.h"
#include "kvemu/framed_usb_device.h"

namespace kvemu::arm {

struct EmulatedTargetConfig {
  DebugPortConfig dp;
  MemApConfig mem_ap;
  // IR lengths of other TAPs between the JTAG-DP and TDO, then between TDI and the JTAG-DP.
  std::vector<unsigned> taps_towards_tdo;
  std::vector<unsigned> taps_towards_tdi;
};

class EmulatedTarget : public FramePayloadHandler {
 public:
  explicit EmulatedTarget(EmulatedTargetConfig config = {});

  std::optional<std::vector<std::uint8_t>> handle_request(std::span<const std::uint8_t> payload) override;
  // The same for a network or serial probe's command (sub-command first).
  std::vector<std::uint8_t> handle_network_command(std::span<const std::uint8_t> command);

  SparseMemory& memory() { return *memory_; }
  MemAp& mem_ap() { return *mem_ap_; }
  DebugPort& debug_port() { return port_; }
  SwDp& sw_dp() { return sw_dp_; }
  JtagDp& jtag_dp() { return *jtag_dp_; }
  TapChain& chain() { return *chain_; }
  ShiftEngine& engine() { return *engine_; }
  // The other TAPs, TDO side first.
  const std::vector<std::shared_ptr<IdcodeTap>>& other_taps() const { return others_; }

 private:
  std::shared_ptr<SparseMemory> memory_;
  std::shared_ptr<MemAp> mem_ap_;
  DebugPort port_;
  SwDp sw_dp_;
  std::shared_ptr<JtagDp> jtag_dp_;
  std::vector<std::shared_ptr<IdcodeTap>> others_;
  std::unique_ptr<TapChain> chain_;
  std::unique_ptr<ShiftEngine> engine_;
};

}  // namespace kvemu::arm
