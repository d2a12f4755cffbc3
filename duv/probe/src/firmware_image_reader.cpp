// Reading a stored image into the object-data list.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>

#include "image_reader_state.h"
#include "kv/dbinfo/per_core.h"
#include "kv/host_services.h"
#include "kv/probe/firmware_image.h"
#include "kv/probe/srecord_line.h"
#include "kv/trace_log.h"

using kv::dbinfo::clear_object_records;

namespace kv::probe {
namespace {

using probe_detail::object_run_state;

// The longest S-record line is 514 characters; anything far longer is no record.
constexpr std::size_t kMaxLineLength = 1024;
constexpr std::size_t kReadChunk = 64 * 1024;

class ImageFile {
 public:
  // Not blocking: a FIFO under an image's name must not hang the open.
  explicit ImageFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~ImageFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  bool is_regular_file() const {
    struct stat st {};
    return fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  }
  // The next stored byte; false at the end of the file or on a read error.
  bool next(std::uint8_t& b) {
    if (position_ == filled_ && !refill()) return false;
    b = buffer_[position_++];
    return true;
  }
  bool read_failed() const { return read_failed_; }

 private:
  bool refill() {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0) read_failed_ = true;
    position_ = 0;
    filled_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    return filled_ > 0;
  }

  int fd_;
  std::array<std::uint8_t, kReadChunk> buffer_{};
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool read_failed_ = false;
};

// Record text, stored scrambled or (an ordinary S-record file) in clear.
class ImageReader {
 public:
  ImageReader(ImageFile& file, std::optional<ImageMode> scrambled) : file_(file) {
    if (scrambled) descrambler_.emplace(*scrambled);
  }

  // False at the end of the file with nothing read.
  bool read_line(std::string& line) {
    line.clear();
    bool any = false;
    std::uint8_t stored = 0;
    while (file_.next(stored)) {
      any = true;
      const std::uint8_t c = descrambler_ ? descrambler_->next(stored) : stored;
      if (c == '\n') return true;
      if (c == '\r') continue;
      if (line.size() <= kMaxLineLength) line.push_back(static_cast<char>(c));
    }
    return any && !line.empty();
  }

 private:
  ImageFile& file_;
  std::optional<ImageDescrambler> descrambler_;
};

std::string line_error(std::uint32_t line, std::string_view text) {
  return "line " + std::to_string(line) + ": " + std::string(text);
}

bool banner_matches(ImageFile& file) {
  for (const char expected : kImageBanner) {
    std::uint8_t b = 0;
    if (!file.next(b) || b != static_cast<std::uint8_t>(expected)) return false;
  }
  return true;
}

void store_record(const SRecordLine& record) {
  set_object_byte_address(record.address);
  for (std::uint32_t i = 0; i < record.length; ++i) add_object_byte(record.data[i]);
}

// An image is whole only when its last record is a termination record, and
// a count record, where there is one, counts the data lines before it: a
// file cut short must never pass for a complete image.
class RecordSequence {
 public:
  // The error of this record in its place; empty when it is acceptable.
  std::string take(SRecordStatus status, const SRecordLine& record) {
    if (terminated_) return "a record after the termination record";
    if (status == SRecordStatus::data) ++data_lines_;
    if (status == SRecordStatus::termination) terminated_ = true;
    if (status == SRecordStatus::count && record.address != data_lines_)
      return "the count record gives " + std::to_string(record.address) + " data records, the image has " +
             std::to_string(data_lines_);
    return {};
  }
  bool terminated() const { return terminated_; }

 private:
  std::uint32_t data_lines_ = 0;
  bool terminated_ = false;
};

// The error of a read that ended early; empty when the whole file loaded.
std::string read_records(ImageFile& file, std::optional<ImageMode> scrambled) {
  if (scrambled && !banner_matches(file)) {
    object_run_state().banner_missing = true;
    return "the file does not begin with the image banner";
  }
  ImageReader reader(file, scrambled);
  std::string text;
  text.reserve(kMaxLineLength + 1);
  SRecordLine record;
  RecordSequence sequence;
  for (std::uint32_t number = 1; reader.read_line(text); ++number) {
    if (text.size() > kMaxLineLength) return line_error(number, "line too long");
    const SRecordStatus status = parse_srecord_line(text, record);
    if (srecord_line_invalid(status)) return line_error(number, srecord_status_text(status));
    if (status != SRecordStatus::skipped) {
      if (const std::string error = sequence.take(status, record); !error.empty())
        return line_error(number, error);
    }
    if (status == SRecordStatus::data) store_record(record);
    if (object_run_state().store_failed) return line_error(number, "the object-data list refused a block");
    if (key_pressed()) {
      read_extended_key();
      return line_error(number, "stopped by an abort request");
    }
  }
  if (file.read_failed()) return "the file could not be read to its end";
  if (!sequence.terminated()) return "no termination record (S7, S8 or S9) at the end: the file is cut short";
  flush_object_block();
  if (object_run_state().store_failed) return "the object-data list refused a block";
  return {};
}

// A stored image, or with no mode a file of S-record text in clear.
bool load_record_file(std::string_view path, std::optional<ImageMode> scrambled) {
  clear_object_records();
  auto& s = object_run_state();
  s.last_error.clear();
  s.banner_missing = false;
  probe_detail::start_object_runs();
  const std::string name(path);
  if (!valid_file_exists(path)) {
    s.last_error = "no such image file";
  } else if (ImageFile file(name); !file.is_regular_file()) {
    s.last_error = "not a regular file";
  } else {
    s.last_error = read_records(file, scrambled);
  }
  if (!s.last_error.empty()) {
    debug_log("Image " + name + " refused: " + s.last_error);
    clear_object_records();
    s.run_length = 0;
    s.next_expected.reset();
    s.cursor_valid = false;
    return false;
  }
  firmware_first_object_record();
  return true;
}

}  // namespace

const std::string& last_image_error() { return object_run_state().last_error; }
bool last_image_lacked_banner() { return object_run_state().banner_missing; }

bool load_firmware_image(std::string_view path) { return load_image_file(path, ImageMode::plain); }
bool load_image_file(std::string_view path, ImageMode mode) { return load_record_file(path, mode); }
bool load_srecord_text_file(std::string_view path) { return load_record_file(path, std::nullopt); }

}  // namespace kv::probe
