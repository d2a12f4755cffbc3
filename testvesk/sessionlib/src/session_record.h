// The session's own records: the interface-state record that the debug and
// programming libraries share with the session, the callback record they are
// started with, and the session's fields for which the shared layout has no
// place. One set per loaded copy of the library.
#pragma once

#include <cstdint>
#include <string>

#include "kv/host_records.h"

namespace kv::sessionlib {

inline constexpr std::uint32_t kRecordTag = 0xAA551243;
inline constexpr std::uint16_t kApiVersion = 101;
inline constexpr std::uint16_t kSessionCoreVersion = 127;
inline constexpr std::size_t kPreserveRangeEntries = 7;

struct SessionRecord {
  // Aligned as a host's own records would be, for the libraries that read their slots.
  alignas(8) vesk_data_struct state;
  alignas(8) callback_struct_type callbacks;
  vesk_preserve_range_type preserve_ranges[kPreserveRangeEntries];
  // The host's settings callbacks, behind the session's configuration callbacks.
  kv_read_setting_fn host_read_setting = nullptr;
  kv_write_setting_fn host_write_setting = nullptr;
  // Fields the shared layout has no offset for.
  bool ics_mode = false;
  bool test_interface = false;
  bool host_procedure_kept = false;
  bool ready = false;
  bool auto_sync = true;
  bool erase_without_asking = false;
  bool feature_gate = false;
  std::uint32_t record_tag = 0;
  std::uint32_t api_version = 0;
  std::uint32_t core_version = 0;
  std::string erase_command = "EM";
  bool unlock_before_erase = false;
  bool dependency_check = false;
  std::string host_link_library;
  std::string host_link_identifier;
};

SessionRecord& session_record();

// The record's load-time values.
void initialize_session_record(SessionRecord& record);
// The re-initialization for a library load; the session number and the
// test-interface flag stay, a kept host procedure too.
void init_session_state_record();
// Special feature 0x4000213A: the host's procedure survives re-initialization.
void keep_state_procedure(void* procedure);
// 0 leaves the number unchanged.
void set_session_number(std::uint32_t number);

}  // namespace kv::sessionlib
