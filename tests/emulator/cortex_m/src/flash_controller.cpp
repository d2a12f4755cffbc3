/*
 * Emulates a flash controller: registers in front of a byte buffer that holds the flash. The
 * program sets address, data and length, then writes the command register, and start() carries out
 * the whole operation during that write. Its result appears in the error bits, and a successful
 * command leaves a busy count during which status reads busy and new commands are refused.
 * Programming and erasing go through the sector table and its protection flags, and report altered
 * ranges through the changed_ callback. Accepted attempts, failed ones included, go into a trace
 * together with selected debugger writes.
 */
#include "kvemu/cortex_m/flash_controller.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace kvemu::cortex_m {

namespace {
constexpr std::uint32_t kDefaultSectorSize = 0x1000;

// The register after eight more bits shifted in below a register whose low
// byte is zero: the polynomial's remainder for each value of the top byte.
constexpr std::array<std::uint16_t, 256> checksum_table() {
  std::array<std::uint16_t, 256> table{};
  for (std::uint32_t top = 0; top < 256; ++top) {
    std::uint32_t crc = top << 8;
    // For a top byte of 1 the register starts at 0x0100, reaches 0x8000 after seven shifts, and
    // the eighth pushes out the set bit and leaves 0x1021.
    for (int bit = 0; bit < 8; ++bit) crc = ((crc << 1) ^ ((crc & 0x8000u) != 0 ? 0x1021u : 0u)) & 0xFFFFu;
    table[top] = static_cast<std::uint16_t>(crc);
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> kChecksumTable = checksum_table();

// Uniform 4 KiB sectors when the configuration names none.
std::vector<FlashController::Sector> sector_layout(const FlashControllerConfig& config, MemoryRegion flash) {
  std::vector<SectorRun> runs = config.sectors;
  // Division rounds down, so a flash that is not a multiple of 4 KiB is rejected below unless its
  // sectors are configured.
  if (runs.empty()) runs.push_back({flash.size / kDefaultSectorSize, kDefaultSectorSize});
  std::vector<FlashController::Sector> sectors;
  // Kept in 64 bits so that adding a large sector size cannot wrap past the size check.
  std::uint64_t offset = 0;
  for (const SectorRun& run : runs) {
    if (run.count == 0 || run.size == 0 || run.size % 4 != 0) {
      throw std::invalid_argument("flash sectors must be non-empty and a whole number of words");
    }
    for (std::uint32_t k = 0; k < run.count; ++k) {
      // Tested for each sector before it is added, so an excessive count stops at the end of the
      // flash instead of filling the list.
      if (offset + run.size > flash.size) throw std::invalid_argument("flash sectors run past the flash");
      sectors.push_back({flash.base + static_cast<std::uint32_t>(offset), run.size});
      offset += run.size;
    }
  }
  if (offset != flash.size) throw std::invalid_argument("flash sectors must cover the flash exactly");
  return sectors;
}
}  // namespace

// Members are initialized in the order of their declaration, so config_ must be declared before
// sectors_, and sectors_ before the two flag vectors sized from it. A bad layout, register base or
// key throws, so no controller exists with one.
FlashController::FlashController(FlashControllerConfig config, MemoryRegion flash_region,
                                 std::span<std::uint8_t> flash,
                                 std::function<void(std::uint32_t, std::uint32_t)> changed, RamAt ram)
    : config_(std::move(config)),
      flash_region_(flash_region),
      flash_(flash),
      changed_(std::move(changed)),
      ram_(std::move(ram)),
      sectors_(sector_layout(config_, flash_region)),
      protected_(sectors_.size(), false),
      access_controlled_(sectors_.size(), false) {
  // ExecutionHooks maps one 4 KiB page at this base, and the engine maps only whole, aligned
  // pages.
  if ((config_.register_base & 0xFFFu) != 0) {
    throw std::invalid_argument("the flash controller's registers must be 4 KiB aligned");
  }
  // The 64-bit sum keeps a key near the top of the address space from wrapping. The key must also
  // fit in the register page from kUnlockKey on, because the program can read it back there.
  const std::uint64_t key_end = std::uint64_t{config_.unlock_address} + config_.unlock_key.size();
  if (!config_.unlock_key.empty() &&
      (config_.unlock_key.size() % 4 != 0 || kUnlockKey + config_.unlock_key.size() > 0x1000 ||
       config_.unlock_address < flash_region_.base ||
       key_end > std::uint64_t{flash_region_.base} + flash_region_.size)) {
    throw std::invalid_argument("the unlock key must be whole words inside the flash");
  }
}

std::uint32_t FlashController::unlock_key_word(std::uint32_t offset) const {
  // Callers must pass an offset of at least kUnlockKey, as read_register does. Words past the end
  // of the key read 0, and the bytes are joined with the lowest address in the low byte.
  const std::uint32_t at = offset - kUnlockKey;
  if (at + 4 > config_.unlock_key.size()) return 0;
  const std::uint8_t* key = config_.unlock_key.data() + at;
  return key[0] | key[1] << 8 | key[2] << 16 | static_cast<std::uint32_t>(key[3]) << 24;
}

void FlashController::lift_protection_on_unlock_key() {
  const std::vector<std::uint8_t>& key = config_.unlock_key;
  if (key.empty()) return;
  const auto field = flash_.begin() + (config_.unlock_address - flash_region_.base);
  // Compares the flash contents, not the last write, so a key programmed in several pieces takes
  // effect with the piece that completes it. A match lifts the protection of every sector at once.
  if (std::equal(key.begin(), key.end(), field)) std::fill(protected_.begin(), protected_.end(), false);
}

std::uint32_t FlashController::read_register(std::uint32_t offset) const {
  // The select register accepts any value; an index past the last sector makes the sector
  // registers read 0.
  const bool selected = selected_ < sectors_.size();
  switch (offset) {
    case kCommand:
      return command_;
    case kAddress:
      return address_;
    case kData:
      return data_;
    case kLength:
      return length_;
    case kStatus:
      // Busy is derived from the remaining time and is not stored among the error bits, so a write
      // to status cannot clear it.
      return errors_ | (busy_left_ != 0 ? kBusy : 0u);
    case kSectorCount:
      return static_cast<std::uint32_t>(sectors_.size());
    case kSectorSelect:
      return selected_;
    case kSectorStart:
      return selected ? sectors_[selected_].start : 0;
    case kSectorSize:
      return selected ? sectors_[selected_].size : 0;
    case kSectorProtected:
      return selected && protected_[selected_] ? 1 : 0;
    case kSectorAccessControlled:
      return selected && access_controlled_[selected_] ? 1 : 0;
    case kUnlockAddress:
      return config_.unlock_address;
    case kUnlockLength:
      return static_cast<std::uint32_t>(config_.unlock_key.size());
    case kRowLength:
      return row_length_;
    default:
      return offset >= kUnlockKey ? unlock_key_word(offset) : 0;
  }
}

void FlashController::write_register(std::uint32_t offset, std::uint32_t value) {
  switch (offset) {
    case kCommand:
      start(value);
      break;
    case kAddress:
      address_ = value;
      break;
    case kData:
      data_ = value;
      break;
    case kLength:
      length_ = value;
      break;
    case kStatus:
      // Writing a 1 clears that error bit; zeros and bits outside kErrorBits have no effect.
      errors_ &= ~(value & kErrorBits);
      break;
    case kSectorSelect:
      selected_ = value;
      break;
    case kRowLength:
      row_length_ = value;
      break;
    default:
      break;
  }
}

// Clears the registers and any operation still busy. Flash contents, sector flags and the trace
// are kept.
void FlashController::reset() {
  command_ = address_ = data_ = length_ = errors_ = selected_ = row_length_ = 0;
  busy_left_ = 0;
}

void FlashController::note_debugger_write(std::uint32_t address, std::uint32_t size) {
  // The size must not be zero, or the last address would fall before the first. Both ends are
  // inclusive, as in the configured ranges, so touching a single byte of a range is enough.
  const std::uint32_t last = address + (size - 1);
  const bool traced =
      std::any_of(config_.traced_debugger_writes.begin(), config_.traced_debugger_writes.end(),
                  [&](const AddressRange& range) { return address <= range.last && last >= range.first; });
  if (traced) record(FlashEventKind::debugger_write, address, size, 0);
}

// Finds the first sector that starts after the address and steps back one, which relies on the
// ascending order sector_layout produces. With 4 KiB sectors from 0x08000000, address 0x08001004
// finds the start at 0x08002000 and yields index 1. Addresses before the first or past the last
// sector yield nothing.
std::optional<std::size_t> FlashController::sector_of(std::uint32_t address) const {
  const auto after = std::upper_bound(sectors_.begin(), sectors_.end(), address,
                                      [](std::uint32_t a, const Sector& s) { return a < s.start; });
  if (after == sectors_.begin()) return std::nullopt;
  const auto index = static_cast<std::size_t>(after - sectors_.begin() - 1);
  if (address - sectors_[index].start >= sectors_[index].size) return std::nullopt;
  return index;
}

// A refused command changes nothing but the error bits, and costs no time.
void FlashController::start(std::uint32_t command) {
  command_ = command;
  // A command given while busy is not recorded in the trace, and the running one keeps its
  // remaining time.
  if (busy_left_ != 0) {
    errors_ |= kCommandError;
    return;
  }
  std::uint32_t errors = 0;
  std::uint64_t duration = 0;
  switch (static_cast<FlashCommand>(command)) {
    case FlashCommand::program_word:
    case FlashCommand::program_halfword: {
      const unsigned width = static_cast<FlashCommand>(command) == FlashCommand::program_word ? 4 : 2;
      errors = program(width);
      record(FlashEventKind::program, address_, width, errors);
      duration = config_.program_instructions;
      break;
    }
    case FlashCommand::program_row:
      errors = program_row();
      record(FlashEventKind::program, address_, row_length_, errors);
      duration = config_.program_instructions;
      break;
    case FlashCommand::erase_sector: {
      // These values stand in the trace if no sector holds the address; otherwise erase_sector
      // replaces them.
      std::uint32_t sector_start = address_, sector_size = 0;
      errors = erase_sector(sector_start, sector_size);
      record(FlashEventKind::erase_sector, sector_start, sector_size, errors);
      duration = config_.sector_erase_instructions;
      break;
    }
    case FlashCommand::mass_erase:
      errors = erase_all();
      record(FlashEventKind::mass_erase, flash_region_.base, flash_region_.size, errors);
      duration = config_.mass_erase_instructions;
      break;
    case FlashCommand::checksum: {
      errors = checksum();
      record(FlashEventKind::checksum, address_, length_, errors);
      // At least 1, so a configured 0 cannot divide by zero. The time is rounded up: 10 bytes at 4
      // per instruction take (10 + 3) / 4 = 3 instructions.
      const std::uint64_t per_instruction = std::max(config_.checksum_bytes_per_instruction, 1u);
      duration = (length_ + per_instruction - 1) / per_instruction;
      break;
    }
    default:
      errors = kCommandError;
      break;
  }
  // Errors add up over commands until they are cleared through status, but only this command's
  // errors decide whether it takes time.
  errors_ |= errors;
  if (errors == 0) busy_left_ = duration;
}

std::uint32_t FlashController::program(unsigned width) {
  if (address_ % width != 0) return kAddressError;
  std::uint8_t bytes[4];
  // The low byte goes to the lowest address: 0x11223344 is stored as 44 33 22 11, and a halfword
  // takes just 44 33.
  for (unsigned k = 0; k < width; ++k) bytes[k] = static_cast<std::uint8_t>(data_ >> (8 * k));
  return program_cells(address_, bytes, width);
}

std::uint32_t FlashController::program_row() {
  const std::uint32_t count = row_length_;
  // For a row, data_ holds the source address in RAM. Length and both addresses must be word
  // multiples, and the write may not cross a kRowBytes boundary. A bad shape, no RAM lookup, or a
  // lookup that finds nothing all give the same address error.
  const bool shaped = count != 0 && count % 4 == 0 && count <= kRowBytes && address_ % 4 == 0 &&
                      data_ % 4 == 0 && address_ % kRowBytes + count <= kRowBytes;
  const std::uint8_t* source = shaped && ram_ ? ram_(data_, count) : nullptr;
  if (source == nullptr) return kAddressError;
  return program_cells(address_, source, count);
}

// `count` bytes inside one sector.
std::uint32_t FlashController::program_cells(std::uint32_t address, const std::uint8_t* bytes,
                                             std::uint32_t count) {
  const std::optional<std::size_t> sector = sector_of(address);
  // Sectors follow one another without gaps, so checking the first and last byte covers those
  // between. The count must not be zero.
  if (!sector || sector != sector_of(address + (count - 1))) return kAddressError;
  if (protected_[*sector]) return kProtectionError;
  std::uint8_t* cell = flash_.data() + (address - flash_region_.base);
  // Every byte is checked before any is copied, so a refused write leaves the flash unchanged.
  // Over a cell of 0xF0, 0x30 is accepted, but 0x0F would need cleared bits set again.
  for (std::uint32_t k = 0; k < count; ++k) {
    if ((bytes[k] & ~cell[k]) != 0) return kProgramError;  // only an erase sets bits
  }
  std::copy(bytes, bytes + count, cell);
  changed_(address, count);
  // Has to follow the copy, since it looks for the key in the flash itself.
  lift_protection_on_unlock_key();
  return 0;
}

std::uint32_t FlashController::erase_sector(std::uint32_t& sector_start, std::uint32_t& sector_size) {
  const std::optional<std::size_t> sector = sector_of(address_);
  if (!sector) return kAddressError;
  // Filled in before the protection test, so that the trace of a refused erase still names the
  // whole sector.
  sector_start = sectors_[*sector].start;
  sector_size = sectors_[*sector].size;
  if (protected_[*sector]) return kProtectionError;
  const auto first = flash_.begin() + (sector_start - flash_region_.base);
  std::fill(first, first + sector_size, 0xFF);
  changed_(sector_start, sector_size);
  return 0;
}

// Any protected sector refuses the whole erase.
std::uint32_t FlashController::erase_all() {
  if (std::find(protected_.begin(), protected_.end(), true) != protected_.end()) return kProtectionError;
  std::fill(flash_.begin(), flash_.end(), 0xFF);
  changed_(flash_region_.base, flash_region_.size);
  return 0;
}

// A byte in: the register moves up by eight bits, the byte fills the low
// eight, and the top byte shifted out is reduced by the table.
std::uint32_t FlashController::checksum() {
  // Summed in 64 bits, so a large length cannot wrap back into the flash.
  const std::uint64_t end = std::uint64_t{address_} + length_;
  if (address_ < flash_region_.base || end > std::uint64_t{flash_region_.base} + flash_region_.size)
    return kAddressError;
  // The data register supplies the starting value and receives the result, so a range can be
  // summed in pieces by leaving it untouched between commands.
  std::uint32_t crc = data_ & 0xFFFFu;
  const auto first = flash_.begin() + (address_ - flash_region_.base);
  // With the register at 0x0100 and a byte of 0x05, the table entry for 1 gives 0x1021, the
  // shifted part is 0, and the result is 0x1024.
  for (auto byte = first; byte != first + length_; ++byte)
    crc = kChecksumTable[crc >> 8] ^ ((crc << 8) & 0xFFFFu) ^ *byte;
  data_ = crc;
  return 0;
}

void FlashController::record(FlashEventKind kind, std::uint32_t address, std::uint32_t size,
                             std::uint32_t errors) {
  // Commands and debugger writes share one sequence, so their relative order can be read from the
  // trace.
  trace_.push_back({sequence_++, instructions_, kind, address, size, errors});
}

}  // namespace kvemu::cortex_m
