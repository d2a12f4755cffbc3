// The probe library (probeport.so), bound only while the server asks it
// which probes are attached: the automatic probe selection at start-up and
// the hardware-listing options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kv/dyn_lib.h"
#include "probeport.h"

namespace kv::gdbserver {

inline constexpr std::uint32_t kSupportFolderFeature = PROBEPORT_SET_SUPPORT_FOLDER;
inline constexpr std::uint32_t kArmArchitecture = 203;

// In bind order.
struct ProbeApi : DynTable {
  DynEntry<probeport_open_debug_file_fn> open_debug_file{*this, "open_debug_file"};
  DynEntry<probeport_close_debug_file_fn> close_debug_file{*this, "close_debug_file"};
  DynEntry<probeport_reenumerate_all_port_types_fn> reenumerate_all_port_types{
      *this, "reenumerate_all_port_types", 0};
  DynEntry<probeport_get_enumerated_number_of_ports_fn> get_enumerated_number_of_ports{
      *this, "get_enumerated_number_of_ports", 0};
  DynEntry<probeport_get_port_descriptor_fn> get_port_descriptor{*this, "get_port_descriptor", nullptr};
  DynEntry<probeport_get_port_descriptor_short_fn> get_port_descriptor_short{
      *this, "get_port_descriptor_short", nullptr};
  DynEntry<probeport_set_local_machine_ip_number_fn> set_local_machine_ip_number{
      *this, "set_local_machine_ip_number"};
  DynEntry<probeport_kv_special_features_fn> kv_special_features{*this, "kv_special_features", 0};
};

const ProbeApi& probe_api();

// Unbinds first, then loads `path` and binds the eight names. True only when
// every name was found (false also when the library does not load).
bool bind_probe_library(const std::string& path);
void unbind_probe_library();
// Selects the ARM architecture in the library.
void select_probe_architecture();

// The probe that the automatic selection chose.
struct DetectedProbe {
  std::uint32_t port_class = 0;
  std::string interface;       // "USBTETHRA", "HALBERD", "QUIVER", "LUMET"
  std::string port_type_base;  // the port number of port 1 of the class: "21", "101", "161", "181"
  std::string port_name;       // the short description of port 1
  std::string description;     // the long description of port 1
};

// With the library bound from `library_path`: hands it its folder, selects
// the architecture and takes port 1 of the first of the classes 3, 5, 7, 9
// that has a port; then unbinds the library. Empty when no class has one.
std::optional<DetectedProbe> auto_detect_probe(const std::string& library_path);
// "HW Auto-Selected : Interface=" + interface + " Port=" + port name + "   ; " + description.
std::string auto_selection_message(const DetectedProbe& probe);

}  // namespace kv::gdbserver
