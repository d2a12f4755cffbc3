// Probe contact and cable reset: brings a freshly opened probe into a known
// state (version, detection line, update check, SWD or JTAG, presets, speed,
// target power).
#pragma once

#include <cstdint>
#include <string>

#include "kv/transport/paradrv.h"

namespace kv::probe {

void contact_probe();
void RESET_CABLE();

// SWD was asked for but the probe refused it: JTAG is used until the next
// contact; the stored setting stays as the user chose it.
bool swd_fallback_active();
// For the firmware updater: an update succeeded during the current check
// (no further check is started), and the command base of its commands.
void set_probe_update_performed(bool performed);
std::uint8_t probe_update_command_base();
bool swd_in_use();

// A folder that probe images may be taken from: owned by root or this user
// and not writable by group or others.
bool firmware_folder_is_trusted(const std::string& folder);
// Offers an update from the images in `folder` (skipped for an untrusted
// folder); TRUE when the user declined.
bool check_probe_firmware_files(const std::string& folder);
// major x 100 + minor at the last check (0: treat as outdated), and the
// transport kind then.
std::uint32_t probe_firmware_version_number();
transport::TransportKind probe_firmware_transport();

}  // namespace kv::probe
