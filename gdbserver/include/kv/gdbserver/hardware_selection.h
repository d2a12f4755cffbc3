// The probe the server connects through: the user's -interface= and -port=,
// or the automatic selection through the probe library.
#pragma once

#include <optional>
#include <string>

namespace kv::gdbserver {

inline constexpr int kExitProbeLibraryMissing = 77;
inline constexpr int kExitNoHardware = 99;

// The port-type base of an interface keyword; none for an unknown one.
std::optional<std::string> interface_port_type_base(const std::string& interface);
// Fills the target settings' port; the exit code when the program must end.
std::optional<int> select_hardware(const std::string& program_folder);

}  // namespace kv::gdbserver
