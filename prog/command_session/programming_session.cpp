/*
 * Starts and ends a programming session. The start loads the connection settings, opens the chosen
 * port, contacts the probe if the port opened, and resets the command table. The end drops the
 * error code, the image and the object flag, then closes the USB side and unloads the probe
 * library. The cable reset and the device settings go through session_start(), so an installed
 * SessionStart takes over both.
 */
#include "kv/prog/programming_session.h"

#include <exception>
#include <string>
#include <string_view>

#include "kv/arm/arm_core_model.h"
#include "kv/host_record_binding.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/process_info.h"
#include "kv/prog/command_language.h"
#include "kv/prog/image_storage.h"
#include "kv/prog/link/usb_device_selection.h"
#include "kv/prog/session_start.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_output.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/usb/wdusb_decl.h"

namespace kv::prog {
namespace {

// A record without a device gives an empty name, which the default start handles like any name
// without an underscore.
std::string device_name_of(const vesk_data_struct& record) {
  return record.device != nullptr ? std::string(text_of(record.device->device_name)) : std::string();
}

// A standard exception from the port listing is logged and dropped, so the session start goes on
// without a fresh list.
void refresh_ports() {
  try {
    transport::refresh_port_list();
  } catch (const std::exception& e) {
    debug_log(std::string("start_programming_session: port list: ") + e.what());
  }
}

// A fresh contact: no handshake error, no half-collected packet.
void reset_probe_link() {
  probe::set_HS_ERROR(probe::hs_error_reset_value());
  probe::reset_probe_packets();
}

// The first contact of the session; a probe with older firmware than the
// newest trusted image of its kind is updated before anything else runs.
void contact_probe_and_check_firmware() {
  // The reset must come first: the handshake state read next is the one it leaves, and the
  // firmware folders are checked only when that state is good.
  session_start().prepare_cable();
  if (probe::hs_error_good()) probe::check_probe_firmware_folders();
}

class DefaultSessionStart final : public SessionStart {
 public:
  // The name decides only about the log line: "A_B" adds one and "AB" does not, and both end with
  // the ARM defaults.
  void apply_device_settings(std::string_view device_name) override {
    if (device_name.find('_') != std::string_view::npos)
      debug_log("device description of " + std::string(device_name) +
                " : not read by this build, ARM defaults used");
    arm::arm_set_default_device_settings();
  }
  void prepare_cable() override { probe::RESET_CABLE(); }
};

SeamSlot<SessionStart> start_slot;

}  // namespace

SessionStart& session_start() {
  static DefaultSessionStart own;
  return start_slot.in_use(own);
}

SessionStart* set_session_start(SessionStart* start) { return start_slot.install(start); }

std::string product_banner() { return "Kelvane ARM Flash Programmer - " + std::string(kVersionText); }

void prepare_interface_record(vesk_data_struct& record) {
  assign(record.architecture_name, "ARM");
  record.field_257 = 0xFFFFFFFF;
  record.field_261 = 0;
  record.current_architecture_type = KV_ARCHARM;
}

void apply_device_settings(const vesk_data_struct& record) {
  session_start().apply_device_settings(device_name_of(record));
}

// A port that does not open is reported but does not stop the start: the probe contact is skipped
// and the command table is still reset.
void start_programming_session() {
  refresh_ports();
  transport::load_connection_settings();
  // Read after the load, so that the port opened below is the one from the loaded settings.
  const std::uint16_t port = transport::connection_settings().port_number;
  set_object_data_present(false);
  write_status_text(product_banner());
  log_blank_line();
  // The command line is shown in the status window and sent to the host, so it passes through the
  // redaction first.
  write_status_line("Command Line :" + redacted_command_line(process_command_line()));
  const bool port_open = transport::LOAD_PORT_DRIVER(port);
  if (!port_open) write_status_line("Error opening selected communication interface");
  // Done whether or not the port opened, and before the first contact, so that no handshake error
  // of an earlier session is left standing.
  reset_probe_link();
  if (port_open) contact_probe_and_check_firmware();
  reset_command_table();
}

void end_programming_session() {
  set_programming_error_code(0);
  image_storage().clear();
  set_object_data_present(false);
  transport::close_usb_probe();
  close_usb_links();
  usb::close_usb_library();
  probe::external_unload_pirrel_library();
  transport::invalidate_port_list();
}

void load_connection_information() { transport::load_connection_settings(); }
void save_connection_information() { transport::save_connection_settings(); }

}  // namespace kv::prog
