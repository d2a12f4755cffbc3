/*
 * Keeps each RAM region in a zero-filled host buffer and turns addresses into pointers with at(),
 * which yields nullptr unless the whole range fits in one region. Loads and stores check that
 * pointer first, so a refused access changes nothing. Successful stores then widen the pending
 * range of each registered watcher, which take_changed() hands over and clears. Writes made
 * directly through a pointer from at() or buffer() are not recorded.
 */
#include "shared_ram.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kvemu::armv8 {
namespace {

bool within(MemoryRegion region, std::uint32_t address, std::uint32_t size) {
  // Compares differences rather than address + size, which could wrap past 32 bits.
  return address >= region.base && size <= region.size && address - region.base <= region.size - size;
}

}  // namespace

SharedRam::SharedRam(std::vector<MemoryRegion> regions) : regions_(std::move(regions)) {
  for (const MemoryRegion& region : regions_) {
    // A low bit set in either base or size survives the OR, so one remainder tests both.
    if ((region.base | region.size) % kBlock != 0 || region.size == 0)
      throw std::invalid_argument("memory regions must be non-empty and 4 KiB aligned");
    if (within(region, kScratchPage, kBlock)) throw std::invalid_argument("RAM may not reach 0xFFFFF000");
    // Shares its index with regions_, which at() relies on.
    buffers_.emplace_back(region.size, 0);
  }
}

std::uint8_t* SharedRam::at(std::uint32_t address, std::uint32_t size) {
  return const_cast<std::uint8_t*>(std::as_const(*this).at(address, size));
}

const std::uint8_t* SharedRam::at(std::uint32_t address, std::uint32_t size) const {
  for (std::size_t k = 0; k < regions_.size(); ++k)
    if (within(regions_[k], address, size)) return buffers_[k].data() + (address - regions_[k].base);
  return nullptr;
}

bool SharedRam::load_word(std::uint32_t address, std::uint32_t& value) const {
  const std::uint8_t* b = (address & 3u) == 0 ? at(address, 4) : nullptr;
  if (b == nullptr) return false;
  value = b[0] | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  return true;
}

bool SharedRam::store_word(std::uint32_t address, std::uint32_t value) {
  std::uint8_t* b = (address & 3u) == 0 ? at(address, 4) : nullptr;
  if (b == nullptr) return false;
  for (int k = 0; k < 4; ++k) b[k] = static_cast<std::uint8_t>(value >> (8 * k));
  // The end cannot wrap, because no accepted region reaches 0xFFFFF000.
  changed(address, address + 4);
  return true;
}

bool SharedRam::load(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  const auto size = static_cast<std::uint32_t>(bytes.size());
  std::uint8_t* to = at(address, size);
  if (to == nullptr) return false;
  std::copy(bytes.begin(), bytes.end(), to);
  changed(address, address + size);
  return true;
}

bool SharedRam::peek(std::uint32_t address, std::span<std::uint8_t> bytes) const {
  const std::uint8_t* from = at(address, static_cast<std::uint32_t>(bytes.size()));
  if (from == nullptr) return false;
  std::copy(from, from + bytes.size(), bytes.begin());
  return true;
}

std::size_t SharedRam::add_watcher() {
  changed_.emplace_back();
  return changed_.size() - 1;
}

SharedRam::Range SharedRam::take_changed(std::size_t watcher) { return std::exchange(changed_[watcher], {}); }

void SharedRam::changed(std::uint32_t begin, std::uint32_t end) {
  for (Range& r : changed_) {
    // Keeps one enclosing range: words written at 0x1000 and 0x2000 give 0x1000 to 0x2004,
    // untouched bytes included.
    r.begin = std::min(r.begin, begin);
    r.end = std::max(r.end, end);
  }
}

}  // namespace kvemu::armv8
