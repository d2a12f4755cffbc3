/*
 * Runs block writes and reads of target memory inside one probe command and keeps a record of
 * transfers and request errors. A command with a complete header is logged, checked, then turned
 * into one TAR write and a run of DRW accesses on the AP that SELECT names. They go through one
 * retry loop, which rides out WAIT answers and stops at a sticky error. The address moves on
 * through the AP's own auto-increment, so the host must have set up CSW beforehand.
 */
#include "kvemu/arm/block_commands.h"

namespace kvemu::arm {
namespace {

constexpr std::uint8_t kTar = 1;
constexpr std::uint8_t kDrw = 3;
// The firmware gives up on an AP that keeps answering WAIT.
constexpr int kWaitRetries = 64;
constexpr std::uint16_t kWriteDone = 0x0000;
constexpr std::uint16_t kWriteFaulted = 0x0100;
constexpr std::uint16_t kWriteMalformed = 0xFF00;

std::uint32_t big_endian(std::span<const std::uint8_t> bytes) {
  std::uint32_t v = 0;
  for (const std::uint8_t b : bytes) v = (v << 8) | b;
  return v;
}

void put_byte(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
}

std::vector<std::uint8_t> write_reply(std::uint16_t word) {
  std::vector<std::uint8_t> out;
  put_byte(out, word >> 8);
  put_byte(out, word);
  return out;
}

// Keeps the AP that SELECT names and puts bank 0 on it for the life of one command.
class SelectBankZero {
 public:
  // Keeping bits 31 to 24 turns SELECT 0x010000F0 into 0x01000000, so that a32 values 1 and 3
  // reach TAR and DRW.
  explicit SelectBankZero(DebugPort& port) : port_(port), saved_(port.select()) {
    port_.write_select(saved_ & 0xFF000000u);
  }
  ~SelectBankZero() { port_.write_select(saved_); }
  SelectBankZero(const SelectBankZero&) = delete;
  SelectBankZero& operator=(const SelectBankZero&) = delete;

 private:
  DebugPort& port_;
  std::uint32_t saved_;
};

}  // namespace

// Makes one AP access, tried up to 65 times while WAIT comes back. False means that a sticky error
// stands or the access failed.
bool BlockCommands::access(bool read, std::uint8_t a32, std::uint32_t& value) {
  for (int attempt = 0; attempt <= kWaitRetries; ++attempt) {
    if (port_.sticky_error()) return false;
    if (port_.answers_wait(true, read, port_.ap_address(a32))) continue;
    const ApResult r = port_.ap_access(read, a32, value);
    if (r != ApResult::wait) return r == ApResult::ok;
  }
  // Given up: reported as a fault, the one failure the host's sticky check sees.
  port_.set_sticky(kCtrlStickyErr);
  return false;
}

std::optional<std::vector<std::uint8_t>> BlockCommands::write(std::span<const std::uint8_t> arguments) {
  if (arguments.size() < 6) {
    errors_.push_back("block write without count and address");
    return std::nullopt;
  }
  const std::size_t count = big_endian(arguments.subspan(0, 2));
  const std::uint32_t address = big_endian(arguments.subspan(2, 4));
  const std::span<const std::uint8_t> data = arguments.subspan(6);
  // Logged before the length checks, so malformed writes appear in the record too; faulted is
  // settled after the last word.
  Transfer& transfer = transfers_.emplace_back(Transfer{true, address, data.size(), false});
  if (data.size() != count) {
    errors_.push_back("block write of " + std::to_string(count) + " bytes carries " +
                      std::to_string(data.size()));
    return write_reply(kWriteMalformed);
  }
  if (count == 0 || count % 4 != 0 || address % 4 != 0) {
    errors_.push_back("block write of " + std::to_string(count) +
                      " bytes at an address or count not whole words");
    return write_reply(kWriteMalformed);
  }
  SelectBankZero select(port_);
  std::uint32_t tar = address;
  bool ok = access(false, kTar, tar);
  for (std::size_t i = 0; ok && i < count; i += 4) {
    std::uint32_t word = 0;
    for (unsigned k = 0; k < 4; ++k) {
      // Bytes are packed little-endian: data 11 22 33 44 becomes the word 0x44332211.
      word |= std::uint32_t{data[i + k]} << (8 * k);
    }
    ok = access(false, kDrw, word);
  }
  transfer.faulted = !ok;
  return write_reply(ok ? kWriteDone : kWriteFaulted);
}

std::optional<std::vector<std::uint8_t>> BlockCommands::read(std::span<const std::uint8_t> arguments) {
  if (arguments.size() != 6) {
    errors_.push_back("block read with " + std::to_string(arguments.size()) + " argument bytes");
    return std::nullopt;
  }
  const std::uint32_t address = big_endian(arguments.subspan(0, 4));
  const std::size_t length = big_endian(arguments.subspan(4, 2));
  Transfer& transfer = transfers_.emplace_back(Transfer{false, address, length, false});
  // A read reply is bare data with no status word, so a bad length gets silence instead of an
  // error code.
  if (length == 0 || length % 4 != 0) {
    errors_.push_back("block read reply length " + std::to_string(length) + " is not whole elements");
    return std::nullopt;
  }
  SelectBankZero select(port_);
  std::uint32_t tar = address;
  bool ok = access(false, kTar, tar);
  std::vector<std::uint8_t> out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; i += 4) {
    // Checked before each word, so a cut can end the reply partway with the words gathered so far.
    // The destructor of select restores SELECT on this path as well.
    if (cut_ && !cut_->answered()) return cut_->reply(std::move(out));
    std::uint32_t lanes = 0;
    if (ok) ok = access(true, kDrw, lanes);
    // After a fault the remaining words are zeros, which keeps the reply at its full length.
    if (!ok) lanes = 0;
    for (unsigned k = 0; k < 4; ++k) put_byte(out, lanes >> (8 * k));
  }
  transfer.faulted = !ok;
  return out;
}

}  // namespace kvemu::arm
