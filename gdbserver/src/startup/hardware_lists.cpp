/*
 * Lists debug hardware for two command-line options, one printing ready-made option text and the
 * other the ports of each family. Both bind the probe library, pass it its support folder, select
 * the architecture, query it and unbind it again. The option handlers return 0, which ends
 * command-line parsing after the listing.
 */
#include "kv/gdbserver/hardware_lists.h"

#include "kv/gdbserver/command_line.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/probe_library.h"
#include "kv/gdbserver/program_folder.h"
#include "kv/kstring.h"

namespace kv::gdbserver {
namespace {

constexpr std::uint32_t kHardwareCountFeature = 0x58003473;
constexpr std::uint32_t kHardwareEntryFeature = 0x58003474;

struct PortFamily {
  std::uint32_t port_class;
  const char* label;
};

// The listing follows the order of this table, not the numeric order of the classes.
constexpr PortFamily kPortFamilies[] = {
    {3, "USBTethra : "}, {5, "HalberdUSB : "},     {4, "HalberdSerial : "}, {6, "HalberdEthernet : "},
    {7, "QuiverUSB : "}, {8, "QuiverEthernet : "}, {9, "Lumet : "},
};

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind(kPathDelimiter);
  // Keeps the trailing separator; a path without one gives an empty folder.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void hand_over_folder_and_select_architecture(const std::string& library_path) {
  // A local copy, because the library call takes a pointer to writable characters.
  std::string folder = folder_of(library_path);
  probe_api().kv_special_features(kSupportFolderFeature, 1, 0, 0, 0, folder.data());
  select_probe_architecture();
}

// A "-" before the first "INTERFACE=" and the first "PORT=", in any case.
std::string as_options(std::string entry) {
  // "Interface=USBTETHRA Port=USB1" becomes "-Interface=USBTETHRA -Port=USB1". The search uses an
  // upper-case copy, but the text is cut from the original, so its case is kept.
  for (const std::string_view keyword : {"INTERFACE=", "PORT="}) {
    const std::size_t at = upper_case(entry).find(keyword);
    if (at != std::string::npos) entry = entry.substr(0, at) + "-" + entry.substr(at);
  }
  return entry;
}

}  // namespace

void show_hardware_of(const std::string& library_path) {
  if (!bind_probe_library(library_path)) {
    write_console_line("Error : Unable to load " + library_path);
    // Unbinding also follows a failed bind, so both ways out end with the library released.
    unbind_probe_library();
    return;
  }
  hand_over_folder_and_select_architecture(library_path);
  const ProbeApi& api = probe_api();
  std::uint32_t count = 0;
  // If the count query fails, nothing is listed and the library is still unbound.
  if (api.kv_special_features(kHardwareCountFeature, 1, 0, 0, 0, &count)) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const char* entry = nullptr;
      // An entry that fails or comes back null is skipped, and the rest are still shown.
      if (api.kv_special_features(kHardwareEntryFeature, 1, i, 0, 0, &entry) && entry)
        write_console_line(as_options(entry));
    }
  }
  unbind_probe_library();
}

void list_ports_of(const std::string& library_path) {
  if (!bind_probe_library(library_path)) {
    unbind_probe_library();
    return;
  }
  hand_over_folder_and_select_architecture(library_path);
  const ProbeApi& api = probe_api();
  // Comes before the counts are read, so they reflect the ports found now.
  api.reenumerate_all_port_types();
  for (const PortFamily& family : kPortFamilies) {
    const std::int32_t count = api.get_enumerated_number_of_ports(family.port_class);
    // Ports are numbered from 1, so a count of 2 asks for ports 1 and 2; a zero or negative count
    // skips the family.
    for (std::int32_t i = 1; i <= count; ++i) {
      const char* descriptor = api.get_port_descriptor(family.port_class, static_cast<std::uint32_t>(i));
      // A null descriptor still gives a line, with the label alone.
      write_message(MessageLevel::plain, std::string(family.label) + (descriptor ? descriptor : ""));
    }
  }
  unbind_probe_library();
}

OptionOutcome show_hardware(const std::string&) {
  show_hardware_of(probe_library_path(program_folder()));
  return 0;
}

OptionOutcome list_ports(const std::string&) {
  list_ports_of(probe_library_path(program_folder()));
  return 0;
}

}  // namespace kv::gdbserver
