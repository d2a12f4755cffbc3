// The block calls put_block and get_block and the block routines under them.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "kv/arm/arm_dispatch.h"
#include "kv/arm/shift_queue.h"
#include "kv/engine/memory_api.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "single_access.h"
#include "target_byte_order.h"

namespace kv::engine {
namespace {

constexpr std::uint32_t kBlockAlignment = 4;

// The debug-log entry of one routine: the call's arguments on entry, its
// result at the end, also when an exception leaves the routine.
class RoutineLog {
 public:
  // Whether logging is on is sampled once, so the enter and leave entries stay paired even if
  // logging is switched during the call. The prefix is held as a view and must outlive the object.
  RoutineLog(std::string_view routine, std::uint32_t accesstag, std::uint32_t address, std::uint32_t count,
             std::uint32_t sizing, std::string_view result_prefix = "UNIT_MEMORY_API : Result=")
      : active_(debug_log_active()), result_prefix_(result_prefix) {
    if (!active_) return;
    debug_log_enter(std::string("UNIT_MEMORY_API : ") + std::string(routine) + "(ACCESS=$" +
                    hex_long(accesstag).str() + ",ADDR=$" + hex_long(address).str() + ",COUNT=$" +
                    hex_long(count).str() + ",SIZE=$" + hex_long(sizing).str());
  }
  ~RoutineLog() {
    if (!active_) return;
    // result_ starts as false, so a routine left by an exception is logged as FALSE.
    debug_log(std::string(result_prefix_) + (result_ ? "TRUE" : "FALSE"));
    debug_log_leave();
  }
  RoutineLog(const RoutineLog&) = delete;
  RoutineLog& operator=(const RoutineLog&) = delete;

  // Hands the value back, so a routine can record and return its result in one statement.
  bool result(bool value) {
    result_ = value;
    return value;
  }

 private:
  bool active_;
  std::string_view result_prefix_;
  bool result_ = false;
};

void fill_results(std::uint8_t* results, std::uint32_t count, std::uint8_t value) {
  if (results != nullptr) std::fill_n(results, count, value);
}

bool any_byte_set(const std::vector<std::uint8_t>& bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
}

// The bytes that failed before and were read now take the new values.
void take_retried_bytes(std::vector<std::uint8_t>& failed, std::uint8_t* buffer,
                        const std::vector<std::uint8_t>& retried,
                        const std::vector<std::uint8_t>& retry_failed) {
  // All four arrays cover the same range, so index i means the same address in each. A byte is
  // replaced only if it had failed and the retry read it; bytes already read keep their first
  // value.
  for (std::size_t i = 0; i < failed.size(); ++i) {
    if (failed[i] == 0 || retry_failed[i] != 0) continue;
    failed[i] = 0;
    buffer[i] = retried[i];
  }
}

}  // namespace

// Success is known only for the block as a whole: one memory error marks every byte in results as
// failed.
bool unit_put_block(std::uint32_t accesstag, std::uint32_t address, std::uint32_t count, std::uint32_t sizing,
                    const std::uint8_t* data, std::uint8_t* results) {
  RoutineLog log("UNIT_PUT_BLOCK", accesstag, address, count, sizing);
  set_cache_lines_valid(false);
  // Cleared first, so that an error left by an earlier access is not taken for a failure of this
  // write.
  arm::set_memory_error_flag(false);
  arm::arm_put_data_byte_block(address, count, data);
  const bool written = !arm::memory_error_flag();
  fill_results(results, count, written ? kByteTransferred : kByteFailed);
  return log.result(written);
}

bool unit_get_block(std::uint32_t accesstag, std::uint32_t address, std::uint32_t count, std::uint32_t sizing,
                    std::uint8_t* buffer, std::uint8_t* results) {
  RoutineLog log("UNIT_GET_BLOCK", accesstag, address, count, sizing);
  // Filled in advance, so entries the back end leaves alone count as transferred. The checks in
  // this file treat any nonzero entry as a failure, so kByteTransferred has to be 0.
  fill_results(results, count, kByteTransferred);
  const bool read = arm::arm_get_data_block(address, count, sizing, buffer, results);
  if (results == nullptr) return log.result(read);
  // A read that fails without naming its bytes (no core family answers) loses them all.
  if (!read && std::none_of(results, results + count, [](std::uint8_t r) { return r != 0; }))
    fill_results(results, count, kByteFailed);
  // The back end's mark 1 is translated to kByteFailed, so that callers see one code for a failed
  // read.
  std::replace(results, results + count, std::uint8_t{1}, kByteFailed);
  return log.result(read);
}

// Widens the range to whole access units, reads that into temporary buffers and copies back the
// part asked for. With an alignment of 4, five bytes at 0x1002 become eight bytes at 0x1000, and
// the copy starts at offset 2.
bool get_block_with_auto_alignment(std::uint32_t accesstag, std::uint32_t address, std::uint32_t count,
                                   std::uint32_t sizing, std::uint8_t* buffer, std::uint8_t* results) {
  RoutineLog log("Internal_get_block_with_Auto_Alignment", accesstag, address, count, sizing);
  // The byte at 0xFFFFFFFF is never read as part of a block.
  const std::uint64_t end = std::uint64_t{address} + count;
  const std::uint32_t alignment = arm::arm_get_access_alignment(sizing);
  // The end is computed in 64 bits, so a range running past the address space cannot wrap to a
  // small number: four bytes at 0xFFFFFFFC end at 0x100000000 and are refused. An alignment of 0
  // is refused here too, before it is used as a divisor.
  if (end > 0xFFFFFFFF || alignment == 0) {
    fill_results(results, count, kByteRefused);
    return log.result(false);
  }
  if (count == 0) return log.result(true);
  const std::uint32_t start = address / alignment * alignment;
  const std::uint64_t aligned_end = (end + alignment - 1) / alignment * alignment;
  const auto length = static_cast<std::uint32_t>(aligned_end - start);
  // A range that is already aligned, or one the caller wants read exactly as asked, goes straight
  // into the caller's buffer.
  if ((start == address && length == count) || (accesstag & kReadExactlyAsAsked) != 0)
    return log.result(unit_get_block(accesstag, address, count, sizing, buffer, results));
  std::vector<std::uint8_t> data(length);
  std::vector<std::uint8_t> errors(results != nullptr ? length : 0);
  const bool read = unit_get_block(accesstag, start, length, sizing, data.data(),
                                   results != nullptr ? errors.data() : nullptr);
  const std::uint32_t offset = address - start;
  std::copy_n(data.begin() + offset, count, buffer);
  if (results != nullptr) std::copy_n(errors.begin() + offset, count, results);
  // This speaks for the whole widened range, while results describes only the bytes asked for.
  return log.result(read);
}

// Reads once with the requested size, then retries with sizes 4, 2 and 1, leaving out the one
// already tried, until no byte is marked as failed. For a requested size of 2 the order is 2, 4,
// 1. Each retry reads the whole range again, but only bytes still missing are taken from it.
bool get_block_with_access_correction(std::uint32_t accesstag, std::uint32_t address, std::uint32_t count,
                                      std::uint32_t sizing, std::uint8_t* buffer, std::uint8_t* results) {
  RoutineLog log("Internal_get_block_With_Access_Correction", accesstag, address, count, sizing);
  // A local array, because the retries need the state of each byte even when the caller passes no
  // results.
  std::vector<std::uint8_t> failed(count);
  get_block_with_auto_alignment(accesstag, address, count, sizing, buffer, failed.data());
  if (any_byte_set(failed)) {
    std::vector<std::uint8_t> retried(count);
    std::vector<std::uint8_t> retry_failed(count);
    for (std::uint32_t size : {4u, 2u, 1u}) {
      if (!any_byte_set(failed)) break;
      if (size == sizing) continue;
      get_block_with_auto_alignment(accesstag, address, count, size, retried.data(), retry_failed.data());
      take_retried_bytes(failed, buffer, retried, retry_failed);
    }
  }
  if (results != nullptr) std::copy(failed.begin(), failed.end(), results);
  // Success means that every byte was read by one of the attempts, whatever the single attempts
  // returned.
  return log.result(!any_byte_set(failed));
}

bool get_block_standard(std::uint32_t accesstag, std::uint32_t address, std::uint32_t count,
                        std::uint32_t sizing, std::uint8_t* buffer, std::uint8_t* results) {
  RoutineLog log("GET_BLOCK_STANDARD", accesstag, address, count, sizing,
                 "UNIT_MEMORY_API : GET_BLOCK_STANDARD Result=");
  // kNeverUseAccessCorrection wins over kUseAccessCorrection. As get_block() adds the latter to
  // every call, the former is the way for its callers to switch the retries off.
  const bool corrected =
      (accesstag & kUseAccessCorrection) != 0 && (accesstag & kNeverUseAccessCorrection) == 0;
  if (corrected)
    return log.result(get_block_with_access_correction(accesstag, address, count, sizing, buffer, results));
  return log.result(get_block_with_auto_alignment(accesstag, address, count, sizing, buffer, results));
}

bool put_block(std::uint32_t accesstag, std::uint32_t address, std::uint32_t num_bytes, std::uint32_t sizing,
               const std::uint8_t* data, std::uint8_t* results) {
  // Writing nothing succeeds, even with a null data pointer, because this test comes first.
  if (num_bytes == 0) return true;
  if (data == nullptr || !range_fits(address, num_bytes)) {
    fill_results(results, num_bytes, kByteRefused);
    return false;
  }
  // Only a write of exactly one access goes through write_single(): eight bytes with a size of 4
  // take the block path below.
  if (is_single_access_size(num_bytes) && num_bytes == sizing) {
    const bool written = write_single(address, num_bytes, data);
    fill_results(results, num_bytes, written ? kByteTransferred : kByteFailed);
    return written;
  }
  return unit_put_block(accesstag, address, num_bytes, sizing, data, results);
}

bool get_block(std::uint32_t accesstag, std::uint32_t address, std::uint32_t num_bytes, std::uint32_t sizing,
               std::uint8_t* data, std::uint8_t* results) {
  // Refused before any buffer is allocated: the correction's buffers are as
  // long as the range.
  if (data == nullptr || std::uint64_t{address} + num_bytes > 0xFFFFFFFF) {
    fill_results(results, num_bytes, kByteRefused);
    return false;
  }
  return get_block_standard(accesstag | kUseAccessCorrection, address, num_bytes, sizing, data, results);
}

}  // namespace kv::engine
