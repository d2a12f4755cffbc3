/*
 * Tests a filled device record against the description folder and reports what is absent or out of
 * order. check_dependencies builds one DependencyCheck and passes it through the RAM, algorithm
 * and library tests, which report through its fail method. No result is returned and the record is
 * not changed, so a failed test has no effect on the load.
 */
#include "dependency_check.h"

#include <string>

#include "kv/kstring.h"
#include "kv/kvdialogs.h"
#include "kv/session/description_paths.h"

namespace kv::session {
namespace {

// Holds views into the record's name and the folder text, so both must outlive it.
class DependencyCheck {
 public:
  DependencyCheck(const DeviceRecord& record, std::string_view folder)
      : name_(text_of(record.name)), folder_(folder) {}

  // The suffix closes the parenthesis opened here: a device X1 and ").PROG" give "Dependency Check
  // Error (X1).PROG".
  void fail(std::string_view suffix) const {
    hostlink::KVMessageDlg(true, "Dependency Check Error (" + std::string(name_) + std::string(suffix),
                           hostlink::mtInformation, {hostlink::mbOK}, 0);
  }
  void require_file(std::string_view file, std::string_view suffix) const {
    if (!file_inside_folder(folder_, file)) fail(suffix);
  }
  bool name_contains(std::string_view family) const {
    // Only the device name is put in upper case, so the family must be passed in upper case to
    // match.
    return upper_case(name_).find(family) != std::string::npos;
  }

 private:
  std::string_view name_;
  std::string_view folder_;
};

void check_ram_ranges(const DependencyCheck& check, const DeviceRecord& record) {
  if (record.ram_range_count == 0) {
    check.fail(").NUMRAMRANGES");
    return;
  }
  const bool zero_start_allowed = check.name_contains("PIKRA");
  for (std::size_t i = 0; i < record.ram_range_count && i < kMaxRamRanges; ++i) {
    const std::uint32_t start = record.ram_range_starts[i];
    const std::uint32_t end = record.ram_range_ends[i];
    // At most one message per range: a refused zero start hides the end test. A start of 0x1000
    // with an end of 0x0FFF fails as RAMEND, while equal start and end pass.
    if (start == 0 && !zero_start_allowed) {
      check.fail(").RAMBEGIN");
    } else if (end == 0 || end < start) {
      check.fail(").RAMEND");
    }
  }
}

void check_algorithms(const DependencyCheck& check, const DeviceRecord& record) {
  // Leaves before the programming library test at the bottom as well, not just the algorithm
  // tests.
  if (check.name_contains("QUELV")) return;
  const std::string_view high_speed = text_of(record.high_speed_flash_algorithm);
  if (!trim_string(high_speed).empty()) check.require_file(high_speed, ").flashalghighspeed");
  // The main algorithm is required: a blank name finds no file and so fails, whereas the optional
  // names are tested only when not blank.
  check.require_file(text_of(record.flash_algorithm), ").flashalg");
  for (std::size_t n = 1; n <= record.alternative_algorithm_count && n <= kMaxAlternativeAlgorithms; ++n) {
    const std::string number = std::to_string(n);
    const std::string_view alternative = text_of(record.alternative_algorithms[n - 1]);
    if (!trim_string(alternative).empty()) check.require_file(alternative, ").flashalg" + number);
    const std::string_view fast = text_of(record.alternative_high_speed_algorithms[n - 1]);
    if (!trim_string(fast).empty()) check.require_file(fast, ").flashalg" + number + "_highspeed");
    // Descriptions use index n, not n - 1, because element 0 belongs to the main algorithm.
    if (trim_string(text_of(record.algorithm_descriptions[n])).empty())
      check.fail(").flashalg" + number + "_desc");
  }
  check.require_file(text_of(record.programming_library), ").PROG");
}

}  // namespace

void check_dependencies(const DeviceRecord& record, std::string_view folder) {
  const DependencyCheck check(record, folder);
  if (record.mcu_id == 0) check.fail(").MCUID");
  check_ram_ranges(check, record);
  check_algorithms(check, record);
  // The library fields already carry the "eclipse_" prefix from read_device_entry, so the prefixed
  // file is the one looked for.
  check.require_file(text_of(record.in_circuit_debug_library), ").DUV");
  const std::string_view interface = text_of(record.communication_interface);
  if (!trim_string(interface).empty()) check.require_file(interface, ").COM_INTERFACE");
}

}  // namespace kv::session
