/*
 * Brings the library up and down: the probe protocol is reset and the ARM core unit initialised
 * before the shared hooks go in, and at the end the connection settings finish before the serial
 * library.
 */
#include "kv/assembly/debug_library.h"

#include <string_view>

#include "kv/arm/arm_core_model.h"
#include "kv/assembly/common_hooks.h"
#include "kv/probe/firmware_update.h"
#include "kv/probe/probe_protocol.h"
#include "kv/serial/serial_library.h"
#include "kv/transport/constdat.h"

namespace kv::assembly {

void assemble_debug_library() {
  probe::reset_probe_protocol();
  arm::init_arm_core_unit();
  install_common_hooks([](std::string_view version_text) { probe::firmware_update_check(version_text); });
}

void finish_debug_library() {
  transport::finish_connection_settings();
  serial::finish_serial_library();
}

}  // namespace kv::assembly
