/*
 * Steps HS_ERROR down to 0, where it stays, and pauses only in the middle range.
 */
#include "revb_wait.h"

#include "kv/time_base.h"

namespace kv::unitwin::revb_detail {
namespace {

constexpr std::uint16_t kQuickCountsEnd = 0xC000;
constexpr std::uint16_t kSlowCountsEnd = 10;
constexpr std::int64_t kSlowCountPauseUs = 10;
// A pause stands for this many counts more.
constexpr std::uint16_t kSlowCountWeight = 9;

}  // namespace

void wait_step() {
  std::uint16_t count = HS_ERROR();
  if (count == 0) return;
  --count;
  if (count > kSlowCountsEnd && count < kQuickCountsEnd) {
    busy_wait_microseconds(kSlowCountPauseUs);
    // The smallest count that gets here is 11, which leaves 2, so the subtraction cannot wrap past
    // 0.
    count = static_cast<std::uint16_t>(count - kSlowCountWeight);
  }
  set_HS_ERROR(count);
}

}  // namespace kv::unitwin::revb_detail
