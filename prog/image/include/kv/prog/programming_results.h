// The results record a halted command line leaves in the JSON settings
// file that the host setting PROGRAMMING_RESULTS_FILE of section KVDEBUG
// names: the code, the device and the run's statistics in milliseconds and
// KB/s, in the section PROGRAMMING_RESULTS_SECTION names ("Results" when
// unset). Nothing is written while the file setting is empty, as it is
// until a user sets it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::prog {

// What the programming commands and the algorithm loader measured.
struct ProgrammingStatistics {
  std::int64_t programming_time_us = 0;
  std::int64_t resume_penalty_us = 0;
  std::int64_t download_only_time_us = 0;  // also the block write time
  std::int64_t block_read_time_us = 0;
  std::int64_t overlapped_time_us = 0;
  std::int64_t waiting_for_completion_us = 0;
  std::int64_t algorithm_single_init_us = 0;
  std::int64_t algorithm_total_init_us = 0;
  std::int32_t bytes_programmed = 0;
  std::int32_t block_write_bytes = 0;
  std::int32_t block_read_bytes = 0;
  std::int32_t shift_frequency_khz = 0;
  std::int32_t sampling_point_found = 0;
  std::int32_t sampling_at_falling_edge = 0;
  std::int32_t sampling_point_selected = 0;
  std::string sampling_point_array;
};

ProgrammingStatistics& programming_statistics();

// The device the record names (the algorithm's device once one is chosen).
void set_results_device_name(std::string_view name);
inline constexpr std::string_view kResultsFileKey = "PROGRAMMING_RESULTS_FILE";
inline constexpr std::string_view kResultsSectionKey = "PROGRAMMING_RESULTS_SECTION";

// bytes over microseconds in KB/s (1 KB = 1000 bytes), truncated; 0 for no time.
std::int32_t transfer_rate_kb_per_s(std::int32_t bytes, std::int64_t microseconds);

// A code other than 0 zeroes the statistics first. A file that exists but
// is busy or is no settings store is left as it was (the debug log says why).
void write_programming_results(std::int32_t code);

}  // namespace kv::prog
