// The probe layer's special features, behind the debugger API's
// special_features: the trace probe's capture buffer, device descriptions and
// cores by name, the probe loop-back test and raw probe access, the
// support-folder override, the update progress callback, 64-bit registers and
// memory and the vector core's slices.
//
// The debugger API passes every code outside its own table here, with the
// set flag, three values and two pointers:
//
//   ok = kv::probe::handle_special_feature(code, set_feature, v1, v2, v3, data, data2);
//
// The target side (memory, cores, device descriptions) is reached through the
// installed SpecialFeatureTarget; without one those codes give FALSE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::probe {

namespace feature {
inline constexpr std::uint32_t kTraceStartStop = 0x42000001;
inline constexpr std::uint32_t kTraceEndAddress = 0x42000002;
inline constexpr std::uint32_t kTraceAccepted = 0x42000003;
inline constexpr std::uint32_t kTraceRead = 0x42000004;
inline constexpr std::uint32_t kTraceBufferSize = 0x42000005;
inline constexpr std::uint32_t kListDeviceDescriptions = 0x58004000;
inline constexpr std::uint32_t kLoadDeviceDescription = 0x58004001;
inline constexpr std::uint32_t kListCoreNames = 0x58004002;
inline constexpr std::uint32_t kCoreByName = 0x58004003;
inline constexpr std::uint32_t kLoopbackTest = 0x58005555;
inline constexpr std::uint32_t kRawSendByte = 0x58005556;
inline constexpr std::uint32_t kRawSendLastByte = 0x58005557;
inline constexpr std::uint32_t kRawSendLastByteTyped = 0x58005558;
inline constexpr std::uint32_t kRawReceiveByte = 0x58005559;
inline constexpr std::uint32_t kRawHandshakeGood = 0x5800555A;
inline constexpr std::uint32_t kRawTimeout = 0x5800555B;
inline constexpr std::uint32_t kSupportFolderOverride = 0x58006000;
inline constexpr std::uint32_t kUpdateProgressCallback = 0x58006001;
inline constexpr std::uint32_t kReadRegister64 = 0x59000000;
inline constexpr std::uint32_t kWriteRegister64 = 0x59000001;
inline constexpr std::uint32_t kReadMemory64 = 0x59000002;
inline constexpr std::uint32_t kWriteMemory64 = 0x59000003;
inline constexpr std::uint32_t kReadVectorSlice = 0x59000010;
inline constexpr std::uint32_t kWriteVectorSlice = 0x59000011;
}  // namespace feature

// Data of kTraceRead, as a C host lays it out: a count and the buffer it fills.
struct TraceReadRecord {
  std::uint32_t count;
  std::uint8_t* buffer;
};
static_assert(offsetof(TraceReadRecord, buffer) == sizeof(void*));

// The host's progress routine of kUpdateProgressCallback: a zero-terminated text.
using HostUpdateProgressProcedure = void (*)(const char* text);

// A name text without the caller's length limit is copied up to this many
// characters (and its terminating zero).
inline constexpr std::size_t kMaxFeatureNameText = 0x10000 - 1;
// Core names are copied to the host up to this many characters.
inline constexpr std::size_t kMaxCoreNameText = 255;

// What the features need of the target, the back end and the device
// descriptions, which sit above this layer.
class SpecialFeatureTarget {
 public:
  virtual ~SpecialFeatureTarget() = default;
  // The current core's trace port size register (trace_base + 4).
  virtual std::uint32_t trace_port_size() = 0;
  // The device-description names below `folder`; the load of one of them.
  virtual std::vector<std::string> device_description_names(const std::string& folder) = 0;
  virtual bool load_device_description(std::string_view name, const std::string& folder) = 0;
  // The cores of the current device (1-based numbers), the current one and its selection.
  virtual std::vector<std::string> core_names() = 0;
  virtual std::uint32_t current_core() = 0;
  virtual void select_core(std::uint32_t core) = 0;
  virtual bool read_register64(std::uint32_t number, std::uint64_t& value) = 0;
  virtual bool write_register64(std::uint32_t number, std::uint64_t value) = 0;
  virtual bool read_memory64(std::uint32_t address, std::uint64_t& value) = 0;
  virtual bool write_memory64(std::uint32_t address, std::uint64_t value) = 0;
  // `record` is the vector core's slice record as the host passes it.
  virtual bool read_vector_slice(void* record) = 0;
  virtual bool write_vector_slice(const void* record) = 0;
};

// The installed target is not unit state: reset_all_units() leaves it to its
// ScopedSpecialFeatureTarget. Returns the previous one (nullptr for none).
SpecialFeatureTarget* set_special_feature_target(SpecialFeatureTarget* target);
SpecialFeatureTarget* special_feature_target();

class ScopedSpecialFeatureTarget {
 public:
  explicit ScopedSpecialFeatureTarget(SpecialFeatureTarget& target)
      : previous_(set_special_feature_target(&target)) {}
  ~ScopedSpecialFeatureTarget() { set_special_feature_target(previous_); }
  ScopedSpecialFeatureTarget(const ScopedSpecialFeatureTarget&) = delete;
  ScopedSpecialFeatureTarget& operator=(const ScopedSpecialFeatureTarget&) = delete;

 private:
  SpecialFeatureTarget* previous_;
};

// A code of the table above: what the debugger API passes on.
bool is_probe_feature_code(std::uint32_t code);

// TRUE unless the code is unknown, its needs are not met or it failed. An
// exception inside gives FALSE and the debug-log line "EXCEPTION OCCURED!!!!!".
bool handle_special_feature(std::uint32_t code, bool set_flag, std::uint32_t value1, std::uint32_t value2,
                            std::uint32_t value3, void* data, void* data2) noexcept;

}  // namespace kv::probe
