// The session core: the device and debug mode the host selected, the debug
// and programming libraries loaded for them and their bound entries, and the
// flags the forwarding routines read. One state per copy of the session
// library; it runs under the library's API lock and has no lock of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kv/dyn_lib.h"
#include "kv/host_records.h"
#include "kv/session/debug_bindings.h"
#include "kv/short_str.h"

namespace kv::session {

enum current_debug_mode_type : std::uint8_t {
  NONE = 0,
  FULLSIM = 1,
  GENSIM = 2,
  ICS = 3,
  DUV = 4,
  NOMODE = 5
};

ShortStr50 debug_mode_long_name(current_debug_mode_type mode);
ShortStr50 debug_mode_short_name(current_debug_mode_type mode);

// The core modes a host starts a session in.
enum tgt_coremode_type : std::uint32_t {
  quelv_fcs = 0,
  quelv_duv_vemtorserial = 1,
  quelv_duv_halberdtethra = 2,
  quelv_ics_vemtorserial = 3,
  quelv_ics_halberdtethra = 4,
  zunfo_fcs = 5,
  zunfo_duv = 6,
  pikra_fcs = 7,
  pikra_duv = 8,
  arm_fcs = 9,
  arm_duv = 10,
  ppcnexus_duv = 11,
  dravin_duv = 12,
  dsc_duv = 13,
};

struct VerifiedRange {
  std::uint32_t start;
  std::uint32_t end;  // inclusive
};

// The plain part of the state, reset as a fresh value.
struct SessionFlags {
  std::uint32_t Current_device_number = 0;
  current_debug_mode_type current_debug_mode = NONE;
  bool debug_loaded = false;
  bool prog_loaded = false;
  bool init_failed = false;
  std::string support_folder;  // ends with "/"
  std::string description_folder;
  // The session's records, owned by its start-up.
  callback_struct_type* callbacks = nullptr;
  vesk_data_struct* vesk_data = nullptr;
  std::uint32_t core_mode = 0;
  bool expert_programmer_running = false;
  // Fields the state record has no place for.
  std::uint32_t session_number = 1;
  std::int32_t programming_error_code = 0;
  bool high_speed_algorithm = false;
  // Shared with the forwarding routines and the downloads.
  bool download_in_progress = false;
  std::vector<VerifiedRange> verified_ranges;
  bool closing = false;
  bool no_delay = false;
  std::uint32_t previous_low_level_state = 0;
  bool state_text_from_ring = false;
};

struct SessionCore : SessionFlags {
  DynLib debug_library;
  DebugBindings debug;
  DialogBinding dialog;
  DynLib dll_prog_handle;
  ProgBindings prog;
  DynLib resident_prog_library;
};

SessionCore& session_core();

// The fatal flag (offset 282 of the state record); set when no record is installed.
bool vesk_fatal_error();
void set_vesk_fatal_error(bool on);

// The sink the libraries get with special feature 0x77007700: their lines go to this session's debug log.
void session_debug_log_sink(const char* line);

std::uint32_t find_device_number(std::string_view name);
bool Do_Load_Library(std::string_view device_name, current_debug_mode_type requested_mode);
void unload_library();
bool load_prog_library();
void unload_prog_library();
void open_resident_prog_library(std::uint32_t device_number);
void close_resident_prog_library();
const std::string& device_description_folder();

// The library file a session opens: from session 2 on, "_" and the number go before the last three
// characters.
std::string numbered_library_path(std::string_view path, std::uint32_t session);
// A library name from a description file: a plain file name, nothing that leads out of the folder.
bool plain_library_name(std::string_view name);
// Makes `to` a real copy of `from` (never a link), replacing what was there.
bool copy_library_file(const std::string& from, const std::string& to);

}  // namespace kv::session
