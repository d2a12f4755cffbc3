// The programmer's own firmware store, as the update commands see it: 1 MiB
// of flash at 0xF0010000 in numbered blocks that are erased by number,
// locked in groups until unlocked after each reset, and programmed by
// address. After every reset the programmer starts what its trailers say is
// valid (the emulator checks each CRC-32 itself):
//   main area    0xF0090400 on; count and CRC at 0xF010FFF8 (the last eight
//                bytes of the 16-byte region-table entry at 0xF010FFF0, whose
//                "next start" word names a second region checked the same way
//                from the entry at 0xF010FFE0);
//   primary area 0xF0010400 on; count and CRC at 0xF003FFF8;
//   boot ROM     when neither is valid: it still answers the update
//                commands, so a broken update can be done again.
// Each image begins (image address 0x400) with a descriptor: "KVFW", its
// kind ('I' intermediate kernel, 'P' primary kernel, 'M' main image) and its
// version text, which the programmer then reports.
//
//   auto firmware = std::make_shared<kvemu::sap::ProgrammerFirmware>();
//   model.attach_firmware(firmware);
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvemu::sap {

inline constexpr std::uint32_t kFirmwareFlashStart = 0xF0010000;
inline constexpr std::uint32_t kFirmwareFlashSize = 0x100000;
inline constexpr std::uint32_t kMainImageStart = 0xF0090400;
inline constexpr std::uint32_t kPrimaryImageStart = 0xF0010400;

enum class FirmwareImageKind : char { intermediate = 'I', primary = 'P', main = 'M' };
inline constexpr std::size_t kDescriptorSize = 16;
std::vector<std::uint8_t> firmware_descriptor(FirmwareImageKind kind, std::string_view version);
// Reflected IEEE polynomial, start 0, no final inversion.
std::uint32_t firmware_crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// classic: blocks 16 to 22 cover the 512 KiB main area, nothing locks.
// kernel:  blocks 8 to 23 of 64 KiB from 0xF0010000; lock groups 2 (blocks
//          8 to 14), 3 (16 to 23) and 4 (11 to 23).
enum class FlashGeneration : std::uint8_t { classic, kernel };

struct ProgrammerFirmwareConfig {
  FlashGeneration generation = FlashGeneration::kernel;
  bool locking = true;
  std::string boot_rom_version = "0.50";
  std::string fpga_version = "3.10";
  std::string fpga_update_version = "3.12";
  // The logic-device kind that the FPGA update must be started with.
  std::uint8_t fpga_kind = 1;
};

class ProgrammerFirmware {
 public:
  explicit ProgrammerFirmware(ProgrammerFirmwareConfig config = {});

  using Reply = std::optional<std::vector<std::uint8_t>>;
  // The answer to one of the firmware-store commands; nothing: not one of them.
  std::optional<Reply> answer(std::uint8_t packet_type, std::uint8_t code,
                              std::span<const std::uint8_t> params);
  // The programmer's reset: locks close, a started logic update takes
  // effect, the valid image is started.
  void restarted();

  // Set-up: an image as an update leaves it (descriptor first, from 0x400 of its area).
  void install_main_image(FirmwareImageKind kind, std::string_view version, std::size_t length = 0x2000);
  void install_primary_kernel(std::string_view version, std::size_t length = 0x2000);

  // Faults: programs that touch `address` are refused; one byte of the flash flipped.
  void fail_programs_at(std::optional<std::uint32_t> address);
  void damage(std::uint32_t address);

  std::string running_image_name() const;
  std::string version_text() const;
  std::string fpga_version() const;
  std::vector<std::uint8_t> flash(std::uint32_t address, std::size_t length) const;

  struct Observed {
    int erases = 0;
    int refused_erases = 0;
    int programs = 0;
    int refused_programs = 0;
    int region_crcs = 0;
    int fpga_updates = 0;
    int restarts = 0;
  };
  Observed observed() const;

 private:
  enum class Running : std::uint8_t { boot_rom, main_area, primary_area };
  struct Block {
    std::uint32_t start;
    std::uint32_t size;
  };

  Reply answer_query(std::uint8_t code, std::span<const std::uint8_t> params);
  std::optional<Reply> answer_control(std::uint8_t code, std::span<const std::uint8_t> params);
  bool writable(std::uint32_t address, std::size_t length) const;
  bool block_unlocked(std::uint8_t block) const;
  std::uint8_t erase(std::uint8_t block);
  std::uint8_t program(std::uint32_t address, std::span<const std::uint8_t> data);
  bool in_flash(std::uint64_t address, std::uint64_t length) const;
  std::uint32_t word_at(std::uint32_t address) const;
  bool area_valid(std::uint32_t start, std::uint32_t trailer) const;
  bool main_area_valid() const;
  void start_valid_image();
  std::string descriptor_version(std::uint32_t address) const;
  std::string running_name_unlocked() const;
  std::string version_text_unlocked() const;
  char descriptor_kind(std::uint32_t address) const;
  void install(std::uint32_t start, std::uint32_t trailer, FirmwareImageKind kind, std::string_view version,
               std::size_t length);

  mutable std::mutex mutex_;
  ProgrammerFirmwareConfig config_;
  std::map<std::uint8_t, Block> blocks_;
  std::map<std::uint8_t, std::set<std::uint8_t>> lock_groups_;
  std::set<std::uint8_t> unlocked_groups_;
  std::vector<std::uint8_t> flash_;
  Running running_ = Running::boot_rom;
  std::optional<std::uint32_t> failing_program_;
  bool fpga_update_started_ = false;
  std::string fpga_status_;
  Observed observed_;
};

}  // namespace kvemu::sap
