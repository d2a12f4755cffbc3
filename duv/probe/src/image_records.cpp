/*
 * Copies the loaded image's object records into a list that can be checked as a whole, tells logic
 * records from the rest, and paces the progress lines.
 */
#include "image_records.h"

#include "kv/dbinfo/per_core.h"
#include "kv/probe/firmware_image.h"
#include "update_flow_state.h"

namespace kv::probe::probe_detail {
namespace {
constexpr std::uint8_t kRecordsPerProgressLine = 10;
}

std::vector<ImageRecord> image_records() {
  std::vector<ImageRecord> records;
  ObjectRun buffer{};
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  // The record cursor is shared, so without the rewind the list could start midway.
  kv::dbinfo::rewind_object_records();
  while (firmware_next_object_record(address, length, buffer))
    records.push_back({address, {buffer.begin(), buffer.begin() + length}});
  return records;
}

bool in_logic_range(const ImageRecord& r) { return kMaxIILogicRange.holds(r) || kMax10LogicRange.holds(r); }

// Starting at the limit makes the first call due; calls 12 and 23 follow.
void start_record_progress() { update_flow_state().progress_counter = kRecordsPerProgressLine; }

bool record_progress_line_due() {
  auto& counter = update_flow_state().progress_counter;
  if (counter < kRecordsPerProgressLine) {
    ++counter;
    return false;
  }
  counter = 0;
  return true;
}

}  // namespace kv::probe::probe_detail
