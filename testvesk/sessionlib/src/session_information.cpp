/*
 * Answers questions about the library and the selected target: version numbers, architecture
 * names, device data and which features the current debug mode allows. The answers are computed at
 * each call from the session core and the session record, so they follow a change of device or
 * mode at once. Results go out as return values or through optional pointers, and most routines
 * also write them to the debug log. The mute pair at the end only changes a flag in the session
 * record.
 */
#include "session_information.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "kv/host_record_binding.h"
#include "kv/kstring.h"
#include "kv/session/device_database.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"
#include "session_record.h"

namespace kv::sessionlib {
namespace {

namespace core_ns = kv::session;

// Every text buffer passed to put_text must have this size, since the function is not told the
// real one.
constexpr std::size_t kTextBufferSize = 256;

void log_named_result(std::string_view name, std::string_view result) {
  DebugLogScope scope(name);
  debug_log("Result = " + std::string(result));
}

void put_text(char* buffer, std::string_view text) {
  if (buffer == nullptr) return;
  // One byte is kept for the terminator: of a 300-character text, 255 characters are copied and
  // the zero goes to index 255. Shorter texts leave the rest of the buffer as it was.
  const std::size_t count = std::min(text.size(), kTextBufferSize - 1);
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
}

// Lets a caller pass null for each value it does not want. T is deduced from both arguments, so
// the value must have exactly the pointer's type, which is why the calls below use casts and
// suffixes.
template <typename T>
void put(T* out, T value) {
  if (out != nullptr) *out = value;
}

const core_ns::DeviceRecord* selected_device() {
  return core_ns::device_by_number(static_cast<std::int32_t>(core_ns::session_core().Current_device_number));
}

std::uint32_t architecture() { return session_record().state.current_architecture_type; }

// In-circuit simulation counts as simulation here, so Get_MCU_info reports a simulator for ICS
// too, and DUV is not one.
bool simulation_mode(core_ns::current_debug_mode_type mode) {
  return mode == core_ns::FULLSIM || mode == core_ns::GENSIM || mode == core_ns::ICS;
}

bool one_of(std::uint32_t value, std::initializer_list<std::uint32_t> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

const char* maker_notice() {
  static const char notice[] = "Kelvane session library. Copyright (c) Kelvane. All rights reserved.";
  log_named_result("maker_notice", notice);
  return notice;
}

std::uint16_t Get_API_Version() {
  log_named_result("Get_API_Version", std::to_string(kApiVersion));
  return kApiVersion;
}

std::uint16_t Get_VESK_Version() {
  log_named_result("Get_VESK_Version", std::to_string(kSessionCoreVersion));
  return kSessionCoreVersion;
}

std::string version_text(std::uint32_t version) {
  std::string text = std::to_string(version);
  // Padding comes before the point, so 5 becomes "005" and then "0.05". A number of four or more
  // digits passes both tests unchanged: 1000 stays "1000".
  if (text.size() < 3) text.insert(0, 3 - text.size(), '0');
  if (text.size() == 3) text.insert(1, ".");
  return text;
}

std::string architecture_text(std::uint32_t architecture) {
  switch (architecture) {
    case ARCHOSTREL:
      return "Ostrel";
    case ARCHZUNFO:
      return "Zunfo";
    case ARCHGAVRIL:
    // Two architecture values share this name, so the text cannot be turned back into a single
    // value.
    case ARCHMIRTOK:
      return "Gavril";
    case ARCHPIKRA:
      return "Pikra";
    case ARCHARM:
      return "ARM";
    case ARCHPPCNEXUS:
      return "PPCNEXUS";
    case ARCHDRAVIN:
      return "Dravin";
    case ARCHDSC:
      return "DSC";
    default:
      // This covers ARCHQUELV itself and also every value without a case of its own, such as
      // ARCHNONE, so the name does not prove that a Quelv device is selected.
      return "Quelv";
  }
}

bool Get_MCU_info(const McuInfo& info) {
  const core_ns::SessionCore& core = core_ns::session_core();
  // While the session closes nothing is written, so the caller's variables keep their old
  // contents. This differs from the case without a device below, which fills in defaults before
  // answering false.
  if (core.closing) return false;
  debug_log("Get_MCU_info");
  const core_ns::DeviceRecord* device = selected_device();
  // Both a device and a bound debug interface are required. Without either one the caller gets
  // fixed placeholders, among them "None" as derivative and 1 for the simulator flag, so the
  // outputs are defined although the answer is false.
  if (device == nullptr || !core.debug.init_interface.bound()) {
    debug_log("ROUTINE NOT ACTIVE or NO DEVICE/MODE SELECTED");
    put(info.maximum_address, 0xFFFFFFFFu);
    put(info.page_mask, 0u);
    put(info.is_simulator, std::uint8_t{1});
    put(info.mcu_id, std::uint16_t{0});
    put_text(info.architecture, "Quelv");
    put_text(info.derivative, "None");
    return false;
  }
  const vesk_data_struct& state = session_record().state;
  const std::string architecture_name = architecture_text(state.current_architecture_type);
  const std::string derivative(text_of(device->requested_name));
  const bool simulator = simulation_mode(core.current_debug_mode);
  put_text(info.architecture, architecture_name);
  put_text(info.derivative, derivative);
  put(info.mcu_id, device->mcu_id);
  put(info.maximum_address, state.field_257);
  put(info.page_mask, static_cast<std::uint32_t>(state.field_261));
  put(info.is_simulator, static_cast<std::uint8_t>(simulator ? 1 : 0));
  debug_log("Result : Architecture=" + architecture_name);
  debug_log("Result : Derivative=" + derivative);
  debug_log("Result : MCUID=" + hex_word(device->mcu_id).str());
  debug_log("Result : MaxMemAdr=" + hex_long(state.field_257).str());
  debug_log("Result : PageMask=" + hex_long(static_cast<std::uint32_t>(state.field_261)).str());
  debug_log(std::string("Result : IsSimulator=") + (simulator ? "TRUE" : "FALSE"));
  return true;
}

// Numbers 3 to 6 depend on the debug mode alone, while 1, 2 and the gated feature also look at the
// architecture. For example, feature 2 is true for ARCHPIKRA in ICS but false for ARCHARM in any
// mode. Unknown numbers give false.
bool features_supported(std::int32_t feature) {
  const core_ns::current_debug_mode_type mode = core_ns::session_core().current_debug_mode;
  switch (feature) {
    case 1:
      return architecture() == ARCHZUNFO && mode == core_ns::DUV;
    case 2:
      return one_of(architecture(), {ARCHQUELV, ARCHZUNFO, ARCHPIKRA}) && simulation_mode(mode);
    case 3:
      return mode == core_ns::FULLSIM;
    case 4:
      return mode == core_ns::ICS;
    case 5:
      return mode == core_ns::DUV;
    case 6:
      return mode == core_ns::GENSIM;
    case kFeatureGatedImageReprogramming:
      // The gate in the session record, DUV mode and a listed architecture must all hold;
      // ARCHQUELV and ARCHOSTREL are not in the list, so they get false even with the gate on.
      return session_record().feature_gate && mode == core_ns::DUV &&
             one_of(architecture(), {ARCHZUNFO, ARCHGAVRIL, ARCHMIRTOK, ARCHPIKRA, ARCHARM, ARCHPPCNEXUS,
                                     ARCHDRAVIN, ARCHDSC});
    default:
      return false;
  }
}

void Disable_Log_Output() {
  debug_log("Disable_Log_Output");
  // The mute is a plain flag and not a counter, so a single Enable_Log_Output ends it after any
  // number of calls here.
  session_record().state.suppress_output = 1;
}

void Enable_Log_Output() {
  debug_log("Enable_Log_Output");
  session_record().state.suppress_output = 0;
}

}  // namespace kv::sessionlib
