// The memory the cores of a cluster share: regions of host memory every
// core's engine maps in place, word loads and stores for what the model
// does itself, and the code ranges each core's engine must translate again
// because the model (not the engine) wrote there.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kvemu/armv8/cluster_config.h"

namespace kvemu::armv8 {

class SharedRam {
 public:
  // Throws std::invalid_argument for empty or unaligned regions and regions
  // that reach the engines' scratch page at 0xFFFFF000.
  explicit SharedRam(std::vector<MemoryRegion> regions);

  const std::vector<MemoryRegion>& regions() const { return regions_; }
  std::uint8_t* buffer(std::size_t region) { return buffers_[region].data(); }
  // nullptr unless [address, address + size) lies inside one region.
  std::uint8_t* at(std::uint32_t address, std::uint32_t size);
  const std::uint8_t* at(std::uint32_t address, std::uint32_t size) const;
  // Word-aligned only.
  bool load_word(std::uint32_t address, std::uint32_t& value) const;
  bool store_word(std::uint32_t address, std::uint32_t value);
  bool load(std::uint32_t address, std::span<const std::uint8_t> bytes);
  bool peek(std::uint32_t address, std::span<std::uint8_t> bytes) const;

  // Each engine registers once and takes the range written since it last asked.
  std::size_t add_watcher();
  struct Range {
    std::uint32_t begin = 0xFFFFFFFFu;
    std::uint32_t end = 0;
    bool empty() const { return begin >= end; }
  };
  Range take_changed(std::size_t watcher);

 private:
  void changed(std::uint32_t begin, std::uint32_t end);

  std::vector<MemoryRegion> regions_;
  std::vector<std::vector<std::uint8_t>> buffers_;
  std::vector<Range> changed_;
};

// Where EDITR instructions run: a page outside every RAM region.
inline constexpr std::uint32_t kScratchPage = 0xFFFFF000;
inline constexpr std::uint32_t kBlock = 0x1000;

}  // namespace kvemu::armv8
