// The object-data list of each core, kept in memory until the debug
// information database provides its own store.
#include "kv/object_data.h"
#include "kv/current_core.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kv/host_services.h"
#include "kv/unit_state.h"

namespace kv {
namespace {

// The installed store is a plain pointer that is not deleted here; while it is null, the built-in
// store serves the calls.
struct ObjectDataState {
  ObjectDataStore* installed = nullptr;
  InMemoryObjectDataStore built_in;
};

ObjectDataState& state() {
  static UnitState<ObjectDataState> s;
  return *s;
}

// Store and core are looked up again on each call. A rewind and the reads that follow it must
// therefore run with the same core and store selected, or they reach different lists.
ObjectDataList& current_list() {
  ObjectDataState& s = state();
  ObjectDataStore& store = s.installed != nullptr ? *s.installed : s.built_in;
  return store.list_for_core(get_debug_info_core());
}

}  // namespace

bool InMemoryObjectDataList::put(std::uint32_t address, std::uint16_t length, const std::uint8_t* bytes) {
  // A null pointer is accepted with length 0 and stores an empty block.
  if (bytes == nullptr && length != 0) return false;
  try {
    Block block{address, std::vector<std::uint8_t>(bytes, bytes + length)};
    // Comparing with the last block alone is enough to notice the first break in order: after
    // 0x100 and 0x200, a put at 0x150 clears the flag. Sorting waits for the next rewind.
    if (!blocks_.empty() && address < blocks_.back().address) sorted_ = false;
    blocks_.push_back(std::move(block));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Counted only once the block is stored, so a put that runs out of memory leaves the total as it
  // was.
  byte_count_ += length;
  return true;
}

// Resets blocks, cursor, order flag and byte count together; the load record and load byte counts
// keep their values.
void InMemoryObjectDataList::clear() {
  blocks_.clear();
  cursor_ = 0;
  sorted_ = true;
  byte_count_ = 0;
}

void InMemoryObjectDataList::rewind() {
  if (!sorted_) {
    // A stable sort keeps blocks with equal addresses in the order they were put, so a later put
    // to the same address is also read later.
    std::stable_sort(blocks_.begin(), blocks_.end(),
                     [](const Block& a, const Block& b) { return a.address < b.address; });
    sorted_ = true;
  }
  cursor_ = 0;
}

// The caller's buffer must hold a whole block, up to 65535 bytes, as no size is passed in. At the
// end of the list the outputs stay untouched. Without a rewind after the puts, blocks come in put
// order.
bool InMemoryObjectDataList::next(std::uint32_t& address, std::uint16_t& length, std::uint8_t* bytes) {
  if (cursor_ >= blocks_.size()) return false;
  const Block& block = blocks_[cursor_++];
  address = block.address;
  length = static_cast<std::uint16_t>(block.bytes.size());
  // An empty vector may return a null data pointer, which memcpy must not get even for zero bytes.
  if (!block.bytes.empty()) std::memcpy(bytes, block.bytes.data(), block.bytes.size());
  return true;
}

ObjectDataList& InMemoryObjectDataStore::list_for_core(std::uint32_t core) {
  // The first use of a core creates its list. The list sits behind a pointer, so references handed
  // out stay valid when other cores are added.
  std::unique_ptr<InMemoryObjectDataList>& list = lists_[core];
  if (!list) list = std::make_unique<InMemoryObjectDataList>();
  return *list;
}

void install_object_data_store(ObjectDataStore* store) { state().installed = store; }

bool PUT_OBJECT_RECORD(std::uint32_t address, std::uint16_t length, const std::uint8_t* bytes) {
  return current_list().put(address, length, bytes);
}
void clear_object_records() { current_list().clear(); }
void rewind_object_records() { current_list().rewind(); }
bool next_object_record(std::uint32_t& address, std::uint16_t& length, std::uint8_t* bytes) {
  return current_list().next(address, length, bytes);
}
std::uint32_t get_object_byte_count() { return current_list().byte_count(); }
std::uint32_t get_load_record_count() { return current_list().load_record_count; }
void set_load_record_count(std::uint32_t n) { current_list().load_record_count = n; }
std::uint32_t get_load_byte_count() { return current_list().load_byte_count; }
void set_load_byte_count(std::uint32_t n) { current_list().load_byte_count = n; }

}  // namespace kv
