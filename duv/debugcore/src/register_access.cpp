/*
 * Reads and writes one numbered register of the current core. Both directions first require a
 * halted core that answers, then choose between the back end's registers and the MDM access port
 * by core type and number, and finally judge success by the state of the probe link. A number that
 * fits neither fails without a register access.
 */
#include "register_access.h"

#include <optional>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/engine/target_connection.h"
#include "kv/probe/probe_protocol.h"

namespace kv::debugcore {
namespace {

constexpr std::uint32_t kLastPerCoreRegister = 95;
constexpr std::uint32_t kArmPc = 15;
constexpr std::uint32_t kVectorCorePc = 33;
constexpr std::uint32_t kMdmRegister0 = 1000;
constexpr std::uint32_t kMdmRegister4 = 1001;

bool is_vector_core() { return arm::current_core_settings().core_type == arm::corvu2; }

// The MDM access port's register offset that `number` names.
std::optional<std::uint8_t> mdm_register_of(std::uint32_t number) {
  if (number == kMdmRegister0) return 0;
  if (number == kMdmRegister4) return 4;
  return std::nullopt;
}

std::uint8_t mdm_access_port() { return arm::arm_device_settings().mdm_apsel; }

// The back end keeps a halted core's registers; a write that reaches only
// that copy after the link failed must not be read back as the register.
bool link_held_through_write() {
  if (probe::hs_error_good()) return true;
  arm::invalidate_saved_registers();
  return false;
}

}  // namespace

bool current_core_running() { return arm::current_core_runtime().processor_state == arm::Running; }

bool read_register(std::uint32_t number, std::uint32_t& value) {
  if (!current_core_running() && !engine::target_answers()) return false;
  // Tested again because target_answers() may have changed the state. A core already known to run
  // skips that call and comes straight here.
  if (current_core_running()) {
    value = 0;
    return false;
  }
  // On the vector core every number goes to the back end, so 1000 and 1001 mean the MDM port only
  // on other cores.
  if (is_vector_core() || number <= kLastPerCoreRegister) {
    value = static_cast<std::uint32_t>(arm::arm_get_core_register(number));
    // value is already overwritten here, so it counts only with a true result.
    return probe::hs_error_good();
  }
  const std::optional<std::uint8_t> mdm = mdm_register_of(number);
  if (!mdm) return false;
  value = arm::read_ap_register(mdm_access_port(), *mdm);
  return probe::hs_error_good();
}

bool write_register(std::uint32_t number, std::uint32_t value) {
  if (current_core_running() || !engine::target_answers() || current_core_running()) return false;
  if (is_vector_core()) {
    // Register 33 here, 15 below: a write to the program counter must also update the separately
    // set current pc.
    if (number == kVectorCorePc) arm::set_current_pc(value);
    arm::arm_set_core_register(number, value);
    return link_held_through_write();
  }
  if (number <= kLastPerCoreRegister) {
    arm::arm_set_core_register(number, value);
    if (number == kArmPc) arm::set_current_pc(value);
    return link_held_through_write();
  }
  const std::optional<std::uint8_t> mdm = mdm_register_of(number);
  if (!mdm) return false;
  arm::write_ap_register(mdm_access_port(), *mdm, value);
  return link_held_through_write();
}

}  // namespace kv::debugcore
