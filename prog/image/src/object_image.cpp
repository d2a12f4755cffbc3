#include "kv/prog/object_image.h"

#include <span>

#include "kv/unit_state.h"

namespace kv::prog {

bool translate_move_address(const MoveTable& moves, std::uint32_t& address) {
  if (address == 0xFFFFFFFFu) return false;
  for (const MoveEntry& entry : moves) {
    if (entry.start <= address && address <= entry.end) {
      // With start 0x8000 and new_base 0x100, address 0x8010 becomes 0x110.
      address = address - entry.start + entry.new_base;
      return true;
    }
  }
  return false;
}

void ObjectImage::add_byte(std::uint32_t address, std::uint8_t value) {
  // The 64-bit expectation lets -1 match no address, and after 0xFFFFFFFF it is 0x100000000, so a
  // wrap to 0 opens a new block.
  if (fill_ == block_.size() || next_expected_ != static_cast<std::int64_t>(address)) close();
  if (store_failed_) return;
  block_[fill_++] = value;
  ++byte_count_;
  ++byte_total_;
  next_expected_ = static_cast<std::int64_t>(address) + 1;
}

void ObjectImage::close() {
  if (fill_ > 0) {
    // Four bytes from 0x100 leave 0x104 expected, and 0x104 - 4 gives the start back.
    const auto start = static_cast<std::uint32_t>(next_expected_ - fill_);
    if (records_.put(start, std::span<const std::uint8_t>(block_.data(), fill_))) {
      ++record_count_;
    } else {
      store_failed_ = true;
    }
  }
  fill_ = 0;
  next_expected_ = kNoBlock;
}

void ObjectImage::reset() {
  records_.clear();
  fill_ = 0;
  next_expected_ = kNoBlock;
  store_failed_ = false;
  stream_active_ = false;
  record_ = nullptr;
  record_count_ = 0;
  byte_count_ = 0;
}

void ObjectImage::rewind() {
  position_ = 0;
  record_ = records_.first();
  stream_active_ = record_ != nullptr;
}

bool ObjectImage::record_left() {
  while (stream_active_ && position_ >= record_->length()) {
    position_ = 0;
    record_ = record_->next;
    stream_active_ = record_ != nullptr;
  }
  return stream_active_;
}

bool ObjectImage::next_byte(std::uint32_t& address, std::uint8_t& value) {
  if (!record_left()) {
    address = 0xFFFFFFFFu;
    value = 0;
    return false;
  }
  address = record_->address + position_;
  value = record_->data[position_++];
  translate_move_address(moves_, address);
  return true;
}

bool ObjectImage::next_run(std::uint32_t& address, std::span<const std::uint8_t>& bytes) {
  if (!moves_.empty()) {
    std::uint8_t value = 0;
    const bool more = next_byte(address, value);
    bytes = more ? std::span<const std::uint8_t>(&record_->data[position_ - 1], 1)
                 : std::span<const std::uint8_t>();
    return more;
  }
  if (!record_left()) {
    address = 0xFFFFFFFFu;
    bytes = {};
    return false;
  }
  address = record_->address + position_;
  bytes = std::span<const std::uint8_t>(record_->data.data() + position_, record_->length() - position_);
  position_ = record_->length();
  return true;
}

ObjectImage& object_image() {
  static UnitState<ObjectImage> s;
  return *s;
}

}  // namespace kv::prog
