#include "kvemu/cortex_m/cortex_m_core.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "execution_hooks.h"
#include "unicorn_cpu.h"

namespace kvemu::cortex_m {

namespace {
constexpr std::uint32_t kPpbFirst = 0xE0000000, kPpbLast = 0xE00FFFFF;
constexpr std::uint32_t kScsWords = 0x1000 / 4;
constexpr std::uint32_t kCodePageShift = 12;

// Subtracting instead of adding keeps ranges near the top of the address space from wrapping. For
// 64 KiB at 0x20000000, 4 bytes at 0x2000FFFE fail because 0xFFFE exceeds 0xFFFC.
bool within(MemoryRegion region, std::uint32_t address, std::uint32_t size) {
  return address >= region.base && size <= region.size && address - region.base <= region.size - size;
}

void check_region(MemoryRegion region) {
  if ((region.base | region.size) & 0xFFFu || region.size == 0) {
    throw std::invalid_argument("memory regions must be non-empty and 4 KiB aligned");
  }
}
}  // namespace

CortexMCore::CortexMCore(CoreConfig config)
    : config_(std::move(config)),
      flash_(config_.flash.size, 0xFF),
      cpu_(std::make_unique<UnicornCpu>(config_.type)),
      fpb_(config_.fpb_code_comparators, config_.fpb_literal_comparators, config_.fpb_revision),
      scs_words_(kScsWords, 0),
      changed_code_(1 + config_.ram.size()) {
  check_region(config_.flash);
  // Index 0 is the flash and index k the RAM region k - 1, here and in changed_code_. The lookups
  // below depend on this order.
  code_pages_.emplace_back(config_.flash.size >> kCodePageShift, false);
  for (const MemoryRegion& region : config_.ram) code_pages_.emplace_back(region.size >> kCodePageShift, false);
  cpu_->map(config_.flash, flash_.data(), false);
  for (const MemoryRegion& region : config_.ram) {
    check_region(region);
    ram_.emplace_back(region.size, 0);
    cpu_->map(region, ram_.back().data(), true);
  }
  if (config_.flash_controller) {
    flash_controller_ = std::make_unique<FlashController>(
        *config_.flash_controller, config_.flash, flash_,
        [this](std::uint32_t address, std::uint32_t size) { mark_code_changed(address, size); },
        [this](std::uint32_t address, std::uint32_t size) -> const std::uint8_t* {
          const std::uint8_t* bytes = std::as_const(*this).memory_at(address, size);
          // Row programs may take their words only from RAM, so a flash address yields null
          // although memory_at finds it.
          return within(config_.flash, address, size) ? nullptr : bytes;
        });
  }
  hooks_ = std::make_unique<ExecutionHooks>(*this, *cpu_);
  if (config_.clocked) dwt_.set_cycles_per_instruction(config_.clocked->cycles_per_instruction);
  system_reset();
  // The reset above is part of construction, so whatever it counted is discarded.
  counters_ = {};
}

CortexMCore::~CortexMCore() = default;

std::uint8_t* CortexMCore::memory_at(std::uint32_t address, std::uint32_t size) {
  return const_cast<std::uint8_t*>(std::as_const(*this).memory_at(address, size));
}

const std::uint8_t* CortexMCore::memory_at(std::uint32_t address, std::uint32_t size) const {
  if (within(config_.flash, address, size)) return flash_.data() + (address - config_.flash.base);
  for (std::size_t k = 0; k < ram_.size(); ++k) {
    if (within(config_.ram[k], address, size)) return ram_[k].data() + (address - config_.ram[k].base);
  }
  return nullptr;
}

// Overlap by one byte is enough: 4 bytes at 0x1000 end at 0x1003 and hit a hole that starts at
// 0x1002. The size must not be 0; read and write check it before they call this.
bool CortexMCore::in_fault_hole(std::uint32_t address, unsigned size) const {
  const std::uint32_t last = address + (size - 1);
  return std::any_of(config_.fault_holes.begin(), config_.fault_holes.end(),
                     [&](const AddressRange& hole) { return address <= hole.last && last >= hole.first; });
}

void CortexMCore::note_code_ran(std::uint32_t address, std::uint32_t size) {
  for (std::size_t k = 0; k < code_pages_.size(); ++k) {
    const MemoryRegion region = k == 0 ? config_.flash : config_.ram[k - 1];
    if (!within(region, address, size)) continue;
    const std::uint32_t offset = address - region.base;
    // A range across a page border marks both pages: 4 bytes at offset 0xFFE mark pages 0 and 1.
    for (std::uint32_t page = offset >> kCodePageShift; page <= (offset + size - 1) >> kCodePageShift; ++page)
      code_pages_[k][page] = true;
    return;
  }
}

// Kept per region so that dropping translated code never spans the gap between them.
void CortexMCore::mark_code_changed(std::uint32_t address, std::uint32_t size) {
  for (std::size_t k = 0; k < changed_code_.size(); ++k) {
    const MemoryRegion region = k == 0 ? config_.flash : config_.ram[k - 1];
    // An empty range is skipped before the page arithmetic, where offset + size - 1 would wrap at
    // offset 0.
    if (size == 0 || !within(region, address, size)) continue;
    const std::uint32_t offset = address - region.base;
    const auto& pages = code_pages_[k];
    bool ran = false;
    for (std::uint32_t page = offset >> kCodePageShift; page <= (offset + size - 1) >> kCodePageShift && !ran;
         ++page)
      ran = pages[page];
    if (!ran) continue;
    // Each region keeps one range that grows to cover every change. Writes at offsets 0x100 and
    // 0x8000 also drop the code between them, which costs only a new translation.
    changed_code_[k].begin = std::min(changed_code_[k].begin, address);
    changed_code_[k].end = std::max(changed_code_[k].end, address + size);
  }
}

// Pages wholly inside a dropped range hold no translated code any more.
void CortexMCore::forget_changed_code() {
  for (std::size_t k = 0; k < changed_code_.size(); ++k) {
    ChangedRange& range = changed_code_[k];
    if (range.begin >= range.end) continue;
    cpu_->forget_code(range.begin, range.end);
    const MemoryRegion region = k == 0 ? config_.flash : config_.ram[k - 1];
    // The first page rounds up and the end rounds down. A range from offset 0x800 to 0x2800 clears
    // only page 1; pages 0 and 2 keep their marks because code outside the range may still be
    // translated there.
    const std::uint32_t first = (range.begin - region.base + (1u << kCodePageShift) - 1) >> kCodePageShift;
    const std::uint32_t end = (range.end - region.base) >> kCodePageShift;
    for (std::uint32_t page = first; page < end; ++page) code_pages_[k][page] = false;
    range = {};
  }
}

// Regions where no code ran are filtered out by mark_code_changed, so only used ones reach the
// engine.
void CortexMCore::forget_all_code() {
  mark_code_changed(config_.flash.base, config_.flash.size);
  for (const MemoryRegion& region : config_.ram) mark_code_changed(region.base, region.size);
  forget_changed_code();
}

std::uint64_t CortexMCore::access_slice(AccessKind kind) {
  if (!config_.clocked) return config_.instructions_per_access;
  const ClockedExecution& clock = *config_.clocked;
  const double now = static_cast<double>(clock.now_microseconds()) +
                     static_cast<double>(clocked_accesses_++) * clock.access_microseconds;
  double elapsed = clock_time_us_ ? now - *clock_time_us_ : 0;
  if (clock.most_microseconds_per_access > 0) elapsed = std::min(elapsed, clock.most_microseconds_per_access);
  clock_time_us_ = now;
  // A core that is not running spends no cycles: none are saved up for later.
  if (state_ != RunState::running) {
    pending_cycles_ = 0;
    return 0;
  }
  pending_cycles_ += elapsed * clock.megahertz();
  // The first read after writes looks at what they asked of the core: it runs every cycle due.
  const bool turnaround = kind == AccessKind::read && last_access_ == AccessKind::write;
  last_access_ = kind;
  const double least = kind == AccessKind::write ? clock.least_cycles_per_run : clock.least_cycles_per_read;
  if (!turnaround && pending_cycles_ < least) return 0;
  const auto instructions = static_cast<std::uint64_t>(pending_cycles_ / clock.cycles_per_instruction);
  pending_cycles_ -= static_cast<double>(instructions) * clock.cycles_per_instruction;
  return instructions;
}

bool CortexMCore::read(std::uint32_t address, unsigned size, std::uint32_t& value) {
  hooks_->run(access_slice(AccessKind::read));
  if ((size != 1 && size != 2 && size != 4) || address % size != 0 || in_fault_hole(address, size))
    return false;
  if (const std::uint8_t* bytes = memory_at(address, size)) {
    value = 0;
    for (unsigned k = 0; k < size; ++k) value |= static_cast<std::uint32_t>(bytes[k]) << (8 * k);
    return true;
  }
  if (flash_controller_ && flash_controller_->owns(address)) {
    value = flash_controller_->read_register(address & 0xFFCu) >> (8 * (address & 3u));
    if (size < 4) value &= (1u << (8 * size)) - 1;
    return true;
  }
  return read_peripheral(address, size, value);
}

bool CortexMCore::write(std::uint32_t address, unsigned size, std::uint32_t value) {
  hooks_->run(access_slice(AccessKind::write));
  if ((size != 1 && size != 2 && size != 4) || address % size != 0 || in_fault_hole(address, size))
    return false;
  if (std::uint8_t* bytes = memory_at(address, size)) {
    for (unsigned k = 0; k < size; ++k) bytes[k] = static_cast<std::uint8_t>(value >> (8 * k));
    mark_code_changed(address, size);
    if (flash_controller_) flash_controller_->note_debugger_write(address, size);
    return true;
  }
  if (flash_controller_ && flash_controller_->owns(address)) {
    if (size != 4) return false;  // its registers take whole words
    flash_controller_->write_register(address & 0xFFCu, value);
    return true;
  }
  return write_peripheral(address, size, value, false);
}

bool CortexMCore::read_peripheral(std::uint32_t address, unsigned size, std::uint32_t& value) {
  if (address < kPpbFirst || address > kPpbLast) return false;
  std::uint32_t word = 0;
  // A narrow read fetches the whole register, so side effects such as clearing a DWT MATCHED bit
  // happen for a single byte too.
  if (!read_peripheral_word(address & ~3u, word)) return false;
  const unsigned shift = 8 * (address & 3u);
  value = size == 4 ? word : (word >> shift) & ((1u << (8 * size)) - 1u);
  return true;
}

bool CortexMCore::write_peripheral(std::uint32_t address, unsigned size, std::uint32_t value,
                                   bool from_core) {
  if (address < kPpbFirst || address > kPpbLast) return false;
  if (size == 4) return write_peripheral_word(address, value, from_core);
  // Narrow writes: plain storage registers keep their other bytes; elsewhere they read as zero.
  const unsigned shift = 8 * (address & 3u);
  const std::uint32_t lanes = ((1u << (8 * size)) - 1u) << shift;
  // Addresses below 0xE000E000 wrap to huge offsets and so fail the 0xD00 test below, which keeps
  // the index inside scs_words_.
  const std::uint32_t scs_offset = address - 0xE000E000u;
  std::uint32_t merged = (value << shift) & lanes;
  // A byte 0x5A written to 0xE000E401 becomes 0x5A00, and the other three bytes come from stored
  // word 0x100.
  if (scs_offset < 0xD00) merged |= scs_words_[scs_offset / 4] & ~lanes;
  return write_peripheral_word(address & ~3u, merged, from_core);
}

void CortexMCore::mass_erase() {
  std::fill(flash_.begin(), flash_.end(), 0xFF);
  mark_code_changed(config_.flash.base, config_.flash.size);
}

bool CortexMCore::core_sleepdeep() const { return state_ == RunState::sleeping && (scr_ & 4u) != 0; }

// Holds are counted, so each assertion needs its own release: after two assertions, one release
// leaves the core in reset. A release with no hold outstanding does nothing.
void CortexMCore::hold_in_reset(bool asserted) {
  if (asserted) {
    ++reset_holds_;
    state_ = RunState::in_reset;
    reset_seen_ = true;
    // A register transfer still waiting is abandoned, so it cannot complete after the reset.
    transfer_ = {};
    return;
  }
  if (reset_holds_ == 0) return;
  if (--reset_holds_ == 0) system_reset();
}

// The bytes must fit one region completely, otherwise nothing is copied. Unlike write, this adds
// nothing to the flash controller's trace.
bool CortexMCore::load(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return true;
  std::uint8_t* target = memory_at(address, static_cast<std::uint32_t>(bytes.size()));
  if (target == nullptr) return false;
  std::memcpy(target, bytes.data(), bytes.size());
  mark_code_changed(address, static_cast<std::uint32_t>(bytes.size()));
  return true;
}

bool CortexMCore::peek(std::uint32_t address, std::span<std::uint8_t> bytes) const {
  if (bytes.empty()) return true;
  const std::uint8_t* source = memory_at(address, static_cast<std::uint32_t>(bytes.size()));
  if (source == nullptr) return false;
  std::memcpy(bytes.data(), source, bytes.size());
  return true;
}

// The count goes straight to the hooks, so a configured clock neither limits it nor loses its
// saved cycles.
std::uint64_t CortexMCore::run_for(std::uint64_t n) { return hooks_->run(n); }

arm::MemApConfig mem_ap_config_for(CoreType type) {
  arm::MemApConfig config;
  config.base = CortexMCore::kMemApBase;
  config.increment_block = type == CoreType::m3 || type == CoreType::m4 ? 0x1000 : 0x400;
  return config;
}

}  // namespace kvemu::cortex_m
