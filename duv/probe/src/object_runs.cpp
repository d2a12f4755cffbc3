// The run packer and the record and byte cursor over the object-data list.
#include <array>
#include <vector>

#include "image_reader_state.h"
#include "kv/dbinfo/per_core.h"
#include "kv/probe/firmware_image.h"
#include "kv/unit_state.h"

using kv::dbinfo::get_load_byte_count;
using kv::dbinfo::get_load_record_count;
using kv::dbinfo::kMaxObjectBlockBytes;
using kv::dbinfo::next_object_record;
using kv::dbinfo::PUT_OBJECT_RECORD;
using kv::dbinfo::rewind_object_records;
using kv::dbinfo::set_load_byte_count;
using kv::dbinfo::set_load_record_count;

namespace kv::probe {

static_assert(kObjectRunLength == kMaxObjectBlockBytes, "a run is one block of the object-data list");

namespace probe_detail {

ObjectRunState& object_run_state() {
  static UnitState<ObjectRunState> s;
  return *s;
}

// The record cursor, the current address and the image end address keep their values.
void start_object_runs() {
  auto& s = object_run_state();
  s.run_length = 0;
  s.next_expected.reset();
  s.store_failed = false;
  s.total = 0;
}

}  // namespace probe_detail

using probe_detail::object_run_state;

namespace {

// At the end of the list cursor_valid becomes false, which is what stops next_object_byte.
void take_record_into_cursor() {
  auto& s = object_run_state();
  s.cursor_valid = next_object_record(s.record_address, s.record_length, s.record_bytes);
  s.byte_index = 0;
}

}  // namespace

// Stores nothing by itself; a gap is noticed when the next byte arrives.
void set_object_byte_address(std::uint32_t address) { object_run_state().current_address = address; }

void add_object_byte(std::uint8_t b) {
  auto& s = object_run_state();
  // After bytes at 0x100 and 0x101, a byte for 0x200 differs from the expected 0x102 and closes
  // the run. With no run open, next_expected is empty and the flush has nothing to store.
  if (s.run_length == kObjectRunLength || s.next_expected != s.current_address) flush_object_block();
  // Tested after the flush, which may just have failed; later bytes are then dropped until
  // start_object_runs.
  if (s.store_failed) return;
  s.run[s.run_length++] = b;
  ++s.total;
  ++s.current_address;
  s.next_expected = s.current_address;
  // A run never wraps past the top of the address space.
  if (s.current_address == 0) flush_object_block();
}

// Must also be called after the last byte, or the tail of the data never reaches the list.
void flush_object_block() {
  auto& s = object_run_state();
  if (s.run_length > 0) {
    // Two bytes with 0x102 expected next start at 0x100. A run of four that ends at the top has 0
    // expected, and 0 - 4 wraps to 0xFFFFFFFC.
    const std::uint32_t start = s.next_expected.value_or(0) - s.run_length;
    if (!PUT_OBJECT_RECORD(start, std::span<const std::uint8_t>(s.run.data(), s.run_length)))
      s.store_failed = true;
    set_load_record_count(get_load_record_count() + 1);
    set_load_byte_count(get_load_byte_count() + s.run_length);
  }
  s.run_length = 0;
  s.next_expected.reset();
}

void firmware_rewind_object_data() {
  rewind_object_records();
  auto& s = object_run_state();
  // The next byte comes from the first record, not from the rest of the current one.
  s.cursor_valid = true;
  s.record_length = 0;
  s.byte_index = 0;
}

// Unlike the rewind above, this already takes the first record into the cursor.
void firmware_first_object_record() {
  rewind_object_records();
  take_record_into_cursor();
}

// Moves the same list position that the byte cursor uses, so mixing the two makes next_object_byte
// miss records.
bool firmware_next_object_record(std::uint32_t& address, std::uint16_t& length, ObjectRun& bytes) {
  return next_object_record(address, length, bytes);
}

// The loop also passes over empty records. Past the end each call gives 0xFFFFFFFF, 0 and false
// until the list is rewound.
bool next_object_byte(std::uint32_t& address, std::uint8_t& byte) {
  auto& s = object_run_state();
  while (s.cursor_valid && s.byte_index >= s.record_length) take_record_into_cursor();
  if (!s.cursor_valid) {
    address = 0xFFFFFFFF;
    byte = 0;
    return false;
  }
  address = s.record_address + s.byte_index;
  byte = s.record_bytes[s.byte_index++];
  return true;
}

std::uint32_t get_image_end_address() { return object_run_state().image_end_address; }
void set_image_end_address(std::uint32_t address) { object_run_state().image_end_address = address; }

}  // namespace kv::probe
