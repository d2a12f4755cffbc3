// The routines behind handle_special_feature, one family per source file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::probe::feature_detail {

// ---- trace capture (trace_capture.cpp) ----
inline constexpr std::uint32_t kDefaultTraceBufferSize = 0x20000;
// The open port is the trace probe: a stand-alone programmer of the trace subtype.
bool trace_probe_open();
// Low four bits of the port size register: 1 and 2 are themselves, anything else 4.
std::uint8_t trace_port_width(std::uint32_t port_size_register);
// The probe's code for a capture buffer size (0 for a size it does not know).
std::uint8_t trace_buffer_size_code(std::uint32_t size);
bool trace_buffer_size_known(std::uint32_t size);
std::uint32_t trace_buffer_size();
void set_trace_buffer_size(std::uint32_t size);
std::uint32_t trace_end_address();
// Filler bytes and end address of a stop at capture position `position`.
struct TraceStopPoint {
  std::uint32_t skip;
  std::uint32_t end_address;
};
TraceStopPoint trace_stop_point(std::uint32_t position);
bool trace_start(std::uint8_t width);
bool trace_stop();
// FALSE when the link failed: the bytes not fetched are 0.
bool trace_read(std::span<std::uint8_t> buffer);

// ---- loop-back test (probe_loopback.cpp) ----
struct LoopbackResult {
  bool passed = false;
  std::uint32_t failed_byte = 0;  // 1-based position in the failed block
  std::uint64_t bytes_per_second = 0;
  std::uint64_t blocks_per_second = 0;
};
LoopbackResult run_loopback_test();

// ---- raw probe access (raw_probe_access.cpp) ----
std::uint32_t raw_probe_timeout();
void set_raw_probe_timeout(std::uint32_t ms);

// ---- names (feature_names.cpp) ----
// The device-description names as one text: filtered (upper-case contains)
// and comma-joined, or, without a filter, as comma text with quoting.
std::string device_name_list_text(const std::vector<std::string>& names, std::string_view filter);
std::string comma_text(const std::vector<std::string>& names);
// The folder of the device descriptions below the support folder.
std::string device_description_folder();
// The 1-based number of the core named exactly `name`, if any.
std::optional<std::uint32_t> core_number_of(const std::vector<std::string>& names, std::string_view name);
// Copies `text` into the host's buffer as a zero-terminated string of at
// most `limit` characters (the default limit when 0).
void copy_text_to_host(std::string_view text, std::uint32_t limit, std::size_t default_limit, void* data);
// A zero-terminated host text, read up to `max` characters.
std::string host_text(const void* data, std::size_t max);

}  // namespace kv::probe::feature_detail
