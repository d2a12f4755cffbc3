// The time-out of the raw last-byte codes, which hand the probe byte
// protocol to the host.
#include "kv/unit_state.h"
#include "probe_feature_routines.h"

namespace kv::probe::feature_detail {
namespace {

constexpr std::uint32_t kDefaultRawTimeoutMs = 5000;

struct RawAccessState {
  std::uint32_t timeout_ms = kDefaultRawTimeoutMs;
};

RawAccessState& state() {
  static UnitState<RawAccessState> s;
  return *s;
}

}  // namespace

std::uint32_t raw_probe_timeout() { return state().timeout_ms; }
void set_raw_probe_timeout(std::uint32_t ms) { state().timeout_ms = ms; }

}  // namespace kv::probe::feature_detail
