// Probe contact and cable reset: brings a freshly opened probe into a known
// state (version, detection line, update check, SWD or JTAG, presets, speed,
// target power).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kv/short_str.h"
#include "kv/transport/paradrv.h"

namespace kv::probe {

void contact_probe();
void RESET_CABLE();

// SWD was asked for but the probe refused it: JTAG is used until the next
// contact; the stored setting stays as the user chose it.
bool swd_fallback_active();
// For the firmware updater: an update succeeded during the current check
// (no further check is started), and the command base of its commands.
bool probe_update_performed();
void set_probe_update_performed(bool performed);
std::uint8_t probe_update_command_base();
bool swd_in_use();

// The four base names of the programmer proper's images (kernel without
// extension, three file patterns), chosen at contact by its model number:
// one set for models 0 and 1 each, one with the model number for models
// above 3, "xxxbadxxx" for model 255, none for models 2 and 3.
struct ProgrammerImageBaseNames {
  ShortStr<30> kernel;
  ShortStr<30> pattern1;
  ShortStr<30> pattern2;
  ShortStr<30> pattern3;
};
ProgrammerImageBaseNames programmer_image_base_names_for_model(std::int32_t model);
const ProgrammerImageBaseNames& programmer_image_base_names();

// The images of the connected probe as the last check_probe_firmware_files
// set them: full paths, the patterns with wildcards. A USB probe has
// pattern 1 only; a programmer's patterns 2 and 3 are its classic and
// newer images.
struct UpdateImageNames {
  ShortStr255 pattern1;
  ShortStr255 pattern2;
  ShortStr255 pattern3;
  ShortStr255 kernel_base;
};
const UpdateImageNames& update_image_names();

// The absolute folder, resolved once and ending in a delimiter, when probe
// images may be taken from it: it and every folder above it belong to root
// or this user and are closed to group and others (a sticky folder above is
// accepted). Otherwise nothing, and `why` says which folder failed.
std::optional<std::string> trusted_firmware_folder(const std::string& folder, std::string& why);
// An image file in a trusted folder that may be read: a regular file (no
// link) owned by root or this user and not writable by group or others.
bool firmware_file_is_trusted(const std::string& path);
// Sets the image names and the version of the connected probe and runs the
// update check with the images in `folder` (skipped for an untrusted
// folder); TRUE when no further folder is to be looked at (the probe was
// updated, or updates were given up).
bool check_probe_firmware_files(const std::string& folder);
// The same for a library that names its probe's images itself: `names`
// are file names (empty: none) in `folder`, checked as above, and the
// probe's version and transport are the caller's.
bool check_named_probe_firmware(const std::string& folder, const UpdateImageNames& names,
                                std::uint32_t version_number, transport::TransportKind transport,
                                std::string_view version_text);
// The support folder's images, then the temporary folder's
// "kelvane/firmware/", unless the first check ends the search.
void check_probe_firmware_folders();
// major x 100 + minor at the last check (0: treat as outdated), and the
// transport kind then.
std::uint32_t probe_firmware_version_number();
transport::TransportKind probe_firmware_transport();

}  // namespace kv::probe
