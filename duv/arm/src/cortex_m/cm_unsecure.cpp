// Secured (read-protected) devices: the test whether one is secured, the
// question to the user, and the mass erase that unlocks it, by the device
// family's unsecure method. Every wait is bounded and a time-out is FALSE.
#include <array>
#include <string>

#include "cm_state.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/device_reset.h"
#include "kv/arm/shift_packet_sink.h"
#include "kv/arm/shift_queue.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/kvdialogs.h"
#include "kv/probe/back_end_commands.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/unit_state.h"

using kv::hostlink::KVMessageDlgDestructive;
using kv::hostlink::mbNo;
using kv::hostlink::mbYes;
using kv::hostlink::mrYes;
using kv::hostlink::mtConfirmation;
using kv::probe::kCypressAcquirePort4;
using kv::probe::probe_command;
using kv::probe::ProbeCommand;
using kv::transport::settings_file_name;

namespace kv::arm {
namespace {

constexpr std::int64_t kFlashReadyTimeoutUs = 20'000;
constexpr std::int64_t kEraseAcknowledgeTimeoutUs = 20'000;
constexpr std::int64_t kEraseDoneTimeoutUs = 5'000'000;

constexpr std::uint32_t kMdmStatusEraseAck = 1u << 0;
constexpr std::uint32_t kMdmStatusFlashReady = 1u << 1;
constexpr std::uint32_t kMdmStatusSecured = 1u << 2;
constexpr std::uint32_t kMdmStatusEraseEnabled = 1u << 5;
constexpr std::uint32_t kMdmControlEraseRequest = 1u << 0;
constexpr std::uint32_t kFtmraControlKeep = 0x00FFFFFF;
constexpr std::uint32_t kFtmraControlErase = 0x89000001;

// The AAP as memory (Cortex-M0+) and as registers of the core's AP.
constexpr std::uint32_t kAapMemoryBase = 0xF0E00000;
constexpr std::uint8_t kAapCommand = 0x00;
constexpr std::uint8_t kAapCommandKey = 0x04;
constexpr std::uint8_t kAapStatus = 0x08;
constexpr std::uint8_t kAapIdentification = 0xFC;
constexpr std::uint32_t kAapDeviceErase = 1;
constexpr std::uint32_t kAapSystemReset = 2;
constexpr std::uint32_t kAapEraseBusy = 1u << 0;
constexpr std::array<std::uint32_t, 2> kAapIdentifications = {0x16E60001, 0x26E60011};
// The documented AAP write key; a setting so it is not fixed in the binary.
constexpr std::string_view kAapKeySetting = "AAP_COMMAND_KEY";
constexpr std::uint32_t kDefaultAapKey = 0xCFACC118;

constexpr std::uint32_t kNrf51NvmcReady = 0x4001E400;
constexpr std::uint32_t kNrf51NvmcConfig = 0x4001E504;
constexpr std::uint32_t kNrf51NvmcEraseAll = 0x4001E50C;
constexpr std::uint32_t kNrf51UicrProtection = 0x10001004;
constexpr std::uint32_t kNrf51ConfigErase = 2;
constexpr std::uint32_t kNrf51ConfigReadOnly = 0;
constexpr std::uint8_t kNrf52CtrlAp = 1;
constexpr std::uint8_t kNrf52EraseAll = 0x04;
constexpr std::uint8_t kNrf52EraseAllStatus = 0x08;
constexpr std::uint8_t kNrf52ApProtectStatus = 0x0C;

struct UnsecureState {
  bool mass_erase_disabled = false;
  bool host_prompts_allowed = false;
};

UnsecureState& unsecure_state() {
  static UnitState<UnsecureState> state;
  return *state;
}

std::uint8_t mdm_ap() { return arm_device_settings().mdm_apsel; }
std::uint32_t mdm_status() { return read_ap_register(mdm_ap(), kMdmStatus); }
std::uint32_t mdm_control() { return read_ap_register(mdm_ap(), kMdmControl); }

std::uint32_t aap_key() {
  return static_cast<std::uint32_t>(GET_INI_INTEGER(settings_file_name(), "STARTUP", kAapKeySetting,
                                                    static_cast<std::int32_t>(kDefaultAapKey)));
}

bool aap_as_registers(arm_core_type type) {
  return type == cortex_M3 || type == cortex_M4 || type == cortex_M7;
}

std::uint32_t aap_identification() {
  const core_settings_type& core = current_core_settings();
  if (core.core_type == cortex_M0plus) return CM_read_data_long(kAapMemoryBase + kAapIdentification);
  if (aap_as_registers(core.core_type)) return read_ap_register(core.apsel, kAapIdentification);
  return 0;
}

bool is_norvid_method(unsecure_support_type method) {
  return method == unsecure_Norvid_normal || method == unsecure_Norvid_FTMRE_RH ||
         method == unsecure_Norvid_FTMRA;
}

bool unsecure_norvid(unsecure_support_type method) {
  const bool reset_held = method == unsecure_Norvid_FTMRE_RH;
  if (reset_held) arm_drive_reset(hard_reset, reset_high);
  if (!CM_wait_mdm_flash_ready()) return false;
  const std::uint32_t control = mdm_control();
  const std::uint32_t request = method == unsecure_Norvid_FTMRA
                                    ? (control & kFtmraControlKeep) | kFtmraControlErase
                                    : control | kMdmControlEraseRequest;
  write_ap_register(mdm_ap(), kMdmControl, request);
  mdm_control();
  if (reset_held) arm_drive_reset(all_resets, reset_high);
  if (!poll_until(kEraseAcknowledgeTimeoutUs, [] { return (mdm_status() & kMdmStatusEraseAck) != 0; })) {
    debug_log("Mass erase was not acknowledged");
    return false;
  }
  if (!poll_until(kEraseDoneTimeoutUs, [] { return (mdm_control() & kMdmControlEraseRequest) == 0; })) {
    debug_log("Mass erase did not finish in time");
    return false;
  }
  if (reset_held) arm_drive_reset(all_resets, reset_low);
  return true;
}

// The erase-busy poll has no natural end on a device that never finishes.
bool unsecure_aap_memory() {
  const std::uint32_t key = aap_key();
  CM_WRITE_DATA_LONG_QUEUED(kAapMemoryBase + kAapCommandKey, key);
  CM_WRITE_DATA_LONG_QUEUED(kAapMemoryBase + kAapCommand, kAapDeviceErase);
  CM_WRITE_DATA_LONG_QUEUED(kAapMemoryBase + kAapCommandKey, 0);
  if (!poll_until(kEraseDoneTimeoutUs,
                  [] { return (CM_read_data_long(kAapMemoryBase + kAapStatus) & kAapEraseBusy) == 0; })) {
    debug_log("Device erase did not finish in time");
    return false;
  }
  CM_WRITE_DATA_LONG_QUEUED(kAapMemoryBase + kAapCommandKey, key);
  CM_WRITE_DATA_LONG_QUEUED(kAapMemoryBase + kAapCommand, kAapSystemReset);
  CM_WRITE_DATA_LONG_QUEUED(kAapMemoryBase + kAapCommandKey, 0);
  return true;
}

bool unsecure_aap_registers(std::uint8_t ap) {
  const std::uint32_t key = aap_key();
  write_ap_register(ap, kAapCommandKey, key);
  write_ap_register(ap, kAapCommand, kAapDeviceErase);
  if (!poll_until(kEraseDoneTimeoutUs,
                  [ap] { return (read_ap_register(ap, kAapStatus) & kAapEraseBusy) == 0; })) {
    debug_log("Device erase did not finish in time");
    return false;
  }
  write_ap_register(ap, kAapCommandKey, key);
  write_ap_register(ap, kAapCommand, kAapSystemReset);
  return true;
}

bool unsecure_aap() {
  const core_settings_type& core = current_core_settings();
  if (core.core_type == cortex_M0plus) return unsecure_aap_memory();
  if (aap_as_registers(core.core_type)) return unsecure_aap_registers(core.apsel);
  return false;
}

bool unsecure_psoc4() {
  const bool protection_written = cypress4_write_protection(1);
  if (arm_device_settings().init_support == INIT_Cypress_Acquire_Port4) {
    shift_packet_sink().exchange(probe_command(ProbeCommand::swd_connect, {kCypressAcquirePort4}),
                                 ProbeTimeout::long_5000ms, {});
  }
  return protection_written;
}

bool unsecure_nrf51() {
  CM_WRITE_DATA_LONG_QUEUED(kNrf51NvmcConfig, kNrf51ConfigErase);
  CM_WRITE_DATA_LONG_QUEUED(kNrf51NvmcEraseAll, 1);
  const bool ready = poll_until(kEraseDoneTimeoutUs, [] { return CM_read_data_long(kNrf51NvmcReady) != 0; });
  CM_WRITE_DATA_LONG_QUEUED(kNrf51NvmcConfig, kNrf51ConfigReadOnly);
  flush_queue(kDecodeAll);
  if (!ready) debug_log("Erase all did not finish in time");
  return ready;
}

bool unsecure_nrf52() {
  write_ap_register(kNrf52CtrlAp, kNrf52EraseAll, 1);
  const bool done = poll_until(kEraseDoneTimeoutUs,
                               [] { return read_ap_register(kNrf52CtrlAp, kNrf52EraseAllStatus) == 0; });
  if (!done) debug_log("Erase all did not finish in time");
  return done;
}

std::string unsecure_question() {
  if (unsecure_state().mass_erase_disabled)
    return "Device is permanently secure (Mass erase is disabled). Try to unsecure anyways?";
  if (arm_device_settings().memory_protection == memory_protection_Norvid_FAC)
    return "Device is secure. Erase to unsecure? WARNING: All information on this device will be erased. "
           "This "
           "includes any pre-programmed libraries that may have been stored in a Flash Access Controlled "
           "(FAC) "
           "region (such as a motor control library)!";
  return "Device is secure. Erase to unsecure?";
}

}  // namespace

bool mass_erase_disabled() { return unsecure_state().mass_erase_disabled; }
bool host_prompts_allowed() { return unsecure_state().host_prompts_allowed; }
void set_host_prompts_allowed(bool allowed) { unsecure_state().host_prompts_allowed = allowed; }

bool CM_wait_mdm_flash_ready() {
  return poll_until(kFlashReadyTimeoutUs, [] { return (mdm_status() & kMdmStatusFlashReady) != 0; });
}

bool CM_IS_DEVICE_SECURED() {
  DebugLogScope scope(cm_detail::routine_trace("CM_IS_DEVICE_SECURED"));
  unsecure_state().mass_erase_disabled = false;
  const unsecure_support_type method = arm_device_settings().unsecure_support;
  bool secured = false;
  if (is_norvid_method(method)) {
    if (!CM_wait_mdm_flash_ready()) return false;
    const std::uint32_t status = mdm_status();
    if (method == unsecure_Norvid_normal && (status & kMdmStatusEraseEnabled) == 0)
      unsecure_state().mass_erase_disabled = true;
    secured = (status & kMdmStatusSecured) != 0;
  } else if (method == unsecure_SiliconLabs_AAP) {
    const std::uint32_t id = aap_identification();
    secured = id == kAapIdentifications[0] || id == kAapIdentifications[1];
  } else if (method == unsecure_Cypress_Psoc4) {
    secured = cypress4_is_protected();
  } else if (method == unsecure_NordicSemi_nRF51) {
    secured = (CM_read_data_long(kNrf51UicrProtection) & 0xFF00) == 0;
  } else if (method == unsecure_NordicSemi_nRF52) {
    secured = (read_ap_register(kNrf52CtrlAp, kNrf52ApProtectStatus) & 1) == 0;
  }
  cm_detail::log_result(secured);
  return secured;
}

// A mass erase destroys the user's flash: only a Yes the user gave counts.
bool CM_ask_to_unsecure_device() {
  if (arm_device_settings().unsecure_support == unsecure_unsupported) return false;
  write_status_line("Device is Secure.");
  return KVMessageDlgDestructive(true, unsecure_question(), mtConfirmation, {mbYes, mbNo}, 0) == mrYes;
}

bool CM_unsecure_device() {
  DebugLogScope scope(cm_detail::routine_trace("CM_unsecure_device"));
  const unsecure_support_type method = arm_device_settings().unsecure_support;
  bool result = false;
  if (is_norvid_method(method))
    result = unsecure_norvid(method);
  else if (method == unsecure_SiliconLabs_AAP)
    result = unsecure_aap();
  else if (method == unsecure_Cypress_Psoc4)
    result = unsecure_psoc4();
  else if (method == unsecure_NordicSemi_nRF51)
    result = unsecure_nrf51();
  else if (method == unsecure_NordicSemi_nRF52)
    result = unsecure_nrf52();
  cm_detail::log_result(result);
  return result;
}

}  // namespace kv::arm
