/*
 * Turns bytes written to the FIFO addresses into clocks on the TAP chain of the selected port, and
 * queues returned TDO bytes until a FIFO read takes them. What a byte means (TMS packet or shift
 * header, bit count, TDI data) depends on expect_, which lasts between writes, so one packet may
 * be spread over FIFO writes of different widths. TDO leaves in the order it was shifted, and a
 * chain keeps its TAP state while another port is selected.
 */
#include "kvemu/vector_core/jtag_ap.h"

#include <bit>

namespace kvemu::vector_core {
namespace {

constexpr std::uint8_t kCsw = 0x00;
constexpr std::uint8_t kPortsel = 0x04;
constexpr std::uint8_t kFirstFifo = 0x10;
constexpr std::uint8_t kLastFifo = 0x1C;
constexpr std::uint8_t kIdr = 0xFC;

constexpr std::uint8_t kShiftPacket = 0x80;
constexpr std::uint8_t kTmsOnLastBit = 0x08;
constexpr std::uint8_t kReturnTdo = 0x04;

bool is_fifo(std::uint8_t address) { return address >= kFirstFifo && address <= kLastFifo; }
// Bytes moved per access: 0x10 gives 1, 0x14 gives 2, 0x1C gives 4.
unsigned fifo_width(std::uint8_t address) { return (address - kFirstFifo) / 4u + 1; }

}  // namespace

void JtagAp::connect(unsigned port, std::vector<std::shared_ptr<arm::JtagTap>> taps) {
  if (port < kJtagApPorts) chains_[port] = std::make_unique<arm::TapChain>(std::move(taps));
}

arm::TapState JtagAp::port_state(unsigned port) const {
  return port < kJtagApPorts && chains_[port] ? chains_[port]->state() : arm::TapState::test_logic_reset;
}

arm::ApResult JtagAp::read(std::uint8_t address, std::uint32_t& value) {
  if (address == kCsw)
    value = csw_;
  else if (address == kPortsel)
    value = portsel_;
  else if (address == kIdr)
    value = config_.idr;
  else if (is_fifo(address) && (address & 3u) == 0)
    value = read_fifo(fifo_width(address));
  else
    value = 0;
  accesses_.push_back({true, address, value});
  return arm::ApResult::ok;
}

arm::ApResult JtagAp::write(std::uint8_t address, std::uint32_t value) {
  // Logged before PORTSEL is masked, so the log holds the full value written.
  accesses_.push_back({false, address, value});
  if (address == kCsw) csw_ = value;
  if (address == kPortsel) portsel_ = value & 0xFFu;
  if (is_fifo(address) && (address & 3u) == 0)
    for (unsigned k = 0; k < fifo_width(address); ++k) take(static_cast<std::uint8_t>(value >> (8 * k)));
  return arm::ApResult::ok;
}

std::uint32_t JtagAp::read_fifo(unsigned bytes) {
  std::uint32_t value = 0;
  for (unsigned k = 0; k < bytes; ++k) {
    // A missing byte leaves its lane zero and counts singly: a four-byte read of an empty queue
    // adds 4.
    if (tdo_.empty()) {
      ++underruns_;
      continue;
    }
    value |= std::uint32_t{tdo_.front()} << (8 * k);
    tdo_.pop_front();
  }
  return value;
}

void JtagAp::take(std::uint8_t byte) {
  switch (expect_) {
    case Expect::command:
      // 0x13 is binary 10011, so TMS goes 1, 1, 0, 0. Both 0x00 and 0x01 clock nothing.
      if ((byte & kShiftPacket) != 0) {
        start_shift(byte);
        return;
      }
      // The highest set bit only marks where the TMS bits end.
      for (int k = 0; k < std::bit_width(byte) - 1; ++k) clock(((byte >> k) & 1u) != 0, false);
      return;
    case Expect::bit_count:
      // The byte holds the length minus one: 7 means 8 bits, 255 means 256.
      bits_left_ = byte + 1u;
      expect_ = Expect::tdi;
      return;
    case Expect::tdi:
      shift_byte(byte);
      return;
  }
}

void JtagAp::start_shift(std::uint8_t header) {
  // A rejected header leaves expect_ at command, so the next byte is taken as a new packet.
  if ((header & ~(kShiftPacket | kTmsOnLastBit | kReturnTdo)) != 0) {
    ++malformed_;
    return;
  }
  tms_on_last_bit_ = (header & kTmsOnLastBit) != 0;
  return_tdo_ = (header & kReturnTdo) != 0;
  expect_ = Expect::bit_count;
}

void JtagAp::shift_byte(std::uint8_t tdi) {
  std::uint8_t tdo = 0;
  unsigned k = 0;
  // The last byte may be partial; its unused high TDO bits stay 0.
  for (; k < 8 && bits_left_ > 0; ++k) {
    --bits_left_;
    const bool tms = tms_on_last_bit_ && bits_left_ == 0;
    if (clock(tms, ((tdi >> k) & 1u) != 0)) tdo = static_cast<std::uint8_t>(tdo | (1u << k));
  }
  if (return_tdo_) tdo_.push_back(tdo);
  if (bits_left_ == 0) expect_ = Expect::command;
}

arm::TapChain* JtagAp::selected_chain() {
  if (std::popcount(portsel_) != 1) return nullptr;
  return chains_[static_cast<unsigned>(std::countr_zero(portsel_))].get();
}

bool JtagAp::clock(bool tms, bool tdi) {
  arm::TapChain* chain = selected_chain();
  // With no chain TDO reads as 1, yet the shift still uses up its bits.
  return chain ? chain->clock(tms, tdi) : true;
}

}  // namespace kvemu::vector_core
