// The load commands.
#include "kv/load/load_commands.h"

#include <string>

#include "download_state.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/load/load_front_end.h"
#include "kv/load/load_services.h"
#include "kv/load/object_download.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"

namespace kv::load {
namespace {

// Only the first blank splits, so a name with blanks stays whole: "LOAD my file.elf" gives "my
// file.elf". Text without a blank gives an empty name.
std::string file_name_after_first_blank(std::string_view text) {
  const std::size_t blank = text.find(' ');
  return blank == std::string_view::npos ? std::string() : trim_string(text.substr(blank + 1));
}

// Word 2 names the file unless it holds "*"; otherwise the host is to be asked.
void take_file_word(const LoadCommandLine& command) {
  set_ask_for_file(true);
  if (command.words.size() > 1 && command.words[1].find('*') == std::string::npos) {
    set_ask_for_file(false);
    set_srecord_file_name(trim_string(command.words[1]));
  }
}

void load_map_of_srecord_file() {
  load_services().load_map_command(force_extension(srecord_file_name().view(), "map").view());
}

void download_log_line(std::string_view text) {
  if (debug_log_active()) debug_log(text);
}

// Works in two stages: load_file() reads the file into the database, then download_object_data()
// sends the object data on. The steps from the end mark onwards run whether or not a stage failed,
// since a failed download may already have changed target memory.
void load_and_download(const LoadCommandLine& command) {
  LoadServices& services = load_services();
  services.unload_symbols();
  services.select_debug_symbols(true);
  download_log_line("STARTDOWNLOAD");
  const std::string name = file_name_after_first_blank(command.text);
  if (load_file(name, load_type::Load_All)) {
    // The name is remembered once the file has been read, even if the download then fails.
    set_last_loaded_file_name(name);
    const std::uint32_t start = get_timer_ticks();
    if (download_object_data() != DownloadOutcome::failed) {
      // The division takes ticks as microseconds: 2500000 ticks give 2.5 seconds.
      const double seconds = static_cast<double>(get_timer_ticks() - start) / 1e6;
      write_status_line("Download time was " + std::string(real_to_str(seconds, 4, 2).view()) + "s");
    }
  }
  download_log_line("ENDDOWNLOAD");
  services.invalidate_memory_cache();
  services.request_refresh();
  if (services.current_core_has_breakpoints()) services.show_message(kMessageBreakpointsBeforeLoad);
  services.refresh_after_stop();
}

void binary_load() {
  ShortStr255 file;
  ShortStr255 folder;
  if (!open_file_dialog(file, "Specify Binary File to Load", "Binary Files (*.bin)|*.bin", 1, folder)) {
    write_status_line("Load aborted - No file specified.");
    detail::download_state().load_error = true;
  }
}

}  // namespace

void LOAD(const LoadCommandLine& command) { load_and_download(command); }
void HLOAD(const LoadCommandLine& command) { load_and_download(command); }

void LOADALL(const LoadCommandLine& command) {
  take_file_word(command);
  load_services().unload_symbols();
  load_services().select_debug_symbols(false);
  // Verify mode outlives a command, and VERIFY leaves it on, so it is switched off before anything
  // is to be written.
  set_object_verify_mode(false);
  load_srecord_file();
  load_map_of_srecord_file();
  load_services().refresh_after_stop();
  set_ask_for_file(true);
}

// Makes two passes over the same file: the first writes, the second compares. The second runs only
// after a first pass without a load error, and the map is loaded only when both succeed.
void LOADV(const LoadCommandLine& command) {
  take_file_word(command);
  set_object_verify_mode(false);
  load_srecord_file();
  if (!object_load_error()) {
    set_object_verify_mode(true);
    // The file is settled by now; with asking left on, the second pass could ask for it again.
    set_ask_for_file(false);
    load_srecord_file();
    if (!object_load_error()) load_map_of_srecord_file();
  }
  load_services().refresh_after_stop();
  set_ask_for_file(true);
}

void VERIFY(const LoadCommandLine& command) {
  take_file_word(command);
  // In this mode flush_object_block() compares a block with the target instead of writing it.
  set_object_verify_mode(true);
  load_srecord_file();
}

void LOAD_BIN(const LoadCommandLine&) {
  load_services().unload_symbols();
  load_services().select_debug_symbols(false);
  binary_load();
  load_services().refresh_after_stop();
}

void LOADV_BIN(const LoadCommandLine&) {
  binary_load();
  binary_load();
  load_services().refresh_after_stop();
}

}  // namespace kv::load
