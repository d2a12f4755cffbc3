/*
 * Answers a numbered host request: run_feature_row switches on the code, runs one short row for it
 * and hands a code without a case to run_probe_feature_row. Where a row has two directions, set
 * chooses between changing the library's state and copying it into the caller's record. Records
 * are untyped memory, read and written at fixed offsets through field and put_field, so a row must
 * test data for null before it touches it. The bool returned says whether the request was
 * accepted, except where it is the answer itself, as for kWatchpointHit.
 */
#include "feature_rows.h"

#include <cstring>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/command/breakpoints.h"
#include "kv/command/run_commands.h"
#include "kv/current_core.h"
#include "kv/debugcore_api.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/sap/sapinterface.h"
#include "kv/transport/constdat.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "probe_feature_rows.h"
#include "register_access.h"

namespace kv::debugcore {
namespace {

namespace cmd = kv::command;

enum FeatureCode : std::uint32_t {
  kCurrentCore = KV_FEATURE_CURRENT_CORE,
  kAddWatchpoint = 0x40000055,
  kRemoveWatchpoints = 0x40000056,
  kBreakpointSetting = 0x40000057,
  kWatchpointHit = 0x40000058,
  kNothing1 = 0x40000059,
  kNothing2 = 0x4000005A,
  kAcceptedValue = 0x4000005B,
  kResetDelay = 0x4000005C,
  kFloatRegisterPair = 0x4000005D,
  kDebugPower = 0x40000100,
  kIsArmv8 = 0x59000004,
  kTethraThroughFirmwareLibrary = 0x77000001,
  kHalberdTorvexOverUsb = 0x77000002,
  kComparatorCount = 0x77000003,
  kCacheLinesStale = 0x77000100,
  kCacheEnabled = 0x77000101,
  kStepOverStartBreakpoint = 0x77000102,
};

// A select value of 17 stands for "no change"; above it nothing is a core.
constexpr std::uint32_t kKeepCore = 17;
// Pairs 0..15 cover back-end registers 64..95; the last pair is 94 and 95.
constexpr std::uint32_t kFloatPairs = 16;
constexpr std::uint32_t kFirstFloatRegister = 64;

// The host's records are little-endian fields at any alignment.
template <typename T>
T field(const void* data, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const std::uint8_t*>(data) + offset, sizeof value);
  return value;
}
template <typename T>
void put_field(void* data, std::size_t offset, T value) {
  std::memcpy(static_cast<std::uint8_t*>(data) + offset, &value, sizeof value);
}

bool current_core(bool set, void* data) {
  if (data == nullptr) return false;
  if (!set) {
    // The number of bytes written is the size of arm_current_core()'s return type, since T is
    // deduced from the argument.
    put_field(data, 0, kv::arm_current_core());
    return true;
  }
  const auto core = field<std::uint32_t>(data, 0);
  // 0..16 select a core, 17 succeeds without selecting, 18 and up fail. The % 256 below changes
  // nothing for values that get this far.
  if (core > kKeepCore) return false;
  if (core != kKeepCore) kv::select_core(static_cast<std::uint8_t>(core % 256));
  return true;
}

// A set request with a value above SWBreaks_only is treated as a query: the setting in force
// overwrites the record and the row still succeeds. The caller can tell by comparing the record
// with what it sent.
bool breakpoint_setting(bool set, void* data) {
  if (data == nullptr) return false;
  const auto value = field<std::uint32_t>(data, 0);
  if (set && value <= static_cast<std::uint32_t>(cmd::TBreakpoint_setting::SWBreaks_only))
    cmd::set_breakpoint_setting(static_cast<cmd::TBreakpoint_setting>(value));
  else
    put_field(data, 0, static_cast<std::uint32_t>(cmd::breakpoint_setting()));
  return true;
}

// The record holds the pair's index at 0 and its two registers at 4 and 8. Index 3 gives first =
// 64 + 2 * 3 = 70, so registers 70 and 71 are moved.
bool float_register_pair(bool set, void* data) {
  if (data == nullptr) return false;
  const auto n = field<std::uint32_t>(data, 0);
  if (n >= kFloatPairs) return false;
  const std::uint32_t first = kFirstFloatRegister + 2 * n;
  if (set) {
    arm::arm_set_core_register(first, field<std::uint32_t>(data, 4));
    arm::arm_set_core_register(first + 1, field<std::uint32_t>(data, 8));
  } else {
    put_field(data, 4, static_cast<std::uint32_t>(arm::arm_get_core_register(first)));
    put_field(data, 8, static_cast<std::uint32_t>(arm::arm_get_core_register(first + 1)));
  }
  return true;
}

// Set only. A zero byte asks for power-up, any other value for debug mode off.
bool debug_power(bool set, void* data) {
  if (!set || data == nullptr) return false;
  if (field<std::uint8_t>(data, 0) == 0)
    arm::request_debug_power_up();
  else
    arm::request_debug_mode_off();
  return true;
}

const transport::PortClass* current_port_class() {
  return transport::port_class_of(transport::connection_settings().port_number);
}

bool put_flag(void* data, bool flag) {
  if (data == nullptr) return false;
  put_field(data, 0, static_cast<std::uint8_t>(flag ? 1 : 0));
  return true;
}

bool tethra_through_firmware_library() {
  const transport::PortClass* port = current_port_class();
  return port != nullptr && port->hardware_kind == transport::KVhardware_type::KVUSBTethra &&
         transport::usb_probe_driver() == transport::usbtethra_type_type::Usbtethra_PIRREL;
}

bool halberd_torvex_over_usb() {
  const transport::PortClass* port = current_port_class();
  return port != nullptr && port->hardware_kind == transport::KVhardware_type::KVHalberdTorvex &&
         sap::current_comms_type() == sap::CommsType::Comms_USBMode;
}

// A null record succeeds here with nothing read or changed, unlike in current_core or
// breakpoint_setting.
bool step_over_start_breakpoint(bool set, void* data) {
  if (data == nullptr) return true;
  if (set)
    cmd::set_step_over_start_breakpoint(field<std::uint8_t>(data, 0) != 0);
  else
    put_field(data, 0, static_cast<std::uint8_t>(cmd::step_over_start_breakpoint() ? 1 : 0));
  return true;
}

bool cache_enabled(bool set, void* data) {
  if (data == nullptr) return true;
  if (set) {
    engine::set_cache_enabled_flag(field<std::uint8_t>(data, 0) != 0);
    // Whichever way the flag goes, lines filled before the change stop counting as valid.
    engine::set_cache_lines_valid(false);
  } else {
    put_field(data, 0, static_cast<std::uint8_t>(engine::cache_enabled_flag() ? 1 : 0));
  }
  return true;
}

}  // namespace

bool run_feature_row(std::uint32_t code, bool set, void* data) {
  switch (code) {
    case kCurrentCore:
      return current_core(set, data);
    case kAddWatchpoint:
      // Needs a nine-byte record: words at 0 and 4, a byte at 8. The && chain keeps the record
      // unread for a query or a null pointer.
      return set && data != nullptr &&
             cmd::add_watchpoint(field<std::uint32_t>(data, 0), field<std::uint32_t>(data, 4),
                                 field<std::uint8_t>(data, 8));
    case kRemoveWatchpoints:
      if (!set || data == nullptr) return false;
      cmd::remove_watchpoints_at(field<std::uint32_t>(data, 0));
      // Success means that the request was well formed; it does not say whether a watchpoint was
      // there.
      return true;
    case kBreakpointSetting:
      return breakpoint_setting(set, data);
    case kWatchpointHit:
      return data != nullptr && cmd::watchpoint_hit_at(field<std::uint32_t>(data, 0));
    case kNothing1:
    case kNothing2:
      return true;
    case kAcceptedValue:
      // Checks the form of the request only; the value is neither read nor stored.
      return set && data != nullptr;
    case kResetDelay:
      if (!set || data == nullptr) return false;
      transport::connection_settings().reset_delay = field<std::uint16_t>(data, 0);
      return true;
    case kFloatRegisterPair:
      return float_register_pair(set, data);
    case kDebugPower:
      return debug_power(set, data);
    case kIsArmv8:
      // put_flag has no set argument, so this row writes the flag into the record for a set
      // request too.
      return put_flag(data, arm::arm_get_arch() == arm::ARMv8);
    case kTethraThroughFirmwareLibrary:
      return put_flag(data, !tethra_through_firmware_library());
    case kHalberdTorvexOverUsb:
      return put_flag(data, halberd_torvex_over_usb());
    case kComparatorCount:
      if (set || data == nullptr) return false;
      put_field(data, 0, arm::hw_breakpoint_count());
      return true;
    case kCacheLinesStale:
      engine::set_cache_lines_valid(false);
      return true;
    case kCacheEnabled:
      return cache_enabled(set, data);
    case kStepOverStartBreakpoint:
      return step_over_start_breakpoint(set, data);
    default:
      return run_probe_feature_row(code, set, data);
  }
}

}  // namespace kv::debugcore
