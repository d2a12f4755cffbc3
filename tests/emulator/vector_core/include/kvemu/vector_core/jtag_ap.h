// A JTAG access port: an AP whose byte FIFOs feed a JTAG command engine that
// drives the TAP chain of the selected port.
//
// Registers: CSW 0x00 (kept as written), PORTSEL 0x04 (bit k selects port
// k), BFIFO1..BFIFO4 at 0x10, 0x14, 0x18, 0x1C (a write hands the engine
// 1..4 bytes, least significant first; a read takes as many TDO bytes),
// IDR 0xFC. Other registers read 0.
//
// Command bytes, taken one at a time as they arrive:
//   0b0xxxxxxx  TMS packet: the bits below the highest set bit are clocked
//               as TMS, least significant first, TDI 0 (0x3F: five ones,
//               Test-Logic-Reset; 0x02: one zero; 0x13: Shift-IR from
//               Run-Test/Idle; 0x09: Shift-DR; 0x05: Update, Run-Test/Idle).
//   0x88, 0x8C  TDI/TDO packet header: bit 3 raises TMS with the last bit
//               (the shift state is left for Exit1), bit 2 returns TDO. The
//               next byte is the bit count − 1, then ceil(bits / 8) TDI bytes,
//               least significant bit first. With bit 2 each TDO byte is
//               ready for a read as soon as its TDI byte is taken (a short
//               last byte when the packet ends).
// Any other header is counted in malformed_packets() and dropped. A read
// with fewer TDO bytes waiting than it takes gets zeros for the missing
// ones and counts an underrun.
//
// The engine clocks a port only when PORTSEL selects exactly that one
// connected port; otherwise nothing is clocked and TDO reads as 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "kvemu/arm/access_port.h"
#include "kvemu/arm/jtag_tap.h"

namespace kvemu::vector_core {

inline constexpr unsigned kJtagApPorts = 8;

struct JtagApConfig {
  std::uint32_t idr = 0x04760010;
};

class JtagAp : public arm::AccessPort {
 public:
  explicit JtagAp(JtagApConfig config = {}) : config_(config) {}

  // The TAPs of port `port`, TDO side first.
  void connect(unsigned port, std::vector<std::shared_ptr<arm::JtagTap>> taps);

  arm::ApResult read(std::uint8_t address, std::uint32_t& value) override;
  arm::ApResult write(std::uint8_t address, std::uint32_t value) override;

  struct Access {
    bool read = false;
    std::uint8_t address = 0;
    std::uint32_t value = 0;
    bool operator==(const Access&) const = default;
  };
  // Every register access in order, reads with the value they gave.
  const std::vector<Access>& accesses() const { return accesses_; }
  void clear_accesses() { accesses_.clear(); }

  std::uint32_t csw() const { return csw_; }
  std::uint32_t portsel() const { return portsel_; }
  std::size_t underruns() const { return underruns_; }
  std::size_t malformed_packets() const { return malformed_; }
  std::size_t tdo_bytes_waiting() const { return tdo_.size(); }
  // The TAP state of a connected port, for tests.
  arm::TapState port_state(unsigned port) const;

 private:
  enum class Expect : std::uint8_t { command, bit_count, tdi };

  void take(std::uint8_t byte);
  void start_shift(std::uint8_t header);
  void shift_byte(std::uint8_t tdi);
  bool clock(bool tms, bool tdi);
  arm::TapChain* selected_chain();
  std::uint32_t read_fifo(unsigned bytes);

  JtagApConfig config_;
  std::array<std::unique_ptr<arm::TapChain>, kJtagApPorts> chains_{};
  std::uint32_t csw_ = 0;
  std::uint32_t portsel_ = 0;
  Expect expect_ = Expect::command;
  bool return_tdo_ = false;
  bool tms_on_last_bit_ = false;
  unsigned bits_left_ = 0;
  std::deque<std::uint8_t> tdo_;
  std::vector<Access> accesses_;
  std::size_t underruns_ = 0;
  std::size_t malformed_ = 0;
};

}  // namespace kvemu::vector_core
