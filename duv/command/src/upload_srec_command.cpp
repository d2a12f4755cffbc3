// UPLOAD_SREC start end: a memory range as S-records on the status output
// (and so in the log file), 16 bytes a record. The end record matches the
// widest data record written: S9 after S1, S8 after S2, S7 after S3.
#include <cstdint>
#include <string>
#include <vector>

#include "kv/command/memory_commands.h"
#include "kv/engine/memory_cache.h"
#include "kv/engine/messages.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "memory_display.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMessageOperatorInterrupt = 5;
constexpr std::uint32_t kMessageInvalidMemory = 47;
constexpr std::size_t kBytesPerRecord = 16;

struct RecordKind {
  char data_type;
  char end_type;
  std::uint32_t address_bytes;
};

RecordKind kind_for(std::uint32_t last_address) {
  if (last_address <= 0xFFFF) return {'1', '9', 2};
  if (last_address <= 0xFFFFFF) return {'2', '8', 3};
  return {'3', '7', 4};
}

// Type, count, address, data and the inverted low byte of their sum.
std::string record(char type, std::uint32_t address_bytes, std::uint32_t address,
                   const std::vector<std::uint8_t>& data) {
  const auto count = static_cast<std::uint8_t>(data.size() + address_bytes + 1);
  std::string line = std::string("S") + type + hex_byte(count).str();
  std::uint32_t sum = count;
  for (std::uint32_t i = address_bytes; i-- > 0;) {
    const auto byte = static_cast<std::uint8_t>(address >> (8 * i));
    line += hex_byte(byte).str();
    sum += byte;
  }
  for (const std::uint8_t byte : data) {
    line += hex_byte(byte).str();
    sum += byte;
  }
  return line + hex_byte(static_cast<std::uint8_t>(~sum)).str();
}

class RecordWriter {
 public:
  explicit RecordWriter(std::uint32_t start) : address_(start) {}

  void add(std::uint8_t byte) {
    bytes_.push_back(byte);
    if (bytes_.size() == kBytesPerRecord) write();
  }
  void write() {
    if (bytes_.empty()) return;
    const RecordKind kind = kind_for(address_ + static_cast<std::uint32_t>(bytes_.size()) - 1);
    write_status_line(record(kind.data_type, kind.address_bytes, address_, bytes_));
    if (kind.address_bytes > widest_.address_bytes) widest_ = kind;
    address_ += static_cast<std::uint32_t>(bytes_.size());
    bytes_.clear();
  }
  void write_end() const { write_status_line(record(widest_.end_type, widest_.address_bytes, 0, {})); }

 private:
  std::uint32_t address_;
  std::vector<std::uint8_t> bytes_;
  RecordKind widest_ = kind_for(0);
};

}  // namespace

void upload_srec_command() {
  const std::optional<AddressRange> range = address_range_of_words();
  if (!range) return;
  write_status_line("Uploading S records, Press any key to abort.");
  const FreshCacheStretch fresh_cache;
  RecordWriter records(range->start);
  // 64-bit, so that a range to 0xFFFFFFFF ends there instead of wrapping.
  for (std::uint64_t address = range->start; address <= range->end; ++address) {
    if (key_pressed()) break;
    const std::uint16_t byte = engine::getmem_prim(static_cast<std::uint32_t>(address));
    if (byte >= engine::kUnreadableByte) return engine::show_message(kMessageInvalidMemory);
    records.add(static_cast<std::uint8_t>(byte));
    if (key_pressed()) {
      engine::show_message(kMessageOperatorInterrupt);
      return records.write();
    }
  }
  records.write();
  records.write_end();
  write_status_line("done.");
}

}  // namespace kv::command
