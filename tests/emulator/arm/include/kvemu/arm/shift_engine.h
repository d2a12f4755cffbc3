// The probe's shift engine: plays the shift packets of the probe command set
// (escape 7, sub-command 4 SWD or 5 JTAG, a 16-bit big-endian entry count,
// then the entries) onto an SW-DP or a TAP chain, and keeps the preset
// patterns that sub-commands 0x10 and 0x11 upload. Sub-command 18 is the
// SWD connect (line reset). USB probes send plain bytes; network and serial
// probes send and answer every byte bit-reversed, the JTAG bit count excepted.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kvemu/arm/jtag_tap.h"
#include "kvemu/arm/link_cut.h"
#include "kvemu/arm/sw_dp.h"

namespace kvemu::arm {

enum class ShiftWireForm : std::uint8_t { usb, bit_reversed };

// What a probe model calls for the commands behind escape 7.
class ShiftPacketHandler {
 public:
  virtual ~ShiftPacketHandler() = default;
  // `command` starts at the sub-command (escape byte already taken, any
  // command offset already removed). Nothing: not a command of this handler.
  // Otherwise the reply data, without the probe's acknowledge.
  virtual std::optional<std::vector<std::uint8_t>> handle_probe_command(std::span<const std::uint8_t> command,
                                                                        ShiftWireForm form) = 0;
};

class ShiftEngine : public ShiftPacketHandler {
 public:
  // Either may be absent: SWD packets then meet no target, JTAG packets an
  // empty chain. With `cut`, the link goes away as it says.
  ShiftEngine(SwDp* swd, TapChain* chain, LinkCut* cut = nullptr) : swd_(swd), chain_(chain), cut_(cut) {}

  std::optional<std::vector<std::uint8_t>> handle_probe_command(std::span<const std::uint8_t> command,
                                                                ShiftWireForm form) override;

  struct Preset {
    std::uint16_t tdi = 0;
    std::uint16_t tms = 0;
    std::uint8_t bit_count = 0;
    bool loaded = false;
  };
  const Preset& preset(std::uint8_t slot) const { return presets_[slot - 64u]; }

  // Per packet: entry count and encoded length, for checking how the host packs.
  struct PacketRecord {
    bool swd = false;
    std::size_t entries = 0;
    std::size_t encoded_bytes = 0;
  };
  const std::vector<PacketRecord>& packets() const { return packets_; }
  // Bounds the packet list (kvemu/record_list.h).
  void set_record_limit(std::size_t entries) { record_limit_ = entries; }
  // Malformed packets and unknown preset slots, in words.
  const std::vector<std::string>& errors() const { return errors_; }
  std::size_t swd_connects() const { return swd_connects_; }

 private:
  using Reply = std::optional<std::vector<std::uint8_t>>;
  Reply run_swd(std::span<const std::uint8_t> body, std::size_t count, ShiftWireForm form);
  Reply run_jtag(std::span<const std::uint8_t> body, std::size_t count, ShiftWireForm form);
  // FALSE: the link is cut before this entry.
  bool entry_answered() { return !cut_ || cut_->answered(); }
  void upload(std::span<const std::uint8_t> command, bool with_tdi);

  SwDp* swd_;
  TapChain* chain_;
  std::array<Preset, 32> presets_{};
  std::vector<PacketRecord> packets_;
  std::size_t record_limit_ = 0;
  std::vector<std::string> errors_;
  std::size_t swd_connects_ = 0;
  LinkCut* cut_;
};

}  // namespace kvemu::arm
