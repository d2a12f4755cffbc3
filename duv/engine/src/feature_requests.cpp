// special_features: the refusal of low codes, the host's debug output and the
// guard; the library's table answers the other rows.
#include <string>

#include "kv/engine/debugger_api.h"
#include "kv/engine/export_guard.h"
#include "kv/host_services.h"
#include "kv/trace_log.h"

namespace kv::engine {
namespace {

// Codes below this are refused at once.
constexpr std::uint32_t kFirstFeatureCode = 0x40000050;
constexpr std::uint32_t kDetachDebugOutput = 0x41000001;
constexpr std::uint32_t kAttachDebugOutput = 0x77007700;

using DebugOutputProcedure = void (*)(const char* line);

bool attach_host_debug_output(void* data) {
  if (data == nullptr) return false;
  attach_debug_output(reinterpret_cast<DebugOutputProcedure>(data));
  return true;
}

bool run_feature(std::uint32_t code, bool set_feature, void* data, FeatureRows rows) {
  if (code < kFirstFeatureCode) return false;
  switch (code) {
    case kDetachDebugOutput:
      detach_debug_output();
      return true;
    case kAttachDebugOutput:
      return attach_host_debug_output(data);
    default:
      return rows != nullptr && rows(code, set_feature, data);
  }
}

}  // namespace

bool special_features_request(std::uint32_t code, bool set_feature, void* data, FeatureRows rows) noexcept {
  try {
    return run_feature(code, set_feature, data, rows);
  } catch (...) {
    try {
      host_status_writeln("Warning - Exception Occured. (KV.438)");
      host_status_writeln("Exception Message : " + caught_exception_message());
    } catch (...) {
    }
    return false;
  }
}

}  // namespace kv::engine
