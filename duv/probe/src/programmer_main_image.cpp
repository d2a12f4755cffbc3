// The main image of the kernel path, laid out in up to two regions: region 1
// from the main area's start, region 2 in the area below it. The region
// table behind the image tells the programmer where each region lies and
// what its CRC is.
#include <array>
#include <string>

#include "kv/kstring.h"
#include "kv/probe/programmer_update.h"
#include "kv/sap/sap_commands.h"
#include "kv/trace_log.h"
#include "programmer_steps.h"
#include "update_flow_state.h"

namespace kv::probe::probe_detail {
namespace {

constexpr std::uint8_t kMainAreaLock = 4;
// Starts below block 16, the main area's first, because region 2 lies under the main area.
constexpr std::uint8_t kFirstImageBlock = 11;
constexpr std::uint8_t kLastImageBlock = 22;
constexpr std::uint32_t kImageAddressLimit = 0xCFE00;
constexpr std::uint32_t kTrailerTableEnd = 0xF0110000;
constexpr std::uint32_t kRegionTableWords = 4;

// start and end are device addresses, the end exclusive. next_start stays 0 unless a further
// region is used.
struct Region {
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t crc = 0;
  std::uint32_t length = 0;
  std::uint32_t next_start = 0;
};

// bytes points into the caller's records, which must outlive the pieces.
struct Piece {
  std::size_t record;  // for the progress text
  std::uint32_t device_address;
  std::span<const std::uint8_t> bytes;
};

// Records that cross a region's end are split there: the rest begins the next region.
class MainImageLayout {
 public:
  explicit MainImageLayout(const std::vector<ImageRecord>& records) {
    for (std::size_t i = 0; i < records.size() && problem_.empty(); ++i) place(i, records[i]);
    if (problem_.empty() && records.empty()) problem_ = "the image holds no data";
  }

  const std::string& problem() const { return problem_; }
  const std::vector<Piece>& pieces() const { return pieces_; }
  const Region& region(std::size_t n) const { return regions_[n - 1]; }
  // current_ is the 1-based number of the region being filled, and so also the count of regions
  // used.
  std::uint32_t region_count() const { return current_; }
  std::uint32_t bytes() const { return regions_[0].length + regions_[1].length; }

  // The first four fields of each region used, last word first, big-endian.
  std::vector<std::uint8_t> trailer() const {
    std::vector<std::uint32_t> table;
    for (const Region& r : regions_) table.insert(table.end(), {r.crc, r.length, r.next_start, 0});
    std::vector<std::uint8_t> bytes;
    // The test comes before the decrement, so w runs from 3 to 0 for one region and from 7 to 0
    // for two. Region 1's CRC thus lands in the last four bytes before $F0110000 in both cases.
    for (std::size_t w = kRegionTableWords * current_; w-- > 0;)
      for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(table[w] >> shift));
    return bytes;
  }
  // One region puts the table at $F010FFF0, two put it at $F010FFE0, both above region 1's end at
  // $F010FF00.
  std::uint32_t trailer_address() const { return kTrailerTableEnd - 4 * kRegionTableWords * current_; }

 private:
  void place(std::size_t index, const ImageRecord& record) {
    // Only the record's start is tested here; bytes that run over are caught by the region ends
    // below.
    if (record.address >= kImageAddressLimit) {
      problem_ = std::string(kTooBig);
      return;
    }
    std::size_t offset = 0;
    while (offset < record.bytes.size()) {
      const std::uint64_t image_address = std::uint64_t{record.address} + offset;
      Region& r = regions_[current_ - 1];
      // Region 1 has base 0. A record at $7FE00 with $200 bytes gets device address $F010FE00, so
      // its first $100 bytes fill region 1; the rest, from image address $7FF00, sets the new base
      // and starts region 2 at $F0040000.
      const std::uint64_t device = r.start + image_address - base_;
      if (device >= r.end) {
        if (current_ == regions_.size()) {
          problem_ = std::string(kTooBig);
          return;
        }
        r.next_start = regions_[current_].start;
        ++current_;
        base_ = image_address;
        continue;
      }
      // Data must follow directly on what the region already holds, so gaps, overlaps and unsorted
      // records within a region are refused; only then can one CRC and length describe it. Region
      // 1's data begins kImageCheckStart after its start, region 2's right at its start.
      if (device != r.start + (current_ == 1 ? kImageCheckStart : 0) + r.length) {
        problem_ = "the data of region " + std::to_string(current_) + " is not one block from $" +
                   hex_long(r.start + (current_ == 1 ? kImageCheckStart : 0)).str() + " on";
        return;
      }
      const std::size_t take = std::min<std::uint64_t>(record.bytes.size() - offset, r.end - device);
      const auto bytes = std::span(record.bytes).subspan(offset, take);
      pieces_.push_back({index, static_cast<std::uint32_t>(device), bytes});
      r.crc = programmer_crc32(bytes, r.crc);
      r.length += static_cast<std::uint32_t>(take);
      offset += take;
    }
  }

  std::array<Region, 2> regions_{{{0xF0090000, 0xF010FF00}, {0xF0040000, 0xF0090000}}};
  std::uint32_t current_ = 1;
  std::uint64_t base_ = 0;
  std::vector<Piece> pieces_;
  std::string problem_;
};

class PercentProgress {
 public:
  explicit PercentProgress(std::size_t total) : total_(total) { start_record_progress(); }
  // number counts from 1, and 3 of 8 gives 37%. The last record does not wait for a line to be
  // due, and a percentage already shown is not repeated.
  void record(std::size_t number) {
    const bool last = number == total_;
    if (!last && !record_progress_line_due()) return;
    if (last) update_flow_state().progress_counter = 0;
    const std::string text = "Updating main firmware " + std::to_string(number * 100 / total_) + "%";
    if (text != shown_) update_status_line(text);
    shown_ = text;
  }

 private:
  std::size_t total_;
  std::string shown_;
};

// Region 1 is asked for from the check start, where its data begins. With only one region in use,
// the second query has address 0 and length 0 and expects a CRC of 0.
bool regions_read_back(const MainImageLayout& layout) {
  const Region& first = layout.region(1);
  const Region& second = layout.region(2);
  const bool good = sap::get_region_crc(kMainAreaCheckStart, first.length) == first.crc &&
                    sap::get_region_crc(first.next_start, second.length) == second.crc;
  if (!good) debug_log("The main image's regions do not read back as written");
  return good;
}

}  // namespace

// Lays out the loaded records without sending anything. The text is returned as a copy, so it
// outlives the temporary layout and records.
std::string main_image_problem() { return MainImageLayout(image_records()).problem(); }

bool update_programmer_main_image() {
  update_status_line("Looking for update files... ");
  const std::string path = update_flow_state().third.path.str();
  if (const std::string problem = load_programmer_image(path); !problem.empty()) {
    debug_log("Main image " + path + ": " + problem);
    update_status_line(
        "Unable to locate upgrade firmware files or upgrade firmware files support different format.");
    return false;
  }
  update_status_line("Success.");
  const std::vector<ImageRecord> records = image_records();
  // The whole layout is worked out before the unlocking and erasing, so an unfit image leaves the
  // flash as it was.
  const MainImageLayout layout(records);
  if (!layout.problem().empty()) {
    update_status_line(layout.problem() == kTooBig ? std::string(kTooBig)
                                                   : "Firmware image refused: " + layout.problem());
    return false;
  }
  update_status_line("Erasing upgrade firmware block ... ");
  if (!unlock_block(kMainAreaLock)) {
    update_status_line("Can't unlock firmware block.");
    return false;
  }
  if (!erase_firmware_blocks(kFirstImageBlock, kLastImageBlock)) {
    update_status_line("Cant Erase Main Kernel Image firmware block.");
    return false;
  }
  update_status_line("Transmitting firmware to target ... ");
  PercentProgress progress(records.size());
  // No piece has this number, so the first one reports progress; a record split over both regions
  // is counted once.
  std::size_t last_record = records.size();
  for (const Piece& piece : layout.pieces()) {
    if (piece.record != last_record) progress.record(piece.record + 1);
    last_record = piece.record;
    if (!sap::program_firmware_block(piece.device_address, piece.bytes)) {
      update_status_line("Error occured during programming firmware.");
      return false;
    }
  }
  update_status_line("Done.");
  // The table goes in only after the regions read back, so it never describes data that failed the
  // check.
  if (!regions_read_back(layout)) return false;
  if (!sap::program_firmware_block(layout.trailer_address(), layout.trailer())) {
    update_status_line("Failed writing CRC!");
    return false;
  }
  update_status_line("Transferred " + std::to_string(layout.bytes()) + " bytes");
  if (!reset_programmer()) {
    update_status_line("Failure after resetting device.");
    return false;
  }
  return true;
}

}  // namespace kv::probe::probe_detail
