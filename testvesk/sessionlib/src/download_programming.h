// The end of a download: the collected image's flash bytes through the
// programming library (in-circuit debug mode only), its other bytes
// through the debug library, and the outcome in the target-state ring.
#pragma once

namespace kv::sessionlib {

// True when nothing failed; an empty image is a warning and true.
bool program_downloaded_image();
// False for an empty image.
bool program_image_if_loaded();
// load_prog_library; after a failed load no library is left open.
bool open_programming_library();
// The 8- and 16-bit families start at the word their reset vector holds,
// read from the target into register 3; the other architectures keep their
// registers. `flash_bytes`: the run programmed flash.
void start_at_reset_vector(bool flash_bytes);

}  // namespace kv::sessionlib
