// The probe firmware update: at every first contact the probe's firmware
// version is compared with the newest image of its kind in the image folder,
// and a newer image is written before the session goes on. Here: which files
// belong to the probe, when an update runs, its one retry and giving up, and
// the notices and progress texts that the user and the host see. The probe
// contact reaches it through its check_firmware_update hook (installed by
// the assembly).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kv/short_str.h"

namespace kv::probe {

// Runs the check for the probe that check_probe_firmware_files prepared.
// Nested calls do nothing. Exceptions pass on to the caller.
void firmware_update_check(std::string_view version_text);
// After two failed attempts no update is tried for the rest of the library's life.
bool firmware_update_given_up();
// The probe's firmware family: at 3 or above no update is attempted.
void set_probe_firmware_family(std::uint8_t code);
// The next check updates even a probe whose version is not older.
void force_next_firmware_update();

struct FoundImage {
  std::uint16_t version = 0;  // major x 100 + minor; 0 when nothing was found
  ShortStr255 path;
};
// The regular files that match `pattern` (a folder and a file name with the
// wildcards "?" and "*"), whose text after the first "." is a decimal
// number: the greatest number wins, the first one found on a tie.
FoundImage search_firmware_pattern(std::string_view pattern);
// "9.16" for 916, "9.05" for 905.
ShortStr255 update_version_text(std::uint16_t version);

// The host's progress routine; an empty one switches progress texts off.
using UpdateProgressCallback = std::function<void(const std::string& text)>;
void set_update_progress_callback(UpdateProgressCallback callback);
void report_update_progress(std::string_view text);

}  // namespace kv::probe
