// prog_special_features: its guard warns the host instead of setting the exception flag.
#include <vector>

#include "kv/host_services.h"
#include "kv/prog/program/program_pipeline.h"
#include "kv/prog/session_state.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"
#include "prog_guard.h"

namespace kv::prog {
namespace {

using DebugOutputProcedure = void (*)(const char* line);

// Backs the C record handed to the host: record.ranges points into the vector beside it, so the
// two must live together and outlast the export call.
struct VerifiedRangesView {
  std::vector<prog_verified_range> ranges;
  prog_verified_ranges record{};
};

VerifiedRangesView& view() {
  static UnitState<VerifiedRangesView> s;
  return *s;
}

// Both range features share the one view, so a request for the module ranges overwrites the record
// returned earlier for the verified ranges.
const prog_verified_ranges* ranges_record(const std::vector<AddressRange>& ranges) {
  VerifiedRangesView& v = view();
  v.ranges.clear();
  for (const AddressRange& range : ranges) v.ranges.push_back({range.first, range.second});
  // Count and pointer are taken after the last push_back, which may move the storage. An empty
  // list gives count 0, and the pointer must not be read then.
  v.record.count = static_cast<std::uint32_t>(v.ranges.size());
  v.record.ranges = v.ranges.data();
  return &v.record;
}

// A null value is refused: nothing is called through it or written to it.
bool special_feature(std::uint32_t code, void* value) {
  // True means that a record pointer was written to value; attaching and detaching return false
  // even when they are carried out.
  switch (code) {
    case KV_PROG_FEATURE_DETACH_DEBUG_OUTPUT:
      detach_debug_output();
      return false;
    case KV_PROG_FEATURE_ATTACH_DEBUG_OUTPUT:
      if (value != nullptr) attach_debug_output(reinterpret_cast<DebugOutputProcedure>(value));
      return false;
    case KV_PROG_FEATURE_VERIFIED_CRC_RANGES:
      if (value == nullptr) return false;
      *static_cast<const prog_verified_ranges**>(value) = ranges_record(verified_crc_ranges());
      return true;
    case KV_PROG_FEATURE_MODULE_RANGES:
      if (value == nullptr) return false;
      *static_cast<const prog_verified_ranges**>(value) = ranges_record(program::module_user_ranges());
      return true;
    default:
      return false;
  }
}

}  // namespace
}  // namespace kv::prog

// The second argument is ignored: the code alone selects the action.
KV_EXPORT std::uint8_t prog_special_features(std::uint32_t code, std::uint8_t, void* value) {
  try {
    return kv::prog::byte_of(kv::prog::special_feature(code, value));
  } catch (...) {
    // Reporting to the host can throw as well, so it has its own guard; no exception may cross the
    // C interface.
    try {
      kv::host_status_writeln("Warning - Exception Occured. (KV.438)");
      kv::host_status_writeln("Exception Message : " + kv::prog::caught_exception_message());
    } catch (...) {
    }
    return kv::prog::kFalse;
  }
}
