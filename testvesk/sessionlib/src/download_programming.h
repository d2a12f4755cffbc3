// The end of a download: the collected image's flash bytes through the
// programming library (in-circuit debug mode only), its other bytes
// through the debug library, and the outcome in the target-state ring.
#pragma once

namespace kv::sessionlib {

// True when nothing failed; an empty image is a warning and true.
bool program_downloaded_image();
// False for an empty image.
bool program_image_if_loaded();

}  // namespace kv::sessionlib
