// The steps of a probe contact, its state, and the programmer's image names by model.
#include "kv/probe/probe_contact.h"

#include <string>

#include "contact_steps.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"
#include "kv/sap/sap_commands.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"
#include "probe_state.h"

using kv::probe::contact_detail::kUpdateCommandBase;
using kv::sap::check_device_identity;
using kv::transport::connection_settings;
using kv::transport::kDebugModeSwd;
using kv::transport::purge_usb_probe;
using kv::transport::TransportKind;
using kv::transport::usb_probe_driver;
using kv::transport::usb_probe_subtype;
using kv::transport::usbtethra_subtype_type;
using kv::transport::usbtethra_type_type;

namespace kv::probe {
namespace {

// Carries out the steps of a probe contact and keeps what they find in ContactState. begin_contact
// clears the handshake error and the packet buffers and must come first; the USB or programmer
// steps then detect the firmware kind and read its version. select_debug_mode follows once contact
// is good and records when SWD had to be given up. The remaining functions expose that state and
// turn a programmer model into its image file names.
constexpr std::uint32_t kVersionBlock = 0x4058;
constexpr std::uint32_t kUpperVersionBlock = 0xC058;
constexpr std::uint32_t kUpgradeCrcWord = 0x7FFE;
constexpr std::uint32_t kUpgradePresenceWord = 0x4000;
constexpr std::uint8_t kUpperBlockMajor = 16;
constexpr std::int32_t kBadProgrammerModel = 255;
constexpr std::int32_t kLastModelWithoutNumber = 3;

ProgrammerImageBaseNames image_set(const std::string& stem) {
  return {ShortStr<30>(stem + "kernel"), ShortStr<30>(stem + ".???"), ShortStr<30>(stem + "app.???"),
          ShortStr<30>(stem + "core.???")};
}

}  // namespace

namespace contact_detail {

ContactState& contact_state() {
  static UnitState<ContactState> s;
  return *s;
}

// Returns false for a plain cable, which ends the contact before any error or packet state is
// touched.
bool begin_contact() {
  set_extended_probe_firmware(false);
  if (probe_transport_kind() == TransportKind::cable) return false;
  set_HS_ERROR(hs_error_reset_value());
  reset_probe_packets();
  if (probe_transport_kind() == TransportKind::usb_probe &&
      usb_probe_driver() == usbtethra_type_type::Usbtethra_WD &&
      usb_probe_subtype() != usbtethra_subtype_type::subtype_standard)
    contact_state().update_command_base = kUpdateCommandBase;
  return true;
}

void contact_usb_probe() {
  // Bytes left over from earlier traffic would otherwise be taken for the answers to the commands
  // below.
  purge_usb_probe();
  set_extended_probe_firmware(detect_extended_probe_firmware());
  Check_firmware_version(kVersionBlock);
  // The steps below read probe memory and may switch firmware, so library-driven probes and
  // extended firmware stop here.
  if (probe_driven_by_library() || extended_probe_firmware()) return;
  // The first check supplies the major revision tested here: 16 stays with the lower block, 17
  // leads to a second check at the upper one.
  if (interface_major_rev() > kUpperBlockMajor) Check_firmware_version(kUpperVersionBlock);
  const auto driver = usb_probe_driver();
  const bool may_switch =
      driver == usbtethra_type_type::UsbTethra_FTDI || driver == usbtethra_type_type::Usbtethra_none;
  if (!may_switch) return;
  const bool crc_matches = (READ_CABLE_WORD(kUpgradeCrcWord) & 0xFF) == get_probe_upgrade_crc8();
  // The presence word is read only after the CRC matches, and 0xFFFF, the value of erased flash,
  // prevents the switch.
  if (crc_matches && READ_CABLE_WORD(kUpgradePresenceWord) < 0xFFFF) switch_to_updated_firmware();
}

void contact_programmer() {
  // The failure is recorded but the steps go on; contact_probe looks at the handshake after they
  // finish.
  if (check_device_identity() != 0) set_HS_ERROR(kHsBad);
  set_extended_probe_firmware(detect_extended_probe_firmware());
  read_interface_version();
}

std::string two_digits(std::uint8_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

void select_debug_mode() {
  const bool wanted = connection_settings().debug_mode == kDebugModeSwd && !contact_state().swd_fallback;
  if (!wanted) {
    // JTAG is selected with an explicit command, since the probe may still be in SWD mode from
    // before.
    set_swd_mode(0);
    return;
  }
  // A probe that cannot do SWD runs JTAG for now; the stored choice is the
  // user's and stays as it is.
  if (!set_swd_mode(255)) contact_state().swd_fallback = true;
}

}  // namespace contact_detail

using contact_detail::contact_state;
using contact_detail::two_digits;

bool swd_fallback_active() { return contact_state().swd_fallback; }
// Differs from the stored setting while the fallback is active: SWD may be chosen and this still
// returns false.
bool swd_in_use() {
  return connection_settings().debug_mode == kDebugModeSwd && !contact_state().swd_fallback;
}

ProgrammerImageBaseNames programmer_image_base_names_for_model(std::int32_t model) {
  if (model == 0) return image_set("halberdpro");
  if (model == 1) return image_set("halberdmax");
  if (model == kBadProgrammerModel) {
    const ShortStr<30> bad("xxxbadxxx");
    return {bad, bad, bad, bad};
  }
  // Model 4 gives the stem "halberdsap04" and model 12 "halberdsap12". Models 2 and 3 fall through
  // to empty names.
  if (model > kLastModelWithoutNumber)
    return image_set("halberdsap" + two_digits(static_cast<std::uint8_t>(model)));
  return {};
}

const ProgrammerImageBaseNames& programmer_image_base_names() { return contact_state().programmer_images; }

bool probe_update_performed() { return contact_state().probe_update_performed; }
void set_probe_update_performed(bool performed) { contact_state().probe_update_performed = performed; }
std::uint8_t probe_update_command_base() { return contact_state().update_command_base; }

}  // namespace kv::probe
