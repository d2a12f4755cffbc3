// Contacting a freshly opened probe and bringing it into a known state.
#include "kv/probe/probe_contact.h"

#include <string>

#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_hooks.h"
#include "kv/probe/probe_protocol.h"
#include "kv/sap/sap_commands.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/pci_delays.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"
#include "probe_state.h"

using kv::ethernet::TDeviceInfo;
using kv::sap::check_device_identity;
using kv::sap::get_device_info;
using kv::transport::connection_settings;
using kv::transport::get_pci_delays;
using kv::transport::halberdtorvex_subtype_type;
using kv::transport::kDebugModeSwd;
using kv::transport::open_port_state;
using kv::transport::purge_usb_probe;
using kv::transport::set_pci_delays;
using kv::transport::TransportKind;
using kv::transport::usb_probe_driver;
using kv::transport::usb_probe_subtype;
using kv::transport::usbtethra_subtype_type;
using kv::transport::usbtethra_type_type;

namespace kv::probe {
namespace {

constexpr std::uint8_t kUpdateCommandBase = 128;

struct ContactState {
  bool report_probe_on_contact = true;
  bool probe_update_performed = false;
  bool swd_fallback = false;
  std::uint8_t update_command_base = kUpdateCommandBase;
  ProgrammerImageBaseNames programmer_images;
};

ContactState& contact_state() {
  static UnitState<ContactState> s;
  return *s;
}

constexpr std::uint32_t kVersionBlock = 0x4058;
constexpr std::uint32_t kUpperVersionBlock = 0xC058;
constexpr std::uint32_t kUpgradeCrcWord = 0x7FFE;
constexpr std::uint32_t kUpgradePresenceWord = 0x4000;
constexpr std::uint8_t kUpperBlockMajor = 16;
constexpr std::int32_t kBadProgrammerModel = 255;
constexpr std::int32_t kLastModelWithoutNumber = 3;

void contact_usb_probe() {
  purge_usb_probe();
  set_extended_probe_firmware(detect_extended_probe_firmware());
  Check_firmware_version(kVersionBlock);
  if (probe_driven_by_library() || extended_probe_firmware()) return;
  if (interface_major_rev() > kUpperBlockMajor) Check_firmware_version(kUpperVersionBlock);
  const auto driver = usb_probe_driver();
  const bool may_switch =
      driver == usbtethra_type_type::UsbTethra_FTDI || driver == usbtethra_type_type::Usbtethra_none;
  if (!may_switch) return;
  const bool crc_matches = (READ_CABLE_WORD(kUpgradeCrcWord) & 0xFF) == get_probe_upgrade_crc8();
  if (crc_matches && READ_CABLE_WORD(kUpgradePresenceWord) < 0xFFFF) switch_to_updated_firmware();
}

void contact_programmer() {
  if (check_device_identity() != 0) set_HS_ERROR(kHsBad);
  set_extended_probe_firmware(detect_extended_probe_firmware());
  read_interface_version();
}

std::string usb_interface_name() {
  const std::uint8_t major = interface_major_rev();
  if (major < 2 || major > 5) return "Kelvane Interface ";
  if (major == 3 || major == 4) return "BDM TETHRA ";
  return major == 2 ? "Kelvane Cable " : "Kelvane ARM Probe ";
}

ProgrammerImageBaseNames image_set(const std::string& stem) {
  return {ShortStr<30>(stem + "kernel"), ShortStr<30>(stem + ".???"), ShortStr<30>(stem + "app.???"),
          ShortStr<30>(stem + "core.???")};
}

std::string programmer_interface_name() {
  switch (open_port_state().programmer_subtype) {
    case halberdtorvex_subtype_type::subtype_quiver:
      return "QUIVER ";
    case halberdtorvex_subtype_type::subtype_lumet:
      return "Lumet ";
    default: {
      TDeviceInfo info{};
      const bool known = get_device_info(info) == 0;
      contact_state().programmer_images =
          known ? programmer_image_base_names_for_model(info.device_type) : ProgrammerImageBaseNames{};
      return "HALBERD ";
    }
  }
}

std::string two_digits(std::uint8_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

void report_contact(const std::string& name) {
  auto& c = contact_state();
  if (!c.report_probe_on_contact) return;
  c.report_probe_on_contact = false;
  write_status_line(name + "detected - Flash Version " + std::to_string(interface_major_rev()) + "." +
                    two_digits(interface_minor_rev()));
  if (c.probe_update_performed) return;
  if (check_probe_firmware_files(get_support_folder().str())) return;
  check_probe_firmware_files(add_path_delimiter(get_temp_directory()) + "kelvane/firmware/");
}

void select_debug_mode() {
  const bool wanted = connection_settings().debug_mode == kDebugModeSwd && !contact_state().swd_fallback;
  if (!wanted) {
    set_swd_mode(0);
    return;
  }
  // A probe that cannot do SWD runs JTAG for now; the stored choice is the
  // user's and stays as it is.
  if (!set_swd_mode(255)) contact_state().swd_fallback = true;
}

void switch_target_power() {
  const auto& settings = connection_settings();
  if (settings.use_halberdpro_relays == 0) return;
  if (probe_transport_kind() == TransportKind::programmer || fx_kit_probe())
    poweruptarget(static_cast<std::uint8_t>(settings.halberdpro_currentvoltage));
}

}  // namespace

bool swd_fallback_active() { return contact_state().swd_fallback; }
bool swd_in_use() {
  return connection_settings().debug_mode == kDebugModeSwd && !contact_state().swd_fallback;
}

void contact_probe() {
  set_extended_probe_firmware(false);
  if (probe_transport_kind() == TransportKind::cable) return;
  set_HS_ERROR(hs_error_reset_value());
  reset_probe_packets();
  if (probe_transport_kind() == TransportKind::usb_probe &&
      usb_probe_driver() == usbtethra_type_type::Usbtethra_WD &&
      usb_probe_subtype() != usbtethra_subtype_type::subtype_standard)
    contact_state().update_command_base = kUpdateCommandBase;
  if (probe_transport_kind() == TransportKind::usb_probe)
    contact_usb_probe();
  else
    contact_programmer();
  if (extended_probe_firmware()) read_extended_firmware_version();
  if (!hs_error_good()) {
    write_status_line("Could not contact Kelvane Hardware Interface. Check Power and Connections.");
    return;
  }
  report_contact(probe_transport_kind() == TransportKind::usb_probe ? usb_interface_name()
                                                                    : programmer_interface_name());
}

void RESET_CABLE() {
  DebugLogScope scope("RESET_CABLE");
  if (probe_transport_kind() == TransportKind::cable) return;
  contact_probe();
  if (!hs_error_good() || probe_update_in_progress()) return;
  select_debug_mode();
  if (const auto& upload = probe_layer_hooks().send_shift_pattern_table) upload();
  set_pci_delays(get_pci_delays());
  switch_target_power();
}

ProgrammerImageBaseNames programmer_image_base_names_for_model(std::int32_t model) {
  if (model == 0) return image_set("halberdpro");
  if (model == 1) return image_set("halberdmax");
  if (model == kBadProgrammerModel) {
    const ShortStr<30> bad("xxxbadxxx");
    return {bad, bad, bad, bad};
  }
  if (model > kLastModelWithoutNumber)
    return image_set("halberdsap" + two_digits(static_cast<std::uint8_t>(model)));
  return {};
}

const ProgrammerImageBaseNames& programmer_image_base_names() { return contact_state().programmer_images; }

bool probe_update_performed() { return contact_state().probe_update_performed; }
void set_probe_update_performed(bool performed) { contact_state().probe_update_performed = performed; }
std::uint8_t probe_update_command_base() { return contact_state().update_command_base; }

}  // namespace kv::probe
