// A flash controller of our own design in front of the core's flash: the
// flash reads as memory, and only this controller's registers erase it (to
// 0xFF, by sector or all of it) and program it (a word, a half-word or a row
// of words from RAM, which may only clear bits). Direct stores of the core to
// flash still fault. The registers answer the core (memory-mapped I/O) and
// the debugger alike:
//
//   +0x00 COMMAND           W: 1 program word, 2 program half-word, 3 erase the
//                           sector holding ADDRESS, 4 mass erase, 5 program
//                           ROW_LENGTH bytes at ADDRESS from the RAM at DATA,
//                           6 checksum;
//                           R: the last one
//   +0x04 ADDRESS           RW
//   +0x08 DATA              RW: the value, or the row's RAM address
//   +0x0C STATUS            R: bit 0 busy; error bits 1-4, sticky, write 1 to clear
//   +0x10 SECTOR_COUNT      R
//   +0x14 SECTOR_SELECT     RW: the sector the next three describe
//   +0x18 SECTOR_START      R
//   +0x1C SECTOR_SIZE       R
//   +0x20 SECTOR_PROTECTED  R: 1 when the sector is protected
//   +0x24 SECTOR_ACCESS     R: 1 when the debugger may not read the sector
//   +0x28 UNLOCK_ADDRESS    R: where the unlock key goes
//   +0x2C UNLOCK_LENGTH     R: the key's bytes; 0 when there is no unlock
//   +0x30 ROW_LENGTH        RW: bytes of a row program, whole words, 4 to
//                           kRowBytes, inside one kRowBytes-aligned row
//   +0x34 LENGTH            RW: the bytes a checksum reads
//   +0x40 UNLOCK_KEY        R: the key's words from here on
//
// The checksum is the CRC-16 of LENGTH flash bytes from ADDRESS (polynomial
// 0x1021, no reflection, each byte shifted in below the register: the form
// the programming library's CRC routine computes), from DATA's low half-word
// on; the result replaces DATA. A range outside the flash is refused.
// Programming the key's last missing byte at UNLOCK_ADDRESS lifts the
// protection of every sector.
// A row program takes its words from word-aligned core RAM, programs all of
// them or none (any error refuses the whole row) and, as the row's words
// program in parallel, lasts as long as one word program.
// A command takes effect at once and leaves the controller busy for its
// duration in core instructions; a command while busy is refused with
// kCommandError. Busy time passes only while the core executes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "kvemu/cortex_m/core_config.h"

namespace kvemu::cortex_m {

enum class FlashCommand : std::uint32_t {
  program_word = 1,
  program_halfword = 2,
  erase_sector = 3,
  mass_erase = 4,
  program_row = 5,
  checksum = 6,
};

enum class FlashEventKind : std::uint8_t { program, erase_sector, mass_erase, checksum, debugger_write };

struct FlashEvent {
  std::uint64_t sequence;     // counts every event of the trace from 0
  std::uint64_t instruction;  // core instructions started when it came, its own one included
  FlashEventKind kind;
  std::uint32_t address;  // the sector's start for an erase
  std::uint32_t size;     // bytes programmed, erased, checked or written
  std::uint32_t errors;   // status error bits it raised; 0 when it took effect
};

class FlashController {
 public:
  static constexpr std::uint32_t kCommand = 0x00, kAddress = 0x04, kData = 0x08, kStatus = 0x0C,
                                 kSectorCount = 0x10, kSectorSelect = 0x14, kSectorStart = 0x18,
                                 kSectorSize = 0x1C, kSectorProtected = 0x20, kSectorAccessControlled = 0x24,
                                 kUnlockAddress = 0x28, kUnlockLength = 0x2C, kRowLength = 0x30,
                                 kLength = 0x34, kUnlockKey = 0x40;
  static constexpr std::uint32_t kRowBytes = 0x400;
  static constexpr std::uint32_t kBusy = 1u << 0;
  static constexpr std::uint32_t kProtectionError = 1u << 1;  // a protected sector
  static constexpr std::uint32_t kProgramError = 1u << 2;     // a bit from 0 to 1
  static constexpr std::uint32_t kAddressError = 1u << 3;     // outside flash or misaligned
  static constexpr std::uint32_t kCommandError = 1u << 4;     // unknown, or while busy
  static constexpr std::uint32_t kErrorBits =
      kProtectionError | kProgramError | kAddressError | kCommandError;

  struct Sector {
    std::uint32_t start;
    std::uint32_t size;
    bool operator==(const Sector&) const = default;
  };

  // The core's RAM bytes at an address, null where there is none.
  using RamAt = std::function<const std::uint8_t*(std::uint32_t address, std::uint32_t size)>;

  // `flash` is the core's flash at `flash_region`; `changed` hears of every
  // byte range the controller changes (translated code there is stale); a
  // row program reads its words through `ram`.
  // Throws std::invalid_argument when the sectors do not cover the flash.
  FlashController(FlashControllerConfig config, MemoryRegion flash_region, std::span<std::uint8_t> flash,
                  std::function<void(std::uint32_t, std::uint32_t)> changed, RamAt ram);

  bool owns(std::uint32_t address) const { return address - config_.register_base < 0x1000u; }
  std::uint32_t read_register(std::uint32_t offset) const;
  void write_register(std::uint32_t offset, std::uint32_t value);
  // Core instructions have executed.
  void tick(std::uint64_t instructions) {
    instructions_ += instructions;
    busy_left_ -= std::min(busy_left_, instructions);
  }
  // A system reset: registers and busy state go; flash, protection and the trace stay.
  void reset();
  void note_debugger_write(std::uint32_t address, std::uint32_t size);

  // For tests.
  void set_protected(std::size_t sector, bool on) { protected_.at(sector) = on; }
  bool is_protected(std::size_t sector) const { return protected_.at(sector); }
  void set_access_controlled(std::size_t sector, bool on) { access_controlled_.at(sector) = on; }
  const std::vector<Sector>& sectors() const { return sectors_; }
  const std::vector<FlashEvent>& trace() const { return trace_; }
  void clear_trace() { trace_.clear(); }
  const FlashControllerConfig& config() const { return config_; }

 private:
  std::optional<std::size_t> sector_of(std::uint32_t address) const;
  void start(std::uint32_t command);
  std::uint32_t program(unsigned width);
  std::uint32_t program_row();
  std::uint32_t program_cells(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t count);
  std::uint32_t erase_sector(std::uint32_t& sector_start, std::uint32_t& sector_size);
  std::uint32_t erase_all();
  std::uint32_t checksum();
  std::uint32_t unlock_key_word(std::uint32_t offset) const;
  void lift_protection_on_unlock_key();
  void record(FlashEventKind kind, std::uint32_t address, std::uint32_t size, std::uint32_t errors);

  FlashControllerConfig config_;
  MemoryRegion flash_region_;
  std::span<std::uint8_t> flash_;
  std::function<void(std::uint32_t, std::uint32_t)> changed_;
  RamAt ram_;
  std::vector<Sector> sectors_;
  std::vector<bool> protected_;
  std::vector<bool> access_controlled_;
  std::uint32_t command_ = 0, address_ = 0, data_ = 0, length_ = 0, errors_ = 0, selected_ = 0,
                row_length_ = 0;
  std::uint64_t busy_left_ = 0;
  std::uint64_t instructions_ = 0;
  std::uint64_t sequence_ = 0;
  std::vector<FlashEvent> trace_;
};

}  // namespace kvemu::cortex_m
