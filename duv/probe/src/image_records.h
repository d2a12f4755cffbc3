// The image in the object-data list as whole records, for the writers that
// check an image completely before they erase anything.
#pragma once

#include <cstdint>
#include <vector>

namespace kv::probe::probe_detail {

struct ImageRecord {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;
  // One past the last byte; 64 bits, so a record at the top of the space does not wrap.
  std::uint64_t end() const { return std::uint64_t{address} + bytes.size(); }
};

// In address order.
std::vector<ImageRecord> image_records();

struct AddressRange {
  std::uint64_t first;
  std::uint64_t size;
  bool holds(const ImageRecord& r) const { return r.address >= first && r.end() <= first + size; }
  bool holds_start_of(const ImageRecord& r) const { return r.address >= first && r.address < first + size; }
};

// The probe logic that an FX probe's image carries beside its firmware.
inline constexpr AddressRange kMaxIILogicRange{0x1000000, 14848};
inline constexpr AddressRange kMax10LogicRange{0x2000000, 321536};
bool in_logic_range(const ImageRecord& r);

// The progress lines shown for the first record and every eleventh after it.
void start_record_progress();
bool record_progress_line_due();

}  // namespace kv::probe::probe_detail
