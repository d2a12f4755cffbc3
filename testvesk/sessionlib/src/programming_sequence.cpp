/*
 * Drives the programming library with short text commands and keeps one shared failure state, the
 * session core's programming error code. Both step and verify_step do nothing once that code is
 * nonzero, so they can be called in a row and the first failure stands. The image's flash bytes
 * are handed over before any command, because an image without them ends the run at once. A failed
 * setup and a failed step meet in the same error branch at the end of the run.
 */
#include "programming_sequence.h"

#include <string>

#include "download_image_bytes.h"
#include "flash_byte_placement.h"
#include "kv/host_services.h"
#include "kv/session/prog_routines.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"
#include "programming_algorithm.h"
#include "session_record.h"
#include "session_settings.h"

namespace kv::sessionlib {
namespace {

namespace core_ns = kv::session;

// The programmer answers this for a command its algorithm does not implement.
constexpr std::int32_t kNotImplemented = 33;

// Returned by reference, so an assignment writes the session core's field, the same one
// load_programming_algorithm sets.
std::int32_t& error_code() { return core_ns::session_core().programming_error_code; }

const char* sequence_text(std::uint8_t sequence) {
  switch (sequence) {
    case vesk_program_verify:
      return "Programming sequency is : program and verify";
    case vesk_verify_only:
      return "Programming sequency is : verify only";
    case vesk_erase_only:
      return "Programming sequency is : erase only";
    default:
      return "Programming sequency is : erase, blank check, program, and verify {default}";
  }
}

// One command while no earlier one failed.
void step(const std::string& command, std::int32_t code, const char* error_line, const char* done_line) {
  if (error_code() != 0) return;
  if (core_ns::prog_execute_command(command) != 0) {
    // The step's own code is stored in place of the command's answer, so a failed "PM" reads as 19
    // whatever number the library gave.
    error_code() = code;
    host_error_writeln(error_line);
    return;
  }
  debug_log(done_line);
}

// Only the answer 33 leads to the second command. With "VC" answering 33 and "VM" answering 0 the
// flash counts as verified; with "VC" answering 5 the run fails with code 20 and "VM" is not sent.
void verify_step() {
  if (error_code() != 0) return;
  std::int32_t answer = core_ns::prog_execute_command("VC");
  if (answer == kNotImplemented) {
    host_error_writeln("VC is not implemented, falling back to VM");
    core_ns::prog_clear_programming_error();
    answer = core_ns::prog_execute_command("VM");
  }
  if (answer != 0) {
    error_code() = kVerifyFailed;
    host_error_writeln("Error verifying flash of device");
    return;
  }
  debug_log("Device FLASH verified successfully by FLASH programmer");
}

void reset_and_load_algorithm() {
  if (core_ns::prog_execute_command("RE") != 0) {
    error_code() = kResetFailed;
    host_error_writeln("Error Resetting device for programming.");
    return;
  }
  debug_log("Device RESET successfully by FLASH programmer");
  // The return value is not needed: a failed load leaves code 17, which the next test sees, so the
  // module check is skipped and 17 is not overwritten by 19.
  if (error_code() == 0) load_programming_algorithm();
  // Before anything is erased: a byte no module takes would be lost.
  if (error_code() == 0 && !flash_bytes_in_modules()) error_code() = kProgramFailed;
}

// Sequence 0 erases, programs and verifies; 1 programs and verifies; 2 only verifies; 3 only
// erases. The unlock comes first for any sequence but verify only, if the session record asks for
// it, and its failure shares code 18 with the erase. No step tests the one before it here, since
// step and verify_step look at the error code themselves.
void program_steps(std::uint8_t sequence) {
  const bool erases = sequence == vesk_erase_blank_program_verify || sequence == vesk_erase_only;
  const bool programs = sequence == vesk_erase_blank_program_verify || sequence == vesk_program_verify;
  if (session_record().unlock_before_erase && sequence != vesk_verify_only)
    step("UN", kEraseFailed, "Error Unlocking flash of device",
         "Device was unlocked successfully by FLASH programmer");
  if (erases)
    step(session_record().erase_command, kEraseFailed, "Error Erasing flash of device",
         "Device was erased successfully by FLASH programmer");
  if (programs)
    step("PM", kProgramFailed, "Error Programming flash of device",
         "Device FLASH programmed successfully by FLASH programmer");
  if (sequence != vesk_erase_only) verify_step();
}

// False when the flash already holds the image and nothing is to be done.
bool image_differs_from_flash(std::uint8_t sequence) {
  // The short cut is limited to the sequences that program. For erase only, a matching image would
  // cancel the erase that was asked for, and verify only has to run its own verification and
  // report it.
  if (sequence != vesk_erase_blank_program_verify && sequence != vesk_program_verify) return true;
  // Any nonzero answer, be it a mismatch or a command the algorithm lacks, means the full sequence
  // is run.
  if (core_ns::prog_execute_command("VC") != 0) return true;
  host_status_writeln("Application verified in memory. No need to reprogram.");
  return false;
}

// A record without RAM bytes goes over whole, without a test for each byte.
bool hand_over_flash_bytes() {
  bool any = false;
  for_each_image_record([&any](std::uint32_t address, const std::uint8_t* bytes, std::uint16_t length) {
    // An empty record must leave here, because length - 1u below would wrap to 0xFFFFFFFF.
    if (length == 0) return;
    // The second bound is inclusive: a record at 0x1000 with 16 bytes is tested as 0x1000 to
    // 0x100F.
    const bool flash_only = !touches_ram_ranges(address, address + (length - 1u));
    for (std::uint16_t i = 0; i < length; ++i) {
      // In a mixed record the RAM bytes are passed over one by one; they are not the programmer's
      // to write.
      if (!flash_only && !is_outside_ram_ranges(address + i)) continue;
      core_ns::prog_add_byte_to_data_storage(address + i, bytes[i]);
      any = true;
    }
  });
  return any;
}

}  // namespace

bool run_programming_sequence() {
  if (!core_ns::session_core().prog_loaded) return false;
  // An image without flash bytes is a success: no window is shown and the device is not reset.
  if (!hand_over_flash_bytes()) return true;
  core_ns::prog_done_adding_bytes_to_storage();
  core_ns::prog_show_main_window();
  // Read before the first command goes out, and written back only after a run that succeeded.
  core_ns::prog_load_connection_information_from_ini();
  reset_and_load_algorithm();
  if (error_code() == 0) {
    const std::uint8_t sequence = session_settings().programming_sequence;
    host_status_writeln(sequence_text(sequence));
    if (image_differs_from_flash(sequence)) {
      // A mismatch in the short cut is no failure of the run. An error left behind by that "VC"
      // would make every following step return without sending its command.
      core_ns::prog_clear_programming_error();
      program_steps(sequence);
    }
  }
  if (error_code() != 0) {
    host_error_writeln("Error occured during Flash programming.");
    core_ns::prog_execute_command("WA     ; Wait for user to acknowledge error");
    return false;
  }
  debug_log("Device FLASH programming completed successfully");
  // RAM bytes still to be written keep the core in reset; the download starts it after them.
  const bool run_now = session_settings().run_after_programming != 0 && !image_has_ram_bytes();
  core_ns::prog_execute_command(run_now ? "GO" : "RE");
  core_ns::prog_save_connection_information_to_ini();
  return true;
}

}  // namespace kv::sessionlib
