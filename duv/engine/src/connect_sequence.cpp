// The start-up connection: the selected port opened and the core halted or attached to.
#include <exception>
#include <string>

#include "connection_state.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "kv/disasm/trace_ring.h"
#include "kv/engine/connection_services.h"
#include "kv/engine/host_interface.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/engine/target_connection.h"
#include "kv/engine/target_state.h"
#include "kv/host_services.h"
#include "kv/probe/probe_contact.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/unit_state.h"

using kv::arm::arm_enable_debug_module;
using kv::arm::arm_is_target_frozen;
using kv::arm::arm_read_pc;
using kv::arm::request_debug_power_up;
using kv::arm::write_port_register;
using kv::probe::RESET_CABLE;
using kv::transport::connection_settings;
using kv::transport::invalidate_port_list;
using kv::transport::KVhardware_type;
using kv::transport::load_connection_settings;
using kv::transport::LOAD_PORT_DRIVER;
using kv::transport::port_entry;
using kv::transport::refresh_port_list;

namespace kv::engine {
namespace connection_detail {

ConnectionState& connection_state() {
  static UnitState<ConnectionState> s;
  return *s;
}

bool selected_port_is_probe() {
  const KVhardware_type kind = port_entry(connection_settings().port_number).hardware_kind;
  return kind == KVhardware_type::KVUSBTethra || kind == KVhardware_type::KVHalberdTorvex;
}

// Uses port_base as it stands, so open_selected_port() or lpt_command() must have stored the base
// address first.
void release_cable_reset_line() {
  const std::uint32_t base = connection_state().port_base;
  write_port_register(base, 252);
  write_port_register(base + 2, 4);
}

}  // namespace connection_detail

namespace {

using connection_detail::connection_state;

constexpr std::uint16_t kPortNotFoundMessage = 6;
constexpr std::uint16_t kNoTraceBufferMessage = 19;

// A driver that fails to load and a base address of 0 are each reported but do not stop the
// sequence; port_base is set in both cases.
void open_selected_port() {
  const std::uint16_t port = connection_settings().port_number;
  connection_state().port_base = static_cast<std::uint32_t>(port_entry(port).base_address);
  if (!LOAD_PORT_DRIVER(port)) write_status_line("Error opening selected communication interface");
  if (connection_state().port_base == 0) show_interpreter_message(kPortNotFoundMessage);
}

// The FRDBG setting "Connect": debug enabled, the firmware left as it is.
void attach_without_halt() {
  request_debug_power_up();
  arm_enable_debug_module();
  // The probe decides both the run-in-progress flag and what follows: a running core is announced
  // as a target state, a halted one has its program counter read.
  const bool running = !arm_is_target_frozen();
  set_run_in_progress(running);
  if (running)
    push_target_state(tgt_Running, "");
  else
    arm_read_pc();
}

}  // namespace

bool reset_type_core() { return connection_state().reset_type_core; }

// A std::exception from rebuilding the port list is logged and the connection is still tried;
// exceptions from connect_sequence() itself go to the caller.
void run_startup_connection() {
  try {
    invalidate_port_list();
    refresh_port_list();
  } catch (const std::exception& e) {
    debug_log(std::string("run_startup_connection: port list: ") + e.what());
  }
  connect_sequence();
}

void reset_engine_state() {
  connection_services().reset_breakpoint_tables();
  if (!disasm::init_trace_buffer()) show_interpreter_message(kNoTraceBufferMessage);
}

// The order matters: the settings must be loaded before open_selected_port() reads the port
// number, and that call must set port_base before the register writes below use it.
void connect_sequence() {
  DebugLogScope scope("connect_sequence");
  set_interpreter_messages_enabled(true);
  connection_services().set_loaders_ask_for_file(true);
  reset_engine_state();
  load_connection_settings();
  publish_interface_state_fields();
  open_selected_port();
  const bool attach = connection_settings().frdbg_connect != 0;
  if (connection_detail::selected_port_is_probe()) RESET_CABLE();
  // The control register is written for both ways of connecting. The data register is written only
  // when halting, through release_cable_reset_line(), so an attach leaves it untouched here.
  write_port_register(connection_state().port_base + 2, 4);
  if (!attach) connection_detail::release_cable_reset_line();
  if (attach) {
    attach_without_halt();
    // connect_and_halt() makes this call itself, so the attach path needs its own. Attaching also
    // leaves first_connect set, so a later connect_and_halt() still counts as the first.
    connection_services().refresh_after_stop();
  } else {
    connect_and_halt();
  }
}

}  // namespace kv::engine
