// RESET, RESETCORE, RESETTYPE and LPT1 .. LPT5.
#include <string>

#include "connection_state.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/device_reset.h"
#include "kv/current_core.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/engine/target_connection.h"
#include "kv/engine/target_state.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"

using kv::arm::arm_check_halted_after_vector_catch;
using kv::arm::arm_core_reset_mode_entry;
using kv::arm::arm_device_settings;
using kv::transport::LOAD_PORT_DRIVER;
using kv::transport::port_entry;

namespace kv::engine {
namespace {

using connection_detail::connection_state;

constexpr std::uint16_t kImproperParameterMessage = 1;
constexpr std::uint16_t kCpuResetMessage = 7;

}  // namespace

void reset_command() {
  connection_detail::release_cable_reset_line();
  set_cache_lines_valid(false);
  // The lighter reset needs both RESETTYPE CORE and a current core other than 1; core 1 goes
  // through the full connect_and_halt() whatever the reset type.
  if (connection_state().reset_type_core && arm_current_core() != 1)
    arm_core_reset_mode_entry();
  else
    connect_and_halt();
  replace_last_state_text(tgt_Reset, "A user initiated Reset has occured.");
  show_interpreter_message(kCpuResetMessage);
  // When the command came through run_command_export(), this makes that call return 2 instead of
  // 0.
  request_refresh();
}

void resetcore_command() { arm_check_halted_after_vector_catch(); }

// The first word is the command itself, so the argument is words[1]. With fewer than two cores the
// setting keeps its value.
void resettype_command(std::span<const std::string> words) {
  if (words.size() < 2) {
    show_interpreter_message(kImproperParameterMessage);
    return;
  }
  if (arm_device_settings().numcores < 2) {
    write_status_line("Single core processor detected. Issuing system reset.");
    return;
  }
  // Any word other than CORE, in either case of letters, selects the full reset.
  connection_state().reset_type_core = upper_case(words[1]) == "CORE";
}

// The port's base address, read after the driver is loaded, decides whether the port exists. If it
// is 0, port_base keeps its earlier value and no connection is tried.
void lpt_command(std::uint16_t n) {
  LOAD_PORT_DRIVER(n);
  const auto base = static_cast<std::uint32_t>(port_entry(n).base_address);
  if (base == 0) {
    write_status_line("LPT" + std::to_string(n) + " does not exist, try again");
    return;
  }
  connection_state().port_base = base;
  connect_and_halt();
}

}  // namespace kv::engine
