/*
 * Finds out whether a Cortex-M core is in lockup and, if so, halts it and returns its program
 * counter. Any other core, a clear lockup bit or a failed access gives an empty result.
 */
#include "kv/prog/algo/core_lockup.h"

#include "kv/arm/arm_core_model.h"
#include "kv/arm/cortex_m.h"
#include "kv/prog/algo/algorithm_target.h"

namespace kv::prog::algo {
namespace {

constexpr std::uint32_t kDebugHaltingStatus = 0xE000EDF0;
constexpr std::uint32_t kStatusLockup = 1u << 19;
constexpr std::uint32_t kHaltRequest = 0xA05F0003;

bool current_core_is_cortex_m() {
  return arm::family_of_core_type(arm::current_core_settings().core_type) == arm::CoreFamilyKind::cortex_m;
}

}  // namespace

std::optional<std::uint32_t> locked_up_core_pc() {
  if (!current_core_is_cortex_m()) return std::nullopt;
  AlgorithmTarget& target = algorithm_target();
  // The error flag stays set until cleared, so an older failure would spoil the checks below.
  target.clear_memory_error();
  const std::uint32_t status = target.read_memory(kDebugHaltingStatus, 4);
  if (target.memory_error() || (status & kStatusLockup) == 0) return std::nullopt;
  // Only a halted core gives its registers; the algorithm is dropped anyway.
  target.write_memory(kDebugHaltingStatus, 4, kHaltRequest);
  const std::uint32_t pc = target.read_register(kProgramCounter);
  // Covers the halt request as well as the register read.
  if (target.memory_error()) return std::nullopt;
  return pc;
}

}  // namespace kv::prog::algo
