/*
 * Reads a device description in INI form into the shared device settings and the settings of each
 * core, and works out whether a macro file lies beside it. The entry points take a path, a text or
 * a plain name in a support folder; they all end in one guarded read of the keys. Absent keys take
 * defaults, while a count too large for its record array stops the read. Fields stored before the
 * stop stay, and later ones keep their earlier values. Device-wide keys that fix the number of
 * cores are read before the per-core keys.
 */
#include "kv/arm/ddf_parser.h"

#include <stdexcept>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/shift_queue.h"
#include "kv/arm/vector_core.h"
#include "kv/current_core.h"
#include "kv/host_services.h"
#include "kv/ini_file.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::arm {
namespace {

// Lasts from one parse to the next: the file name is needed to notice that another description was
// loaded.
struct DdfParserState {
  std::string last_file_name;
  DeviceMacroState macro;
};

DdfParserState& state() {
  static UnitState<DdfParserState> s;
  return *s;
}

// A count the record arrays cannot hold; its message goes to the status output.
class DdfRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first CU of a vector core is one byte of its record.
constexpr std::uint32_t kMaxCuOffset = 0xFF;

// Core numbers start at 1: core 2 with "Type" gives "core2Type".
std::string key_of(std::uint32_t core, std::string_view suffix) {
  return "core" + std::to_string(core) + std::string(suffix);
}

// Holds a reference to the IniFile, which must outlive the reader.
class DdfReader {
 public:
  explicit DdfReader(const IniFile& ini) : ini_(ini) {}

  std::int32_t integer(std::string_view key, std::int32_t default_value) const {
    return ini_.read_integer(kDdfSection, key, default_value);
  }
  // The first character decides: "1" and "10" are true, while "true", an empty value and an absent
  // key are false.
  bool boolean(std::string_view key) const {
    const auto value = ini_.value(kDdfSection, key);
    return value && !value->empty() && (*value)[0] == '1';
  }
  std::string text(std::string_view key, std::string_view default_value) const {
    return ini_.read_string(kDdfSection, key, default_value);
  }
  // The prefix "$" is added here, so values in the file are written without it. Text that cannot
  // be converted gives 0, the same as a real zero.
  std::uint32_t hex_text(std::string_view key, std::string_view default_value) const {
    std::int32_t result = 0;
    if (!str_to_long("$" + text(key, default_value), result)) return 0;
    return static_cast<std::uint32_t>(result);
  }
  // A count of entries in a 1-based record array of `limit` entries.
  std::int32_t count(std::string_view key, std::int32_t default_value, std::int32_t lowest,
                     std::uint32_t limit) const {
    const std::int32_t n = integer(key, default_value);
    // Refuses instead of clamping, because the loops that follow use the count as an index into
    // fixed arrays. With lowest 1, a count of 0 is refused as well.
    if (n < lowest || n > static_cast<std::int32_t>(limit)) {
      throw DdfRefused("Error - device description: " + std::string(key) + " = " + std::to_string(n) +
                       " is outside " + std::to_string(lowest) + ".." + std::to_string(limit) +
                       ", rest of the file ignored");
    }
    return n;
  }

 private:
  const IniFile& ini_;
};

// Stores `value` as enumeration E when it is one of its first `count` values.
template <typename E>
void set_enum(E& field, std::int32_t value, std::int32_t count) {
  // A value outside the range leaves the field as it was, so callers can set a fallback first and
  // pass -1 for an absent key.
  if (value >= 0 && value < count) field = static_cast<E>(value);
}

// Keeps the low eight bits: 256 becomes 0 and -1 becomes 255. Values that must not wrap go through
// count() first.
std::uint8_t low_byte(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

void read_core(const DdfReader& r, std::uint32_t n) {
  core_settings_type& core = core_settings(n);
  core.core_type = arm_core_type_from_name(r.text(key_of(n, "Type"), "cortex_M4"));
  core.core_name = r.text(key_of(n, "Name"), "Unknown");
  core.apsel = low_byte(r.integer(key_of(n, "apsel"), 0));
  core.jtag_psel = low_byte(r.integer(key_of(n, "jtag_psel"), 0));
  core.ram_load_address = r.hex_text(key_of(n, "RAMLoadAddress"), "0");
  // Checked before the range loop below, which fills entries 1 to this count; entry 0 stays
  // unused.
  core.num_invalid_ranges = r.count(key_of(n, "numInvAddrRange"), 0, 0, kMaxInvalidRanges);
  core.apu_core_num = low_byte(r.count(key_of(n, "APU_CORE_NUM"), 0, 0, kVectorCoreMaxNumber));
  core.corvu_num_cu = low_byte(r.count(key_of(n, "CORVU_NUM_CU"), 0, 0, kVectorCoreMaxCus));
  core.vu_value = low_byte(r.integer(key_of(n, "vu_value"), 0));
  core.corvu_cu_lo = low_byte(r.count(key_of(n, "CORVU_CU_LO"), 0, 0, kMaxCuOffset));
  for (std::int32_t m = 1; m <= core.num_invalid_ranges; ++m) {
    const std::string range = "InvalidAddrRange" + std::to_string(m);
    core.invalid_ranges[m].begin =
        static_cast<std::int32_t>(r.hex_text(key_of(n, range + "Begin"), "Unknown"));
    core.invalid_ranges[m].end = static_cast<std::int32_t>(r.hex_text(key_of(n, range + "End"), "Unknown"));
  }
  const std::int32_t reset = r.integer(key_of(n, "resetType"), 0);
  // A resetType other than 0 or 1 leaves core_reset unchanged; the two parameters are read for
  // type 1 alone.
  if (reset == 0) core.core_reset = core_reset_unsupported;
  if (reset == 1) {
    core.core_reset = core_reset_mode_entry;
    core.reset_params[0] = r.hex_text(key_of(n, "resetParam1"), "0");
    core.reset_params[1] = r.hex_text(key_of(n, "resetParam2"), "0");
  }
  core.vector_catch_disabled = r.boolean(key_of(n, "vectorCatchDisabled"));
}

void read_keys(const IniFile& ini) {
  const DdfReader r(ini);
  armDeviceSettingsType& d = arm_device_settings();
  // The older-style flag picks between two modes first; a hardReset of 0 to 2 then overrides it,
  // and an absent one (-1) leaves the choice standing.
  d.hard_reset = r.boolean("hardresetdisabled") ? hard_reset_unsupported : hard_reset_low_during_debug_entry;
  set_enum(d.hard_reset, r.integer("hardReset", -1), 3);
  // At least one core is required, and the checked number bounds both set_core_count and the
  // per-core loop below.
  d.numcores = r.count("numcores", 1, 1, kMaxCores);
  set_core_count(d.numcores);
  set_enum(d.multicore_vector_catch, r.integer("multicorevectorcatch", 0), 2);
  set_enum(d.low_power_support, r.integer("lowPower", 0), 3);
  d.mdm_exists = r.boolean("mdmExists");
  d.mdm_apsel = low_byte(r.integer("mdmApsel", 1));
  set_enum(d.unsecure_support, r.integer("unsecureSupport", 0), 8);
  set_enum(d.soft_reset, r.integer("softReset", 0), 4);
  d.do_not_lower_shift_frequency_on_reset = r.boolean("doNotLowerShiftFrequencyOnReset");
  // Both system call registers are derived from one base: a base of 0x1000 gives request 0x1004
  // and argument 0x1008.
  const std::uint32_t flash_base = r.hex_text("cypress4flashregbase", "0");
  d.cypress4_sysreq_address = flash_base + 4;
  d.cypress4_sysarg_address = flash_base + 8;
  d.cypress4_set_pump_frequency = r.boolean("cypress4setpumpfrequency");
  d.cypress_flash_macro_zero_size = static_cast<std::uint32_t>(r.integer("cypressflashmacrozerosize", 1));
  for (std::int32_t n = 1; n <= d.numcores; ++n) read_core(r, static_cast<std::uint32_t>(n));
  invalidate_core_debug_state();
  set_enum(d.init_support, r.integer("initSupport", 0), 9);
  d.boot_base_address = r.hex_text("bootBaseAddress", "0");
  d.num_init_writes = r.count("numInitWrites", 0, 0, kMaxInitWrites);
  // Entries are 1-based, as arm_perform_device_init_writes expects. An absent size becomes 0, and
  // that function skips such an entry.
  for (std::int32_t m = 1; m <= d.num_init_writes; ++m) {
    const std::string index = std::to_string(m);
    d.init_writes[m].address = r.hex_text("initWriteAddress" + index, "0");
    d.init_writes[m].value = r.hex_text("initWriteValue" + index, "0");
    d.init_writes[m].size = static_cast<std::uint32_t>(r.integer("initWriteSize" + index, 0));
  }
  d.uses_daisy_chain = r.boolean("usesDaisyChain");
  d.jtag_tap_num = static_cast<std::uint32_t>(r.integer("jtagTapNum", 0));
  d.jtag_numbits_pre_ir = static_cast<std::uint32_t>(r.integer("jtagNumbitsPreIr", 0));
  d.cypress_power_on_reset = r.boolean("cypresspoweronreset");
  const std::int32_t protection = r.integer("flashmemoryprotection", 0);
  // Values other than 0 and 1 leave both protection fields as they were.
  if (protection == 0) {
    d.memory_protection = memory_protection_unsupported;
    d.no_memory_protection = true;
  } else if (protection == 1) {
    d.memory_protection = memory_protection_Norvid_FAC;
    d.no_memory_protection = false;
  }
}

// Errors end the parse with the fields read so far; only refusals are shown.
void read_keys_guarded(const IniFile& ini) {
  // DdfRefused derives from std::exception, so its handler must stand first or refusals would end
  // up in the debug log instead of the status output.
  try {
    read_keys(ini);
  } catch (const DdfRefused& e) {
    write_status_line(e.what());
  } catch (const std::exception& e) {
    debug_log(std::string("device description read stopped: ") + e.what());
  }
}

}  // namespace

const DeviceMacroState& device_macro_state() { return state().macro; }

// Swaps the extension, ignoring its case: "dir/chip.DDF" gives "dir/chip.mac". A dot before the
// last slash belongs to a folder, so "dir.ddf/chip" gives an empty string, as does a name with
// another extension.
std::string ddf_companion_macro_path(std::string_view ddf_path) {
  const std::size_t slash = ddf_path.rfind('/');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = ddf_path.rfind('.');
  if (dot == std::string_view::npos || dot < name_start ||
      !equal_ignoring_case(ddf_path.substr(dot), ".ddf")) {
    return {};
  }
  return std::string(ddf_path.substr(0, dot)) + ".mac";
}

void parse_device_description(const std::string& path) {
  DdfParserState& s = state();
  const std::string file_name(just_filename(path).view());
  // Compares names without their folder; parsing the same file name again does not request
  // component discovery.
  if (file_name != s.last_file_name) {
    s.last_file_name = file_name;
    set_component_discovery_pending(true);
  }
  s.macro.reset_script_run_mode = 1;
  const std::string macro = ddf_companion_macro_path(path);
  // The macro state is set before the keys are read, so it holds even if the read stops early.
  s.macro.device_macro_present = !macro.empty() && valid_file_exists(macro);
  s.macro.reset_script = s.macro.device_macro_present ? macro : std::string();
  // A file that cannot be loaded is read as an empty one, which applies the defaults.
  read_keys_guarded(IniFile::load(path).value_or(IniFile{}));
}

// Leaves the remembered file name and the macro state untouched, since a text has no path.
void parse_device_description_text(std::string_view text) { read_keys_guarded(IniFile::parse(text)); }

// The name must stay inside the support folder, so a slash or ".." anywhere in it is refused. True
// means that the name was accepted, not that the file existed or was read to its end.
bool load_device_description(std::string_view support_folder, std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos) {
    write_status_line("Error - device description name refused (not a plain file name): " +
                      std::string(name));
    return false;
  }
  parse_device_description(std::string(add_path_delimiter(support_folder).view()) + std::string(name));
  return true;
}

}  // namespace kv::arm
