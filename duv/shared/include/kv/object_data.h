// The object-data list: blocks of (address, bytes) that loaders and the probe
// firmware image reader store and that the update code walks in address order.
// One list per core; the free functions work on the list of the debug
// information's current core (get_debug_info_core). The store behind them is
// replaceable; the built-in one keeps the blocks in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kv {

class ObjectDataList {
 public:
  virtual ~ObjectDataList() = default;
  // False when the block cannot be stored.
  virtual bool put(std::uint32_t address, std::uint16_t length, const std::uint8_t* bytes) = 0;
  virtual void clear() = 0;
  // Read cursor to the first block, sorting by address first when needed.
  virtual void rewind() = 0;
  // Copies the block at the cursor and advances; false after the last.
  virtual bool next(std::uint32_t& address, std::uint16_t& length, std::uint8_t* bytes) = 0;
  virtual std::uint32_t byte_count() const = 0;

  std::uint32_t load_record_count = 0;
  std::uint32_t load_byte_count = 0;
};

class ObjectDataStore {
 public:
  virtual ~ObjectDataStore() = default;
  virtual ObjectDataList& list_for_core(std::uint32_t core) = 0;
};

class InMemoryObjectDataList final : public ObjectDataList {
 public:
  bool put(std::uint32_t address, std::uint16_t length, const std::uint8_t* bytes) override;
  void clear() override;
  void rewind() override;
  bool next(std::uint32_t& address, std::uint16_t& length, std::uint8_t* bytes) override;
  std::uint32_t byte_count() const override { return byte_count_; }

 private:
  struct Block {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Block> blocks_;
  std::size_t cursor_ = 0;
  bool sorted_ = true;
  std::uint32_t byte_count_ = 0;
};

class InMemoryObjectDataStore final : public ObjectDataStore {
 public:
  ObjectDataList& list_for_core(std::uint32_t core) override;

 private:
  std::map<std::uint32_t, std::unique_ptr<InMemoryObjectDataList>> lists_;
};

// nullptr: the built-in in-memory store again.
void install_object_data_store(ObjectDataStore* store);

bool PUT_OBJECT_RECORD(std::uint32_t address, std::uint16_t length, const std::uint8_t* bytes);
void clear_object_records();
void rewind_object_records();
bool next_object_record(std::uint32_t& address, std::uint16_t& length, std::uint8_t* bytes);
std::uint32_t get_object_byte_count();
std::uint32_t get_load_record_count();
void set_load_record_count(std::uint32_t n);
std::uint32_t get_load_byte_count();
void set_load_byte_count(std::uint32_t n);

}  // namespace kv
