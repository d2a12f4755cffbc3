// The contact with the hardware behind the open port: the link state made
// fresh, the hardware woken, the interface firmware's revision read and the
// capabilities that depend on it; the banner and the firmware image names
// once per load. RESET_CABLE then prepares the target side.
#include <string>

#include "command_support.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/sap/sap_commands.h"
#include "kv/sap/sapinterface.h"
#include "kv/time_base.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/probe_controls.h"
#include "kv/unitwin/probe_firmware.h"
#include "kv/unitwin/probe_profile.h"
#include "kv/unitwin/revb_cable.h"
#include "kv/unitwin/sync_and_reset.h"
#include "kv/unitwin/sync_and_speed.h"
#include "kv/unitwin/target_power.h"
#include "probe_description.h"
#include "probe_firmware_library.h"

using kv::transport::usb_probe_subtype;
using kv::transport::usbtethra_subtype_type;

namespace kv::unitwin {

using namespace command_detail;

namespace {

constexpr std::uint32_t kUsbVersionBlock = 0x4058;
constexpr std::uint32_t kCableVersionBlock = 0x8058;
constexpr std::uint32_t kUpdatedVersionBlock = 0xC058;
constexpr std::uint32_t kUpgradeCrcWord = 0x7FFE;
constexpr std::uint32_t kUpdatedImageWord = 0x4000;
constexpr std::uint8_t kMaxVersionDigit = 16;
constexpr std::uint32_t kProgrammerLinkTimeoutMs = 5000;
constexpr std::uint8_t kBdmTargetType = 8;
constexpr std::uint32_t kPowerSettleMs = 10;
constexpr std::uint32_t kDemoBoardFirmware = 563;
constexpr std::string_view kDemoBoardName = "DEMOQB";
constexpr std::uint8_t kDemoBoardCommand = 47;

ContactFindings& findings_state() {
  static UnitState<ContactFindings> s;
  return *s;
}

// A major number above 16 is not accepted as a revision, and the block at 0xC058 is read instead;
// 16 itself still passes.
void read_version_block(std::uint32_t address) {
  Check_cable_version(address);
  if (interface_revision().major > kMaxVersionDigit) Check_cable_version(kUpdatedVersionBlock);
}

void contact_usb_probe() {
  transport::purge_usb_probe();
  set_extended_firmware(detect_extended_firmware());
  Check_cable_version(kUsbVersionBlock);
  // A probe that did not answer gets the contact's message, not a raise.
  if (HS_ERROR() == 0 || on_probe_firmware_library() || extended_firmware()) return;
  if (interface_revision().major > kMaxVersionDigit) Check_cable_version(kUpdatedVersionBlock);
  // The low byte of the word at 0x7FFE must equal the expected CRC-8 before the word at 0x4000 is
  // even read; 0xFFFF there rules the image out. A driver-kit probe is not switched even when both
  // tests pass.
  const bool updated_image_fits = (READ_CABLE_WORD(kUpgradeCrcWord) & 0xFF) == get_upgrade_crc8() &&
                                  READ_CABLE_WORD(kUpdatedImageWord) < 0xFFFF;
  if (updated_image_fits && !on_usb_driver_kit()) switch_to_updated_firmware();
}

// "d.dd" from the programmer; 9.99 when it gives no such text.
void read_programmer_interface_version() {
  InterfaceRevision revision{9, 99};
  ShortStr255 text;
  // The link state is tested first, so no text is requested over a failed link. The length test
  // guards the indexing below it. "1.07" gives major 1 and minor 7; characters after the fourth
  // are ignored.
  if (HS_ERROR() != 0 && sap::get_firmware_version_text(text) == sap::kSapDone) {
    const std::string_view v = text.view();
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    if (v.size() >= 4 && is_digit(v[0]) && v[1] == '.' && is_digit(v[2]) && is_digit(v[3]))
      revision = {static_cast<std::uint8_t>(v[0] - '0'),
                  static_cast<std::uint8_t>((v[2] - '0') * 10 + v[3] - '0')};
  }
  set_interface_revision(revision);
  log_line(")  Interface Version :" + std::to_string(revision.major) + "." + std::to_string(revision.minor));
}

void contact_programmer() {
  // A failed identity check is turned into the common link-failed state, so
  // contact_hardware_interface reports it with the same message as for other hardware.
  if (sap::check_device_identity() != sap::kSapDone) set_HS_ERROR(0);
  if (HS_ERROR() == 0) return;
  set_extended_firmware(detect_extended_firmware());
  sap::set_sap_timeout(kProgrammerLinkTimeoutMs);
  reset_link_packets();
  HALBERDPRO_INITIALIZATION();
  read_programmer_interface_version();
  read_programmer_interface_version();
}

// The cable wakes on a strobe pattern of its control and data registers.
void contact_cable() {
  const CableRegisters& registers = cable_registers();
  write_port_register(registers.control, 7);
  delay_ms(1);
  write_port_register(registers.control, 3);
  write_port_register(registers.data, 0xAA);
  delay_ms(20);
  write_port_register(registers.control, 7);
  delay_ms(200);
  read_version_block(kCableVersionBlock);
}

// The minor number is padded to two digits, so major 4 with minor 3 reads "4.03" and cannot be
// taken for 4.30.
ShortStr<10> version_text(const InterfaceRevision& r) {
  const std::string minor = std::to_string(r.minor);
  return ShortStr<10>(std::to_string(r.major) + "." + (r.minor < 10 ? "0" : "") + minor);
}

// The image of a driver-kit probe follows its description and subtype; a
// universal probe must have been made for the selected architecture.
std::string driver_kit_image_name(ContactFindings& findings) {
  const std::string description = upper_case(open_probe_description().view());
  const usbtethra_subtype_type subtype = usb_probe_subtype();
  if (subtype == usbtethra_subtype_type::subtype_universal_fx) {
    if (description.find(probe_profile().architecture_keyword) == std::string::npos)
      findings.firmware_version_number = 0;
    return "kvuniversalfx.s19";
  }
  if (subtype == usbtethra_subtype_type::subtype_universal) {
    if (description.find(probe_profile().usb_probe_name) == std::string::npos)
      findings.firmware_version_number = 0;
    return "kvuniversal.s19";
  }
  if (description.find("REF") == std::string::npos) return "kvusbbdm.s19";
  // 563 stands for revision 5.63, as the number is major * 100 + minor. Both the number and the
  // board name must match before the two-byte command is sent, which is repeated until the
  // handshake is good.
  if (findings.firmware_version_number == kDemoBoardFirmware &&
      description.find(kDemoBoardName) != std::string::npos) {
    until_hs_good([] {
      send_probe_byte(7);
      send_last_probe_byte(kDemoBoardCommand);
    });
    return "kvrefdemo.s19";
  }
  return "kvrefboard.s19";
}

// The driver-kit and library cases must come before the plain USB test, which is true for them as
// well; what remains there is the FTDI probe. The library may also declare its firmware not
// updatable, which sets the version number to 0.
std::string image_name(ContactFindings& findings) {
  if (on_usb_driver_kit()) return driver_kit_image_name(findings);
  if (on_probe_firmware_library()) {
    const LibraryFirmwareInfo info = library_firmware_info();
    if (info.not_updatable) findings.firmware_version_number = 0;
    return info.image_pattern.str();
  }
  if (on_usb_probe()) return "kvusbftdi.s19";
  if (on_programmer()) return "kvhalberd.s19";
  return "kvcable.s19";
}

// The banner's model name, by the open hardware and the revision.
std::string_view probe_model_name(std::uint8_t interface_major) {
  if (on_cable()) return interface_major >= 4 ? "Kelvane BDM Cable Rev. C " : "Kelvane BDM Cable Rev. B ";
  if (on_programmer()) return "Kelvane Halberd Programmer ";
  if (!on_usb_probe()) return "Kelvane Interface ";
  if (on_probe_firmware_library()) return "Open BDM Probe ";
  if (!on_usb_driver_kit()) return "Kelvane USB-TQ Probe (FTDI) ";
  switch (usb_probe_subtype()) {
    case usbtethra_subtype_type::subtype_universal:
      return "Kelvane Universal Probe ";
    case usbtethra_subtype_type::subtype_universal_fx:
      return "Kelvane Universal FX Probe ";
    default:
      return interface_major <= 3 ? "Kelvane USB-TQ Probe (classic) " : "Kelvane USB-TQ Probe ";
  }
}

void note_first_contact() {
  ContactFindings& findings = findings_state();
  // Set before the work below, so an exception there does not bring the banner again at the next
  // contact.
  findings.first_contact_done = true;
  const InterfaceRevision& r = interface_revision();
  findings.banner = ShortStr255(std::string(probe_model_name(r.major)) + "detected - Flash Version " +
                                version_text(r).str());
  write_status_line(findings.banner.view());
  // Major 3 gets the banner only: no version number, no image name and no firmware check.
  if (r.major == 3) return;
  // Must be set before image_name() runs, because that compares it with the demo board's number
  // and may clear it.
  findings.firmware_version_number = r.major * 100u + r.minor;
  findings.firmware_image_name = ShortStr255(image_name(findings));
  if (findings.firmware_version_number == 0) set_interface_revision({});
  log_line("FIRMWARE " + version_text(r).str() + " IMAGE " + findings.firmware_image_name.str());
  probe::UpdateImageNames names;
  names.pattern1 = findings.firmware_image_name;
  probe::check_named_probe_firmware(get_support_folder().str(), names, findings.firmware_version_number,
                                    probe::probe_transport_kind(), version_text(r).view());
}

}  // namespace

// Starts from a clean state: no extended firmware, a reloaded handshake, fresh packets and slow
// I/O, since the revision that would permit faster I/O is not known yet. One branch then wakes the
// hardware and reports failure through HS_ERROR() being 0.
void contact_hardware_interface() {
  log_command("CONTACT_HARDWARE_INTERFACE");
  set_extended_firmware(false);
  set_HS_ERROR(handshake_reload());
  reset_link_packets();
  set_slow_io(true);
  if (on_usb_probe()) {
    contact_usb_probe();
  } else if (on_programmer()) {
    contact_programmer();
  } else if (on_cable()) {
    contact_cable();
  }
  // With extended firmware the revision is read again here, after the branch, and the capabilities
  // below are judged by that reading.
  if (extended_firmware()) read_interface_revision();
  // This return leaves slow I/O on and first_contact_done untouched, so a later contact that
  // succeeds still shows the banner.
  if (HS_ERROR() == 0) {
    write_status_line("Could not contact Kelvane Hardware Interface. Check Power and Connections.");
    set_fast_block_capability(false);
    return;
  }
  const InterfaceRevision r = interface_revision();
  // Both settings are made before note_first_contact(), which may itself send bytes to the probe
  // and may clear the stored revision.
  set_fast_block_capability(revision_has_fast_blocks(r));
  // Only revisions 4.00 to 4.03 stay on slow I/O; 4.04 and 5.00 leave it.
  set_slow_io(r.major == 4 && r.minor <= 3);
  if (!findings_state().first_contact_done) note_first_contact();
}

const ContactFindings& contact_findings() { return findings_state(); }

void RESET_CABLE() {
  log_command("RESET_CABLE");
  contact_hardware_interface();
  // The target is left alone when there is no link or while a probe update is running.
  if (HS_ERROR() == 0 || probe::probe_update_in_progress()) return;
  SET_TARGET_TYPE(kBdmTargetType);
  if (power_options().use_halberdpro_relays && on_usb_driver_kit() && hardware_switches_target_power()) {
    // The order matters: a BDC target that finds its background line low at power-up starts in
    // background mode. The line is therefore pulled low before power is applied, held for 10 ms
    // and only then released, with another 10 ms before the speed is set.
    drive_bgnd_low();
    poweruptarget(power_options().currentvoltage);
    delay_ms(kPowerSettleMs);
    drive_bgnd_tristate();
    delay_ms(kPowerSettleMs);
  }
  SET_SPEED_NO_RESET();
}

}  // namespace kv::unitwin
