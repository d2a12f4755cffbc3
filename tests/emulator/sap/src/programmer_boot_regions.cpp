// The boot-region commands as the programmer's extended firmware answers them.
#include "kvemu/sap/programmer_boot_regions.h"

#include <algorithm>

#include "kv/probe/scrambled_channel_format.h"
#include "kvemu/scrambled_session.h"

namespace kvemu::sap {
namespace {

namespace channel = kv::probe::scrambled_channel;
using session::be32;
using session::le32;

// Keeps three flash-like memories and answers packets that query their versions, erase, check and
// write them, or restart the device. handle() takes the lock, answers the version query and the
// restart itself and passes the rest to session_command(), which opens the scrambled parameters
// and calls erase(), blank_check() or write(). Erasing and writing need an open session and leave
// the reported version alone: take_over() settles it from the stored bytes at a restart or an
// install. The private helpers expect mutex_ to be held.
constexpr std::uint8_t kAcknowledge = 0xEE;
constexpr std::uint8_t kExtendedQuery = 162;
constexpr std::uint32_t kRegionStart = 0x88000;
constexpr std::uint32_t kChecksumBlock = 0xF8000;
constexpr std::uint32_t kChecksumBlockSize = 8;
constexpr std::uint32_t kApplicationStart = 0x8000000;
constexpr std::uint32_t kApplicationEnd = 0x81F8000;
constexpr std::uint32_t kApplicationChecksumMark = 1;
constexpr std::uint32_t kSectorSize = 4096;
constexpr std::uint32_t kImageHeaderSize = 6;
constexpr std::uint8_t kDone = 0;
constexpr std::uint8_t kRefused = 1;

std::vector<std::uint8_t> acknowledged(std::vector<std::uint8_t> data = {}) {
  data.push_back(kAcknowledge);
  return data;
}

}  // namespace

// A boot region holds 0x70000 bytes with the 8-byte checksum block right behind them, so address
// 0xF8000 is offset 0x70000. Memories begin erased, as 0xFF.
ProgrammerBootRegions::ProgrammerBootRegions() {
  const std::uint32_t boot_bytes = kChecksumBlock - kRegionStart + kChecksumBlockSize;
  regions_[bootloader] = {kRegionStart, std::vector<std::uint8_t>(boot_bytes, 0xFF)};
  regions_[bootstrap] = {kRegionStart, std::vector<std::uint8_t>(boot_bytes, 0xFF)};
  regions_[application] = {kApplicationStart,
                           std::vector<std::uint8_t>(kApplicationEnd - kApplicationStart, 0xFF)};
}

// Puts an image in place without a session and makes its version count at once, with no restart.
// The image must fit in front of the checksum block, or in the whole application region.
void ProgrammerBootRegions::install(Region region, std::span<const std::uint8_t> image) {
  const std::lock_guard lock(mutex_);
  Memory& m = regions_[region];
  std::fill(m.bytes.begin(), m.bytes.end(), 0xFF);
  std::copy(image.begin(), image.end(), m.bytes.begin());
  if (region != application) {
    const auto size = static_cast<std::uint32_t>(image.size());
    const std::uint32_t crc = session::crc32_bitwise(image);
    // CRC first, then size, each low byte first: take_over() reads them back in this order.
    auto block = m.bytes.end() - kChecksumBlockSize;
    for (const std::uint32_t word : {crc, size})
      for (int shift = 0; shift < 32; shift += 8) *block++ = static_cast<std::uint8_t>(word >> shift);
  }
  m.written = true;
  take_over(region);
}

std::uint32_t ProgrammerBootRegions::version(Region region) const {
  const std::lock_guard lock(mutex_);
  return regions_[region].version;
}

// For the boot regions the 8 checksum bytes are left out; the application has none and comes back
// whole.
std::vector<std::uint8_t> ProgrammerBootRegions::window(Region region) const {
  const std::lock_guard lock(mutex_);
  const Memory& m = regions_[region];
  const std::size_t size = region == application ? m.bytes.size() : kChecksumBlock - kRegionStart;
  return {m.bytes.begin(), m.bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

ProgrammerBootRegions::Observed ProgrammerBootRegions::observed() const {
  const std::lock_guard lock(mutex_);
  return observed_;
}

// These codes differ from those in reported_version(): here 1 is the application, there it is the
// bootloader.
ProgrammerBootRegions::Memory* ProgrammerBootRegions::memory_of(std::uint8_t code) {
  switch (code) {
    case 0:
      return &regions_[bootloader];
    case 5:
      return &regions_[bootstrap];
    case 1:
      return &regions_[application];
    default:
      return nullptr;
  }
}

// The application goes as a whole, and only with address 1. A boot region goes by sector, or by
// its checksum block: 0x89000 clears 4096 bytes from offset 0x1000, while 0x88800 is off a sector
// boundary and refused.
std::uint8_t ProgrammerBootRegions::erase(std::uint8_t code, std::uint32_t address) {
  Memory* m = memory_of(code);
  if (!session_open_ || m == nullptr) return kRefused;
  if (code == 1) {
    if (address != kApplicationChecksumMark) return kRefused;
    std::fill(m->bytes.begin(), m->bytes.end(), 0xFF);
    m->written = false;
  } else if (address == kChecksumBlock) {
    std::fill(m->bytes.end() - kChecksumBlockSize, m->bytes.end(), 0xFF);
  } else if (address >= kRegionStart && address < kChecksumBlock &&
             (address - kRegionStart) % kSectorSize == 0) {
    std::fill_n(m->bytes.begin() + (address - kRegionStart), kSectorSize, 0xFF);
  } else {
    return kRefused;
  }
  ++observed_.erases;
  m->touched = true;
  // blank_check() gets no region it can choose from, so it looks at the one erased last.
  blank_checked_ = m;
  return kDone;
}

// The range may end at the checksum block but not reach into it. The 64-bit sum keeps a huge
// length from wrapping round to a small end address. A length of 0 counts as blank.
std::uint8_t ProgrammerBootRegions::blank_check(std::uint32_t length, std::uint32_t address) {
  const Memory& m = *blank_checked_;
  if (address < kRegionStart || std::uint64_t{address} + length > kChecksumBlock) return kRefused;
  const auto at = m.bytes.begin() + (address - kRegionStart);
  return std::all_of(at, at + length, [](std::uint8_t b) { return b == 0xFF; }) ? kDone : kRefused;
}

std::uint8_t ProgrammerBootRegions::write(std::uint8_t code, std::uint32_t address,
                                          std::span<const std::uint8_t> data) {
  Memory* m = memory_of(code);
  if (!session_open_ || m == nullptr || address < m->start ||
      std::uint64_t{address} + data.size() > std::uint64_t{m->start} + m->bytes.size()) {
    ++observed_.refused;
    return kRefused;
  }
  ++observed_.writes;
  // Like flash, a write can only clear bits: 0x3C over 0xF0 leaves 0x30. Erased bytes take the
  // data unchanged.
  for (std::size_t i = 0; i < data.size(); ++i) m->bytes[address - m->start + i] &= data[i];
  m->written = m->touched = true;
  return kDone;
}

void ProgrammerBootRegions::restart() {
  ++observed_.restarts;
  session_open_ = false;
  // Regions that were neither erased nor written since the last take-over keep their version.
  for (const Region r : {bootloader, application, bootstrap})
    if (regions_[r].touched) take_over(r);
}

// Decides whether a region holds a usable image and sets its version, 0 if not. A boot region must
// match its own size and CRC; the application has no checksum and counts as soon as something was
// written after its last erase.
void ProgrammerBootRegions::take_over(Region region) {
  Memory& m = regions_[region];
  m.touched = false;
  const std::span<const std::uint8_t> bytes(m.bytes);
  bool whole = m.written;
  if (region != application) {
    const std::size_t block = bytes.size() - kChecksumBlockSize;
    const std::uint32_t size = le32(bytes, block + 4);
    // The size tests come before the CRC, which reads that many bytes. An erased block gives size
    // 0xFFFFFFFF and fails here; the minimum of 6 makes sure the version bytes are part of the
    // image.
    whole = size >= kImageHeaderSize && size <= block &&
            le32(bytes, block) == session::crc32_bitwise(bytes.first(size));
  }
  // Bytes 4 and 5 are the version, high byte first: 0x01 0x2C gives 300.
  m.version = whole ? static_cast<std::uint32_t>(bytes[4] << 8 | bytes[5]) : 0;
}

std::uint32_t ProgrammerBootRegions::reported_version(std::uint8_t code) const {
  switch (code) {
    case 1:
    case 2:
      return regions_[bootloader].version;
    case 3:
      return regions_[application].version;
    case 5:
      return regions_[bootstrap].version;
    default:
      return 0;
  }
}

// Malformed parameters or an unknown sub-command give no reply at all. A well-formed request that
// is refused still gets its scrambled status byte and the acknowledge.
std::optional<std::vector<std::uint8_t>> ProgrammerBootRegions::session_command(
    std::uint8_t sub, std::span<const std::uint8_t> args) {
  const std::optional<session::Scrambled> s = session::open_channel(args);
  if (!s) return std::nullopt;
  const std::vector<std::uint8_t>& p = s->params;
  switch (sub) {
    case channel::kBeginRegionSession:
      if (p.size() != 1 || p[0] != channel::kSessionKey) return std::nullopt;
      session_open_ = true;
      ++observed_.sessions;
      return acknowledged();
    case channel::kEndRegionSession:
      if (p.size() != 1 || p[0] != channel::kSessionKey) return std::nullopt;
      session_open_ = false;
      return acknowledged();
    case channel::kEraseRegion:
      if (p.size() != 5) return std::nullopt;
      return acknowledged(session::scrambled_reply(*s, erase(p[0], be32(p, 1))));
    case channel::kBlankCheckRegion:
      if (p.size() != 9 || p[0] != 0) return std::nullopt;
      return acknowledged(session::scrambled_reply(*s, blank_check(be32(p, 1), be32(p, 5))));
    case channel::kWriteRegionBytes: {
      if (p.size() < 7) return std::nullopt;
      // The count must match the data exactly: 0x01 0x00 means 256 bytes, so 263 parameter bytes
      // in all.
      const std::size_t count = static_cast<std::size_t>(p[5] << 8 | p[6]);
      if (p.size() != 7 + count) return std::nullopt;
      return acknowledged(session::scrambled_reply(*s, write(p[0], be32(p, 1), std::span(p).subspan(7))));
    }
    default:
      return std::nullopt;
  }
}

// The version query and the restart come in the clear, so they are sorted out before
// session_command(). Version 0x0102 goes back as 00 00 01 02 EE.
std::optional<std::vector<std::uint8_t>> ProgrammerBootRegions::handle(std::uint8_t,
                                                                       std::span<const std::uint8_t> packet) {
  if (packet.empty()) return std::nullopt;
  const std::lock_guard lock(mutex_);
  const std::uint8_t sub = packet[0];
  const auto args = packet.subspan(1);
  if (sub == kExtendedQuery) {
    if (args.size() != 1) return std::nullopt;
    const std::uint32_t v = reported_version(args[0]);
    return acknowledged({static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
  }
  if (sub == channel::kRebootProbe) {
    restart();
    return acknowledged();
  }
  return session_command(sub, args);
}

}  // namespace kvemu::sap
