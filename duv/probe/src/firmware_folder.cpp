// Preparing the firmware-update check: the image name of the connected
// probe, its version number, and the folders images may come from.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "kv/kstring.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_hooks.h"
#include "kv/probe/probe_protocol.h"
#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"

using kv::transport::get_usb_probe_description;
using kv::transport::open_port_state;
using kv::transport::port_class_of;
using kv::transport::PortClass;
using kv::transport::TransportKind;
using kv::transport::usb_probe_driver;
using kv::transport::usb_probe_subtype;
using kv::transport::usbtethra_subtype_type;
using kv::transport::usbtethra_type_type;

namespace kv::probe {
namespace {

struct FirmwareCheckState {
  std::uint32_t probe_firmware_version_number = 0;
  TransportKind probe_firmware_transport = TransportKind::cable;
};

FirmwareCheckState& check_state() {
  static UnitState<FirmwareCheckState> s;
  return *s;
}

bool owned_and_closed(const struct stat& st) {
  const bool owner_ok = st.st_uid == 0 || st.st_uid == geteuid();
  return owner_ok && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string parent_of(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const auto slash = folder.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : folder.substr(0, slash);
}

// Image patterns of the probe kinds this library names itself.
std::string usb_image_pattern(bool& outdated) {
  outdated = false;
  if (usb_probe_driver() == usbtethra_type_type::Usbtethra_PIRREL) {
    outdated = pirrel_bootloader_mode();
    return pirrel_firmware_image_pattern().str();
  }
  const std::int32_t port = open_port_state().open_port_number;
  const PortClass* c = port_class_of(port);
  const std::string description = get_usb_probe_description(c ? port - c->base : 0).str();
  if (description.find("REF") != std::string::npos) return "tethra_ref.???";
  switch (usb_probe_subtype()) {
    case usbtethra_subtype_type::subtype_universal:
      outdated = description.find("USB-TH-UNIVERSAL") == std::string::npos;
      return "tethra_universal.???";
    case usbtethra_subtype_type::subtype_universal_fx:
      outdated = description.find("ARM") == std::string::npos;
      return "tethra_fx.???";
    default:
      return "tethra_arm.???";
  }
}

}  // namespace

bool firmware_folder_is_trusted(const std::string& folder) {
  struct stat st {};
  if (folder.empty() || folder.front() != '/' || lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  if (!owned_and_closed(st)) return false;
  // Whoever may rename entries of the parent may swap the folder itself;
  // a sticky parent (the temporary folder) only lets owners do that.
  struct stat parent {};
  if (stat(parent_of(folder).c_str(), &parent) != 0) return false;
  return owned_and_closed(parent) || (parent.st_mode & S_ISVTX) != 0;
}

bool check_probe_firmware_files(const std::string& folder) {
  const std::string base = add_path_delimiter(folder).str();
  if (!firmware_folder_is_trusted(base)) {
    debug_log("Probe images not taken from " + base + " : folder is writable by others");
    return false;
  }
  bool outdated = false;
  std::string image;
  if (probe_transport_kind() == TransportKind::usb_probe) image = base + usb_image_pattern(outdated);
  if (outdated) set_interface_revisions(0, 0);
  auto& s = check_state();
  s.probe_firmware_version_number = outdated ? 0u : interface_major_rev() * 100u + interface_minor_rev();
  s.probe_firmware_transport = probe_transport_kind();
  const std::string version = std::to_string(interface_major_rev()) + "." +
                              (interface_minor_rev() < 10 ? "0" : "") + std::to_string(interface_minor_rev());
  const auto& check = probe_layer_hooks().check_firmware_update;
  return check ? check(image.empty() ? base : image, version) : false;
}

std::uint32_t probe_firmware_version_number() { return check_state().probe_firmware_version_number; }
TransportKind probe_firmware_transport() { return check_state().probe_firmware_transport; }

}  // namespace kv::probe
