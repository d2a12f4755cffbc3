/*
 * Turns register commands into core register writes and keeps the quiet mode that decides whether
 * a stop refreshes the display. A command number is first mapped to a register number for the
 * current architecture, and then written whole, as one half of a 64-bit register, or as the
 * program counter. Quiet mode has one live value and one saved value, so that a script can force
 * it on and the user's choice comes back when the script's stretch ends.
 */
#include "kv/command/register_commands.h"

#include <string>

#include "kv/arm/arm_dispatch.h"
#include "kv/command/command_parser.h"
#include "kv/engine/session_flags.h"
#include "kv/kstring.h"
#include "kv/unit_state.h"

namespace kv::command {
namespace {

constexpr std::int32_t kPc = 48;
constexpr std::int32_t kCpsr = 49;
constexpr std::int32_t kSp = 54;
// Commands 70 to 100 stand for registers 0 to 30, and 360 to 390 for the upper halves of the same
// registers: 72 and 362 both reach register 2.
constexpr std::int32_t kFirstLow = 70;
constexpr std::int32_t kLastLow = 100;
constexpr std::int32_t kFirstHigh = 360;
constexpr std::int32_t kLastHigh = 390;
constexpr std::uint32_t kR15 = 15;
constexpr std::uint64_t kLowHalf = 0xFFFFFFFFull;

// saved_quiet has a meaning only while script_holds_quiet is true.
struct RegisterState {
  bool quiet = false;
  bool script_holds_quiet = false;
  bool saved_quiet = false;
};

RegisterState& state() {
  static UnitState<RegisterState> s;
  return *s;
}

bool is_32_bit(arm::arm_arch_type arch) { return arch == arm::ARMv6 || arch == arm::ARMv7; }

bool is_low(std::int32_t command) { return command >= kFirstLow && command <= kLastLow; }
bool is_high(std::int32_t command) { return command >= kFirstHigh && command <= kLastHigh; }

void write_program_counter(std::uint32_t value) {
  arm::set_current_pc(value);
  arm::arm_write_pc();
}

void write_half(std::uint32_t number, std::uint32_t value, bool upper) {
  // The other half is read first so that it survives. With 0x1111111122222222 in the register and
  // the value 0xAAAAAAAA, the upper write gives 0xAAAAAAAA22222222 and the lower one
  // 0x11111111AAAAAAAA. The value is widened before the shift, since shifting a 32-bit value by 32
  // is undefined.
  const std::uint64_t old = arm::arm_read_core_register(number);
  const std::uint64_t updated =
      upper ? (old & kLowHalf) | (std::uint64_t{value} << 32) : (old & ~kLowHalf) | value;
  arm::arm_write_core_register(number, updated);
}

}  // namespace

bool is_register_command(std::int32_t command) {
  return command == kPc || command == kCpsr || command == kSp || is_low(command) || is_high(command);
}

// No number means that the command has no plain register here. That includes the program counter
// command, which falls through to the end.
std::optional<std::uint32_t> register_number_of(std::int32_t command, arm::arm_arch_type arch) {
  const bool v8 = arch == arm::ARMv8;
  if (command == kCpsr)
    return arch == arm::CORVUv2 ? std::nullopt : std::optional<std::uint32_t>(v8 ? 33 : 16);
  if (command == kSp) return arch == arm::CORVUv2 ? std::nullopt : std::optional<std::uint32_t>(v8 ? 31 : 13);
  if (is_low(command)) {
    const auto number = static_cast<std::uint32_t>(command - kFirstLow);
    if (number == kR15 && is_32_bit(arch)) return std::nullopt;
    return number;
  }
  if (is_high(command)) return static_cast<std::uint32_t>(command - kFirstHigh);
  return std::nullopt;
}

void write_register_command(std::int32_t command, std::uint32_t value) {
  const arm::arm_arch_type arch = arm::arm_get_arch();
  const std::optional<std::uint32_t> number = register_number_of(command, arch);
  // On ARMv6 and ARMv7 command 85 is register 15 and has no number, so it is written as the
  // program counter. On ARMv8 it is an ordinary register 15.
  if (command == kPc || (is_low(command) && !number)) {
    write_program_counter(value);
  } else if (number && is_high(command)) {
    write_half(*number, value, true);
  } else if (number && is_low(command) && arch == arm::ARMv8) {
    write_half(*number, value, false);
  } else if (number) {
    // 32-bit registers take the value sign-extended, as the back end's 64-bit interface expects.
    arm::arm_write_core_register(
        *number, static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(value))));
  }
  engine::request_refresh();
}

bool quiet_mode() { return state().quiet; }
void set_quiet_mode(bool on) { state().quiet = on; }

void quiet_command() {
  RegisterState& s = state();
  // While a script holds quiet mode the command changes the saved value, so the choice takes
  // effect when the script ends.
  bool& target = s.script_holds_quiet ? s.saved_quiet : s.quiet;
  // Any word count but two leaves the choice empty, which toggles the mode, as does a word other
  // than ON or OFF.
  const std::string choice = word_count() == 2 ? upper_case(trim_string(word(2))) : std::string();
  if (choice == "ON")
    target = true;
  else if (choice == "OFF")
    target = false;
  else
    target = !target;
  engine::request_refresh();
}

// Scripts do not nest (a reset inside one runs no scripts), so one saved value is enough.
ScriptQuietStretch::ScriptQuietStretch(bool engaged) : engaged_(engaged && !state().script_holds_quiet) {
  if (!engaged_) return;
  RegisterState& s = state();
  s.saved_quiet = s.quiet;
  s.script_holds_quiet = true;
  s.quiet = true;
}

// Brings back the saved value, with any change a QUIET command made to it meanwhile.
ScriptQuietStretch::~ScriptQuietStretch() {
  if (!engaged_) return;
  RegisterState& s = state();
  s.quiet = s.saved_quiet;
  s.script_holds_quiet = false;
}

void refresh_after_stop() {
  if (!quiet_mode()) engine::request_refresh();
}

}  // namespace kv::command
