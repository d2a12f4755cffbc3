// The boot-region commands as the probe's extended firmware answers them.
#include "kvemu/probe/boot_region_firmware.h"

#include <algorithm>

#include "kv/probe/scrambled_channel_format.h"
#include "kvemu/scrambled_session.h"

namespace kvemu {
namespace {

namespace channel = kv::probe::scrambled_channel;
using session::be32;
using session::crc32_bitwise;
using session::le32;
using session::open_channel;
using session::Scrambled;
using session::scrambled_reply;

constexpr std::uint32_t kChecksumBlockSize = 8;
// The checksum block follows the window directly, so offset kWindowSize in memory_ is the checksum
// block's first byte.
constexpr std::uint32_t kWindowSize = kBootChecksumBlock - kBootRegionStart;
constexpr std::uint32_t kSectorSize = 4096;
constexpr std::uint8_t kDone = 0;
constexpr std::uint8_t kRefused = 1;
constexpr std::uint8_t kBootloaderCode = 1;
constexpr std::uint8_t kApplicationCode = 2;
constexpr char kBootloaderMagic[] = "KVBL";
constexpr char kApplicationMagic[] = "KVAP";

}  // namespace

std::vector<std::uint8_t> boot_image_header(BootImageKind kind, std::uint16_t version) {
  const char* magic = kind == BootImageKind::bootloader ? kBootloaderMagic : kApplicationMagic;
  return {static_cast<std::uint8_t>(magic[0]),     static_cast<std::uint8_t>(magic[1]),
          static_cast<std::uint8_t>(magic[2]),     static_cast<std::uint8_t>(magic[3]),
          static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version)};
}

// One erased buffer holds the window and the eight checksum bytes behind it, so an address minus
// kBootRegionStart indexes both.
BootRegionFirmware::BootRegionFirmware(ProbeModelConfig& config)
    : config_(config), memory_(kWindowSize + kChecksumBlockSize, 0xFF) {}

std::vector<std::uint8_t> BootRegionFirmware::window() const {
  return {memory_.begin(), memory_.begin() + kWindowSize};
}

// The 64-bit parameters keep the sum from wrapping. In 32 bits, 0xFFFFFFF0 plus 0x20 would become
// 0x10 and pass the upper bound.
bool BootRegionFirmware::in_memory(std::uint64_t address, std::uint64_t length) const {
  return address >= kBootRegionStart && address + length <= kBootRegionStart + memory_.size();
}

std::uint8_t BootRegionFirmware::erase(std::uint32_t address) {
  const bool checksum = address == kBootChecksumBlock;
  // A sector is named by its first byte: kBootRegionStart + 4096 is accepted, kBootRegionStart +
  // 4097 is refused.
  const bool sector = address >= kBootRegionStart && address < kBootChecksumBlock &&
                      (address - kBootRegionStart) % kSectorSize == 0;
  // While the application runs, only the checksum block can be erased. That leaves its size field
  // at 0xFFFFFFFF, which checksum_valid() rejects, so the next restart() leaves the application
  // and opens the window to sector erases and writes.
  if (!session_open_ || !(checksum || (sector && !running_application_))) {
    ++observed_.refused;
    return kRefused;
  }
  const std::uint32_t length = checksum ? kChecksumBlockSize : kSectorSize;
  std::fill_n(memory_.begin() + (address - kBootRegionStart), length, 0xFF);
  ++(checksum ? observed_.checksum_erases : observed_.sector_erases);
  return kDone;
}

// This needs no open session. An address range outside the memory and a range with a programmed
// byte get the same answer, and neither counts as refused; a zero length inside the memory passes
// as blank.
std::uint8_t BootRegionFirmware::blank_check(std::uint32_t address, std::uint32_t length) const {
  if (running_application_ || !in_memory(address, length)) return kRefused;
  const auto at = memory_.begin() + (address - kBootRegionStart);
  return std::all_of(at, at + length, [](std::uint8_t b) { return b == 0xFF; }) ? kDone : kRefused;
}

std::uint8_t BootRegionFirmware::write(std::uint32_t address, std::span<const std::uint8_t> data) {
  if (!session_open_ || running_application_ || !in_memory(address, data.size())) {
    ++observed_.refused;
    return kRefused;
  }
  ++observed_.writes;
  // Programming can only clear bits: writing 0xF0 over 0x0F leaves 0x00, so a range has to be
  // erased before new data reads back as written.
  for (std::size_t i = 0; i < data.size(); ++i) memory_[address - kBootRegionStart + i] &= data[i];
  return kDone;
}

// The checksum block holds the CRC, then the image size, both little-endian. The size must exceed
// the 6-byte image header and fit the window, but the CRC runs over the whole window, including
// the erased bytes behind the image.
bool BootRegionFirmware::checksum_valid() const {
  const std::span<const std::uint8_t> m(memory_);
  const std::uint32_t size = le32(m, kWindowSize + 4);
  return size > 6 && size <= kWindowSize && le32(m, kWindowSize) == crc32_bitwise(m.first(kWindowSize));
}

// Validity, magic and version are read first because taking over a bootloader erases the memory
// they come from. A bootloader image is used up this way: its version is recorded, no application
// is left and an application update is requested.
void BootRegionFirmware::restart() {
  ++observed_.restarts;
  session_open_ = false;
  restart_pending_ = true;
  const bool valid = checksum_valid();
  const std::string magic(memory_.begin(), memory_.begin() + 4);
  const auto version = static_cast<std::uint32_t>(memory_[4] << 8 | memory_[5]);
  if (valid && magic == kBootloaderMagic) {
    config_.extended_versions[kBootloaderCode] = version;
    std::fill(memory_.begin(), memory_.end(), 0xFF);
  }
  running_application_ = valid && magic == kApplicationMagic;
  config_.extended_versions[kApplicationCode] = running_application_ ? version : 0;
  config_.requests_application_update = !running_application_;
}

// An empty vector means success without data, which the caller turns into a bare acknowledge;
// nullopt means this firmware has no answer.
std::optional<std::vector<std::uint8_t>> BootRegionFirmware::command(std::uint8_t sub_command,
                                                                     std::span<const std::uint8_t> args) {
  if (sub_command == channel::kRebootProbe) {
    restart();
    return std::nullopt;
  }
  if (sub_command == channel::kQueryRunMode) {
    if (!config_.run_mode_reply) return std::vector<std::uint8_t>{};
    return std::vector<std::uint8_t>{*config_.run_mode_reply};
  }
  const bool session_command =
      sub_command == channel::kBeginRegionSession || sub_command == channel::kEndRegionSession ||
      sub_command == channel::kEraseRegion || sub_command == channel::kBlankCheckRegion ||
      sub_command == channel::kWriteRegionBytes;
  if (!session_command) return std::nullopt;
  const std::optional<Scrambled> s = open_channel(args);
  if (!s) return std::nullopt;
  const std::vector<std::uint8_t>& p = s->params;
  switch (sub_command) {
    case channel::kBeginRegionSession:
      // The key byte may be followed by one run-mode parameter, which counts as 0 when absent.
      if (p[0] != channel::kSessionKey || p.size() > 2) return std::nullopt;
      session_open_ = true;
      ++observed_.sessions;
      run_mode_parameter_ = p.size() == 2 ? p[1] : 0;
      return std::vector<std::uint8_t>{};
    case channel::kEndRegionSession:
      if (p.size() != 1 || p[0] != channel::kSessionKey) return std::nullopt;
      session_open_ = false;
      return std::vector<std::uint8_t>{};
    case channel::kEraseRegion:
      if (p.size() != 5) return std::nullopt;
      return scrambled_reply(*s, erase(be32(p, 1)));
    case channel::kBlankCheckRegion:
      if (p.size() != 9 || p[0] != 0) return std::nullopt;
      // The length comes before the address on the wire, the reverse of blank_check()'s
      // parameters.
      return scrambled_reply(*s, blank_check(be32(p, 5), be32(p, 1)));
    // Only the write command gets here, since the session_command test let no other through. The
    // two count bytes must match the data exactly: a count of 3 needs 10 parameter bytes.
    default: {
      if (p.size() < 7) return std::nullopt;
      const std::size_t count = static_cast<std::size_t>(p[5] << 8 | p[6]);
      if (p.size() != 7 + count) return std::nullopt;
      return scrambled_reply(*s, write(be32(p, 1), std::span(p).subspan(7)));
    }
  }
}

}  // namespace kvemu
