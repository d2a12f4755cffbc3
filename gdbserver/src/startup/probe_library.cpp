/*
 * Loads the probe library, keeps its function table, and looks for attached debug hardware by
 * asking for the number of ports in each class. Library and table live in one static record that
 * is bound and unbound as a pair. A successful bind_probe_library has to come before
 * auto_detect_probe, which unbinds the library again before it returns. A caller that needs the
 * library after detection must therefore bind it anew.
 */
#include "kv/gdbserver/probe_library.h"

#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

struct ProbeLibraryState {
  DynLib library;
  ProbeApi api;
};

// The table is emptied before the library closes, so it never holds addresses of code that is no
// longer loaded.
void unload(ProbeLibraryState& s) {
  s.api.unbind();
  s.library.close();
}

ProbeLibraryState& state() {
  static UnitState<ProbeLibraryState> s{&unload};
  return *s;
}

struct ProbeClass {
  std::uint32_t port_class;
  const char* interface;
  const char* port_type_base;
};

// In the order of preference.
constexpr ProbeClass kDetectedClasses[] = {
    {3, "USBTETHRA", "21"},
    {5, "HALBERD", "101"},
    {7, "QUIVER", "161"},
    {9, "LUMET", "181"},
};

// A null descriptor becomes an empty string, since a std::string cannot be built from null.
std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// The slash is kept: "/opt/a/lib.so" gives "/opt/a/", and a bare file name gives an empty string.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

const ProbeApi& probe_api() { return state().api; }

bool bind_probe_library(const std::string& path) {
  ProbeLibraryState& s = state();
  unload(s);
  if (!s.library.open(path, SymbolBinding::now)) return false;
  // When functions are missing the result is false but the library stays open, until the next bind
  // or unbind.
  return s.api.bind(s.library).complete();
}

void unbind_probe_library() { unload(state()); }

void select_probe_architecture() { probe_api().get_enumerated_number_of_ports(kArmArchitecture); }

std::optional<DetectedProbe> auto_detect_probe(const std::string& library_path) {
  const ProbeApi& api = probe_api();
  // A modifiable copy, because the call below takes a plain char pointer.
  std::string folder = folder_of(library_path);
  api.kv_special_features(kSupportFolderFeature, 1, 0, 0, 0, folder.data());
  select_probe_architecture();
  std::optional<DetectedProbe> found;
  // The first class with a port wins: with ports in both 5 and 9, HALBERD is chosen and class 9 is
  // not asked.
  for (const ProbeClass& c : kDetectedClasses) {
    if (api.get_enumerated_number_of_ports(c.port_class) <= 0) continue;
    // The descriptors of port 1 are copied into strings here, so the result does not depend on the
    // library that is unbound below.
    found = DetectedProbe{c.port_class, c.interface, c.port_type_base,
                          text_or_empty(api.get_port_descriptor_short(c.port_class, 1)),
                          text_or_empty(api.get_port_descriptor(c.port_class, 1))};
    break;
  }
  unbind_probe_library();
  return found;
}

std::string auto_selection_message(const DetectedProbe& probe) {
  return "HW Auto-Selected : Interface=" + probe.interface + " Port=" + probe.port_name + "   ; " +
         probe.description;
}

}  // namespace kv::gdbserver
