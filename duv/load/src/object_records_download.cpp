// The download of the current core's object records.
#include <array>
#include <string>

#include "download_state.h"
#include "kv/dbinfo/per_core.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/load/object_download.h"

namespace kv::load {
namespace {

// Keeps the status line from being rewritten for each record.
constexpr std::uint32_t kRecordsPerProgressStep = 10;
const std::string kNineBackspaces(9, '\b');

}  // namespace

DownloadOutcome download_object_data() {
  detail::DownloadState& s = detail::download_state();
  s.verify_mode = false;
  s.load_error = false;
  dbinfo::rewind_object_records();
  write_status_text("Downloading object data ...          ");
  std::array<std::uint8_t, dbinfo::kMaxObjectBlockBytes> data{};
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  // The key and error tests stand before the fetch, so no further record is taken once either
  // holds. Counting from 1 puts the first address display at the tenth record.
  for (std::uint32_t records = 1;
       !key_pressed() && !s.load_error && dbinfo::next_object_record(address, length, data); ++records) {
    s.current_address = address;
    if (records % kRecordsPerProgressStep == 0)
      write_status_text(kNineBackspaces + "$" + std::string(hex_long(address).view()));
    for (std::uint16_t i = 0; i < length; ++i) put_object_byte(data[i]);
  }
  // Also runs after a key press, so the bytes collected so far are still flushed. The error test
  // follows it to catch a failure in this last flush.
  flush_object_block();
  if (s.load_error) {
    write_status_line("Download failed.");
    return DownloadOutcome::failed;
  }
  write_status_text(kNineBackspaces);
  // The loop does not tell why it ended, so the key is tested again; a load error takes precedence
  // over it.
  if (key_pressed()) {
    write_status_line("Aborted.");
    return DownloadOutcome::aborted;
  }
  write_status_line("Done.");
  return DownloadOutcome::done;
}

}  // namespace kv::load
