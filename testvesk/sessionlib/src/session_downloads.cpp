/*
 * Opens, closes and abandons a download. The flag download_in_progress ties the calls together:
 * End_Download does its work only after Start_Download has set it.
 */
#include "session_downloads.h"

#include "download_image_bytes.h"
#include "download_programming.h"
#include "kv/probe/firmware_image.h"
#include "kv/session/device_database.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"

namespace kv::sessionlib {
namespace {

namespace core_ns = kv::session;

}  // namespace

std::uint32_t Start_Download() {
  core_ns::SessionCore& core = core_ns::session_core();
  debug_log("Start_Download");
  // The ranges belong to the previous image, so they go together with it.
  core.verified_ranges.clear();
  clear_download_image();
  // The return value does not show whether a device was found; without one the flag is not set
  // here.
  if (core_ns::device_by_number(static_cast<std::int32_t>(core.Current_device_number)) != nullptr)
    core.download_in_progress = true;
  return 0;
}

bool End_Download() {
  core_ns::SessionCore& core = core_ns::session_core();
  debug_log("End_Download");
  if (!core.debug_loaded || core_ns::vesk_fatal_error()) {
    debug_log("ROUTINE NOT ACTIVE");
    return false;
  }
  if (!core.download_in_progress) {
    debug_log("Warning - Not Downloading");
    return false;
  }
  // Cleared before programming, so a failed run leaves no download open.
  core.download_in_progress = false;
  probe::flush_object_block();
  if (!program_downloaded_image()) {
    // After a failure the image no longer vouches for the target's content, so reads must not be
    // served from it.
    core.verified_ranges.clear();
    return false;
  }
  // Reads of the verified ranges are served from the image from its first record.
  probe::firmware_rewind_object_data();
  return true;
}

void abandon_download() {
  core_ns::session_core().download_in_progress = false;
  clear_download_image();
}

}  // namespace kv::sessionlib
