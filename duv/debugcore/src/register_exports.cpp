// The register exports; their guard gives FALSE (get_mcu_register also
// clears its out-argument). The access tags of the _mcu_ forms are not used.
#include "export_table.h"
#include "register_access.h"

namespace {

using kv::debugcore::byte_of;
using kv::debugcore::kFalse;
using kv::engine::guarded;

// The null test comes first because read_register takes a reference; a null pointer gives false
// without any access to the core.
bool read_into(std::uint32_t number, std::uint32_t* value) {
  return value != nullptr && kv::debugcore::read_register(number, *value);
}

}  // namespace

KV_EXPORT std::uint8_t get_register(std::uint32_t num_reg, std::uint32_t* value) {
  return guarded("get_register", kFalse, [&] { return byte_of(read_into(num_reg, value)); });
}

// FALSE can mean a running core, an unknown number, a lost link or an exception; the caller cannot
// tell which.
KV_EXPORT std::uint8_t set_register(std::uint32_t num_reg, std::uint32_t value) {
  return guarded("set_register", kFalse,
                 [&] { return byte_of(kv::debugcore::write_register(num_reg, value)); });
}

KV_EXPORT std::uint8_t get_mcu_register(std::uint32_t, std::uint32_t num_reg, std::uint32_t* reg_value) {
  return guarded(
      "get_mcu_register", kFalse, [&] { return byte_of(read_into(num_reg, reg_value)); },
      [&] {
        // Reached on an exception only. An ordinary failure keeps what read_register left: 0 for a
        // running core, the old value for an unknown number.
        if (reg_value != nullptr) *reg_value = 0;
      });
}

// Same path as set_register; the tag changes nothing.
KV_EXPORT std::uint8_t set_mcu_register(std::uint32_t, std::uint32_t num_reg, std::uint32_t reg_value) {
  return guarded("set_mcu_register", kFalse,
                 [&] { return byte_of(kv::debugcore::write_register(num_reg, reg_value)); });
}
