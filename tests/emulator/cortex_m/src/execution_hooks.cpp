#include "execution_hooks.h"

#include "register_only_instructions.h"
#include "unicorn_cpu.h"

namespace kvemu::cortex_m {

namespace {
constexpr std::uint32_t kPpbBase = 0xE0000000;
constexpr std::uint32_t kXpsrThumb = 1u << 24;
constexpr std::uint32_t kDebugEnable = 1u << 0;
constexpr std::uint32_t kTraceEnable = 1u << 24;

// The low byte is the BKPT immediate and is ignored, so 0xBE00 to 0xBEFF all count.
bool is_bkpt(std::uint32_t size, std::uint16_t first) { return size == 2 && (first & 0xFF00u) == 0xBE00u; }

// Both instructions have a 16-bit and a 32-bit encoding, and the size tells which halfwords are
// meaningful.
bool is_wait(std::uint32_t size, std::uint16_t first, std::uint16_t second) {
  if (size == 2) return first == 0xBF30u || first == 0xBF20u;  // WFI, WFE
  return size == 4 && first == 0xF3AFu && (second == 0x8003u || second == 0x8002u);
}
}  // namespace

ExecutionHooks::ExecutionHooks(CortexMCore& core, UnicornCpu& cpu) : core_(core), cpu_(cpu), spins_(cpu) {
  cpu_.add_hook(UC_HOOK_CODE, reinterpret_cast<void*>(&ExecutionHooks::on_code), this);
  cpu_.add_hook(UC_HOOK_INTR, reinterpret_cast<void*>(&ExecutionHooks::on_interrupt), this);
  cpu_.map_io({kPpbBase, 0x100000}, &ExecutionHooks::on_ppb_read, &ExecutionHooks::on_ppb_write, this);
  if (core_.flash_controller_) {
    cpu_.map_io({core_.flash_controller_->config().register_base, 0x1000},
                &ExecutionHooks::on_flash_controller_read, &ExecutionHooks::on_flash_controller_write, this);
  }
}

std::uint64_t ExecutionHooks::run(std::uint64_t budget) {
  if (core_.state_ != RunState::running || budget == 0) return 0;
  if ((cpu_.reg(UC_ARM_REG_XPSR) & kXpsrThumb) == 0) {
    core_.state_ = RunState::locked_up;  // leaving Thumb state faults on M-profile
    return 0;
  }
  core_.forget_changed_code();
  watch_data_when_needed();
  noted_page_ = kNoPage;  // the marks of pages just dropped are gone
  spins_.new_slice();
  previous_address_ = 0;
  budget_ = budget;
  executed_ = 0;
  halt_ = HaltReason::none;
  lockup_ = sleep_ = reset_ = false;
  running_ = true;
  const bool ok = cpu_.run();
  running_ = false;
  settle(ok);
  return executed_;
}

// Watching data accesses makes every load and store slow: only while a
// watchpoint or a fault hole needs it.
void ExecutionHooks::watch_data_when_needed() {
  const bool traced = (core_.demcr_ & kTraceEnable) != 0;
  const bool needed = !core_.config_.fault_holes.empty() || (traced && core_.dwt_.watching());
  // The hook's presence is itself the record of the current setting, so nothing is done, and no
  // code is dropped, unless the need has changed.
  if (needed == data_hook_.has_value()) return;
  if (needed) {
    data_hook_ = cpu_.add_hook(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                               reinterpret_cast<void*>(&ExecutionHooks::on_data), this);
  } else {
    cpu_.remove_hook(*data_hook_);
    data_hook_.reset();
  }
  core_.forget_all_code();  // so that the change applies to code translated before
}

// Only leaves a note and stops the engine, because the request comes from inside a callback;
// settle() performs the reset after the engine has returned.
void ExecutionHooks::request_reset(bool whole_system) {
  reset_ = true;
  reset_system_ = whole_system;
  cpu_.stop();
}

// One slice can leave several flags set, and the order of the tests ranks them: lockup or an
// engine error first, then reset, halt and sleep. The instruction count is added before that, so
// it is kept whatever the outcome. With no flag set the budget ran out and the core stays in the
// running state.
void ExecutionHooks::settle(bool engine_ok) {
  core_.counters_.instructions += executed_;
  if (executed_ != 0) core_.retired_since_read_ = true;
  if (lockup_ || !engine_ok) {
    core_.state_ = RunState::locked_up;
  } else if (reset_) {
    if (reset_system_) {
      core_.system_reset();
    } else {
      core_.core_reset();
    }
  } else if (halt_ != HaltReason::none) {
    core_.enter_halt(halt_);
  } else if (sleep_) {
    // The engine was stopped before it executed the wait instruction, so the program counter is
    // moved past it by hand; otherwise the core would meet the same wait again on waking.
    cpu_.set_pc(wake_pc_);
    core_.state_ = RunState::sleeping;
  }
}

bool ExecutionHooks::debug_enabled() const { return (core_.dhcsr_control_ & kDebugEnable) != 0; }

void ExecutionHooks::stop_for(HaltReason reason) {
  if (debug_enabled()) {
    halt_ = reason;
    cpu_.stop();
  } else {
    lock_up();  // would be a HardFault, which is not modelled
  }
}

void ExecutionHooks::lock_up() {
  lockup_ = true;
  cpu_.stop();
}

// Called before each instruction executes; stopping here leaves it unexecuted.
void ExecutionHooks::instruction(std::uint32_t address, std::uint32_t size) {
  if (budget_ == 0 || halt_ != HaltReason::none || lockup_ || reset_) {
    cpu_.stop();
    return;
  }
  if (core_.fpb_.enabled() && core_.fpb_.matches(address)) {
    stop_for(HaltReason::breakpoint);
    return;
  }
  if (address <= previous_address_ && skip_spin(address)) return;
  previous_address_ = address;
  if ((address >> kPageShift) != noted_page_) note_code_page(address, size);
  if (stops_at_special(address, size)) return;
  retire();
}

// TRUE when the skipped passes used up the budget: the core stops at the loop's start.
bool ExecutionHooks::skip_spin(std::uint32_t address) {
  // A watched access or a fault hole acts at an access, which skipping would leave out.
  if (!core_.config_.skip_spins || data_hook_) return false;
  const std::uint64_t skipped = spins_.passes_to_skip(address, executed_, budget_);
  if (skipped == 0) return false;
  retire(skipped);
  core_.counters_.skipped_in_spins += skipped;
  if (budget_ != 0) return false;
  cpu_.stop();
  return true;
}

void ExecutionHooks::retire(std::uint64_t instructions) {
  budget_ -= instructions;
  executed_ += instructions;
  core_.dwt_.count_instructions(instructions);
  if (core_.flash_controller_) core_.flash_controller_->tick(instructions);
}

// A BKPT halts before it executes; a WFI or WFE executes and then sleeps.
bool ExecutionHooks::stops_at_special(std::uint32_t address, std::uint32_t size) {
  const std::uint8_t* code = code_at(address, size);
  if (code == nullptr) {
    spins_.side_effect();
    return false;
  }
  const auto first = static_cast<std::uint16_t>(code[0] | code[1] << 8);
  const std::uint16_t second = size == 4 ? static_cast<std::uint16_t>(code[2] | code[3] << 8) : 0;
  if (!changes_only_registers(first, second, size)) spins_.side_effect();
  if (is_bkpt(size, first)) {
    stop_for(HaltReason::breakpoint);
    return true;
  }
  if (!is_wait(size, first, second)) return false;
  retire();
  sleep_ = true;
  wake_pc_ = address + size;
  cpu_.stop();
  return true;
}

// Writes into pages that code ran from drop its translations; a loop notes its page once a run.
void ExecutionHooks::note_code_page(std::uint32_t address, std::uint32_t size) {
  core_.note_code_ran(address, size);
  const std::uint32_t last = address + size - 1;
  // An instruction that straddles two pages leaves no page noted, so the next one is sure to note
  // its own. Four bytes at 0x08000FFE end at 0x08001001, in the following page.
  noted_page_ = (address >> kPageShift) == (last >> kPageShift) ? address >> kPageShift : kNoPage;
}

// The region of the last instruction answers most lookups: this runs before
// every instruction.
const std::uint8_t* ExecutionHooks::code_at(std::uint32_t address, std::uint32_t size) {
  // Unsigned subtraction makes an address below the base a huge offset, which fails the first
  // test, as does the initial size of 0. The second test has the form of a subtraction so that it
  // cannot overflow. The cached pointer outlives the slice, so the core's memory buffers must not
  // move.
  if (address - code_base_ < code_size_ && size <= code_size_ - (address - code_base_))
    return code_ + (address - code_base_);
  const std::uint8_t* code = core_.memory_at(address, size);
  if (code == nullptr) return nullptr;
  auto remember = [&](MemoryRegion region) {
    // Keeps the region only if it holds the address; code_ is then moved back to the region's
    // first byte, so later lookups need just an offset.
    if (address - region.base >= region.size) return;
    code_base_ = region.base;
    code_size_ = region.size;
    code_ = code - (address - region.base);
  };
  remember(core_.config_.flash);
  for (MemoryRegion region : core_.config_.ram) remember(region);
  return code;
}

void ExecutionHooks::on_code(uc_engine*, std::uint64_t address, std::uint32_t size, void* self) {
  static_cast<ExecutionHooks*>(self)->instruction(static_cast<std::uint32_t>(address), size);
}

void ExecutionHooks::on_data(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t,
                             void* self) {
  auto& hooks = *static_cast<ExecutionHooks*>(self);
  const auto at = static_cast<std::uint32_t>(address);
  const auto bytes = static_cast<unsigned>(size);
  // A fault hole locks the core up whether or not tracing is enabled, and no comparator sees the
  // access.
  if (hooks.core_.in_fault_hole(at, bytes)) {
    hooks.lock_up();
    return;
  }
  const bool traced = (hooks.core_.demcr_ & kTraceEnable) != 0;
  // access() runs before the debug check, so comparators record their match even when debugging is
  // off and no halt follows.
  if (traced && hooks.core_.dwt_.access(at, bytes, type == UC_MEM_WRITE) && hooks.debug_enabled()) {
    hooks.halt_ = HaltReason::watchpoint;  // the access completes; the halt comes before the next instruction
  }
}

// Exceptions are not delivered to the program: whichever number the engine reports, the core locks
// up.
void ExecutionHooks::on_interrupt(uc_engine*, std::uint32_t, void* self) {
  static_cast<ExecutionHooks*>(self)->lock_up();
}

std::uint64_t ExecutionHooks::on_ppb_read(uc_engine*, std::uint64_t offset, unsigned size, void* self) {
  auto& hooks = *static_cast<ExecutionHooks*>(self);
  hooks.spins_.side_effect();
  std::uint32_t value = 0;
  hooks.core_.read_peripheral(kPpbBase + static_cast<std::uint32_t>(offset), size, value);
  return value;
}

void ExecutionHooks::on_ppb_write(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                                  void* self) {
  auto& hooks = *static_cast<ExecutionHooks*>(self);
  hooks.spins_.side_effect();
  hooks.core_.write_peripheral(kPpbBase + static_cast<std::uint32_t>(offset), size,
                               static_cast<std::uint32_t>(value), true);
}

std::uint64_t ExecutionHooks::on_flash_controller_read(uc_engine*, std::uint64_t offset, unsigned,
                                                       void* self) {
  auto& hooks = *static_cast<ExecutionHooks*>(self);
  hooks.spins_.side_effect();
  const auto at = static_cast<std::uint32_t>(offset);
  return hooks.core_.flash_controller_->read_register(at & ~3u) >> (8 * (at & 3u));
}

// Narrower stores do nothing: the registers take whole words.
void ExecutionHooks::on_flash_controller_write(uc_engine*, std::uint64_t offset, unsigned size,
                                               std::uint64_t value, void* self) {
  auto& hooks = *static_cast<ExecutionHooks*>(self);
  hooks.spins_.side_effect();
  if (size != 4) return;
  hooks.core_.flash_controller_->write_register(static_cast<std::uint32_t>(offset) & ~3u,
                                                static_cast<std::uint32_t>(value));
}

}  // namespace kvemu::cortex_m
