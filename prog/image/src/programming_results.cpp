/*
 * Writes the outcome of a programming run into a JSON settings file that the host settings choose.
 * Callers fill the shared statistics through programming_statistics() and set the device name
 * beforehand; write_programming_results then finds path and section, opens or creates the store,
 * has record() fill it and saves it. Failures to open, fill or save end as debug log lines, not as
 * exceptions from those steps.
 */
#include "kv/prog/programming_results.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/prog/json_settings_store.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/unit_state.h"

namespace kv::prog {
namespace {

constexpr std::size_t kMaxSettingText = 255;

struct ResultsState {
  ProgrammingStatistics statistics;
  std::string device_name;
};

ResultsState& state() {
  static UnitState<ResultsState> s;
  return *s;
}

// Keeps the first 255 characters; shorter or empty text passes through whole.
std::string bounded(std::string_view text) { return std::string(text.substr(0, kMaxSettingText)); }

// Division drops the remainder, so 1999 microseconds count as 1 ms and anything under 1000 as 0.
std::int32_t milliseconds(std::int64_t microseconds) {
  return static_cast<std::int32_t>(microseconds / 1000);
}

// The value in the section, and the section's name in a section named by the value's name.
void set_both_ways(JsonStore& store, std::string_view section, std::string_view name, std::int32_t value) {
  // With section "Results" and 4096 for "Number of Bytes Programmed", the second call stores
  // Results = 4096 in a section of that name, so runs recorded under different sections can be
  // compared value by value.
  set_store_integer(store, section, name, value);
  set_store_integer(store, name, section, value);
}

void set_both_ways(JsonStore& store, std::string_view section, std::string_view name, std::string_view text) {
  set_store_string(store, section, name, text);
  set_store_string(store, name, section, text);
}

// The results file and section are host settings, read at every halt.
constexpr std::string_view kSettingsSection = "KVDEBUG";

// Trimming means a setting of blanks alone comes back empty, which the caller has to handle
// separately from the default.
std::string results_setting(std::string_view key, std::string_view default_value) {
  ShortStr255 value;
  GET_INI_STRING(value, transport::settings_file_name().view(), kSettingsSection, key, default_value);
  return trim_string(value.view());
}

void record(JsonStore& store, const std::string& section, std::int32_t code) {
  set_store_integer(store, section, "brenvo_result", code);
  set_store_string(store, section, "Device", state().device_name);
  // A non-zero code resets the shared statistics, not just a copy, so a failed run records default
  // values and later readers see them too. This must come before the array below copies the
  // values.
  if (code != 0) state().statistics = ProgrammingStatistics{};
  const ProgrammingStatistics& s = state().statistics;
  // The size must match the number of entries: a missing one would leave a null name, which cannot
  // become a string_view.
  const std::array<std::pair<const char*, std::int32_t>, 12> counts = {{
      {"Programming Time (mS)", milliseconds(s.programming_time_us)},
      {"Start/Stop Resume Penalty (mS)", milliseconds(s.resume_penalty_us)},
      {"Download Only Time (mS)", milliseconds(s.download_only_time_us)},
      {"Overlapped Download/Programming Time (mS)", milliseconds(s.overlapped_time_us)},
      {"Waiting for Programming Completion (mS)", milliseconds(s.waiting_for_completion_us)},
      {"Number of Bytes Programmed", s.bytes_programmed},
      {"Block Write Time (mS)", milliseconds(s.download_only_time_us)},
      {"Number of Block Write Bytes", s.block_write_bytes},
      {"Block Read Time (mS)", milliseconds(s.block_read_time_us)},
      {"Number of Block Read Bytes", s.block_read_bytes},
      {"Algorithm Single Initialization Time (mS)", milliseconds(s.algorithm_single_init_us)},
      {"Algorithm Total Reset/Initialization Time (mS)", milliseconds(s.algorithm_total_init_us)},
  }};
  for (const auto& [name, value] : counts) set_both_ways(store, section, name, value);
  set_both_ways(store, section, "Flash Programming Rate (KB/s)",
                transfer_rate_kb_per_s(s.bytes_programmed, s.programming_time_us));
  set_both_ways(store, section, "RAM Write Rate (KB/s)",
                transfer_rate_kb_per_s(s.block_write_bytes, s.download_only_time_us));
  set_both_ways(store, section, "RAM Read Rate (KB/s)",
                transfer_rate_kb_per_s(s.block_read_bytes, s.block_read_time_us));
  set_both_ways(store, section, "Shift Frequency (KHz)", s.shift_frequency_khz);
  set_both_ways(store, section, "Sampling point found", s.sampling_point_found);
  set_both_ways(store, section, "Sampling at falling clock edge", s.sampling_at_falling_edge);
  set_both_ways(store, section, "Sampling point selected", s.sampling_point_selected);
  set_both_ways(store, section, "Sampling point array", std::string_view(s.sampling_point_array));
}

}  // namespace

ProgrammingStatistics& programming_statistics() { return state().statistics; }

void set_results_device_name(std::string_view name) { state().device_name = bounded(name); }

// Bytes per microsecond times 1000 gives units of 1000 bytes per second: 500000 bytes in 2000000
// microseconds are 0.25 * 1000 = 250. Fractions are cut off.
std::int32_t transfer_rate_kb_per_s(std::int32_t bytes, std::int64_t microseconds) {
  // A phase that never ran has no elapsed time; it reports rate 0 instead of dividing by zero.
  if (microseconds == 0) return 0;
  const double rate = static_cast<double>(bytes) / static_cast<double>(microseconds) * 1000.0;
  // The clamp comes before the cast because converting a double outside the int32 range is
  // undefined.
  return static_cast<std::int32_t>(std::clamp(rate, double{INT32_MIN}, double{INT32_MAX}));
}

void write_programming_results(std::int32_t code) {
  // No file configured means no record is wanted, so this leaves without logging.
  const std::string path = results_setting(kResultsFileKey, "");
  if (path.empty()) return;
  std::string section = results_setting(kResultsSectionKey, "Results");
  // The default passed above does not cover a setting that trims to nothing.
  if (section.empty()) section = "Results";
  OpenedStore opened = open_store_with_retries(path);
  if (opened.outcome == StoreOpening::unusable) {
    debug_log("results record not written, the file is left as it was: " + opened.why);
    return;
  }
  // Other entries of a loaded file are kept; any outcome besides loaded and unusable starts from
  // an empty store.
  JsonStore store = opened.outcome == StoreOpening::loaded ? std::move(opened.store) : new_store();
  // An exception here does not stop the save below, so entries set before it still reach the file.
  try {
    record(store, section, code);
  } catch (const std::exception& error) {
    debug_log(std::string("results record incomplete: ") + error.what());
  }
  std::string why;
  if (!save_store_with_retries(store, path, why)) debug_log("results record not written: " + why);
}

}  // namespace kv::prog
