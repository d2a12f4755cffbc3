// The host settings a library load copies into the state record: preserve
// ranges, the alternative algorithm, partitioning and the trim reference.
#include "load_settings.h"

#include "kv/host_record_binding.h"
#include "kv/host_services.h"
#include "kv/session/option_fields.h"
#include "kv/session/trim_settings.h"

namespace kv::session {
namespace {

constexpr std::string_view kSection = "KVDEBUG";

// The prefix completes the key names: "PRESERVE1_" reads PRESERVE1_START, PRESERVE1_END and
// PRESERVE1_ACTIVE. The cast keeps the bit pattern, so a setting of -1 becomes 0xFFFFFFFF.
void read_preserve_range(vesk_preserve_range_type& range, const std::string& prefix) {
  range.start = static_cast<std::uint32_t>(host_read_setting_integer("", kSection, prefix + "START", 0));
  range.end = static_cast<std::uint32_t>(host_read_setting_integer("", kSection, prefix + "END", 0));
  range.enabled = host_read_setting_boolean("", kSection, prefix + "ACTIVE", false) ? 1 : 0;
}

// A TRIM_VALUE other than 0 in the device's section takes precedence over the general override
// frequency.
void read_trim_reference(vesk_data_struct& state, std::string_view device) {
  const std::int32_t trim_value = host_read_setting_integer("", device, "TRIM_VALUE", 0);
  if (trim_value == 0) {
    const std::int32_t hundredths =
        host_read_setting_integer("", kSection, "VESK_TRIM_OVERRIDE_REFERENCE_FREQUENCY", 0);
    // The setting is a whole number of hundredths: 3276850 becomes a reference of 32768.5.
    set_trim(state, TrimField::reference, static_cast<long double>(hundredths) / 100.0L);
    return;
  }
  set_trim(state, TrimField::reference, Trim_Frequency_Of_Value(state, static_cast<long double>(trim_value)));
  // The stored value serves once. After it is reset to 0, the next load takes the override branch
  // unless a new value has been written.
  host_write_setting_integer("", device, "TRIM_VALUE", 0);
}

}  // namespace

// Ranges 1 to 3 come from the general section and are the same for each device, while the EEPROM
// range is read from the section named after the device.
void read_library_load_settings(vesk_data_struct& state, std::string_view device) {
  Read_Trim_Settings(state);
  PreserveRanges ranges(state);
  read_preserve_range(ranges[1], "PRESERVE1_");
  read_preserve_range(ranges[2], "PRESERVE2_");
  read_preserve_range(ranges[3], "PRESERVE3_");
  vesk_preserve_range_type& eeprom = ranges[kEepromRangeEntry];
  eeprom.start =
      static_cast<std::uint32_t>(host_read_setting_integer("", device, "PRESERVE_EEPROM_START", 0));
  eeprom.end = static_cast<std::uint32_t>(host_read_setting_integer("", device, "PRESERVE_EEPROM_END", 0));
  // The EEPROM range is switched on through this separate field; the enabled member of its entry
  // is not set here.
  eeprom_range_active(state) = host_read_setting_boolean("", device, "PRESERVE_EEPROM", false) ? 1 : 0;
  assign(alternative_algorithm_path(state),
         host_read_setting("", kSection, "ALTERNATIVE_ALGORITHM_PATH", "").view());
  use_alternative_algorithm(state) =
      host_read_setting_boolean("", kSection, "ALTERNATIVE_ALGORITHM_CHECKBOX", false);
  // Only the low 16 bits are kept, so a setting of 65537 arrives as 1.
  state.partition_param =
      static_cast<std::uint16_t>(host_read_setting_integer("", kSection, "PARTITION_PARAM", 0));
  state.do_partitioning = host_read_setting_boolean("", kSection, "DO_PARTITIONING", false) ? 1 : 0;
  state.custom_trim = host_read_setting_boolean("", kSection, "CUSTOM_TRIM", false) ? 1 : 0;
  read_trim_reference(state, device);
  flash_programming_dialog(state) =
      host_read_setting_boolean("", kSection, "ENABLE_FLASH_PROGRAMMING_DIALOG", false);
}

}  // namespace kv::session
