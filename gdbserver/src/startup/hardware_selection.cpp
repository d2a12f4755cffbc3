/*
 * Decides which debug probe and port the server will use and stores the choice in the target
 * settings. A selection given by the user is taken as it stands; otherwise the probe library is
 * loaded and asked to detect one. An empty result means success, while a value is the exit code
 * for a launch failure that has already been reported.
 */
#include "kv/gdbserver/hardware_selection.h"

#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/probe_library.h"
#include "kv/gdbserver/program_folder.h"
#include "kv/gdbserver/server_options.h"
#include "kv/gdbserver/target_settings.h"

namespace kv::gdbserver {
namespace {

std::optional<int> user_selection(const std::string& interface, const std::string& port) {
  TargetSettings& settings = target_settings();
  settings.port_name = port;
  // The port name is stored before the interface is checked, so it remains set even when the
  // launch then fails.
  settings.port_name_given = true;
  write_message(MessageLevel::plain,
                "User Specified Hardware Selection : Interface=" + interface + " and Port=" + port);
  const std::optional<std::string> base = interface_port_type_base(interface);
  if (!base) {
    report_launch_failure(
        "Illegal Interface Type (" + interface +
        "). If running from Eclipse, check the launch Debug Configuration settings. Halting.");
    return kExitNoHardware;
  }
  settings.port_text = *base;
  settings.port_given = true;
  return std::nullopt;
}

std::optional<int> automatic_selection(const std::string& library) {
  // A missing library and missing hardware give different exit codes, so the caller can tell them
  // apart.
  if (!bind_probe_library(library)) {
    unbind_probe_library();
    report_launch_failure("Unable to load " + library);
    return kExitProbeLibraryMissing;
  }
  const std::optional<DetectedProbe> probe = auto_detect_probe(library);
  if (!probe) {
    report_launch_failure(
        "Unable to auto-detect debug hardware. Please specify on the command-line. If running from Eclipse, "
        "check "
        "the launch Debug Configuration settings. Halting.");
    return kExitNoHardware;
  }
  // The settings are written only after a probe was found, so a failed detection leaves them as
  // they were.
  TargetSettings& settings = target_settings();
  settings.port_text = probe->port_type_base;
  settings.port_given = true;
  settings.port_name = probe->port_name;
  settings.port_name_given = true;
  write_message(MessageLevel::plain, auto_selection_message(*probe));
  return std::nullopt;
}

}  // namespace

// The match is exact, including case: "USBTETHRA" gives "21", while "usbtethra" gives nothing and
// makes user_selection fail.
std::optional<std::string> interface_port_type_base(const std::string& interface) {
  if (interface == "USBTETHRA") return "21";
  if (interface == "HALBERD") return "101";
  if (interface == "QUIVER") return "161";
  if (interface == "LUMET") return "181";
  return std::nullopt;
}

std::optional<int> select_hardware(const std::string& program_folder) {
  const ServerOptions& options = server_options();
  // Both parts are needed. With an interface but no port, or the reverse, the given part is
  // ignored and detection runs.
  if (!options.interface_text.empty() && !options.port_text.empty())
    return user_selection(options.interface_text, options.port_text);
  return automatic_selection(probe_library_path(program_folder));
}

}  // namespace kv::gdbserver
