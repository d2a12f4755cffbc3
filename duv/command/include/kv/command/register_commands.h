// The register commands (PC, CPSR, SP, R0..R30 with their L and H forms),
// QUIET, and the display refresh that follows a stop of the target.
#pragma once

#include <cstdint>
#include <optional>

#include "kv/arm/arm_core_model.h"

namespace kv::command {

// The core register number a register command writes on a core of `arch`;
// none for PC (written through current_pc), R15 on 32-bit cores (the same),
// and SP and CPSR on the vector core (nothing to write).
std::optional<std::uint32_t> register_number_of(std::int32_t command, arm::arm_arch_type arch);
bool is_register_command(std::int32_t command);
// Writes the register of `command` with `value` and requests a refresh.
void write_register_command(std::int32_t command, std::uint32_t value);

// While TRUE the refresh after a run or step is not requested.
bool quiet_mode();
void set_quiet_mode(bool on);
// QUIET [ON|OFF]: sets or toggles; while a reset script holds the flag, the
// value the script restores is changed instead.
void quiet_command();
// Quiet mode on for a reset script (when `engaged`); the previous value
// (changed by QUIET meanwhile) comes back when the stretch ends.
class ScriptQuietStretch {
 public:
  explicit ScriptQuietStretch(bool engaged);
  ~ScriptQuietStretch();
  ScriptQuietStretch(const ScriptQuietStretch&) = delete;
  ScriptQuietStretch& operator=(const ScriptQuietStretch&) = delete;

 private:
  bool engaged_;
};

// The refresh request after the target stopped, unless quiet.
void refresh_after_stop();

}  // namespace kv::command
