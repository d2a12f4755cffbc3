// read_setting and write_setting: where each answer comes from, in order.
#include <optional>

#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/server_options.h"
#include "kv/gdbserver/settings_requests.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/ini_file.h"
#include "kv/kstring.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

// An empty optional means no configuration file has been set, and file_answer then returns the
// caller's default without trying to load anything.
struct SettingsLookupState {
  std::optional<std::string> configuration_file;
};

SettingsLookupState& state() {
  static UnitState<SettingsLookupState> s;
  return *s;
}

std::string flag(bool on) { return on ? "1" : "0"; }
std::string decimal(std::uint32_t value) { return std::to_string(value); }
std::string decimal(std::int32_t value) { return std::to_string(value); }

// PRESERVE<d>_<field>: the digit picks range 1..3; any other digit leaves
// the default. None when the character after PRESERVE is no digit.
std::optional<std::string> preserve_answer(const std::string& key, const std::string& default_value) {
  // The prefix has eight characters, so the digit sits at index 8, a separator at index 9, and the
  // field name starts at index 10. PRESERVE2_START therefore gives digit '2' and field START. A
  // bare PRESERVE gets '\0' as its digit and takes the error path.
  static constexpr std::string_view kPrefix = "PRESERVE";
  const char digit = key.size() > kPrefix.size() ? key[kPrefix.size()] : '\0';
  if (digit < '0' || digit > '9') {
    write_message(MessageLevel::error, "ERROR Setting Preserve");
    return std::nullopt;
  }
  if (digit < '1' || digit > '3') return default_value;
  // The keys count ranges from 1 and the array from 0, so digit '3' reads element 2. The check
  // above keeps the index within 0..2.
  const PreserveRange& range = target_settings().preserve_ranges[static_cast<std::size_t>(digit - '1')];
  // The separator is skipped without being compared. A key that ends at or before it yields an
  // empty field, which matches no name and falls through to the default.
  const std::string field = key.size() > kPrefix.size() + 2 ? key.substr(kPrefix.size() + 2) : std::string();
  if (field == "ACTIVE") return flag(range.active);
  if (field == "START") return decimal(range.start);
  if (field == "END") return decimal(range.end);
  return default_value;
}

// The server's own answer to a KVDEBUG key; none ends the lookup with the default.
std::optional<std::string> kvdebug_answer(const std::string& key, const std::string& default_value) {
  const TargetSettings& t = target_settings();
  if (key == "IS_GDB_CONFIG") return "1";
  if (key == "CURRENTDEVICE") return t.device_name;
  if (key == "DOTRIM") return flag(t.trim);
  if (key == "CUSTOM_TRIM") return flag(t.custom_trim);
  if (key == "VESK_TRIM_OVERRIDE_REFERENCE_FREQUENCY") return decimal(t.trim_reference_frequency);
  if (key == "DO_PARTITIONING") return flag(t.partitioning);
  if (key == "PARTITION_PARAM") return decimal(t.partition_parameter);
  if (key == "DO_PRESERVE_PARTITIONING") return flag(t.preserve_partitioning);
  if (key.starts_with("PRESERVE")) return preserve_answer(key, default_value);
  return default_value;
}

// None means that this stage has no answer, so read_setting goes on to the program arguments and
// the file. The two port keys answer only once their given flag is set; the delay, clock and SWD
// keys always answer.
std::optional<std::string> startup_answer(const std::string& key) {
  const TargetSettings& t = target_settings();
  if (key == "PORT" && t.port_given) return t.port_text;
  if (key == "PORT_NAME_STRING" && t.port_name_given) return t.port_name;
  if (key == "RESET_DELAY") return decimal(t.reset_delay_ms);
  if (key == "FREQ_FX") return decimal(t.clocks.fast);
  if (key == "FREQ_NORMAL") return decimal(t.clocks.normal);
  if (key == "FREQ_KESSUM") return decimal(t.clocks.on_board_jtag);
  if (key == "FREQ_HALBERD") return decimal(t.clocks.programmer);
  if (key == "FREQ_QUIVER") return decimal(t.clocks.trace_probe);
  if (key == "FREQ_LUMET") return decimal(t.clocks.on_board_interface);
  if (key == "USE_SWD") return flag(t.use_swd);
  return std::nullopt;
}

// "-KEY=value" in any case; the whole key and its "=", so that a key that
// starts another option's name does not take that option's value.
std::optional<std::string> argument_answer(const std::string& key) {
  // The key arrives in upper case from read_setting and is compared with an upper-cased copy of
  // each argument. The value is cut from the original argument, so its case survives: for key
  // PORT, "-port=Ab" yields "Ab". The first matching argument wins.
  const std::string wanted = "-" + key + "=";
  for (const std::string& argument : program_arguments())
    if (upper_case(argument).starts_with(wanted)) return argument.substr(wanted.size());
  return std::nullopt;
}

std::string file_answer(std::string_view section, std::string_view key, std::string_view default_value) {
  const std::optional<std::string>& path = state().configuration_file;
  if (!path) return std::string(default_value);
  // Nothing is kept between calls: each request that gets this far loads the file again. A file
  // that fails to load counts as one without the key.
  const std::optional<IniFile> file = IniFile::load(*path);
  if (!file) return std::string(default_value);
  return file->read_string(section, key, default_value);
}

}  // namespace

void set_configuration_file(std::string path) { state().configuration_file = std::move(path); }

// Returns a reference to the stored optional, so a later set_configuration_file changes what a
// holder of it sees.
const std::optional<std::string>& configuration_file() { return state().configuration_file; }

std::string read_setting(std::string_view section, std::string_view key, std::string_view default_value) {
  const std::string fallback(default_value);
  if (section.empty() || key.empty()) return fallback;
  const std::string upper_section = upper_case(section);
  const std::string upper_key = upper_case(key);
  if (upper_section == "KVDEBUG") {
    const std::optional<std::string> own = kvdebug_answer(upper_key, fallback);
    // No answer at all, as for a PRESERVE key without a digit, ends the lookup here; arguments and
    // file are not consulted.
    if (!own) return fallback;
    // An answer equal to the default does not end the lookup. With trim off and default "0",
    // DOTRIM produces "0" and an argument or the file may still decide; with default "1" the same
    // "0" is returned at once.
    if (*own != fallback) return *own;
  }
  if (upper_section == "STARTUP")
    if (std::optional<std::string> own = startup_answer(upper_key)) return *own;
  if (std::optional<std::string> given = argument_answer(upper_key)) return *given;
  // The file is asked with the caller's own spelling of section and key, not the upper-cased
  // copies used by the earlier stages.
  return file_answer(section, key, default_value);
}

// Keeps only PORT and PORT_NAME_STRING of section STARTUP, in memory. Any other section or key is
// dropped silently, and the configuration file is not written.
void write_setting(std::string_view section, std::string_view key, std::string_view value) {
  if (upper_case(section) != "STARTUP") return;
  TargetSettings& t = target_settings();
  const std::string upper_key = upper_case(key);
  // A value a library wrote answers its later requests.
  if (upper_key == "PORT") {
    t.port_text = std::string(value);
    // Without the flag startup_answer would ignore the stored text and pass the request on to the
    // arguments and the file.
    t.port_given = true;
  }
  if (upper_key == "PORT_NAME_STRING") {
    t.port_name = std::string(value);
    t.port_name_given = true;
  }
}

}  // namespace kv::gdbserver
