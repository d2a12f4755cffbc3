// The hooks that the debug library and the programming library install
// alike, through which a lower layer reaches a higher one: the transports'
// probe protocol, JTAG chain and probe-firmware library devices, the probe
// contact's shift-pattern upload and update check, the firmware writers, the
// core selection and the core families. Each library's assembly calls
// install_common_hooks once, after the back end's units have started.
#pragma once

#include <functional>
#include <string_view>

namespace kv::assembly {

// The library's own firmware-update flow, run at the first probe contact
// with the probe's version text.
using FirmwareUpdateCheck = std::function<void(std::string_view version_text)>;

void install_common_hooks(FirmwareUpdateCheck check_firmware_update);

}  // namespace kv::assembly
