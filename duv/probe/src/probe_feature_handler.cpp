// handle_special_feature: each code checks what it needs, runs its routine
// and reports success. Needs not met give FALSE without any effect.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "kv/host_settings.h"
#include "kv/probe/firmware_update.h"
#include "kv/probe/probe_feature_requests.h"
#include "kv/probe/probe_protocol.h"
#include "kv/trace_log.h"
#include "probe_feature_routines.h"

namespace kv::probe {
namespace {

using namespace feature_detail;

// Serves numbered feature requests from a host program, from trace capture and raw probe bytes to
// core selection and 64-bit access. handle_special_feature packs the arguments, and run_feature
// deals with the codes that need no target before passing the rest to target_feature. Those need a
// SpecialFeatureTarget installed beforehand and give false without one. Results go back through
// the two data pointers, whose meaning depends on the code, and the return value reports success.
SpecialFeatureTarget*& installed_target() {
  static SpecialFeatureTarget* target = nullptr;
  return target;
}

// handle_special_feature fills this by position, so the order of the fields must match its braces.
struct Arguments {
  std::uint32_t code;
  bool set_flag;
  std::uint32_t value1;
  std::uint32_t value2;
  std::uint32_t value3;
  void* data;
  void* data2;
};

// Does no null check; callers test the pointer first. The host has to supply room for a full
// 32-bit word.
std::uint32_t& word_at(void* data) { return *static_cast<std::uint32_t*>(data); }
std::uint8_t& byte_at(void* data) { return *static_cast<std::uint8_t*>(data); }

// ---- trace capture ----

bool trace_start_stop(const Arguments& a) {
  if (!a.set_flag || a.data == nullptr || !trace_probe_open()) return false;
  // The word 1 starts a capture and any other value stops it.
  if (word_at(a.data) != 1) return trace_stop();
  SpecialFeatureTarget* target = special_feature_target();
  // Only starting needs the target, which supplies the port width; a stop works without one.
  if (target == nullptr) return false;
  return trace_start(trace_port_width(target->trace_port_size()));
}

bool trace_end(const Arguments& a) {
  if (a.set_flag || a.data == nullptr || !trace_probe_open()) return false;
  word_at(a.data) = trace_end_address();
  return true;
}

bool trace_read_into(const Arguments& a) {
  if (a.set_flag || a.data == nullptr || !trace_probe_open()) return false;
  const auto& record = *static_cast<const TraceReadRecord*>(a.data);
  // An empty read succeeds before the buffer is looked at, so a null buffer is allowed with a
  // count of 0.
  if (record.count == 0) return true;
  if (record.buffer == nullptr) return false;
  return trace_read({record.buffer, record.count});
}

bool trace_size(const Arguments& a) {
  if (!a.set_flag || !trace_probe_open()) return false;
  const bool known = trace_buffer_size_known(a.value1);
  // An unknown size still has an effect: the default size is set, and false tells the host that
  // its own value was not taken.
  set_trace_buffer_size(known ? a.value1 : kDefaultTraceBufferSize);
  return known;
}

// ---- device descriptions and cores ----

bool list_device_descriptions(const Arguments& a, SpecialFeatureTarget& target) {
  if (!a.set_flag || a.data == nullptr) return false;
  // Here data 2 carries the filter text in, while data receives the resulting list.
  const std::string filter = host_text(a.data2, kMaxFeatureNameText);
  const std::string text =
      device_name_list_text(target.device_description_names(device_description_folder()), filter);
  copy_text_to_host(text, a.value1, kMaxFeatureNameText, a.data);
  return true;
}

bool load_device_description(const Arguments& a, SpecialFeatureTarget& target) {
  if (!a.set_flag || a.data == nullptr) return false;
  return target.load_device_description(host_text(a.data, kMaxFeatureNameText), device_description_folder());
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  // The separator is added only once there is text before it, so two names A and B become "A,B"
  // and an empty list gives an empty string.
  for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

bool list_core_names(const Arguments& a, SpecialFeatureTarget& target) {
  if (!a.set_flag || a.data == nullptr) return false;
  copy_text_to_host(joined(target.core_names()), a.value1, kMaxFeatureNameText, a.data);
  return true;
}

// Works in both directions: without the set flag it writes the current core's name to data, with
// it data holds the name of the core to select.
bool core_by_name(const Arguments& a, SpecialFeatureTarget& target) {
  if (a.data == nullptr) return false;
  const std::vector<std::string> names = target.core_names();
  if (!a.set_flag) {
    const std::uint32_t current = target.current_core();
    // Core numbers start at 1, so core 1 is names[0]. A number of 0 or past the end gives an empty
    // name, and the call still returns true.
    const bool known = current >= 1 && current <= names.size();
    copy_text_to_host(known ? names[current - 1] : std::string(), a.value1, kMaxCoreNameText, a.data);
    return true;
  }
  const auto core = core_number_of(names, host_text(a.data, kMaxCoreNameText));
  // An unknown name leaves the current core selected.
  if (!core) return false;
  target.select_core(*core);
  return true;
}

// ---- loop-back and raw probe access ----

bool loopback(const Arguments& a) {
  const LoopbackResult result = run_loopback_test();
  if (!result.passed) {
    // The word in data has two meanings: the failed byte after a failed test, the bytes per second
    // after a passed one. The host must look at the return value before reading it.
    if (a.data != nullptr) word_at(a.data) = result.failed_byte;
    return false;
  }
  if (a.data != nullptr) word_at(a.data) = static_cast<std::uint32_t>(result.bytes_per_second);
  if (a.data2 != nullptr) word_at(a.data2) = static_cast<std::uint32_t>(result.blocks_per_second);
  return true;
}

std::uint8_t low_byte(std::uint32_t value) { return static_cast<std::uint8_t>(value); }

bool raw_receive(const Arguments& a) {
  if (a.data == nullptr) return false;
  byte_at(a.data) = receive_probe_byte();
  return true;
}

bool raw_handshake(const Arguments& a) {
  if (a.data == nullptr) return false;
  // The handshake result goes into the byte. The return value only says that the question was
  // asked, so a bad handshake still gives true.
  byte_at(a.data) = HS_GOOD() ? 1 : 0;
  return true;
}

// ---- settings ----

bool support_folder_override(const Arguments& a) {
  return set_support_folder_override(host_text(a.data, kMaxFeatureNameText));
}

bool update_progress_callback(const Arguments& a) {
  // A null pointer removes the callback and counts as success.
  if (a.data == nullptr) {
    set_update_progress_callback({});
    return true;
  }
  const auto procedure = reinterpret_cast<HostUpdateProgressProcedure>(a.data);
  // The procedure is kept after this call returns, so the host must keep it callable until it is
  // replaced or cleared. The text it receives is valid only during the callback.
  set_update_progress_callback([procedure](const std::string& text) { procedure(text.c_str()); });
  return true;
}

// ---- 64-bit registers and memory, vector slices ----

std::uint64_t value64(const Arguments& a) { return std::uint64_t{a.value2} << 32 | a.value3; }

// High half into data, low half into data 2.
void split_into(std::uint64_t value, const Arguments& a) {
  // 0x1122334455667788 is split into 0x11223344 for data and 0x55667788 for data 2.
  word_at(a.data) = static_cast<std::uint32_t>(value >> 32);
  word_at(a.data2) = static_cast<std::uint32_t>(value);
}

bool read_register64(const Arguments& a, SpecialFeatureTarget& target) {
  if (a.data == nullptr || a.data2 == nullptr) return false;
  // Both words are written even when the read fails; starting from 0 keeps them defined if the
  // target leaves the value alone.
  std::uint64_t value = 0;
  const bool ok = target.read_register64(a.value1, value);
  split_into(value, a);
  return ok;
}

bool read_memory64(const Arguments& a, SpecialFeatureTarget& target) {
  // The value needs both words, so one missing pointer refuses the request before the target is
  // asked.
  if (a.data == nullptr || a.data2 == nullptr) return false;
  std::uint64_t value = 0;
  const bool ok = target.read_memory64(a.value1, value);
  split_into(value, a);
  return ok;
}

// Checks for the target once, so the handlers below can take it by reference.
bool target_feature(const Arguments& a) {
  SpecialFeatureTarget* target = special_feature_target();
  if (target == nullptr) return false;
  switch (a.code) {
    case feature::kListDeviceDescriptions:
      return list_device_descriptions(a, *target);
    case feature::kLoadDeviceDescription:
      return load_device_description(a, *target);
    case feature::kListCoreNames:
      return list_core_names(a, *target);
    case feature::kCoreByName:
      return core_by_name(a, *target);
    case feature::kReadRegister64:
      return read_register64(a, *target);
    case feature::kWriteRegister64:
      return target->write_register64(a.value1, value64(a));
    case feature::kReadMemory64:
      return read_memory64(a, *target);
    case feature::kWriteMemory64:
      return target->write_memory64(a.value1, value64(a));
    case feature::kReadVectorSlice:
      // The pointer is handed on as it is; the null test is the only check made here on the host's
      // buffer.
      return a.data != nullptr && target->read_vector_slice(a.data);
    case feature::kWriteVectorSlice:
      return a.data != nullptr && target->write_vector_slice(a.data);
    default:
      return false;
  }
}

// Codes not listed here fall through to target_feature, where an unknown one ends as false.
bool run_feature(const Arguments& a) {
  switch (a.code) {
    case feature::kTraceStartStop:
      return trace_start_stop(a);
    case feature::kTraceEndAddress:
      return trace_end(a);
    case feature::kTraceAccepted:
      return a.set_flag && trace_probe_open();
    case feature::kTraceRead:
      return trace_read_into(a);
    case feature::kTraceBufferSize:
      return trace_size(a);
    case feature::kLoopbackTest:
      return loopback(a);
    case feature::kRawSendByte:
      // The raw send codes return true without testing the handshake; the host asks for that with
      // kRawHandshakeGood.
      send_probe_byte(low_byte(a.value1));
      return true;
    case feature::kRawSendLastByte:
      // The timeout is the one stored by kRawTimeout, so the host sets it before sending.
      send_last_probe_byte_timeout(low_byte(a.value1), raw_probe_timeout());
      return true;
    case feature::kRawSendLastByteTyped:
      send_last_probe_byte_typed_timeout(low_byte(a.value1), low_byte(a.value2), low_byte(a.value3),
                                         raw_probe_timeout());
      return true;
    case feature::kRawReceiveByte:
      return raw_receive(a);
    case feature::kRawHandshakeGood:
      return raw_handshake(a);
    case feature::kRawTimeout:
      set_raw_probe_timeout(a.value1);
      return true;
    case feature::kSupportFolderOverride:
      return support_folder_override(a);
    case feature::kUpdateProgressCallback:
      return update_progress_callback(a);
    default:
      return target_feature(a);
  }
}

}  // namespace

// Returns the previous target so that a caller can put it back later. The pointer is not owned:
// the target must outlive its installation, and null uninstalls it.
SpecialFeatureTarget* set_special_feature_target(SpecialFeatureTarget* target) {
  SpecialFeatureTarget* previous = installed_target();
  installed_target() = target;
  return previous;
}

SpecialFeatureTarget* special_feature_target() { return installed_target(); }

// This list repeats the codes handled in run_feature and target_feature, so a new code has to be
// added here as well as in one of the switches.
bool is_probe_feature_code(std::uint32_t code) {
  constexpr std::uint32_t kCodes[] = {
      feature::kTraceStartStop,
      feature::kTraceEndAddress,
      feature::kTraceAccepted,
      feature::kTraceRead,
      feature::kTraceBufferSize,
      feature::kListDeviceDescriptions,
      feature::kLoadDeviceDescription,
      feature::kListCoreNames,
      feature::kCoreByName,
      feature::kLoopbackTest,
      feature::kRawSendByte,
      feature::kRawSendLastByte,
      feature::kRawSendLastByteTyped,
      feature::kRawReceiveByte,
      feature::kRawHandshakeGood,
      feature::kRawTimeout,
      feature::kSupportFolderOverride,
      feature::kUpdateProgressCallback,
      feature::kReadRegister64,
      feature::kWriteRegister64,
      feature::kReadMemory64,
      feature::kWriteMemory64,
      feature::kReadVectorSlice,
      feature::kWriteVectorSlice,
  };
  return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

bool handle_special_feature(std::uint32_t code, bool set_flag, std::uint32_t value1, std::uint32_t value2,
                            std::uint32_t value3, void* data, void* data2) noexcept {
  // The function is noexcept, so an exception leaving it would end the host process. Catching
  // everything turns one into a log line and false, though effects made before the throw remain.
  try {
    return run_feature({code, set_flag, value1, value2, value3, data, data2});
  } catch (...) {
    debug_log("EXCEPTION OCCURED!!!!!");
    return false;
  }
}

}  // namespace kv::probe
