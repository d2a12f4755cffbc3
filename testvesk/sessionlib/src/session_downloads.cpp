#include "session_downloads.h"

#include "kv/dbinfo/per_core.h"
#include "kv/host_services.h"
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
  core.verified_ranges.clear();
  dbinfo::clear_object_records();
  if (core_ns::device_by_number(static_cast<std::int32_t>(core.Current_device_number)) != nullptr)
    core.download_in_progress = true;
  return 0;
}

// Programming the collected image is the flash load's job, which this
// library does not carry yet: the image is closed and the download fails.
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
  core.download_in_progress = false;
  probe::flush_object_block();
  host_error_writeln("Programming a downloaded image is not available in this session library.");
  core.verified_ranges.clear();
  return false;
}

}  // namespace kv::sessionlib
