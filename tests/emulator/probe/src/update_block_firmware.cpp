// The update commands as the probe's original firmware answers them.
#include "kvemu/probe/update_block_firmware.h"

namespace kvemu {
namespace {

constexpr std::uint8_t kBase = 128;
enum UpdateCommand : std::uint8_t {
  open_write_sequence = 133,
  close_write_sequence = 134,
  program_flash = kBase + 10,
  erase_flash_page = kBase + 11,
  erase_update_block = kBase + 12,
  read_running_version = kBase + 14,
  boot_original = kBase + 15,
  boot_updated = kBase + 16,
};

// Pages 64 to 95 are 32 pages of 512 bytes, 16384 bytes in all.
constexpr std::uint16_t kFirstPage = 64;
constexpr std::uint16_t kLastPage = 95;
constexpr std::uint32_t kPageSize = 512;
constexpr std::uint16_t kKeyAddress = 0x7FFE;
constexpr std::uint8_t kKey = 0x88;
constexpr std::uint16_t kUpdatedVersion = 0x4058;
constexpr std::uint16_t kOriginalVersion = 0xC058;
constexpr std::uint8_t kBlockEraseArguments[] = {0, 64, 0, 15, 128, 0};

// High byte first: a status of 0x1234 goes out as 0x12, 0x34.
std::vector<std::uint8_t> status_reply(std::uint16_t status) {
  return {static_cast<std::uint8_t>(status >> 8), static_cast<std::uint8_t>(status)};
}

// CRC-8 with polynomial 0x07, top bit first. From 0, byte 0x01 shifts up to 0x80 in seven rounds,
// and the eighth drops that bit and leaves 0x07.
std::uint8_t crc8_step(std::uint8_t crc, std::uint8_t byte) {
  crc ^= byte;
  for (int bit = 0; bit < 8; ++bit)
    crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  return crc;
}

}  // namespace

UpdateBlockFirmware::UpdateBlockFirmware(ProbeMemory& memory) : memory_(memory) { power_up(); }

// What runs depends only on the flash contents at this moment, and a write sequence left open does
// not survive.
void UpdateBlockFirmware::power_up() {
  running_ = updated_firmware_valid() ? RunningFirmware::updated : RunningFirmware::original;
  write_sequence_open_ = false;
}

std::uint8_t UpdateBlockFirmware::block_checksum() const {
  std::uint8_t crc = 0;
  // Runs downwards from the key byte, which is therefore covered, to the block's first byte. The
  // byte above the key holds the checksum itself and stays out.
  for (std::uint32_t a = kKeyAddress; a >= kUpdateBlockStart; --a)
    crc = crc8_step(crc, memory_.read(static_cast<std::uint16_t>(a)));
  return crc;
}

bool UpdateBlockFirmware::updated_firmware_valid() const {
  // An erased block fails on the key already, since it reads 0xFF instead of 0x88.
  return memory_.read(kKeyAddress) == kKey && memory_.read(kKeyAddress + 1) == block_checksum();
}

std::vector<std::uint8_t> UpdateBlockFirmware::update_block() const {
  std::vector<std::uint8_t> bytes(kUpdateBlockSize);
  for (std::uint32_t i = 0; i < kUpdateBlockSize; ++i)
    bytes[i] = memory_.read(static_cast<std::uint16_t>(kUpdateBlockStart + i));
  return bytes;
}

void UpdateBlockFirmware::put_original_firmware(std::string_view version) {
  memory_.put_version_block(kOriginalVersion, version, 0x6B6B);
}

// Leaves the block valid and running at once, with no power_up() or boot command. The version
// needs at least four characters, because they are read by index without a length check.
void UpdateBlockFirmware::put_updated_firmware(std::string_view version) {
  // The i >> 8 term keeps the 256-byte stretches from being alike: offset 0 gets 0, offset 256
  // gets 1. The last two bytes are left for key and checksum.
  for (std::uint32_t i = 0; i < kUpdateBlockSize - 2; ++i)
    memory_.write(static_cast<std::uint16_t>(kUpdateBlockStart + i),
                  static_cast<std::uint8_t>(i * 7 + (i >> 8)));
  for (std::size_t i = 0; i < 4; ++i)
    memory_.write(static_cast<std::uint16_t>(kUpdatedVersion + i), static_cast<std::uint8_t>(version[i]));
  memory_.write(kKeyAddress, kKey);
  // Must come last, as the checksum covers the filling, the version text and the key.
  memory_.write(kKeyAddress + 1, block_checksum());
  running_ = RunningFirmware::updated;
}

// Each later erase of the page uses up one status, in order. A new call replaces what is still
// queued, and an empty list ends the faults.
void UpdateBlockFirmware::fail_page_erase(std::uint16_t page, std::vector<std::uint16_t> statuses) {
  page_erase_faults_[page].assign(statuses.begin(), statuses.end());
}

std::uint16_t UpdateBlockFirmware::erase_page(std::uint16_t page) {
  ++observed_.page_erases;
  // A queued status wins over all the checks below and leaves the flash as it was; once the queue
  // is empty, the page erases normally again.
  auto fault = page_erase_faults_.find(page);
  if (fault != page_erase_faults_.end() && !fault->second.empty()) {
    const std::uint16_t status = fault->second.front();
    fault->second.pop_front();
    return status;
  }
  if (page < kFirstPage || page > kLastPage) return kFlashOutsideBlock;
  if (!write_sequence_open_) return kFlashNotInWriteSequence;
  if (running_ == RunningFirmware::updated) return kFlashBlockInUse;
  const std::uint32_t first = kUpdateBlockStart + (page - kFirstPage) * kPageSize;
  for (std::uint32_t i = 0; i < kPageSize; ++i) memory_.write(static_cast<std::uint16_t>(first + i), 0xFF);
  return kFlashDone;
}

std::uint16_t UpdateBlockFirmware::program(std::uint32_t image_address, std::span<const std::uint8_t> data) {
  ++observed_.programs;
  // Matches only the first address of a request, so one that merely runs across the failing
  // address is not stopped here.
  if (failing_program_ == image_address) return kFlashWriteFailed;
  if (!write_sequence_open_) return kFlashNotInWriteSequence;
  if (image_address < kUpdateImageStart || image_address + data.size() > kUpdateImageStart + kUpdateBlockSize)
    return kFlashOutsideBlock;
  if (running_ == RunningFirmware::updated) return kFlashBlockInUse;
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Requests carry image addresses; the offset into the image is applied to the block's place in
    // flash.
    const auto a = static_cast<std::uint16_t>(kUpdateBlockStart + (image_address - kUpdateImageStart) + i);
    // Programming can only clear bits: 0xF0 programmed with 0x3C leaves 0x30. Setting them again
    // takes an erase.
    memory_.write(a, memory_.read(a) & data[i]);
  }
  return kFlashDone;
}

// No value means an unknown command or arguments of the wrong shape; an empty vector is a
// successful answer without data.
std::optional<std::vector<std::uint8_t>> UpdateBlockFirmware::command(std::uint8_t sub_command,
                                                                      std::span<const std::uint8_t> args) {
  switch (sub_command) {
    case open_write_sequence:
    case close_write_sequence:
      if (!args.empty()) return std::nullopt;
      write_sequence_open_ = sub_command == open_write_sequence;
      return std::vector<std::uint8_t>{};
    case erase_flash_page:
      if (args.size() != 2) return std::nullopt;
      return status_reply(erase_page(static_cast<std::uint16_t>(args[0] << 8 | args[1])));
    case erase_update_block: {
      // The four-iterator form compares lengths too, so missing or extra arguments are refused.
      if (!std::equal(args.begin(), args.end(), std::begin(kBlockEraseArguments),
                      std::end(kBlockEraseArguments)))
        return std::nullopt;
      ++observed_.block_erases;
      if (running_ == RunningFirmware::updated) return status_reply(kFlashBlockInUse);
      for (std::uint32_t i = 0; i < kUpdateBlockSize; ++i)
        memory_.write(static_cast<std::uint16_t>(kUpdateBlockStart + i), 0xFF);
      return status_reply(kFlashDone);
    }
    case program_flash: {
      // The length is tested first, so the indexed bytes exist. Byte 2 counts the data after the
      // six-byte head: a count of 2 needs exactly 8 bytes.
      if (args.size() < 6 || args[0] != 0 || args[1] != 0 || args.size() != 6u + args[2]) return std::nullopt;
      // Three address bytes, highest first: 0x01, 0x40, 0x00 give 0x014000.
      const std::uint32_t address = std::uint32_t{args[3]} << 16 | std::uint32_t{args[4]} << 8 | args[5];
      return status_reply(program(address, args.subspan(6)));
    }
    case read_running_version: {
      if (!args.empty()) return std::nullopt;
      const std::uint16_t text = running_ == RunningFirmware::updated ? kUpdatedVersion : kOriginalVersion;
      std::vector<std::uint8_t> reply;
      for (std::uint16_t i = 0; i < 4; ++i)
        reply.push_back(memory_.read(static_cast<std::uint16_t>(text + i)));
      return reply;
    }
    case boot_original:
      if (!args.empty()) return std::nullopt;
      ++observed_.boots_original;
      // From here on the update block is no longer in use, so erasing and programming it are no
      // longer refused for that reason.
      running_ = RunningFirmware::original;
      return std::vector<std::uint8_t>{};
    case boot_updated:
      if (!args.empty()) return std::nullopt;
      ++observed_.boots_updated;
      // The reply is the same empty one whether or not the switch happens; read_running_version
      // shows which firmware runs.
      if (updated_firmware_valid() && !updated_boot_refused_) running_ = RunningFirmware::updated;
      return std::vector<std::uint8_t>{};
    default:
      return std::nullopt;
  }
}

}  // namespace kvemu
