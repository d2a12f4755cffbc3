// Preparing the firmware-update check: the image names of the connected
// probe and its version number, handed to the update flow.
#include <optional>
#include <string>

#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_hooks.h"
#include "kv/probe/probe_protocol.h"
#include "kv/sap/sap_commands.h"
#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"

using kv::ethernet::TDeviceInfo;
using kv::sap::get_device_info;
using kv::transport::get_usb_probe_description;
using kv::transport::halberdtorvex_subtype_type;
using kv::transport::open_port_state;
using kv::transport::port_class_of;
using kv::transport::PortClass;
using kv::transport::TransportKind;
using kv::transport::usb_probe_subtype;
using kv::transport::usbtethra_subtype_type;

namespace kv::probe {
namespace {

// Works out which image files fit the connected probe and which version it runs, then hands over
// to the update hook. check_probe_firmware_files asks the probe itself, while
// check_named_probe_firmware takes names, version and transport from its caller. Both fill the
// shared state before they call the hook, so the accessors at the end already give the new values
// while it runs. A probe judged outdated has its revisions set to zero first, and that is the
// version the hook gets.
struct FirmwareCheckState {
  std::uint32_t probe_firmware_version_number = 0;
  TransportKind probe_firmware_transport = TransportKind::cable;
  UpdateImageNames images;
};

FirmwareCheckState& check_state() {
  static UnitState<FirmwareCheckState> s;
  return *s;
}

// The evaluation board that runs firmware 5.63 has an image of its own.
constexpr std::string_view kEvaluationBoardName = "KV-EVB-ARM";
// Same scale as current_version_number: 5 * 100 + 63.
constexpr std::uint32_t kEvaluationBoardVersion = 563;
constexpr std::uint8_t kEvaluationBoardCommand = 47;
constexpr std::string_view kUnusedImage = "UNUSED.UUU";

struct UsbImage {
  std::string pattern;
  bool outdated = false;
};

std::string open_probe_description() {
  const std::int32_t port = open_port_state().open_port_number;
  const PortClass* c = port_class_of(port);
  // The description is looked up by the port's offset from its class base; a port without a class
  // uses 0.
  return get_usb_probe_description(c ? port - c->base : 0).str();
}

// Image patterns of the probe kinds this library names itself.
UsbImage usb_image(const std::string& description) {
  // This test comes before the subtype, so a probe driven by the library gets the library's own
  // pattern. Being in bootloader mode is what marks it as outdated.
  if (probe_driven_by_library()) return {pirrel_firmware_image_pattern().str(), pirrel_bootloader_mode()};
  // A REF description overrides the subtype too, and leaves outdated at false.
  if (description.find("REF") != std::string::npos) return {"tethra_ref.???"};
  switch (usb_probe_subtype()) {
    case usbtethra_subtype_type::subtype_universal:
      // The subtype picks the image, but a description without the expected marker means that the
      // firmware is outdated.
      return {"tethra_universal.???", description.find("USB-TH-UNIVERSAL") == std::string::npos};
    case usbtethra_subtype_type::subtype_universal_fx:
      return {"tethra_fx.???", description.find("ARM") == std::string::npos};
    default:
      return {"tethra_arm.???"};
  }
}

// Revision 5.7 gives 507 and 5.63 gives 563, so numbers compare in version order as long as the
// minor part stays below 100.
std::uint32_t current_version_number() { return interface_major_rev() * 100u + interface_minor_rev(); }

// Returns whether the firmware is to be treated as outdated.
bool set_usb_probe_images(const std::string& folder, UpdateImageNames& images) {
  const std::string description = open_probe_description();
  // Name and version must both match; the same board with another version goes through usb_image
  // like other probes.
  if (description.find(kEvaluationBoardName) != std::string::npos &&
      current_version_number() == kEvaluationBoardVersion) {
    // This image comes from the support folder, whichever folder is being checked.
    images.pattern1 = add_path_delimiter(get_support_folder().view()).str() + "tethra_evb.???";
    send_probe_byte(kProbeEscapeControl);
    send_last_probe_byte(kEvaluationBoardCommand);
    // The board's real version is kept, as false prevents the revisions from being zeroed.
    return false;
  }
  const UsbImage image = usb_image(description);
  images.pattern1 = folder + image.pattern;
  return image.outdated;
}

bool set_programmer_images(const std::string& folder, UpdateImageNames& images) {
  const auto subtype = open_port_state().programmer_subtype;
  if (subtype == halberdtorvex_subtype_type::subtype_quiver ||
      subtype == halberdtorvex_subtype_type::subtype_lumet) {
    TDeviceInfo info{};
    // The architecture is looked at after a successful query, so a failed one leaves arm false.
    const bool arm = get_device_info(info) == 0 && info.architecture.view() == "ArmCortex";
    if (subtype == halberdtorvex_subtype_type::subtype_lumet) {
      // All four names point to one placeholder, so none of them is empty for this subtype.
      const ShortStr255 unused(folder + std::string(kUnusedImage));
      images = {unused, unused, unused, unused};
    } else {
      // The first three are patterns with a wildcard extension, while the kernel entry is a bare
      // base name.
      images = {ShortStr255(folder + "quiver.???"), ShortStr255(folder + "quiverapp.???"),
                ShortStr255(folder + "quivercore.???"), ShortStr255(folder + "quiverkernel")};
    }
    // Anything but a confirmed ArmCortex counts as outdated, including a failed device query.
    return !arm;
  }
  const ProgrammerImageBaseNames& base = programmer_image_base_names();
  auto in_folder = [&folder](const ShortStr<30>& name) {
    // An empty base name stays empty; with the folder in front it would look like a file name.
    return name.empty() ? ShortStr255() : ShortStr255(folder + name.str());
  };
  images = {in_folder(base.pattern1), in_folder(base.pattern2), in_folder(base.pattern3),
            in_folder(base.kernel)};
  return false;
}

}  // namespace

bool check_probe_firmware_files(const std::string& folder) {
  std::string why;
  // The folder must be absolute. The accepted result is the resolved path and ends in a slash, so
  // file names can be appended directly.
  const std::optional<std::string> trusted = trusted_firmware_folder(folder, why);
  if (!trusted) {
    debug_log("Probe images not taken from " + folder + ": " + why);
    return false;
  }
  const std::string& base = *trusted;
  auto& s = check_state();
  // Names from an earlier check are cleared, because a transport that is neither USB probe nor
  // programmer sets none.
  s.images = UpdateImageNames{};
  bool outdated = false;
  if (probe_transport_kind() == TransportKind::usb_probe)
    outdated = set_usb_probe_images(base, s.images);
  else if (probe_transport_kind() == TransportKind::programmer)
    outdated = set_programmer_images(base, s.images);
  // This must come before the version is read below, so that number and text both become zero, 0
  // and "0.00".
  if (outdated) set_interface_revisions(0, 0);
  s.probe_firmware_version_number = current_version_number();
  s.probe_firmware_transport = probe_transport_kind();
  // The minor part is padded to two digits: 5 and 7 give "5.07", in line with the number 507.
  const std::string version = std::to_string(interface_major_rev()) + "." +
                              (interface_minor_rev() < 10 ? "0" : "") + std::to_string(interface_minor_rev());
  const auto& check = probe_layer_hooks().check_firmware_update;
  // With no hook installed the answer is false, the same as for a rejected folder.
  return check ? check(version) : false;
}

// Does not query the probe or touch its revisions. Version number and text are passed on as given,
// so the caller must keep them consistent.
bool check_named_probe_firmware(const std::string& folder, const UpdateImageNames& names,
                                std::uint32_t version_number, TransportKind transport,
                                std::string_view version_text) {
  std::string why;
  const std::optional<std::string> trusted = trusted_firmware_folder(folder, why);
  if (!trusted) {
    debug_log("Probe images not taken from " + folder + ": " + why);
    return false;
  }
  auto in_folder = [&trusted](const ShortStr255& name) {
    // Unused slots stay empty instead of turning into the folder path.
    return name.empty() ? ShortStr255() : ShortStr255(*trusted + name.str());
  };
  auto& s = check_state();
  s.images = {in_folder(names.pattern1), in_folder(names.pattern2), in_folder(names.pattern3),
              in_folder(names.kernel_base)};
  s.probe_firmware_version_number = version_number;
  s.probe_firmware_transport = transport;
  const auto& check = probe_layer_hooks().check_firmware_update;
  return check ? check(version_text) : false;
}

// The temporary folder is tried when the support folder gives false, be it from the hook, a
// missing hook or a rejected folder. The second result is dropped.
void check_probe_firmware_folders() {
  if (check_probe_firmware_files(get_support_folder().str())) return;
  check_probe_firmware_files(add_path_delimiter(get_temp_directory()) + "kelvane/firmware/");
}

// The reference points into the state, so a later check changes what it shows; copy the names to
// keep them.
const UpdateImageNames& update_image_names() { return check_state().images; }
std::uint32_t probe_firmware_version_number() { return check_state().probe_firmware_version_number; }
TransportKind probe_firmware_transport() { return check_state().probe_firmware_transport; }

}  // namespace kv::probe
