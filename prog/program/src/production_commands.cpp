/*
 * Turns a command number into a call. Numbers in the user slot range go to run_user_function
 * before the switch is reached. The result says only whether the number was recognised, not
 * whether the command succeeded.
 */
#include "kv/prog/program/production_commands.h"

#include "kv/prog/command_table.h"
#include "kv/prog/program/calibration_test.h"
#include "kv/prog/program/feature_commands.h"
#include "kv/prog/program/serial_number_command.h"
#include "kv/prog/program/user_function_commands.h"

namespace kv::prog::program {

bool run_production_command(std::uint16_t command) {
  if (command >= kFirstUserSlot && command <= kLastUserSlot) {
    run_user_function(command);
    return true;
  }
  switch (command) {
    case kPS:
      program_serial_number();
      return true;
    case kRT:
      run_calibration_test();
      return true;
    case kDF:
      display_feature();
      return true;
    case kPF:
      program_feature();
      return true;
    case kPT:
      program_trim();
      return true;
    case kGO:
      start_code_running();
      return true;
    // Accepted with nothing to do here; true keeps them from counting as unknown.
    case kSA:
    case kOF:
      return true;
    default:
      return false;
  }
}

}  // namespace kv::prog::program
