/*
 * Plays the cable's side of a parallel-port handshake, so that a PC's port reads and writes become
 * commands for the target or probe. Strobe edges on the control register gather command bytes, the
 * command is carried out, and its reply goes back four bits at a time on the status lines. One
 * phase variable decides what an edge means, so the PC must follow the order: send, wait for the
 * echo, raise the data phase, then strobe for the reply. Reading the status register also moves
 * time on, since a delayed echo is counted in status reads.
 */
#include "kvemu/bdm/revb_cable.h"

namespace kvemu::bdm {
namespace {

constexpr std::uint8_t kCableEscape = 7;
constexpr std::uint8_t kBlockWrite = 4;
constexpr std::uint8_t kBlockRead = 5;
constexpr std::uint8_t kStrobe = 0x01;
constexpr std::uint8_t kDataPhase = 0x02;
constexpr std::uint8_t kHandshakeLine = 0x08;
// The PC's status register reads its busy line (7) inverted.
constexpr std::uint8_t kInvertedLines = 0x80;

// Moves one bit of the byte to the given status line; the nibble functions join four of these.
std::uint8_t line(std::uint8_t byte, int bit, int line_number) {
  return static_cast<std::uint8_t>((byte >> bit & 1) << line_number);
}

}  // namespace

std::uint8_t RevBCable::first_nibble(std::uint8_t byte) {
  return line(byte, 7, 7) | line(byte, 5, 6) | line(byte, 0, 5) | line(byte, 3, 4);
}

std::uint8_t RevBCable::second_nibble(std::uint8_t byte) {
  return line(byte, 6, 7) | line(byte, 4, 6) | line(byte, 1, 5) | line(byte, 2, 4);
}

std::uint8_t RevBCable::read(std::uint8_t offset) {
  if (offset == 0) return data_;
  if (offset == 2) return control_;
  if (offset != 1) return 0xFF;
  ++status_reads_;
  if (!stuck_ && phase_ == Phase::carrying_out && status_reads_ >= echo_due_) echo_command();
  const auto status = static_cast<std::uint8_t>(lines_ | (handshake_ ? kHandshakeLine : 0));
  return status ^ kInvertedLines;
}

void RevBCable::write(std::uint8_t offset, std::uint8_t value) {
  if (stuck_) return;
  if (offset == 0) data_ = value;
  if (offset == 2) control_written(value);
}

void RevBCable::control_written(std::uint8_t value) {
  // Edges are found against the old control value, so both tests must come before control_ is
  // overwritten.
  const bool strobe_changed = ((value ^ control_) & kStrobe) != 0;
  const bool data_phase_rose = (value & kDataPhase) != 0 && (control_ & kDataPhase) == 0;
  control_ = value;
  const bool strobe_high = (value & kStrobe) != 0;
  const bool data_phase = (value & kDataPhase) != 0;
  switch (phase_) {
    case Phase::rest:
      // Either strobe edge delivers a byte, and a clear data phase bit marks it as the last of the
      // command.
      if (strobe_changed) take_byte(!data_phase);
      break;
    case Phase::carrying_out:
      break;
    case Phase::command_done:
      // The handshake must fall before the command ends, because end_command() may raise it again
      // for the first nibble when one write changes both bits.
      if (data_phase_rose && !hold_echo_) handshake_ = false;
      if (strobe_changed && strobe_high && data_phase) end_command();
      break;
    case Phase::replying:
      if (strobe_changed) next_nibble();
      break;
  }
}

void RevBCable::take_byte(bool last) {
  command_.push_back(data_);
  if (!last) {
    // Each byte is acknowledged by setting the handshake to the opposite of the strobe, which is
    // already the new value here.
    handshake_ = (control_ & kStrobe) == 0;
    return;
  }
  carry_out_command();
}

void RevBCable::carry_out_command() {
  commands_.push_back(command_);
  // The command takes effect now, even if its echo is delayed. A refused command and one with an
  // empty reply both leave no words to send.
  const auto reply = carry_out(command_);
  command_.clear();
  reply_words_.clear();
  if (reply) {
    for (std::size_t i = 0; i < reply->size(); i += 2) {
      // Replies travel as whole words, so an odd last byte is padded: 01 02 03 becomes 0x0102 and
      // 0x0300.
      const std::uint8_t low = i + 1 < reply->size() ? (*reply)[i + 1] : 0;
      reply_words_.push_back(static_cast<std::uint16_t>((*reply)[i] << 8 | low));
    }
  }
  phase_ = Phase::carrying_out;
  // The delay serves one command. With 10 reads done and a delay of 3, the echo comes on read 13;
  // without a delay it comes at once.
  echo_due_ = status_reads_ + echo_delay_;
  echo_delay_ = 0;
  if (echo_due_ == status_reads_) echo_command();
}

std::optional<std::vector<std::uint8_t>> RevBCable::carry_out(const std::vector<std::uint8_t>& command) {
  // After a block write command the next packet is plain data whatever its first byte, so this
  // test must come before any look at the code.
  if (block_follows_) {
    block_follows_ = false;
    return write_block(command);
  }
  if (command.size() >= 2 && command[0] == kCableEscape) return cable_command(command);
  // The probe's memory (the version block) and its legacy reset answer
  // before the target: none of these codes is a BDC command.
  if (probe_ != nullptr && !command.empty() && command[0] < kGo) return probe_->answer(command);
  return target_.execute(command);
}

// Serves the two block forms that carry no address and start after the target's current HX, which
// they leave advanced. Other lengths, such as those with an address, go to the probe.
std::optional<std::vector<std::uint8_t>> RevBCable::cable_command(const std::vector<std::uint8_t>& command) {
  if (command.size() == 2 && command[1] == kBlockWrite) {
    block_follows_ = true;
    return std::vector<std::uint8_t>{};
  }
  if (command.size() == 4 && command[1] == kBlockRead) {
    std::vector<std::uint8_t> bytes;
    const auto count = static_cast<std::uint16_t>(command[2] << 8 | command[3]);
    for (std::uint16_t i = 0; i < count; ++i) {
      const auto b = target_.execute(std::vector<std::uint8_t>{kReadNext});
      if (!b) return std::nullopt;
      bytes.push_back(b->front());
    }
    return bytes;
  }
  if (probe_ == nullptr) return std::nullopt;
  return probe_->answer(command);
}

std::optional<std::vector<std::uint8_t>> RevBCable::write_block(const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t b : bytes)
    if (!target_.execute(std::vector<std::uint8_t>{kWriteNext, b})) return std::nullopt;
  return std::vector<std::uint8_t>{};
}

void RevBCable::echo_command() {
  handshake_ = (control_ & kStrobe) == 0;
  phase_ = Phase::command_done;
}

// A command without reply words returns straight to rest; otherwise the first nibble is shown
// before any further strobe.
void RevBCable::end_command() {
  nibble_ = 0;
  if (reply_words_.empty()) {
    phase_ = Phase::rest;
    return;
  }
  phase_ = Phase::replying;
  show_nibble();
}

// Nibbles 0 and 2 come with the handshake line high, 1 and 3 with it low.
void RevBCable::show_nibble() {
  const std::uint16_t word = reply_words_.front();
  // Nibbles 0 and 1 carry the high byte, 2 and 3 the low one.
  const auto byte = static_cast<std::uint8_t>(nibble_ < 2 ? word >> 8 : word);
  lines_ = nibble_ % 2 == 0 ? first_nibble(byte) : second_nibble(byte);
  handshake_ = nibble_ % 2 == 0;
}

// Needs a word at the front of the queue. The fourth edge removes it, and after the last word the
// lines are cleared for the next command.
void RevBCable::next_nibble() {
  if (++nibble_ < 4) {
    show_nibble();
    return;
  }
  reply_words_.pop_front();
  nibble_ = 0;
  if (!reply_words_.empty()) {
    show_nibble();
    return;
  }
  lines_ = 0;
  handshake_ = false;
  phase_ = Phase::rest;
}

}  // namespace kvemu::bdm
