// The ELF file being read, whole in memory, with its byte order. Every read
// and seek is tested against the file's size before it touches a byte: a
// failed test throws ElfRangeError, so no reader of the file can run past
// its image, whatever the file's headers say.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kv/command_exception.h"

namespace kv::elf {

enum class ByteOrder : std::uint8_t { little, big };

// Aborts the read in progress. what() is "Elf Load Error..."; the line for
// the status output is message(), which names the test that failed.
class ElfRangeError : public CommandException {
 public:
  explicit ElfRangeError(std::string message);
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

class ElfFileImage {
 public:
  // Frees any image held, then reads the named file whole. False, and
  // nothing held, when it cannot be opened, does not fit a signed 32-bit
  // size, memory runs out or fewer bytes arrive than its size.
  bool load(const std::string& path);
  // The byte order stays: it describes the last file read.
  void free();

  bool loaded() const { return loaded_; }
  std::int32_t size() const { return size_; }
  // 0 after a load or rewind, -1 while nothing is loaded.
  std::int32_t position() const { return position_; }

  void rewind() { position_ = 0; }
  // To an absolute offset inside the file; the end itself is outside.
  void seek(std::int64_t offset);
  // The next n bytes, position moved past them; a read that ends exactly at
  // the end of the file is allowed.
  std::span<const std::uint8_t> take(std::int64_t n);
  void read(std::span<std::uint8_t> out);
  // The bytes from the position to the end, position unchanged.
  std::span<const std::uint8_t> rest() const;

  ByteOrder byte_order() const { return byte_order_; }
  void set_byte_order(ByteOrder order) { byte_order_ = order; }

 private:
  std::vector<std::uint8_t> bytes_;
  bool loaded_ = false;
  std::int32_t size_ = 0;
  std::int32_t position_ = -1;
  ByteOrder byte_order_ = ByteOrder::little;
};

}  // namespace kv::elf
