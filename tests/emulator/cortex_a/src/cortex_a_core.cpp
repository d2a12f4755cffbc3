/*
 * Builds the core from its configuration and serves the debug bus: each access first runs a slice
 * of instructions, then is decoded by 4 KiB block into the debug registers or the ROM table. RAM
 * lives in buffers the engine executes from directly, so bytes stored here are remembered as a
 * changed range, which the next slice drops from the translated code before it runs. While halted,
 * the restart address, the T bit and ITSTATE are held outside the engine, whose own PC and CPSR
 * serve the instructions issued through DBGITR.
 */
#include "kvemu/cortex_a/cortex_a_core.h"

#include <stdexcept>
#include <utility>

#include "core_execution.h"
#include "kvemu/cortex_a/a_profile_engine.h"
#include "kvemu/cortex_a/coresight_identification.h"
#include "v7_debug.h"

namespace kvemu::cortex_a {
namespace {

constexpr std::uint32_t kBlock = 0x1000;
// Where DBGITR instructions run: a page outside every RAM region.
constexpr std::uint32_t kScratchPage = 0xFFFFF000;
constexpr std::uint32_t kApbApIdr = 0x44770002;
constexpr std::uint32_t kApbApCsw = 0x80000042;  // debug software access, device enabled, 32 bits

// Comparing sizes before subtracting keeps the arithmetic from wrapping at the top of the address
// space. For base 0x1000 and size 0x1000, a word at 0x1FFC fits (0xFFC <= 0xFFC) and one at 0x1FFD
// does not.
bool within(MemoryRegion region, std::uint32_t address, std::uint32_t size) {
  return address >= region.base && size <= region.size && address - region.base <= region.size - size;
}

void check(const CoreConfig& config) {
  for (const MemoryRegion& region : config.ram) {
    // The OR has a low bit set if either value does, so one remainder tests both base and size.
    if ((region.base | region.size) % kBlock != 0 || region.size == 0)
      throw std::invalid_argument("memory regions must be non-empty and 4 KiB aligned");
    // With both sides page aligned, a region holds the scratch page whole or not at all. Both are
    // mapped into the same engine, so they may not overlap.
    if (within(region, kScratchPage, kBlock)) throw std::invalid_argument("RAM may not reach 0xFFFFF000");
  }
  // DBGDIDR reports each count less one in four bits, so 16 units read as 15 and 17 would not fit.
  if (config.breakpoint_units < 1 || config.breakpoint_units > 16 || config.watchpoint_units < 1 ||
      config.watchpoint_units > 16)
    throw std::invalid_argument("1 to 16 breakpoint and watchpoint units");
  if ((config.rom_table | config.debug_base) % kBlock != 0 || config.rom_table == config.debug_base)
    throw std::invalid_argument("the ROM table and the debug registers need 4 KiB blocks of their own");
}

}  // namespace

arm::MemApConfig apb_ap_config(const CoreConfig& config) {
  arm::MemApConfig ap;
  ap.idr = kApbApIdr;
  ap.base = config.rom_table | 3u;
  ap.reset_csw = kApbApCsw;
  ap.increment_block = kBlock;
  return ap;
}

// The register banks take their size from config_ here and are never resized, so bvr_.size() and
// the others serve as the bounds when offsets are decoded.
CortexACore::CortexACore(CoreConfig config)
    : config_(std::move(config)),
      scratch_(kBlock, 0),
      engine_(std::make_unique<AProfileEngine>()),
      os_locked_(config_.os_locked),
      bvr_(config_.breakpoint_units, 0),
      bcr_(config_.breakpoint_units, 0),
      wvr_(config_.watchpoint_units, 0),
      wcr_(config_.watchpoint_units, 0) {
  check(config_);
  for (const MemoryRegion& region : config_.ram) {
    // When ram_ grows, the inner vectors are moved and keep their buffers, so pointers already
    // given to the engine stay valid. Resizing an inner vector later would break that.
    ram_.emplace_back(region.size, 0);
    engine_->map(region, ram_.back().data());
  }
  engine_->map({kScratchPage, kBlock}, scratch_.data());
  execution_ = std::make_unique<CoreExecution>(*this, *engine_);
  // The counters are cleared after this reset, so a new core starts with all of them at zero.
  core_reset();
  counters_ = {};
}

// Defined here because the header only declares the engine and execution classes. Members go in
// reverse order: execution, engine, then the buffers the engine uses.
CortexACore::~CortexACore() = default;

std::uint8_t* CortexACore::memory_at(std::uint32_t address, std::uint32_t size) {
  return const_cast<std::uint8_t*>(std::as_const(*this).memory_at(address, size));
}

// The range must lie in one region: one that crosses into an adjacent region gives nullptr, even
// if both are RAM.
const std::uint8_t* CortexACore::memory_at(std::uint32_t address, std::uint32_t size) const {
  for (std::size_t k = 0; k < ram_.size(); ++k) {
    if (within(config_.ram[k], address, size)) return ram_[k].data() + (address - config_.ram[k].base);
  }
  return nullptr;
}

// LDC and STC need word alignment whatever the core's alignment checking says.
bool CortexACore::load_word(std::uint32_t address, std::uint32_t& value) const {
  const std::uint8_t* b = (address & 3u) == 0 ? memory_at(address, 4) : nullptr;
  if (b == nullptr) return false;
  // Assembled byte by byte as little-endian whatever the host: 78 56 34 12 gives 0x12345678.
  value = b[0] | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  return true;
}

bool CortexACore::store_word(std::uint32_t address, std::uint32_t value) {
  std::uint8_t* b = (address & 3u) == 0 ? memory_at(address, 4) : nullptr;
  if (b == nullptr) return false;
  for (int k = 0; k < 4; ++k) b[k] = static_cast<std::uint8_t>(value >> (8 * k));
  // One range covers all changes since the last slice: words stored at 0x1000 and 0x1010 give
  // 0x1000 to 0x1014, the gap included.
  changed_code_.begin = std::min(changed_code_.begin, address);
  changed_code_.end = std::max(changed_code_.end, address + 4);
  return true;
}

// The engine does not see what the model writes into its memory.
void CortexACore::forget_changed_code() {
  // The initial range has begin above end, which stands for no change.
  if (changed_code_.begin >= changed_code_.end) return;
  engine_->forget_code(changed_code_.begin, changed_code_.end);
  changed_code_ = {};
}

// Copies everything or nothing, in any run state. New code takes effect at the next slice.
bool CortexACore::load(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  std::uint8_t* to = memory_at(address, static_cast<std::uint32_t>(bytes.size()));
  if (to == nullptr) return false;
  std::copy(bytes.begin(), bytes.end(), to);
  changed_code_.begin = std::min(changed_code_.begin, address);
  changed_code_.end = std::max(changed_code_.end, address + static_cast<std::uint32_t>(bytes.size()));
  return true;
}

bool CortexACore::peek(std::uint32_t address, std::span<std::uint8_t> bytes) const {
  const std::uint8_t* from = memory_at(address, static_cast<std::uint32_t>(bytes.size()));
  if (from == nullptr) return false;
  std::copy(from, from + bytes.size(), bytes.begin());
  return true;
}

std::uint64_t CortexACore::run_for(std::uint64_t n) { return execution_->run(n); }

bool CortexACore::read(std::uint32_t address, unsigned size, std::uint32_t& value) {
  // The slice runs even if the access is then refused, and a halt it reaches is already visible in
  // the value read.
  execution_->run(config_.instructions_per_access);
  if (size != 4 || (address & 3u) != 0) return false;
  const std::uint32_t offset = address % kBlock;
  if (address - offset == config_.debug_base) {
    value = read_debug_register(offset);
    return true;
  }
  if (address - offset != config_.rom_table) return false;
  value = 0;
  // The entry is the distance from the table, modulo 2^32, so the debug block may lie below it:
  // table 0x80001000 and registers 0x80000000 give 0xFFFFF003. Other words read 0, which ends the
  // table.
  if (offset == 0 && config_.listed_in_rom_table)
    value = ((config_.debug_base - config_.rom_table) & ~(kBlock - 1)) | 3u;  // present, 32-bit format
  if (is_identification(offset)) value = identification(offset, v7::kRomTablePartNumber, kCidrRomTable);
  return true;
}

bool CortexACore::write(std::uint32_t address, unsigned size, std::uint32_t value) {
  execution_->run(config_.instructions_per_access);
  if (size != 4 || (address & 3u) != 0) return false;
  const std::uint32_t offset = address % kBlock;
  if (address - offset == config_.debug_base) {
    write_debug_register(offset, value);
    return true;
  }
  // Writes to the ROM table are accepted and dropped.
  return address - offset == config_.rom_table;
}

std::uint32_t CortexACore::read_debug_register(std::uint32_t offset) {
  const auto unit = [](std::uint32_t at, std::uint32_t first) { return (at - first) / 4; };
  // Only configured units match here. Offsets of absent units fall through to the switch and read
  // 0 without a bus error.
  if (offset >= v7::kBvr0 && unit(offset, v7::kBvr0) < bvr_.size()) return bvr_[unit(offset, v7::kBvr0)];
  if (offset >= v7::kBcr0 && unit(offset, v7::kBcr0) < bcr_.size()) return bcr_[unit(offset, v7::kBcr0)];
  if (offset >= v7::kWvr0 && unit(offset, v7::kWvr0) < wvr_.size()) return wvr_[unit(offset, v7::kWvr0)];
  if (offset >= v7::kWcr0 && unit(offset, v7::kWcr0) < wcr_.size()) return wcr_[unit(offset, v7::kWcr0)];
  if (is_identification(offset)) return identification(offset, v7::kDebugPartNumber, kCidrCoreSight);
  switch (offset) {
    case v7::kDidr:
      // Watchpoints and breakpoints less one, v7.1 debug, DBGDEVID and halting debug implemented.
      return (config_.watchpoint_units - 1) << 28 | (config_.breakpoint_units - 1) << 24 | 0x5u << 16 |
             1u << 15 | 1u << 14;
    case v7::kVcr:
      return vcr_;
    case v7::kDtrRx:
      return dtr_rx_;
    case v7::kDscr:
      return dscr_value();
    case v7::kDtrTx:
      // Not a plain read: in fast mode it also issues the latched instruction again.
      return read_dtrtx();
    case v7::kOslsr:
      return v7::kOslsrV71 | (os_locked_ ? v7::kOslsrLocked : 0u);
    case v7::kPrsr:
      return 1;  // powered up
    default:
      return 0;
  }
}

void CortexACore::write_debug_register(std::uint32_t offset, std::uint32_t value) {
  const auto unit = [](std::uint32_t at, std::uint32_t first) { return (at - first) / 4; };
  // These four registers are handled before the lock test, so the DCC, DBGITR, DBGDRCR and the
  // lock itself work while the OS lock is set.
  switch (offset) {
    case v7::kDtrRx:
      write_dtrrx(value);
      return;
    case v7::kItr:
      write_itr(value);
      return;
    case v7::kDrcr:
      write_drcr(value);
      return;
    case v7::kOslar:
      // The key sets the lock and any other value clears it.
      os_locked_ = value == v7::kOsLockKey;
      return;
    default:
      break;
  }
  // Writes to the remaining registers are dropped silently while locked; the bus access still
  // succeeds.
  if (os_locked_) return;
  if (offset == v7::kDscr) {
    write_dscr(value);
  } else if (offset == v7::kVcr) {
    vcr_ = value & v7::kVectorCatchReset;
  } else if (offset >= v7::kBvr0 && unit(offset, v7::kBvr0) < bvr_.size()) {
    // Kept as a word address: 0x8002 is stored as 0x8000.
    bvr_[unit(offset, v7::kBvr0)] = value & ~3u;
  } else if (offset >= v7::kBcr0 && unit(offset, v7::kBcr0) < bcr_.size()) {
    bcr_[unit(offset, v7::kBcr0)] = value;
  } else if (offset >= v7::kWvr0 && unit(offset, v7::kWvr0) < wvr_.size()) {
    wvr_[unit(offset, v7::kWvr0)] = value & ~3u;
  } else if (offset >= v7::kWcr0 && unit(offset, v7::kWcr0) < wcr_.size()) {
    wcr_[unit(offset, v7::kWcr0)] = value;
  }
}

void CortexACore::hold_in_reset(bool asserted) {
  // Repeating the current level does nothing, so a second release does not reset the core again.
  if (asserted == in_reset_) return;
  in_reset_ = asserted;
  if (asserted) {
    // Leaving the running state is what stops execution, since a slice returns at once in any
    // other state. A latched DBGITR instruction does not survive the reset.
    state_ = RunState::in_reset;
    completion_wait_ = 0;
    itr_latched_ = false;
    return;
  }
  core_reset();
}

std::uint32_t CortexACore::core_register(unsigned number) const {
  if (number < 15) return reg(number);
  // Instructions issued in debug state run from the scratch page and move the engine's PC, so
  // while halted only restart_pc_ tells where the program resumes.
  if (number == 15) return state_ == RunState::halted ? restart_pc_ : engine_->reg(UC_ARM_REG_PC);
  if (number == 16) return cpsr();
  return 0;
}

void CortexACore::set_core_register(unsigned number, std::uint32_t value) {
  if (state_ != RunState::halted) return;
  if (number < 15) {
    set_reg(number, value);
  } else if (number == 15) {
    restart_pc_ = value;
  } else if (number == 16) {
    // T and ITSTATE are split off so that the engine stays in ARM state for DBGITR instructions:
    // 0x60000033 sets thumb_ and leaves 0x60000013 in the engine.
    thumb_ = (value & v7::kCpsrT) != 0;
    it_state_ = value & v7::kCpsrIt;
    engine_->set_reg(UC_ARM_REG_CPSR, value & ~(v7::kCpsrT | v7::kCpsrIt));
  }
}

void CortexACore::keep_issued_instructions(bool on) {
  keep_issued_ = on;
  // The list is emptied when switching off as well, so read it before that.
  issued_.clear();
}

}  // namespace kvemu::cortex_a
