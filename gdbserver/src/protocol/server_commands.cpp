/*
 * Holds the table of monitor commands that the server handles itself, with their handlers. A
 * handler gets the text after its keyword and either changes target settings or the current core's
 * state, calls the semihosting hook, or passes a feature code to the session library. Its result
 * says whether the command was taken: bad arguments are mostly reported by message and still
 * return true, since false makes the client see an unrecognized command.
 */
#include "kv/gdbserver/server_commands.h"

#include <array>
#include <string>

#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/monitor_arguments.h"
#include "kv/gdbserver/rsp_flash.h"
#include "kv/gdbserver/rsp_monitor.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

struct HookState {
  SemihostingHook hook = nullptr;
};
HookState& hook_state() {
  // Built on the first call, so the hook can be set at any point of the program's start.
  static UnitState<HookState> s;
  return *s;
}

// Every command but "preserve" has one separator after its keyword.
std::string_view after_separator(std::string_view rest) { return text_from(rest, 1); }

bool semihosting(std::string_view rest) {
  const SemihostingHook hook = hook_state().hook;
  // Until a hook is set, the command counts as unrecognized.
  if (hook == nullptr) return false;
  const std::string_view arguments = after_separator(rest);
  const char mode = arguments.empty() ? ' ' : arguments[0];
  // A mode that is not a single decimal digit reaches the hook as -1, and a number that does not
  // parse as 0.
  const std::int32_t mode_value = mode >= '0' && mode <= '9' ? mode - '0' : -1;
  hook(mode_value, monitor_number(text_from(arguments, 2)).value_or(0));
  return true;
}

bool preserve_partition(std::string_view rest) {
  target_settings().preserve_partitioning = flag_at(after_separator(rest), 0);
  return true;
}

// Range digit, separator, flag, separator, start, blank, end.
bool preserve(std::string_view rest) {
  constexpr std::string_view kError = "ERROR setting preserve memory range.";
  // The digit follows the keyword directly. In "preserve1 1 1000 1FFF" the rest is "1 1 1000
  // 1FFF": range 1 at index 0, the flag at index 2, and the addresses from index 4.
  const char digit = rest.empty() ? ' ' : rest[0];
  if (digit < '0' || digit > '2') {
    write_message(MessageLevel::error, kError);
    return true;
  }
  PreserveRange& range = target_settings().preserve_ranges[static_cast<std::size_t>(digit - '0')];
  range.active = flag_at(rest, 2);
  // Switching a range off needs no addresses and keeps the old ones stored.
  if (!range.active) return true;
  const std::string_view addresses = text_from(rest, 4);
  const std::size_t blank = addresses.find(' ');
  const std::optional<u32> start = monitor_number(addresses.substr(0, blank));
  const std::optional<u32> end =
      blank == std::string_view::npos ? std::nullopt : monitor_number(addresses.substr(blank + 1));
  if (!start || !end) {
    // The flag was set before the addresses were parsed, so it is taken back; start and end change
    // only when both are good.
    range.active = false;
    write_message(MessageLevel::error, kError);
    return true;
  }
  range.start = *start;
  range.end = *end;
  return true;
}

bool trim(std::string_view rest) {
  TargetSettings& settings = target_settings();
  const std::string_view arguments = after_separator(rest);
  settings.trim = flag_at(arguments, 0);
  if (!settings.trim) return true;
  // With nothing after the flag and its separator, trimming is on without a reference frequency of
  // its own.
  if (arguments.size() <= 2) {
    settings.custom_trim = false;
    return true;
  }
  const std::optional<u32> value = monitor_number(text_from(arguments, 2));
  if (!value) {
    // A bad frequency switches trimming off altogether, while the earlier frequency and
    // custom_trim stay as they were.
    settings.trim = false;
    write_message(MessageLevel::error, "ERROR setting trim options.");
    return true;
  }
  settings.trim_reference_frequency = *value;
  settings.custom_trim = true;
  return true;
}

bool partition(std::string_view rest) {
  TargetSettings& settings = target_settings();
  const std::string_view arguments = after_separator(rest);
  settings.partitioning = flag_at(arguments, 0);
  if (!settings.partitioning) return true;
  // Unlike for trim, the number is required: enabling without one is an error and leaves
  // partitioning off.
  const std::optional<u32> value = monitor_number(text_from(arguments, 2));
  if (!value) {
    settings.partitioning = false;
    write_message(MessageLevel::error, "ERROR setting partition options.");
    return true;
  }
  settings.partition_parameter = *value;
  return true;
}

bool select_core_command(std::string_view rest) {
  const std::string_view arguments = after_separator(rest);
  // Without the flag the current selection stays. With it, a missing or bad number selects core 1.
  if (!flag_at(arguments, 0)) return true;
  select_core(static_cast<std::int32_t>(monitor_number(text_from(arguments, 2)).value_or(1)));
  return true;
}

// Serves three keywords, which all just set this mark on the core that is current at the time.
bool skip_resume(std::string_view) {
  current_core_debug_info().skip_resume = true;
  return true;
}

// Having the code as a template argument gives each feature a plain function that fits the table.
// A library result of 0 makes the command count as unrecognized.
template <u32 Code>
bool session_feature(std::string_view) {
  return session_api().special_features(Code, 1, nullptr) != 0;
}

// The session library takes the text as it came: it accepts only an erase
// command there, and an object file it cannot read is refused.
template <u32 Code>
bool session_feature_with_text(std::string_view rest) {
  // The library takes a writable, zero-terminated text, which a string_view cannot give. The copy
  // lives only for the call.
  std::string text(after_separator(rest));
  return session_api().special_features(Code, 1, text.data()) != 0;
}

// Order matters, because lookup takes the first name that starts the command. With "preserve"
// ahead of "preservepartition", the latter would reach preserve with the rest "partition", whose
// 'p' is no range digit. A new name that begins with an existing one must stand before it.
constexpr std::array kCommands{
    ServerMonitorCommand{"semihosting", semihosting},
    ServerMonitorCommand{"preservepartition", preserve_partition},
    ServerMonitorCommand{"preserve", preserve},
    ServerMonitorCommand{"trim", trim},
    ServerMonitorCommand{"partition", partition},
    ServerMonitorCommand{"selectcore", select_core_command},
    ServerMonitorCommand{"attach", skip_resume},
    ServerMonitorCommand{"refreshviews", skip_resume},
    ServerMonitorCommand{"startmultiload", [](std::string_view) { return start_multiload(); }},
    ServerMonitorCommand{"endmultiload", [](std::string_view) { return end_multiload(); }},
    ServerMonitorCommand{"startflashload", session_feature<KV_SESSION_FEATURE_START_FLASH_LOAD>},
    ServerMonitorCommand{"addobjectfile", session_feature_with_text<KV_SESSION_FEATURE_ADD_OBJECT_FILE>},
    ServerMonitorCommand{"endflashload", session_feature<KV_SESSION_FEATURE_END_FLASH_LOAD>},
    ServerMonitorCommand{"skipresume", skip_resume},
    ServerMonitorCommand{"seterasecommand", session_feature_with_text<KV_SESSION_FEATURE_SET_ERASE_COMMAND>},
    ServerMonitorCommand{"setunlockcommand", session_feature<KV_SESSION_FEATURE_UNLOCK_BEFORE_ERASE>},
};

}  // namespace

// A null hook disables the semihosting command again.
void set_semihosting_hook(SemihostingHook hook) { hook_state().hook = hook; }

// The table is static, so the span stays valid for the whole run.
std::span<const ServerMonitorCommand> server_monitor_commands() { return kCommands; }

}  // namespace kv::gdbserver
