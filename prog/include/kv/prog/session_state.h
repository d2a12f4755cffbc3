// The programming library's session state, shared by all its exports: the
// error code of the current line, the quit and abort requests, the command
// line, the host's records and what the host handed over.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "kv/host_records.h"
#include "kv/short_str.h"

namespace kv::prog {

std::int32_t programming_error_code();
void set_programming_error_code(std::int32_t code);

// The shared units' terminate flag.
bool quit_requested();
void set_quit_requested(bool on);

// Three abort-request flags; handlers' loops read the first through key_pressed.
inline constexpr int kAbortRequestFlags = 3;
bool abort_request_flag(int index);
// Sets flags 0 .. count-1.
void raise_abort_requests(int count);
void clear_first_abort_request();
void clear_abort_requests();

// QU: a code-0 halt then ends the line with "Command Done.".
bool quit_command_flag();
void set_quit_command_flag(bool on);
bool command_running();
void set_command_running(bool on);
// Set after the first command once an algorithm runs; cleared when it is dropped.
bool sync_check_armed();
void set_sync_check_armed(bool on);

const ShortStr255& command_line_buffer();
void set_command_line_buffer(std::string_view line);

bool object_data_present();
void set_object_data_present(bool on);

std::int32_t host_value();
void set_host_value(std::int32_t value);

// The host's interface-state record; nullptr before prog_init_interface.
vesk_data_struct* interface_record();
void set_interface_record(vesk_data_struct* record);
// Byte 282 of the record: an export caught an exception. Nothing without a record.
void set_exception_flag();
// The record's copy of the error code (offset 283).
void publish_programming_error(std::int32_t code);

// The blocks whose checksum VC verified, start and end.
using AddressRange = std::pair<std::uint32_t, std::uint32_t>;
const std::vector<AddressRange>& verified_crc_ranges();
void set_verified_crc_ranges(std::vector<AddressRange> ranges);

// "AR": the family letters of the algorithm files this library reads.
inline constexpr std::string_view kAlgorithmFamilyLetters = "AR";

}  // namespace kv::prog
