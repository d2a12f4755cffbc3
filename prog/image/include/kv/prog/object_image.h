// The object image the host hands over byte by byte: buffered into blocks of
// at most 256 bytes, kept in an object-data list of its own (so a table-key
// search that loads an algorithm file never touches it) and read back as one
// ascending byte stream with the algorithm file's address moves applied.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "kv/dbinfo/object_data_list.h"

namespace kv::prog {

// One MOVE_ADDRESSES= entry: start..end (inclusive) reads at new_base on.
struct MoveEntry {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t new_base = 0;
};

using MoveTable = std::vector<MoveEntry>;

// The first entry holding the address moves it; 0xFFFFFFFF never moves.
bool translate_move_address(const MoveTable& moves, std::uint32_t& address);

class ObjectImage {
 public:
  void add_byte(std::uint32_t address, std::uint8_t value);
  // Stores the open block.
  void close();
  // Drops the stored image, the open block and a store failure with it.
  void reset();

  // A pass starts with rewind; false at the end (address 0xFFFFFFFF, value 0).
  void rewind();
  bool next_byte(std::uint32_t& address, std::uint8_t& value);
  // The bytes of the pass from the next one on that lie at consecutive
  // addresses in one record (one byte when moves may part them); good until
  // the next call.
  bool next_run(std::uint32_t& address, std::span<const std::uint8_t>& bytes);

  // Set once a block could not be stored: the image is incomplete and no
  // command may use it until it is reset.
  bool store_failed() const { return store_failed_; }
  std::uint32_t record_count() const { return record_count_; }
  std::uint32_t byte_count() const { return byte_count_; }
  // All bytes added since start-up, for progress displays.
  std::uint32_t byte_total() const { return byte_total_; }
  void set_byte_total(std::uint32_t total) { byte_total_ = total; }

  void set_move_table(MoveTable moves) { moves_ = std::move(moves); }
  const MoveTable& move_table() const { return moves_; }

 private:
  static constexpr std::int64_t kNoBlock = -1;

  // Moves to the next record while the current one is used up; false at the end.
  bool record_left();

  dbinfo::ObjectDataList records_;
  std::array<std::uint8_t, dbinfo::kMaxObjectBlockBytes> block_{};
  std::uint16_t fill_ = 0;
  std::int64_t next_expected_ = kNoBlock;
  bool store_failed_ = false;
  std::uint32_t record_count_ = 0;
  std::uint32_t byte_count_ = 0;
  std::uint32_t byte_total_ = 0;
  MoveTable moves_;

  bool stream_active_ = false;
  // The pass reads the stored blocks in place.
  const dbinfo::binary_object_record* record_ = nullptr;
  std::uint16_t position_ = 0;
};

// The library's image, behind the three data-storage exports once the
// assembly installs object_image_storage().
ObjectImage& object_image();

}  // namespace kv::prog
