// The programmer's firmware store and the start-up that picks its image.
#include "kvemu/sap/programmer_firmware.h"

#include <algorithm>

#include "wire.h"

namespace kvemu::sap {
namespace {

// Emulates a flash with block locks and the start-up that chooses which image in it runs. answer()
// serves the commands that unlock, erase, program and check the flash, and install() lets a test
// place a finished image directly. Commands change only the flash; the choice of image is made
// again by start_valid_image(), at restarted() or after an install. So an update takes the order
// unlock, erase, program, restart, and a bad trailer or CRC shows only at the restart, as a fall
// back to the next image. Public methods take the lock, private ones mostly rely on it.
constexpr std::uint8_t kQuery = 1;
constexpr std::uint8_t kControl = 2;
constexpr std::uint8_t kOk = 1;
constexpr std::uint8_t kRefused = 0;
constexpr std::uint32_t kMainTrailer = 0xF010FFF8;
constexpr std::uint32_t kMainEntry = 0xF010FFF0;
constexpr std::uint32_t kSecondEntry = 0xF010FFE0;
constexpr std::uint32_t kSecondRegionStart = 0xF0040000;
constexpr std::uint32_t kSecondRegionEnd = 0xF0090000;
constexpr std::uint32_t kPrimaryTrailer = 0xF003FFF8;
constexpr std::uint32_t kBlockSize = 0x10000;
constexpr std::string_view kDescriptorMagic = "KVFW";

std::vector<std::uint8_t> text_reply(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

// The layout is the magic, the kind in byte 4 and the version from byte 5. A long version is cut
// so that the last byte stays 0 and ends the text.
std::vector<std::uint8_t> firmware_descriptor(FirmwareImageKind kind, std::string_view version) {
  std::vector<std::uint8_t> d(kDescriptorSize, 0);
  std::copy(kDescriptorMagic.begin(), kDescriptorMagic.end(), d.begin());
  d[4] = static_cast<std::uint8_t>(kind);
  std::copy_n(version.begin(), std::min(version.size(), kDescriptorSize - 6), d.begin() + 5);
  return d;
}

// Bitwise, low bit first, with no final inversion. The result can therefore be passed in again as
// `crc` to carry on over the next bytes.
std::uint32_t firmware_crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

ProgrammerFirmware::ProgrammerFirmware(ProgrammerFirmwareConfig config)
    : config_(std::move(config)), flash_(kFirmwareFlashSize, 0xFF) {
  if (config_.generation == FlashGeneration::classic) {
    // Blocks 16 to 21 run from 0xF0090000 in steps of 64 KB, and the double block 22 ends at
    // 0xF0110000. No classic block lies below 0xF0090000, so writable() refuses programming there.
    for (std::uint8_t b = 16; b <= 21; ++b) blocks_[b] = {0xF0090000 + (b - 16u) * kBlockSize, kBlockSize};
    blocks_[22] = {0xF00F0000, 2 * kBlockSize};
    config_.locking = false;
  } else {
    for (std::uint8_t b = 8; b <= 23; ++b)
      blocks_[b] = {kFirmwareFlashStart + (b - 8u) * kBlockSize, kBlockSize};
    auto range = [](std::uint8_t first, std::uint8_t last) {
      std::set<std::uint8_t> s;
      for (unsigned b = first; b <= last; ++b) s.insert(static_cast<std::uint8_t>(b));
      return s;
    };
    // The groups overlap: block 12 opens with group 2 or 4, block 20 with 3 or 4, and block 15
    // with group 4 alone.
    lock_groups_ = {{2, range(8, 14)}, {3, range(16, 23)}, {4, range(11, 23)}};
  }
}

// An empty result means that the command is not answered here, which covers unknown codes as well
// as some addresses outside the flash. A refusal is a reply, with the byte 0.
std::optional<ProgrammerFirmware::Reply> ProgrammerFirmware::answer(std::uint8_t packet_type,
                                                                    std::uint8_t code,
                                                                    std::span<const std::uint8_t> params) {
  std::lock_guard lock(mutex_);
  if (packet_type == kQuery) {
    Reply reply = answer_query(code, params);
    if (reply) return reply;
    return std::nullopt;
  }
  if (packet_type == kControl) return answer_control(code, params);
  return std::nullopt;
}

ProgrammerFirmware::Reply ProgrammerFirmware::answer_query(std::uint8_t code,
                                                           std::span<const std::uint8_t> params) {
  switch (code) {
    case 0x1D:
      return text_reply(version_text_unlocked());
    case 0x2F:
      return text_reply(running_name_unlocked());
    case 0x1F:
      return text_reply(config_.fpga_version);
    case 0x24:
      return text_reply(config_.fpga_update_version);
    case 0x30: {
      if (params.empty() || !lock_groups_.contains(params[0])) return std::vector<std::uint8_t>{kRefused};
      // Groups add up and stay open until restarted() closes them all.
      unlocked_groups_.insert(params[0]);
      return std::vector<std::uint8_t>{kOk};
    }
    default:
      return std::nullopt;
  }
}

std::optional<ProgrammerFirmware::Reply> ProgrammerFirmware::answer_control(
    std::uint8_t code, std::span<const std::uint8_t> params) {
  switch (code) {
    case 0x05:
      if (params.empty()) return Reply{{kRefused}};
      return Reply{{erase(params[0])}};
    case 0x07: {
      const std::uint32_t address = be32_at(params, 0);
      const std::uint16_t count = be16_at(params, 4);
      // Looks at the first byte only; program() checks the whole range and refuses with a reply
      // where this gives none.
      if (!in_flash(address, 1)) return std::nullopt;
      if (params.size() != 6u + count) return Reply{{kRefused}};
      return Reply{{program(address, params.subspan(6))}};
    }
    case 0x28: {
      const std::uint32_t address = be32_at(params, 0);
      const std::uint32_t length = be32_at(params, 4);
      // A length of 0 gives a CRC of 0 for whatever address, so the address is not tested and the
      // flash not read.
      if (length != 0 && !in_flash(address, length)) return std::nullopt;
      ++observed_.region_crcs;
      std::vector<std::uint8_t> out;
      const auto at = static_cast<std::size_t>(address - kFirmwareFlashStart);
      put_be32(out, length == 0 ? 0 : firmware_crc32(std::span(flash_).subspan(at, length)));
      return Reply{out};
    }
    case 0x29: {
      // The manufacturing image is the primary kernel: its trailer holds its count and CRC.
      std::vector<std::uint8_t> out;
      put_be32(out, word_at(kPrimaryTrailer));
      put_be32(out, word_at(kPrimaryTrailer + 4));
      return Reply{out};
    }
    case 0x1F: {
      ++observed_.fpga_updates;
      // The command is accepted even for the wrong kind; the outcome is read with 0x20. The new
      // version shows only after a restart, and a wrong attempt before that cancels one already
      // started.
      fpga_update_started_ = !params.empty() && params[0] == config_.fpga_kind;
      fpga_status_ = fpga_update_started_ ? "Logic design update completed successfully"
                                          : "Logic design update failed: wrong device kind";
      return Reply{{kOk}};
    }
    case 0x20:
      return Reply{text_reply(fpga_status_)};
    default:
      return std::nullopt;
  }
}

// Both values are 64 bits wide, so a range near the top of the 32-bit addresses cannot wrap and
// pass.
bool ProgrammerFirmware::in_flash(std::uint64_t address, std::uint64_t length) const {
  return address >= kFirmwareFlashStart &&
         address + length <= kFirmwareFlashStart + std::uint64_t{flash_.size()};
}

bool ProgrammerFirmware::block_unlocked(std::uint8_t block) const {
  if (!config_.locking) return true;
  // One open group that holds the block is enough, even if another group with the same block is
  // still locked.
  for (const auto& [group, members] : lock_groups_)
    if (members.contains(block) && unlocked_groups_.contains(group)) return true;
  return false;
}

// A range may span several blocks, but each one it touches must be unlocked, and each byte must
// belong to a block.
bool ProgrammerFirmware::writable(std::uint32_t address, std::size_t length) const {
  for (const auto& [number, block] : blocks_) {
    const std::uint64_t end = std::uint64_t{block.start} + block.size;
    const bool overlaps = address < end && std::uint64_t{address} + length > block.start;
    if (overlaps && !block_unlocked(number)) return false;
  }
  // Bytes that no block holds cannot be programmed at all.
  std::uint64_t covered = 0;
  for (const auto& [number, block] : blocks_) {
    const std::uint64_t first = std::max<std::uint64_t>(address, block.start);
    const std::uint64_t last =
        std::min<std::uint64_t>(std::uint64_t{address} + length, std::uint64_t{block.start} + block.size);
    if (last > first) covered += last - first;
  }
  // Blocks do not overlap, so the sum equals the length just when no byte falls outside them. In
  // the classic layout 32 bytes at 0xF008FFF0 have only 16 covered and are refused.
  return covered == length;
}

std::uint8_t ProgrammerFirmware::erase(std::uint8_t number) {
  const auto block = blocks_.find(number);
  if (block == blocks_.end() || !block_unlocked(number)) {
    ++observed_.refused_erases;
    return kRefused;
  }
  ++observed_.erases;
  std::fill_n(flash_.begin() + (block->second.start - kFirmwareFlashStart), block->second.size, 0xFF);
  return kOk;
}

std::uint8_t ProgrammerFirmware::program(std::uint32_t address, std::span<const std::uint8_t> data) {
  // The order matters, since the subtraction is unsigned. With the failing address 0xF0090010, a
  // program of 32 bytes at 0xF0090000 fails and one of 16 bytes does not reach it.
  const bool failing =
      failing_program_ && *failing_program_ >= address && *failing_program_ - address < data.size();
  if (failing || !in_flash(address, data.size()) || !writable(address, data.size())) {
    ++observed_.refused_programs;
    return kRefused;
  }
  ++observed_.programs;
  // Data replaces the old bytes outright, so the emulator takes a program without an erase before
  // it. A refused program writes nothing.
  std::copy(data.begin(), data.end(), flash_.begin() + (address - kFirmwareFlashStart));
  return kOk;
}

// The four bytes must lie inside the flash; the callers pass fixed addresses.
std::uint32_t ProgrammerFirmware::word_at(std::uint32_t address) const {
  return be32_at(std::span(flash_).subspan(address - kFirmwareFlashStart, 4), 0);
}

// Count and CRC at `trailer` cover the bytes from `start` on, short of the trailer.
bool ProgrammerFirmware::area_valid(std::uint32_t start, std::uint32_t trailer) const {
  const std::uint32_t count = word_at(trailer);
  // Must come before the CRC, which reads `count` bytes. An erased trailer gives 0xFFFFFFFF and
  // fails here, and an image too short for a descriptor is no image.
  if (count < kDescriptorSize || std::uint64_t{start} + count > trailer) return false;
  return firmware_crc32(std::span(flash_).subspan(start - kFirmwareFlashStart, count)) ==
         word_at(trailer + 4);
}

// The main image may have a second part elsewhere in the flash. Then both must pass, or the
// start-up drops to the primary area.
bool ProgrammerFirmware::main_area_valid() const {
  if (!area_valid(kMainImageStart, kMainTrailer)) return false;
  const std::uint32_t next = word_at(kMainEntry + 4);
  // A second part is present only if the first entry word is 0 and the next holds an address.
  // Erased entries read 0xFFFFFFFF, so a main image alone is valid.
  if (word_at(kMainEntry) != 0 || next == 0) return true;
  const std::uint32_t count = word_at(kSecondEntry + 8);
  if (next < kSecondRegionStart || std::uint64_t{next} + count > kSecondRegionEnd) return false;
  return firmware_crc32(std::span(flash_).subspan(next - kFirmwareFlashStart, count)) ==
         word_at(kSecondEntry + 12);
}

// Gives 0 when the magic is missing, which descriptor_version() turns into "?".
char ProgrammerFirmware::descriptor_kind(std::uint32_t address) const {
  const auto at = flash_.begin() + (address - kFirmwareFlashStart);
  if (!std::equal(kDescriptorMagic.begin(), kDescriptorMagic.end(), at)) return 0;
  return static_cast<char>(at[4]);
}

std::string ProgrammerFirmware::descriptor_version(std::uint32_t address) const {
  if (descriptor_kind(address) == 0) return "?";
  const auto at = flash_.begin() + (address - kFirmwareFlashStart) + 5;
  std::string text(at, at + static_cast<std::ptrdiff_t>(kDescriptorSize - 6));
  return text.substr(0, text.find('\0'));
}

// Tried in this order, so the primary image runs only if the main area fails, and the boot ROM
// only if both do.
void ProgrammerFirmware::start_valid_image() {
  if (main_area_valid())
    running_ = Running::main_area;
  else if (area_valid(kPrimaryImageStart, kPrimaryTrailer))
    running_ = Running::primary_area;
  else
    running_ = Running::boot_rom;
}

void ProgrammerFirmware::restarted() {
  std::lock_guard lock(mutex_);
  ++observed_.restarts;
  unlocked_groups_.clear();
  // An update that was started takes effect here, before the flag is cleared. The status text
  // stays, so it can still be read after the restart.
  if (fpga_update_started_) config_.fpga_version = config_.fpga_update_version;
  fpga_update_started_ = false;
  start_valid_image();
}

std::string ProgrammerFirmware::running_name_unlocked() const {
  switch (running_) {
    case Running::main_area:
      // The main area can hold either kind, so the name comes from the descriptor; anything but
      // 'I' there counts as MAIN.
      return descriptor_kind(kMainImageStart) == 'I' ? "INTERMEDIATE" : "MAIN";
    case Running::primary_area:
      return "PRIMARY";
    default:
      return "BOOT ROM";
  }
}

// running_ stays as it is until the next start-up, but the text is read from the flash at each
// call. Once the block with the running image is erased, it gives "?".
std::string ProgrammerFirmware::version_text_unlocked() const {
  switch (running_) {
    case Running::main_area:
      return descriptor_version(kMainImageStart);
    case Running::primary_area:
      return descriptor_version(kPrimaryImageStart);
    default:
      return config_.boot_rom_version;
  }
}

// Bypasses locks and blocks, then runs the start-up choice so that the image counts at once. The
// image must end at or before the trailer to be valid. A length below the descriptor's size still
// gives the whole descriptor.
void ProgrammerFirmware::install(std::uint32_t start, std::uint32_t trailer, FirmwareImageKind kind,
                                 std::string_view version, std::size_t length) {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> image = firmware_descriptor(kind, version);
  // A fixed pattern that depends on the position, cut to 8 bits, so the same arguments give the
  // same image and CRC.
  for (std::size_t i = image.size(); i < length; ++i) image.push_back(static_cast<std::uint8_t>(i * 13 + 7));
  std::copy(image.begin(), image.end(), flash_.begin() + (start - kFirmwareFlashStart));
  std::vector<std::uint8_t> t;
  put_be32(t, static_cast<std::uint32_t>(image.size()));
  put_be32(t, firmware_crc32(image));
  std::copy(t.begin(), t.end(), flash_.begin() + (trailer - kFirmwareFlashStart));
  start_valid_image();
}

void ProgrammerFirmware::install_main_image(FirmwareImageKind kind, std::string_view version,
                                            std::size_t length) {
  install(kMainImageStart, kMainTrailer, kind, version, length);
}

void ProgrammerFirmware::install_primary_kernel(std::string_view version, std::size_t length) {
  install(kPrimaryImageStart, kPrimaryTrailer, FirmwareImageKind::primary, version, length);
}

// The fault stays until it is set again; an empty value removes it.
void ProgrammerFirmware::fail_programs_at(std::optional<std::uint32_t> address) {
  std::lock_guard lock(mutex_);
  failing_program_ = address;
}

// Flips one bit, so a second call on the same address repairs it. The running image does not
// change until the next restart checks the CRC.
void ProgrammerFirmware::damage(std::uint32_t address) {
  std::lock_guard lock(mutex_);
  if (in_flash(address, 1)) flash_[address - kFirmwareFlashStart] ^= 0x01;
}

// Takes the lock and calls the unlocked form, which answer_query() uses directly because answer()
// already holds the lock.
std::string ProgrammerFirmware::running_image_name() const {
  std::lock_guard lock(mutex_);
  return running_name_unlocked();
}

std::string ProgrammerFirmware::version_text() const {
  std::lock_guard lock(mutex_);
  return version_text_unlocked();
}

std::string ProgrammerFirmware::fpga_version() const {
  std::lock_guard lock(mutex_);
  return config_.fpga_version;
}

std::vector<std::uint8_t> ProgrammerFirmware::flash(std::uint32_t address, std::size_t length) const {
  std::lock_guard lock(mutex_);
  // A range that is not wholly inside the flash gives an empty result, not a shortened one.
  if (!in_flash(address, length)) return {};
  const auto at = flash_.begin() + (address - kFirmwareFlashStart);
  return {at, at + static_cast<std::ptrdiff_t>(length)};
}

ProgrammerFirmware::Observed ProgrammerFirmware::observed() const {
  std::lock_guard lock(mutex_);
  return observed_;
}

}  // namespace kvemu::sap
