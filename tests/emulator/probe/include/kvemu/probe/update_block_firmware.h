// The probe controller's two firmware images. The original firmware sits in
// ROM (its version text at probe address 0xC058); the updated firmware in a
// 16 KiB flash block at probe addresses 0x4000 to 0x7FFF, which the update
// commands reach as image addresses 0xF8000 to 0xFBFFF. The block is erased
// page by page (pages 64 to 95, 512 bytes each) and programmed like flash:
// a write only clears bits. Only the original firmware may rewrite it. The
// probe runs the updated firmware only while the block ends in the key byte
// 0x88 and the CRC-8 (polynomial 0x07) of the block from the key down; a
// block that fails this leaves the probe on its original firmware.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kvemu/probe/probe_memory.h"

namespace kvemu {

inline constexpr std::uint16_t kUpdateBlockStart = 0x4000;
inline constexpr std::uint32_t kUpdateBlockSize = 0x4000;
inline constexpr std::uint32_t kUpdateImageStart = 0xF8000;

enum class RunningFirmware : std::uint8_t { original, updated };

// Status words of the update commands.
inline constexpr std::uint16_t kFlashDone = 0x0000;
inline constexpr std::uint16_t kFlashNotInWriteSequence = 0x0101;
inline constexpr std::uint16_t kFlashOutsideBlock = 0x0102;
inline constexpr std::uint16_t kFlashBlockInUse = 0x0103;
inline constexpr std::uint16_t kFlashWriteFailed = 0x0201;

class UpdateBlockFirmware {
 public:
  explicit UpdateBlockFirmware(ProbeMemory& memory);

  // Reply data of an update command (behind the acknowledge); nothing: not
  // an update command, or one with the wrong arguments.
  std::optional<std::vector<std::uint8_t>> command(std::uint8_t sub_command,
                                                   std::span<const std::uint8_t> args);

  // The original firmware's version text ("9.01") with a block checksum word.
  void put_original_firmware(std::string_view version);
  // A valid updated firmware with this version text; the probe runs it.
  void put_updated_firmware(std::string_view version);
  RunningFirmware running() const { return running_; }
  // Power comes back: the probe runs its updated firmware only from a valid block.
  void power_up();
  bool updated_firmware_valid() const;
  // The block's bytes, image address 0xF8000 first.
  std::vector<std::uint8_t> update_block() const;

  // Faults: the next page erases of `page` answer these status words, one a try.
  void fail_page_erase(std::uint16_t page, std::vector<std::uint16_t> statuses);
  // The program command at this image address answers kFlashWriteFailed.
  void fail_program_at(std::uint32_t image_address) { failing_program_ = image_address; }
  // The boot into the updated firmware does not take: the probe stays where it is.
  void refuse_updated_boot() { updated_boot_refused_ = true; }

  struct Observed {
    int page_erases = 0;
    int block_erases = 0;
    int programs = 0;
    int boots_original = 0;
    int boots_updated = 0;
  };
  const Observed& observed() const { return observed_; }

 private:
  std::uint16_t erase_page(std::uint16_t page);
  std::uint16_t program(std::uint32_t image_address, std::span<const std::uint8_t> data);
  std::uint8_t block_checksum() const;

  ProbeMemory& memory_;
  RunningFirmware running_ = RunningFirmware::original;
  bool write_sequence_open_ = false;
  std::map<std::uint16_t, std::deque<std::uint16_t>> page_erase_faults_;
  std::optional<std::uint32_t> failing_program_;
  bool updated_boot_refused_ = false;
  Observed observed_;
};

}  // namespace kvemu
