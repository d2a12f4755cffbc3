// What a MEM-AP reaches: the target's memory and memory-mapped debug
// registers. SparseMemory serves plain tests; a core model (running real code)
// implements the same interface to put its memory and debug registers behind the AP.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace kvemu::arm {

class DebugBus {
 public:
  virtual ~DebugBus() = default;
  // size 1, 2 or 4 at an address aligned to it; the value sits in the low
  // bits. FALSE: the access faulted on the bus.
  virtual bool read(std::uint32_t address, unsigned size, std::uint32_t& value) = 0;
  virtual bool write(std::uint32_t address, unsigned size, std::uint32_t value) = 0;
};

// Byte-addressed memory that reads 0 where nothing was written, with ranges
// whose accesses fault.
class SparseMemory : public DebugBus {
 public:
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override;
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override;

  // Both ends inclusive.
  void add_fault_range(std::uint32_t first, std::uint32_t last);
  void clear_fault_ranges() { faults_.clear(); }
  bool faults(std::uint32_t address, unsigned size) const;

  std::uint8_t byte(std::uint32_t address) const;
  void set_byte(std::uint32_t address, std::uint8_t value) { bytes_[address] = value; }
  std::uint32_t word(std::uint32_t address) const;
  void set_word(std::uint32_t address, std::uint32_t value);
  std::size_t accesses() const { return accesses_; }

 private:
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
  };
  std::map<std::uint32_t, std::uint8_t> bytes_;
  std::vector<Range> faults_;
  std::size_t accesses_ = 0;
};

}  // namespace kvemu::arm
