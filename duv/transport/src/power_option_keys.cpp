// The relay and power keys of the stand-alone programmer and the USB probe,
// which every library's load and save of the connection settings share.
#include "connection_settings_state.h"
#include "kv/host_settings.h"
#include "kv/transport/constdat.h"

namespace kv::transport::transport_detail {
namespace {

// The field's present value is passed as the default for a missing key. The casts through a 32-bit
// integer let fields of different types share this one function.
template <typename T>
void read_into(std::string_view key, T& field) {
  field =
      static_cast<T>(GET_INI_INTEGER(settings_file_name(), kStartup, key, static_cast<std::int32_t>(field)));
}
// Takes a wide integer so that each field type converts without its own overload, then narrows to
// the 32 bits that the settings call accepts.
void put(std::string_view key, std::int64_t value) {
  PUT_INI_INTEGER(settings_file_name(), kStartup, key, static_cast<std::int32_t>(value));
}

}  // namespace

// Fill `s` with its defaults before calling, since they serve as the fallback values.
void load_power_options(ConnectionSettings& s) {
  read_into("USE_HALBERDPRO_RELAYS", s.use_halberdpro_relays);
  read_into("HalberdPro_poweroffonexit", s.halberdpro_poweroffonexit);
  read_into("HalberdPro_currentvoltage", s.halberdpro_currentvoltage);
  read_into("HalberdPro_PowerDownDelay", s.halberdpro_powerdowndelay);
  read_into("HalberdPro_PowerUpDelay", s.halberdpro_powerupdelay);
  read_into("Tethra_PowerUpDelay", s.tethra_powerupdelay);
  read_into("Tethra_PowerDownDelay", s.tethra_powerdowndelay);
}

// The key texts must match those in load_power_options exactly, or a saved value would not be
// found again.
void save_power_options(const ConnectionSettings& s) {
  put("USE_HALBERDPRO_RELAYS", s.use_halberdpro_relays);
  put("HalberdPro_poweroffonexit", s.halberdpro_poweroffonexit);
  put("HalberdPro_currentvoltage", s.halberdpro_currentvoltage);
  put("HalberdPro_PowerDownDelay", s.halberdpro_powerdowndelay);
  put("HalberdPro_PowerUpDelay", s.halberdpro_powerupdelay);
  put("Tethra_PowerDownDelay", s.tethra_powerdowndelay);
  put("Tethra_PowerUpDelay", s.tethra_powerupdelay);
}

}  // namespace kv::transport::transport_detail
