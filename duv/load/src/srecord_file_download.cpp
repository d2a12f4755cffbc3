// The direct S-record load and verify: the file line by line into the block
// buffer, without the front end.
#include <string>

#include "download_state.h"
#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/load/load_services.h"
#include "kv/load/object_download.h"
#include "kv/time_base.h"
#include "srecord_text.h"
#include "text_file.h"

namespace kv::load {
namespace {

using detail::download_state;
using detail::DownloadState;

// Empties the key queue, so that keys typed before a load do not abort it and those that aborted
// it do not linger.
void consume_abort_keys() {
  while (key_pressed()) read_extended_key();
}

std::string seconds_since(std::int64_t start_microseconds) {
  const double seconds = static_cast<double>(get_time_microseconds() - start_microseconds) / 1e6;
  return std::string(real_to_str(seconds, 4, 2).view());
}

// The file to read, or false with the load error set and the reason shown.
bool find_file(ShortStr255& name) {
  DownloadState& s = download_state();
  // The dialog is given the stored name and may replace it. Cancelling leaves ask_for_file set, so
  // the next load asks again.
  if (s.ask_for_file) {
    ShortStr255 folder;
    if (!open_file_dialog(name, "Specify S19 File to Load", "S19 Files (*.s19)|*.s19", 1, folder)) {
      write_status_line("Load aborted - No file specified.");
      s.load_error = true;
      return false;
    }
  }
  if (find_program_file(name)) return true;
  // The name is tried exactly as given first; only when that fails is the S19 extension put on it.
  // The caller's name changes only if this second search succeeds.
  ShortStr255 with_extension = force_extension(name.view(), "S19");
  if (find_program_file(with_extension)) {
    name = with_extension;
    return true;
  }
  write_status_line("Load aborted - File not found.");
  s.load_error = true;
  return false;
}

// The common end of a load and a verify that reached the end of the file. The last bytes are
// flushed before success is announced, because that flush can still set the load error. Only a
// load records the file name; a verify leaves the last loaded one as it was.
void finish(const std::string& name, std::int64_t start) {
  DownloadState& s = download_state();
  flush_object_block();
  if (s.load_error) return;
  if (s.verify_mode) {
    write_status_line(" verified.");
    write_status_line("Verify time was " + seconds_since(start) + "s.");
    return;
  }
  write_status_line(" loaded.");
  write_status_line("Load time was " + seconds_since(start) + "s.");
  s.last_loaded_file_name = name;
}

}  // namespace

void set_srecord_file_name(std::string_view name) { download_state().file_name = name; }
ShortStr255 srecord_file_name() { return download_state().file_name; }
void set_ask_for_file(bool ask) { download_state().ask_for_file = ask; }
bool ask_for_file() { return download_state().ask_for_file; }
ShortStr255 last_loaded_file_name() { return download_state().last_loaded_file_name; }
void set_last_loaded_file_name(std::string_view name) { download_state().last_loaded_file_name = name; }

void load_srecord_file() {
  DownloadState& s = download_state();
  // Works on a copy, so the extension or the path found by the search does not alter the
  // configured name.
  ShortStr255 name = s.file_name;
  if (!find_file(name)) return;
  // Cleared only once a file was found, which makes the question good for one load. The load error
  // is reset here too, after find_file, whose failure must stay visible to the caller.
  s.ask_for_file = false;
  s.load_error = false;
  init_object_buffer();
  const std::int64_t start = get_time_microseconds();
  write_status_text(s.verify_mode ? "Verifying ... " : "Loading ... ");

  detail::TextFile file;
  const std::string path(name.view());
  if (!file.load(path)) {
    write_status_line(" Unable to open file: " + path);
    s.load_error = true;
    return;
  }
  // Must come before the loop, since any waiting key would end the load after its first line.
  consume_abort_keys();
  detail::SRecord record;
  std::string problem;
  std::string_view line;
  while (file.next_line(line)) {
    const detail::SRecordLine kind = detail::read_srecord(line, record, problem);
    if (kind == detail::SRecordLine::bad) {
      write_status_line(" Bad S-record in line " + std::to_string(file.line_number()) + " (" + problem +
                        ") of " + path + ".");
      // A load writes what it collected before the bad record; a verify stops.
      if (!s.verify_mode) {
        load_services().show_interpreter_message(kInterpreterMessageBadHex);
        // What came from the good records ahead of the bad one is still in the buffer. The load
        // error is set after this flush, so the flush itself does not run under it.
        flush_object_block();
      }
      s.load_error = true;
      return;
    }
    if (kind == detail::SRecordLine::data) {
      // put_object_byte receives no address, so the record's address has to be in the shared state
      // before its first byte is put.
      s.current_address = record.address;
      for (std::uint16_t i = 0; i < record.length; ++i) put_object_byte(record.data[i]);
    }
    // Tested after every line, so a failure while putting bytes ends the reading at that record,
    // without a further message from here.
    if (s.load_error) return;
    // An abort skips finish: there is no last flush, no success message and no change of the last
    // loaded file name.
    if (key_pressed()) {
      consume_abort_keys();
      load_services().show_interpreter_message(kInterpreterMessageAborted);
      return;
    }
  }
  finish(path, start);
}

}  // namespace kv::load
