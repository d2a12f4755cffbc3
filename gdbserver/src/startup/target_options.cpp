// The options that choose the target and how to reach it.
#include "kv/gdbserver/command_line.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/speed_table.h"
#include "kv/gdbserver/support_files.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/kstring.h"
#include "option_values.h"

namespace kv::gdbserver {
namespace {

constexpr std::size_t kDeviceKeyLength = 8;       // "-device="
constexpr std::size_t kSpeedKeyLength = 7;        // "-speed="
constexpr std::size_t kResetDelayKeyLength = 12;  // "-resetdelay="
constexpr std::size_t kCoreNumberKeyLength = 9;   // "-corenum="
constexpr std::size_t kKernelKeyLength = 8;       // "-kernel="

// The vendor's former name, in any case, becomes its current one.
std::string with_vendor_renamed(const std::string& text) {
  static constexpr std::string_view kOld = "SOVREK";
  static constexpr std::string_view kNew = "Brovik";
  std::string result = text;
  // The search runs on an upper-cased copy while the replacement is made in the original, so
  // positions must agree between the two.
  std::size_t at = upper_case(result).find(kOld);
  while (at != std::string::npos) {
    result.replace(at, kOld.size(), kNew);
    // The search resumes behind the inserted name and covers the rest of the text, so repeated
    // occurrences are renamed as well.
    at = upper_case(result).find(kOld, at + kNew.size());
  }
  return result;
}

}  // namespace

OptionOutcome list_devices(const std::string&) {
  for (const std::string& device : device_list()) write_console_line(device);
  return 0;
}

OptionOutcome select_device(const std::string& argument) {
  // The renaming is applied to the whole argument before the value is cut out. That leaves the key
  // length valid, because "-device=" does not contain the old name.
  const std::string value = value_after(with_vendor_renamed(argument), kDeviceKeyLength);
  const std::optional<std::string> entry = device_list_entry(value);
  if (!entry) {
    report_launch_failure("Illegal Device Type (" + value +
                          "). See -devicelist commandline parameter. If run from Eclipse, check the device "
                          "settings in the launch Debug Configuration. Halting.");
    return 99;
  }
  // Stores the spelling of the device list, not the one typed, since the match ignores case.
  target_settings().device_name = *entry;
  return std::nullopt;
}

OptionOutcome set_speed(const std::string& argument) {
  // Unusable speed text is not reported; speed_khz_of replaces it with the default speed.
  apply_speed(speed_khz_of(value_after(argument, kSpeedKeyLength)), target_settings().clocks);
  return std::nullopt;
}

OptionOutcome use_jtag(const std::string&) {
  target_settings().use_swd = false;
  return std::nullopt;
}

OptionOutcome set_reset_delay(const std::string& argument) {
  // A delay that is not a number becomes 0 without a message.
  target_settings().reset_delay_ms = integer_value(value_after(argument, kResetDelayKeyLength)).value_or(0);
  return std::nullopt;
}

OptionOutcome set_core_number(const std::string& argument) {
  const std::optional<std::int32_t> core = integer_value(value_after(argument, kCoreNumberKeyLength));
  // Unlike an unknown device, a bad core number gives no exit code: it is reported, the selected
  // core stays as it was and the outcome is none.
  if (!core) {
    write_message(MessageLevel::error, "ERROR Setting Core Number");
    return std::nullopt;
  }
  select_core(*core);
  return std::nullopt;
}

OptionOutcome set_kernel(const std::string& argument) {
  target_settings().kernel_name = value_after(argument, kKernelKeyLength);
  return std::nullopt;
}

}  // namespace kv::gdbserver
