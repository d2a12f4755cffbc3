// The two file formats: every byte of a binary file from the start
// address; the data of S1, S2 and S3 records at their address plus the
// offset (other records are not looked at). A record that is malformed,
// fails its checksum or reaches beyond the 64 KB space stops the load after
// what came before it was flushed.
#include <cctype>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "command_support.h"
#include "image_file_reader.h"
#include "kv/host_services.h"
#include "kv/unitwin/image_loader.h"

namespace kv::unitwin {

using namespace command_detail;

namespace {

constexpr std::size_t kMaxLineLength = 255;
constexpr std::uint64_t kTargetSpace = 0x10000;

// Only hex digits: the number conversion would also take a sign or blanks,
// and S3 addresses need all 32 bits.
std::optional<std::uint32_t> hex_field(const std::string& line, std::size_t at, std::size_t digits) {
  if (at + digits > line.size()) return std::nullopt;
  const char* first = line.data() + at;
  const char* last = first + digits;
  for (const char* c = first; c != last; ++c)
    if (std::isxdigit(static_cast<unsigned char>(*c)) == 0) return std::nullopt;
  std::uint32_t value = 0;
  std::from_chars(first, last, value, 16);
  return value;
}

// Why a record cannot be loaded; empty when it was loaded or carries no data.
std::string load_record(const std::string& line, std::uint32_t offset) {
  if (line.size() < 2 || line[0] != 'S' || line[1] < '1' || line[1] > '3') return {};
  const std::size_t address_bytes = static_cast<std::size_t>(line[1] - '0' + 1);
  const std::optional<std::uint32_t> count = hex_field(line, 2, 2);
  const std::optional<std::uint32_t> address = hex_field(line, 4, 2 * address_bytes);
  if (!count || !address || *count < address_bytes + 1) return "a malformed record";
  const std::size_t data_bytes = *count - address_bytes - 1;
  std::vector<std::uint8_t> data;
  std::uint32_t sum = *count;
  for (std::size_t k = 0; k < address_bytes; ++k) sum += *address >> (8 * k);
  for (std::size_t k = 0; k <= data_bytes; ++k) {
    const std::optional<std::uint32_t> b = hex_field(line, 4 + 2 * address_bytes + 2 * k, 2);
    if (!b) return "a malformed record";
    sum += *b;
    if (k < data_bytes) data.push_back(static_cast<std::uint8_t>(*b));
  }
  // A damaged record must not reach the target's memory.
  if ((sum & 0xFF) != 0xFF) return "a record with a bad checksum";
  // 32-bit addresses would alias into the 64 KB space.
  const std::uint64_t first = static_cast<std::uint64_t>(*address) + offset;
  if (first + data.size() > kTargetSpace) return "a record beyond the 64 KB target space";
  set_image_address(static_cast<std::uint32_t>(first));
  for (std::uint8_t b : data) put_image_byte(b);
  return {};
}

void refuse_load(std::string_view path, const std::string& why, std::size_t line_number) {
  const std::string text =
      "LOAD STOPPED: " + why + " in line " + std::to_string(line_number) + " of " + std::string(path);
  log_line(text);
  write_status_line(text);
}

bool refuse_file(std::string_view path, const std::string& why) {
  log_line("LOAD REFUSED: " + std::string(path) + " is " + why);
  return false;
}

}  // namespace

bool load_srec_file(std::string_view path, std::uint32_t address_offset) {
  log_command("LOAD_SREC_FILE(" + std::string(path) + ",$" + hex(address_offset, 8) + ")");
  ImageFileReader file(path);
  if (!file.is_open()) return refuse_file(path, file.refusal());
  reset_image_combiner();
  std::string line;
  std::string why;
  std::size_t line_number = 0;
  while (why.empty() && file.read_line(line, kMaxLineLength)) {
    ++line_number;
    why = load_record(line, address_offset);
  }
  flush_image_bytes();
  if (!why.empty()) refuse_load(path, why, line_number);
  return why.empty() && !file.read_failed();
}

// The whole image is read before the first write: a file that grows or
// whose size reads wrong still cannot run past the 64 KB space.
bool load_bin_file(std::string_view path, std::uint32_t start_address) {
  log_command("LOAD_BIN_FILE(" + std::string(path) + ",$" + hex(start_address, 8) + ")");
  ImageFileReader file(path);
  if (!file.is_open()) return refuse_file(path, file.refusal());
  const std::size_t room = start_address < kTargetSpace ? kTargetSpace - start_address : 0;
  const std::optional<std::vector<std::uint8_t>> image = file.read_all(room);
  if (!image) {
    refuse_load(path, file.read_failed() ? "a read error" : "an image beyond the 64 KB target space", 0);
    return false;
  }
  reset_image_combiner();
  set_image_address(start_address);
  for (std::uint8_t b : *image) put_image_byte(b);
  flush_image_bytes();
  return true;
}

}  // namespace kv::unitwin
