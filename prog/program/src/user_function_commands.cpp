/*
 * Runs a user function of the loaded algorithm and, separately, starts the target's own code.
 * run_user_function reads up to three parameters and starts the function in one of two ways: as a
 * command to an algorithm that stays running, or as a classic routine that gets its inputs in
 * registers. Each way has its own wait and its own sign of failure, but they share the messages
 * and halts for timeout, cancel and error. A function marked to stop or reset on use is not waited
 * for.
 */
#include "kv/prog/program/user_function_commands.h"
#include "kv/kstring.h"

#include <array>
#include <string>

#include "kv/arm/device_reset.h"
#include "kv/host_services.h"
#include "kv/prog/algo/algorithm_loader.h"
#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/argument_readers.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/module_enable.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/arm/algorithm_target.h"
#include "kv/prog/arm/target_operations.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_language.h"
#include "kv/prog/command_table.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_output.h"
#include "kv/trace_log.h"
#include "read_back_scope.h"

namespace kv::prog::program {
namespace {

using algo::loaded_algorithm;
using Parameters = std::array<std::uint32_t, 3>;

inline constexpr std::uint32_t kResetPauseMs = 100;
// Where a classic user routine finds its inputs; register 2 is its result.
inline constexpr std::uint32_t kResultRegister = 2;
inline constexpr std::uint32_t kModuleStartRegister = 1;
inline constexpr std::uint32_t kBufferRegister = 3;
// Not in numeric order: the second parameter goes to register 7 and the third to register 6.
inline constexpr std::array<std::uint32_t, 3> kParameterRegisters = {4, 7, 6};

bool used(const algo::UserFunctionParameter& parameter) { return parameter.kind != 0; }

// An unused parameter takes no argument from the command, so the next used one gets it. It stays 0
// but is still checked, so its limits must admit 0. Both limits are included.
Parameters read_parameters(const algo::user_function_record& function) {
  Parameters values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const algo::UserFunctionParameter& parameter = function.parameters[i];
    if (used(parameter)) values[i] = static_cast<std::uint32_t>(algo::next_hex_argument());
    if (values[i] >= parameter.minimum && values[i] <= parameter.maximum) continue;
    write_status_line("");
    write_status_text("User parameter " + std::to_string(i + 1) + " is not in the range " +
                      hex_text(parameter.minimum, 8) + " to " + hex_text(parameter.maximum, 8) + ".");
    internal_prog_halt(kUserParameterOutOfRange);
  }
  return values;
}

[[noreturn]] void timed_out() {
  algo::running_command_timed_out("Error! User Command Timed Out", "User Command");
}

[[noreturn]] void cancelled() {
  write_status_text("Canceled by user.");
  internal_prog_halt(kAbortedByUserCode);
}

[[noreturn]] void failed() {
  write_status_text("Error reported from part.");
  internal_prog_halt(kUserFunctionFailed);
}

// The buffer the command went to (0 when none was free).
std::uint32_t start_running(std::uint16_t slot, const Parameters& values) {
  const algo::module_record& m = loaded_algorithm().module;
  const algo::CommandParameters parameters = {
      static_cast<std::int32_t>(values[0]),       static_cast<std::int32_t>(values[1]),
      static_cast<std::int32_t>(values[2]),       0,
      static_cast<std::int32_t>(m.module_start),  static_cast<std::int32_t>(m.module_size),
      static_cast<std::int32_t>(m.buffer_address)};
  return algo::EXECUTE_RUNNING_ALGORITHM_COMMAND(parameters, slot);
}

void start_classic(std::uint16_t slot, const algo::user_function_record& function, const Parameters& values) {
  const algo::module_record& m = loaded_algorithm().module;
  algo::AlgorithmTarget& target = algo::algorithm_target();
  const std::uint32_t entry = algo::load_routine_section(m.entry(slot));
  // Zero means that the algorithm names no stack, and the register is left as it is.
  if (m.stack_pointer != 0) target.write_register(algo::kStackPointer, m.stack_pointer);
  // This register carries the module size in and the routine's result out, which await_classic
  // reads.
  target.write_register(kResultRegister, m.module_size);
  target.write_register(kModuleStartRegister, m.module_start);
  // The first parameter's register is written even when unused, with 0; the other two are left
  // alone when unused.
  for (std::size_t i = 0; i < values.size(); ++i)
    if (i == 0 || used(function.parameters[i])) target.write_register(kParameterRegisters[i], values[i]);
  target.write_register(kBufferRegister, m.buffer_address);
  // Last, because the routine expects its registers to be filled when it starts.
  target.run_from(entry);
}

void await_running(std::uint32_t buffer) {
  // No free buffer means that the command was not taken, which is reported like a timeout.
  if (buffer == 0) timed_out();
  algo::AlgorithmResponse response;
  if (algo::WAIT_FOR_COMMAND_COMPLETE_OR_KEY_DELAY_WITH_TIMEOUT(
          buffer, loaded_algorithm().options.running_timeout_us, response))
    timed_out();
  // The wait also ends on a key press, so a command still incomplete without a timeout was
  // canceled.
  if (!algo::TEST_FOR_COMPLETE(buffer, response)) cancelled();
  if (response.status == 0xFF) {
    // The algorithm's failure command runs first, because failed() does not return.
    algo::run_failure_command();
    failed();
  }
}

void await_classic() {
  algo::AlgorithmTarget& target = algo::algorithm_target();
  if (!target.wait_for_halt(algo::routine_timeout_ms())) {
    // The wait fails for an abort as well as for a timeout; the flag tells them apart.
    if (abort_request_flag(0)) cancelled();
    timed_out();
  }
  if (target.read_register(kResultRegister) != 0) failed();
}

}  // namespace

void run_user_function(std::uint16_t slot) {
  // The function may change the flash, and pages buffered before it would then be out of date.
  algo::invalidate_page_buffer();
  // slot must be a user slot: kFirstUserSlot itself selects entry 0.
  const algo::user_function_record& function =
      loaded_algorithm().user_functions.functions[slot - kFirstUserSlot];
  // Read before anything is started, so a parameter out of range halts while the function has not
  // yet run.
  const Parameters values = read_parameters(function);
  write_status_line("");
  write_status_text("Started.");
  const bool running = loaded_algorithm().options.running_algorithm;
  std::uint32_t buffer = 0;
  if (running) {
    buffer = start_running(slot, values);
  } else {
    start_classic(slot, function, values);
  }
  // Checked before reset_on_use, so it wins when both are set.
  if (function.stop_on_use) {
    end_user_function();
    return;
  }
  if (function.reset_on_use) {
    // The function gets this time to act before the reload takes over the target.
    delay_ms(kResetPauseMs);
    algo::reload_algorithm();
    log_blank_line();
    return;
  }
  if (running) {
    await_running(buffer);
  } else {
    await_classic();
  }
  write_status_text("Done.");
}

void end_user_function() {
  write_status_text("Done.");
  reset_command_table();
  loaded_algorithm().module.module_selected = false;
  set_command_active(kCM, false);
  set_command_active(kSS, false);
  set_sync_check_armed(false);
  // Built last, so that the menu reflects the commands switched off above.
  build_command_menu();
}

void start_code_running() {
  // Must come before the power cycle, or the core could be caught at its reset vector instead of
  // running.
  kv::arm::arm_disable_reset_vector_catch();
  power_cycle_target(false);
  // Where the probe does not switch the target's power, the reset keeps the
  // debugger's halt request: the code must still start.
  if (target::is_halted()) target::resume();
  restore_default_commands();
}

}  // namespace kv::prog::program
