/*
 * Resolves which pair of algorithm files belongs to the current session and loads one of them with
 * a "CM" command to the programming library. The choice is made afresh from the session core, its
 * state record and the device record, so nothing is cached between runs. Loading tries the
 * high-speed file only on request and only if it exists, then falls back to the normal one. A
 * failure is left in the session core's programming error code, which the programming sequence
 * reads between its steps.
 */
#include "programming_algorithm.h"

#include <sys/stat.h>

#include "kv/host_record_binding.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/session/device_database.h"
#include "kv/session/option_fields.h"
#include "kv/session/prog_routines.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"

namespace kv::sessionlib {
namespace {

namespace core_ns = kv::session;

constexpr std::int32_t kAlgorithmLoadFailed = 17;
// The high-speed file answers above this when the device cannot take it.
constexpr std::int32_t kHighSpeedRefusedAbove = 1;

bool file_exists(const std::string& path) {
  struct stat info {};
  // A blank file name in the device record leaves just the folder, which S_ISREG rejects, so a
  // device without a high-speed file goes straight to its normal one.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string in_description_folder(const kv_short_string_50& name) {
  std::string folder = core_ns::session_core().description_folder;
  // An empty folder gets no slash, so the name stays relative instead of pointing at the root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + trim_string(text_of(name));
}

bool run_choose_module(const std::string& file) { return core_ns::prog_execute_command("CM " + file) == 0; }

bool load_files(const AlgorithmFiles& files) {
  if (core_ns::session_core().high_speed_algorithm && file_exists(files.high_speed)) {
    // An answer of 0 or 1 counts as loaded here, while the normal file must answer exactly 0.
    if (core_ns::prog_execute_command("CM " + files.high_speed) <= kHighSpeedRefusedAbove) return true;
    // The refusal is cleared and the device reset before the normal file gets its turn, so a
    // refused high-speed file does not fail the load by itself.
    core_ns::prog_clear_programming_error();
    core_ns::prog_execute_command("RE");
  }
  return run_choose_module(files.normal);
}

}  // namespace

AlgorithmFiles programming_algorithm_files() {
  core_ns::SessionCore& core = core_ns::session_core();
  vesk_data_struct* state = core.vesk_data;
  if (state != nullptr && core_ns::use_alternative_algorithm(*state) != 0) {
    // The user's file fills both slots, so a high-speed request still loads that file and not one
    // of the device's.
    const std::string path = trim_string(text_of(core_ns::alternative_algorithm_path(*state)));
    return {path, path};
  }
  const core_ns::DeviceRecord* device =
      core_ns::device_by_number(static_cast<std::int32_t>(core.Current_device_number));
  if (device == nullptr) return {};
  const std::uint8_t index = state != nullptr ? core_ns::algorithm_index(*state) : 0;
  // Index 0 stands for the main algorithm and an index past the limit falls back to it.
  // Alternatives count from 1, so index 3 reads element 2.
  if (index == 0 || index >= core_ns::kMaxAlternativeAlgorithms)
    return {in_description_folder(device->flash_algorithm),
            in_description_folder(device->high_speed_flash_algorithm)};
  return {in_description_folder(device->alternative_algorithms[index - 1]),
          in_description_folder(device->alternative_high_speed_algorithms[index - 1])};
}

bool load_programming_algorithm() {
  if (!load_files(programming_algorithm_files())) {
    core_ns::session_core().programming_error_code = kAlgorithmLoadFailed;
    host_error_writeln("Error loading programming algorithm - load aborted.");
    return false;
  }
  debug_log("Device algorithm loaded successfully by FLASH programmer");
  return true;
}

}  // namespace kv::sessionlib
