/*
 * Models several vector cores behind one debug TAP. An instruction value holds the core number
 * from bit 11 up and a code below it; update_ir first lets the running cores advance, then latches
 * the value and acts on it at once. Data scans only move the selected core's registers, so a
 * debugger fills address, data or command first and then selects the instruction that uses them.
 * While reset is held no core is selected and none runs.
 */
#include "kvemu/vector_core/vector_core.h"

#include "debug_commands.h"

namespace kvemu::vector_core {
namespace {

constexpr unsigned kData = 0;
constexpr unsigned kAddress = 1;
constexpr unsigned kCommand = 2;
constexpr unsigned kStatus = 3;
constexpr unsigned kHalt = 17;
constexpr unsigned kRun = 18;
constexpr unsigned kStep = 20;
constexpr unsigned kExecute = 21;
constexpr unsigned kMemoryRead = 66;
constexpr unsigned kMemoryWrite = 67;
constexpr unsigned kFirstBreakpointCode = 32;
constexpr unsigned kFirstWatchpointCode = 128;

constexpr std::uint32_t kStatusHalted = 1;

void halt(CoreState& core, HaltReason reason) {
  core.halted = true;
  core.last_halt = reason;
}

}  // namespace

VectorCoreTap::VectorCoreTap(VectorCoreConfig config) : config_(config), cores_(config.cores) {
  for (CoreState& core : cores_) restart(core);
}

void VectorCoreTap::restart(CoreState& core) {
  // The fresh state has empty per-CU vectors, so they are sized again here; debug commands index
  // them up to cu_count. Breakpoints and watchpoints are lost as well.
  core = CoreState{};
  for (auto& vector : core.elements) vector.assign(config_.cu_count, 0);
  core.overflow.assign(config_.cu_count, 0);
  core.pc = config_.reset_pc;
}

void VectorCoreTap::hold_in_reset(bool asserted) {
  // Only the release of a held reset restarts the cores; until then their old state stays in
  // place.
  if (in_reset_ && !asserted)
    for (CoreState& core : cores_) restart(core);
  in_reset_ = asserted;
}

CoreState* VectorCoreTap::selected_core() {
  if (selected_ == kNoInstruction || in_reset_) return nullptr;
  const unsigned n = selected_ >> 11;
  return n < cores_.size() ? &cores_[n] : nullptr;
}

void VectorCoreTap::update_ir(std::uint64_t instruction) {
  // Running comes before the new selection, so a halt request lands after these instructions.
  run_for(config_.instructions_per_access);
  selected_ = static_cast<std::uint16_t>(instruction);
  instructions_.push_back(selected_);
  if (CoreState* core = selected_core()) act(*core, selected_code());
}

unsigned VectorCoreTap::dr_length() const {
  // An absent core or a held reset looks like a one-bit bypass, matching the zero from capture_dr.
  if (selected_ == kNoInstruction || in_reset_ || (selected_ >> 11) >= cores_.size()) return 1;
  switch (selected_code()) {
    case kData:
    case kAddress:
      return 32;
    case kCommand:
      return 64;
    case kStatus:
      return 16;
    default:
      return 1;
  }
}

std::uint64_t VectorCoreTap::capture_dr() {
  CoreState* core = selected_core();
  if (core == nullptr) return 0;
  switch (selected_code()) {
    case kData:
      return core->data;
    case kAddress:
      return core->address;
    case kCommand:
      return core->command;
    case kStatus:
      return core->halted ? kStatusHalted : 0;
    default:
      return 0;
  }
}

void VectorCoreTap::update_dr(std::uint64_t value) {
  CoreState* core = selected_core();
  if (core == nullptr) return;
  switch (selected_code()) {
    case kData:
      core->data = static_cast<std::uint32_t>(value);
      break;
    case kAddress:
      core->address = static_cast<std::uint32_t>(value);
      break;
    case kCommand:
      // Only stored; kExecute runs it.
      core->command = value;
      break;
    default:
      break;
  }
}

void VectorCoreTap::act(CoreState& core, unsigned code) {
  // Comparator n has code 128 + 16n, plus 1 to watch writes: 177 is comparator 3 on writes.
  if (code >= kFirstWatchpointCode && code < kFirstWatchpointCode + 16 * kComparators && (code & 0xE) == 0) {
    core.watchpoints[(code - kFirstWatchpointCode) / 16] = Watchpoint{core.address, (code & 1u) != 0};
    return;
  }
  if (code >= kFirstBreakpointCode && code < kFirstBreakpointCode + 4 * kComparators) {
    const unsigned n = (code - kFirstBreakpointCode) / 4;
    // Comparator n is set by 32 + 4n and cleared by 34 + 4n, so 40 sets breakpoint 2 and 38 clears
    // number 1.
    if ((code & 3u) == 0) core.breakpoints[n] = core.address;
    if ((code & 3u) == 2) {
      core.breakpoints[n].reset();
      core.watchpoints[n].reset();
    }
    return;
  }
  switch (code) {
    case kAddress:
      // Lets a scan read the PC out, while an address scanned in afterwards replaces it.
      core.address = core.pc;
      break;
    case kHalt:
      // A core that is already halted keeps its first halt reason.
      if (!core.halted) halt(core, HaltReason::halt_request);
      break;
    case kRun:
      core.halted = false;
      break;
    case kStep:
      // A watchpoint hit during a step is reported as a plain step.
      if (core.halted)
        core.last_halt =
            execute_one(core) == HaltReason::end_of_program ? HaltReason::end_of_program : HaltReason::step;
      break;
    case kExecute:
      execute_command(core);
      break;
    case kMemoryRead:
      core.data = memory_word(core.address);
      break;
    case kMemoryWrite:
      set_memory_word(core.address, core.data);
      break;
    default:
      break;
  }
}

void VectorCoreTap::execute_command(CoreState& core) {
  if (!core.halted) {
    ++refused_;
    return;
  }
  // Recorded before decoding, so unknown commands appear in this list too, but refused ones do
  // not.
  executed_.push_back(core.command);
  if (!apply_debug_command(core, config_, core.command)) unknown_.push_back(core.command);
}

// Rounds down to the word: 0x1002 reads 0x1000.
std::uint32_t VectorCoreTap::memory_word(std::uint32_t address) { return memory_.word(address & ~3u); }

void VectorCoreTap::set_memory_word(std::uint32_t address, std::uint32_t value) {
  memory_.set_word(address & ~3u, value);
}

}  // namespace kvemu::vector_core
