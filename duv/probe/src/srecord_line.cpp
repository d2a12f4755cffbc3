// Decoding one S-record line.
#include "kv/probe/srecord_line.h"

namespace kv::probe {
namespace {

// Reads digits from a line, left to right; the first invalid digit or the
// end of the line is kept so that a run of reads needs one check.
class DigitCursor {
 public:
  DigitCursor(std::string_view line, std::size_t position) : line_(line), position_(position) {}

  // The two digits are read in separate statements because the order of the reads matters: the
  // high half comes first. After a failure the value means nothing, so failed() must be asked
  // before it is used.
  std::uint8_t byte() {
    const int high = digit();
    const int low = digit();
    return static_cast<std::uint8_t>(high << 4 | low);
  }
  bool failed() const { return failed_; }
  bool short_line() const { return short_; }
  std::size_t position() const { return position_; }

 private:
  int digit() {
    if (position_ >= line_.size()) {
      // Running off the end sets both flags, so short_line() implies failed(). Callers ask
      // short_line() first to tell a truncated line from an invalid digit.
      failed_ = short_ = true;
      return 0;
    }
    const int v = srecord_digit_value(line_[position_++]);
    if (v < 0) failed_ = true;
    return v < 0 ? 0 : v;
  }

  std::string_view line_;
  std::size_t position_;
  bool failed_ = false;
  bool short_ = false;
};

constexpr std::size_t kCountPosition = 2;

// Address bytes by record type; 0 for the types that are skipped.
constexpr std::uint32_t kAddressBytes[10] = {0, 2, 3, 4, 0, 2, 3, 4, 3, 2};

// Types 0 and 4 never get here, because their zero entry in kAddressBytes makes the parser skip
// them. That leaves 1 to 3 as data, 5 and 6 as count, and 7 to 9 as termination.
SRecordStatus status_of_type(int type) {
  if (type <= 3) return SRecordStatus::data;
  return type <= 6 ? SRecordStatus::count : SRecordStatus::termination;
}

bool only_blanks(std::string_view rest) {
  for (const char c : rest)
    if (c != ' ' && c != '\t') return false;
  return true;
}

}  // namespace

int srecord_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // The letters G to P are a second digit set for 0 to 15, so "HK" reads as 0x14, just as "14"
  // does.
  if (c >= 'G' && c <= 'P') return c - 'G';
  return -1;
}

// In "S1051000AABB85" the count 5 covers two address bytes, two data bytes and the checksum. The
// record is filled while the line is read, so its fields are valid only when the status is data,
// count or termination.
SRecordStatus parse_srecord_line(std::string_view line, SRecordLine& record) {
  if (line.size() < 2 || line[0] != 'S') return SRecordStatus::skipped;
  const int type = srecord_digit_value(line[1]);
  if (type < 0 || type > 9) return SRecordStatus::bad_type;
  const std::uint32_t address_bytes = kAddressBytes[type];
  if (address_bytes == 0) return SRecordStatus::skipped;
  record.type = static_cast<std::uint8_t>(type);

  DigitCursor cursor(line, kCountPosition);
  const std::uint8_t count = cursor.byte();
  if (cursor.failed()) return cursor.short_line() ? SRecordStatus::bad_length : SRecordStatus::bad_count;
  // The count includes the address and the checksum. Without this check the subtraction that gives
  // record.length would wrap for a small count.
  if (count < address_bytes + 1) return SRecordStatus::bad_count;
  const SRecordStatus kind = status_of_type(type);
  // Count and termination records carry no data bytes, so their count must match exactly.
  if (kind != SRecordStatus::data && count != address_bytes + 1) return SRecordStatus::bad_count;

  std::uint32_t sum = count;
  std::uint32_t address = 0;
  for (std::uint32_t i = 0; i < address_bytes; ++i) {
    const std::uint8_t b = cursor.byte();
    address = address << 8 | b;
    sum += b;
  }
  if (cursor.short_line()) return SRecordStatus::bad_length;
  if (cursor.failed()) return SRecordStatus::bad_address;
  record.address = address;

  // At most 252, reached with count 255 and a two-byte address.
  record.length = static_cast<std::uint8_t>(count - address_bytes - 1);
  // Data running past the top of the 32-bit address space has no address.
  if (record.length > 0 && address + (record.length - 1u) < address) return SRecordStatus::bad_address;
  for (std::uint32_t i = 0; i < record.length; ++i) {
    record.data[i] = cursor.byte();
    sum += record.data[i];
  }
  if (cursor.short_line()) return SRecordStatus::bad_length;
  if (cursor.failed()) return SRecordStatus::bad_data;

  sum += cursor.byte();
  if (cursor.short_line()) return SRecordStatus::bad_length;
  if (cursor.failed()) return SRecordStatus::bad_checksum;
  // The checksum is the complement of the low byte of the sum. In the example above,
  // 05+10+00+AA+BB is 0x17A, and adding 0x85 gives 0x1FF, whose low byte is FF.
  if ((sum & 0xFF) != 0xFF) return SRecordStatus::bad_checksum;
  // Only spaces and tabs may follow the checksum. A carriage return left on the line therefore
  // gives bad_length, so line ends have to be stripped before the call.
  if (!only_blanks(line.substr(cursor.position()))) return SRecordStatus::bad_length;
  return kind;
}

std::string_view srecord_status_text(SRecordStatus status) {
  switch (status) {
    case SRecordStatus::data:
      return "data record";
    case SRecordStatus::count:
      return "count record";
    case SRecordStatus::termination:
      return "termination record";
    case SRecordStatus::skipped:
      return "skipped";
    case SRecordStatus::bad_type:
      return "record type is no digit";
    case SRecordStatus::bad_count:
      return "record count invalid";
    case SRecordStatus::bad_address:
      return "record address invalid";
    case SRecordStatus::bad_data:
      return "record data invalid";
    case SRecordStatus::bad_checksum:
      return "record checksum wrong";
    case SRecordStatus::bad_length:
      return "record length does not match its count";
  }
  return "record invalid";
}

}  // namespace kv::probe
