/*
 * Turns host codes into handle_special_feature calls and returns that handler's answer. The trace
 * codes are mapped to the probe layer's own, the 64-bit register rows unpack the record for the
 * call, the vector rows pass data on unopened, and the remaining codes go through
 * forward_with_arguments. The register rows refuse to work while the core runs.
 */
#include "probe_feature_rows.h"

#include <cstring>

#include "kv/debugcore_api.h"
#include "kv/probe/probe_feature_requests.h"
#include "register_access.h"

namespace kv::debugcore {
namespace {

namespace feature = kv::probe::feature;
using kv::probe::handle_special_feature;

// These are the host's numbers; the same names under feature:: are the probe layer's, so the
// prefix matters in the switch.
constexpr std::uint32_t kTraceStartStop = 0x40000200;
constexpr std::uint32_t kTraceEndAddress = 0x40000201;
constexpr std::uint32_t kTraceAccepted = 0x40000202;
constexpr std::uint32_t kTraceRead = 0x40000203;

// The 64-bit register record: u32 register number, u32 low half, u32 high half.
constexpr std::size_t kNumber = 0;
constexpr std::size_t kLow = 4;
constexpr std::size_t kHigh = 8;

std::uint32_t field(const void* data, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, static_cast<const std::uint8_t*>(data) + offset, sizeof value);
  return value;
}
void put_field(void* data, std::size_t offset, std::uint32_t value) {
  std::memcpy(static_cast<std::uint8_t*>(data) + offset, &value, sizeof value);
}

bool read_register64(bool set, void* data) {
  if (data == nullptr) return false;
  if (current_core_running()) {
    // Clears both halves so that the caller does not keep an old value; the register number stays.
    put_field(data, kLow, 0);
    put_field(data, kHigh, 0);
    return false;
  }
  std::uint32_t high = 0;
  std::uint32_t low = 0;
  const bool ok =
      handle_special_feature(feature::kReadRegister64, set, field(data, kNumber), 0, 0, &high, &low);
  // Stored on failure too: the halves are then 0 unless the handler filled them in.
  put_field(data, kHigh, high);
  put_field(data, kLow, low);
  return ok;
}

bool write_register64(bool set, void* data) {
  if (data == nullptr || current_core_running()) return false;
  // High half first in the call, low half first in the record: 0x0000000100000002 is held as 2 at
  // offset 4 and 1 at offset 8.
  return handle_special_feature(feature::kWriteRegister64, set, field(data, kNumber), field(data, kHigh),
                                field(data, kLow), nullptr, nullptr);
}

// Only a code of the probe layer's own reads its record: any other host data may be shorter.
bool forward_with_arguments(std::uint32_t code, bool set, const void* data) {
  if (!kv::probe::is_probe_feature_code(code)) return false;
  // Starts as zeros, which is what the handler gets when data is null.
  kv_probe_feature_arguments a{};
  if (data != nullptr) std::memcpy(&a, data, sizeof a);
  return handle_special_feature(code, set, a.value1, a.value2, a.value3, a.data, a.data2);
}

}  // namespace

bool run_probe_feature_row(std::uint32_t code, bool set, void* data) {
  switch (code) {
    case kTraceStartStop:
      return handle_special_feature(feature::kTraceStartStop, set, 0, 0, 0, data, nullptr);
    case kTraceEndAddress:
      return handle_special_feature(feature::kTraceEndAddress, set, 0, 0, 0, data, nullptr);
    case kTraceAccepted:
      return handle_special_feature(feature::kTraceAccepted, set, 0, 0, 0, nullptr, nullptr);
    case kTraceRead:
      return handle_special_feature(feature::kTraceRead, set, 0, 0, 0, data, nullptr);
    case feature::kReadRegister64:
      return read_register64(set, data);
    case feature::kWriteRegister64:
      return write_register64(set, data);
    case feature::kReadVectorSlice:
    case feature::kWriteVectorSlice:
      return handle_special_feature(code, set, 0, 0, 0, data, nullptr);
    default:
      return forward_with_arguments(code, set, data);
  }
}

}  // namespace kv::debugcore
