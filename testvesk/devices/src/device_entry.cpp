// The keys of a device section, read into the shared device record.
#include "kv/session/device_entry.h"

#include <cstring>

#include "kv/kstring.h"
#include "kv/trace_log.h"

namespace kv::session {
namespace {

constexpr std::string_view kLibraryPrefix = "eclipse_";

// Reads one section; every text comes back without surrounding blanks.
class SectionReader {
 public:
  // The file is kept by reference and must outlive the reader; the section name is copied.
  SectionReader(const IniFile& file, std::string_view section) : file_(file), section_(section) {}

  std::string text(std::string_view key, std::string_view default_value = {}) const {
    return trim_string(file_.read_string(section_, key, default_value));
  }
  // A decimal count, as the value modulo (capacity + 1); negative gives 0.
  std::uint16_t count(std::string_view key, std::int32_t capacity) const {
    const std::int32_t value = file_.read_integer(section_, key, 0);
    // With a capacity of 16, a value of 16 stays 16, 17 gives 0 and 20 gives 3, so the result
    // cannot index past the record's arrays.
    return static_cast<std::uint16_t>(value < 0 ? 0 : value % (capacity + 1));
  }
  // Hexadecimal digits without a prefix; 0 when they are no number.
  std::uint32_t address(const std::string& key) const {
    std::int32_t value = 0;
    // The "$" marks the digits as hexadecimal for str_to_long. The result is signed, and the cast
    // keeps its bits as an unsigned address.
    if (!str_to_long("$" + text(key, "0"), value)) return 0;
    return static_cast<std::uint32_t>(value);
  }

 private:
  const IniFile& file_;
  std::string section_;
};

void log_value(std::string_view label, std::string_view value) {
  if (debug_log_active()) debug_log(std::string(label) + std::string(value));
}

// The character that numbers range i (from 1) in the RAM and list keys: "0"
// to "9", then ":" and on.
std::string range_character(std::size_t i) { return std::string(1, static_cast<char>(47 + i)); }

// Works in two passes over one table. The first stores and logs the values, the second puts the
// prefix on the library fields, so the log shows the names without it. A PROG of "abc" is logged
// as "abc.so" and ends as "eclipse_abc.so".
void read_libraries_and_algorithms(const SectionReader& section, DeviceRecord& record) {
  // Ties a key to its log label and to the record field it fills; library marks the fields that
  // get an extension and the prefix.
  struct TextKey {
    const char* key;
    const char* label;
    kv_short_string_50 DeviceRecord::*field;
    bool library;
  };
  static constexpr TextKey kKeys[] = {
      {"PROG", "PROG = ", &DeviceRecord::programming_library, true},
      {"PROG_INTERACTIVE", "PROG_INTERACTIVE = ", &DeviceRecord::interactive_programming_library, true},
      {"FLASHALG", "FLASHALG = ", &DeviceRecord::flash_algorithm, false},
      {"FLASHALGHIGHSPEED", "FLASHALGHIGHSPEED = ", &DeviceRecord::high_speed_flash_algorithm, false},
      {"FULLSIM", "FULLSIM = ", &DeviceRecord::full_simulation_library, true},
      {"GENSIM", "GENSIM = ", &DeviceRecord::cpu_simulation_library, true},
      {"ICS", "ICS = ", &DeviceRecord::in_circuit_simulation_library, true},
      {"DUV", "DUV = ", &DeviceRecord::in_circuit_debug_library, true},
      {"REGISTERMASK", "REGISTERMASK = ", &DeviceRecord::register_mask, false},
  };
  for (const TextKey& key : kKeys) {
    std::string value = section.text(key.key);
    if (key.library) value = Library_File_Name(value);
    assign(record.*key.field, value);
    log_value(key.label, text_of(record.*key.field));
  }

  std::uint16_t mcu_id = 0;
  // A text that does not parse gives 0, which check_dependencies reports as a missing MCUID.
  if (!str_to_word("$" + section.text("MCUID"), mcu_id)) mcu_id = 0;
  record.mcu_id = mcu_id;
  log_value("MCUID = ", std::to_string(record.mcu_id));

  for (const TextKey& key : kKeys) {
    if (!key.library) continue;
    kv_short_string_50& field = record.*key.field;
    // The prefix is added even to a blank name, which then reads just "eclipse_". It takes 8 of
    // the 50 characters, so at most 42 of the name remain.
    assign(field, std::string(kLibraryPrefix) + std::string(text_of(field)));
  }
}

void read_ram_ranges(const SectionReader& section, DeviceRecord& record) {
  record.ram_range_count = section.count("NUMRAMRANGES", kMaxRamRanges);
  // Range 1 is read from RAM0BEGIN and RAM0END, range 10 from RAM9BEGIN, range 11 from "RAM:BEGIN"
  // and range 16 from "RAM?BEGIN", as the character is code 47 + i.
  for (std::size_t i = 1; i <= record.ram_range_count; ++i) {
    record.ram_range_starts[i - 1] = section.address("RAM" + range_character(i) + "BEGIN");
    record.ram_range_ends[i - 1] = section.address("RAM" + range_character(i) + "END");
  }
}

void read_alternative_algorithms(const SectionReader& section, DeviceRecord& record) {
  record.alternative_algorithm_count = section.count("NUMALTALGS", kMaxAlternativeAlgorithms);
  // Only the main algorithm has a default description; a missing one for an alternative stays
  // empty, and the dependency check reports that.
  assign(record.algorithm_descriptions[0], section.text("FLASHALG_DESC", "Default"));
  for (std::size_t n = 1; n <= record.alternative_algorithm_count; ++n) {
    // These keys use the plain decimal number, FLASHALG1 to FLASHALG10, unlike the range character
    // of the RAM and list keys.
    const std::string key = "FLASHALG" + std::to_string(n);
    assign(record.alternative_algorithms[n - 1], section.text(key));
    assign(record.alternative_high_speed_algorithms[n - 1], section.text(key + "_HIGHSPEED"));
    assign(record.algorithm_descriptions[n], section.text(key + "_DESC"));
  }
}

// Entry 1 is read from FLASHALG0 and entry 10 from FLASHALG9. A key such as FLASHALG1 can
// therefore feed both alternative algorithm 1 and list entry 2, each under its own count.
void read_algorithm_list(const SectionReader& section, DeviceRecord& record) {
  record.listed_algorithm_count = section.count("NUMFLASHALG", kMaxListedAlgorithms);
  for (std::size_t k = 1; k <= static_cast<std::size_t>(record.listed_algorithm_count); ++k) {
    const std::string key = "FLASHALG" + range_character(k);
    assign(record.listed_algorithms[k - 1], section.text(key));
    record.listed_algorithm_starts[k - 1] = section.address(key + "BEGIN");
    record.listed_algorithm_ends[k - 1] = section.address(key + "END");
  }
}

}  // namespace

std::string Library_File_Name(std::string_view text) {
  std::string name = trim_string(text);
  // An empty name stays empty, so a missing key does not turn into a file called ".so".
  if (name.empty()) return name;
  const std::size_t dot = name.rfind('.');
  // "lib.so" is returned as it is; in "a.b/c" the last dot belongs to a folder, so the result is
  // "a.b/c.so".
  if (dot != std::string::npos && name.find('/', dot) == std::string::npos) return name;
  return name + ".so";
}

void read_device_entry(const IniFile& file, std::string_view path, std::string_view device_name,
                       DeviceRecord& record) {
  // Clears the number and menu handle too, so the caller sets those afterwards. device_name must
  // not be a view into this record, or it would be wiped before it is read.
  std::memset(&record, 0, sizeof record);
  assign(record.name, device_name);
  assign(record.requested_name, device_name);

  std::string section_name(device_name);
  // Followed for one step only: a SIMULATIONVERIFY key in the section it names is not read.
  const std::string redirection = SectionReader(file, device_name).text("SIMULATIONVERIFY");
  if (!redirection.empty()) {
    section_name = redirection;
    assign(record.name, redirection);
  }
  assign(record.source_file, path);
  log_value("vesk_struct_add_file_name = ", text_of(record.source_file));
  assign(record.source_section, section_name);
  log_value("vesk_struct_add_file_section = ", text_of(record.source_section));

  // Made after the redirection is settled, so all the remaining keys come from the final section.
  const SectionReader section(file, section_name);
  read_libraries_and_algorithms(section, record);
  read_ram_ranges(section, record);
  read_alternative_algorithms(section, record);
  assign(record.target_description, section.text("XML"));
  log_value("XML = ", text_of(record.target_description));
  assign(record.communication_interface, section.text("COM_INTERFACE"));
  assign(record.special_tag, section.text("SPECIALTAG"));
  read_algorithm_list(section, record);
}

}  // namespace kv::session
