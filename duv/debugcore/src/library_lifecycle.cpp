/*
 * Runs start-up and shut-down as ordered lists of calls inside logged_step, which turns an
 * exception into a log line. The order matters: the probe registry is brought up before the port
 * driver and finished after it is closed. The command hooks go in last, once the library is
 * assembled.
 */
#include "library_lifecycle.h"

#include <string>

#include "kv/arm/arm_core_model.h"
#include "kv/assembly/debug_library.h"
#include "kv/command/command_language.h"
#include "kv/command/disasm_environment.h"
#include "kv/command/target_services.h"
#include "kv/engine/export_guard.h"
#include "kv/shared_probe_registry.h"
#include "kv/shared_units.h"
#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"
#include "kv/usb/wdusb_decl.h"

namespace kv::debugcore {
namespace {

template <typename Step>
void logged_step(const char* what, Step step) noexcept {
  // A throw abandons the rest of this step only; the calls after the one that failed are skipped.
  try {
    step();
  } catch (...) {
    debug_log(std::string(what) + " failed: " + engine::caught_exception_message());
  }
}

}  // namespace

void load_debug_library() noexcept {
  logged_step("debug library start-up", [] {
    init_shared_units();
    registry::init_shared_probe_registry();
    transport::init_port_driver();
    assembly::assemble_debug_library();
    command::install_disasm_environment();
    command::install_command_language();
    command::install_target_services();
  });
}

void unload_debug_library() noexcept {
  // Saves the connection settings and unloads the serial-port library.
  logged_step("debug library end", assembly::finish_debug_library);
  // A step of its own, so that the closing calls still run if the step before it threw.
  logged_step("debug library shut-down", [] {
    transport::close_port_driver();
    usb::close_usb_library();
    arm::finalize_arm_core_unit();
    registry::finalize_shared_probe_registry();
  });
}

}  // namespace kv::debugcore
