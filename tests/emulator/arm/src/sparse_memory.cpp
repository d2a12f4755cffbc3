/*
 * Models byte-addressed, little-endian memory that reads 0 where nothing was written and refuses
 * accesses overlapping a fault range.
 */
#include "kvemu/arm/debug_bus.h"

namespace kvemu::arm {

bool SparseMemory::faults(std::uint32_t address, unsigned size) const {
  // The last byte counts too: a 4-byte access at 0x0FFE ends at 0x1001 and hits a range starting
  // at 0x1000.
  const std::uint32_t last = address + (size - 1);
  for (const Range& r : faults_)
    if (address <= r.last && last >= r.first) return true;
  return false;
}

void SparseMemory::add_fault_range(std::uint32_t first, std::uint32_t last) {
  faults_.push_back({first, last});
}

std::uint8_t SparseMemory::byte(std::uint32_t address) const {
  const auto it = bytes_.find(address);
  return it == bytes_.end() ? 0 : it->second;
}

std::uint32_t SparseMemory::word(std::uint32_t address) const {
  std::uint32_t v = 0;
  for (unsigned k = 0; k < 4; ++k) v |= std::uint32_t{byte(address + k)} << (8 * k);
  return v;
}

// Like word(), this bypasses the fault check and the access count that read() and write() apply.
void SparseMemory::set_word(std::uint32_t address, std::uint32_t value) {
  for (unsigned k = 0; k < 4; ++k) set_byte(address + k, static_cast<std::uint8_t>(value >> (8 * k)));
}

bool SparseMemory::read(std::uint32_t address, unsigned size, std::uint32_t& value) {
  ++accesses_;
  // A refused access has already been counted, and value keeps what the caller had in it.
  if (faults(address, size)) return false;
  value = 0;
  for (unsigned k = 0; k < size; ++k) value |= std::uint32_t{byte(address + k)} << (8 * k);
  return true;
}

bool SparseMemory::write(std::uint32_t address, unsigned size, std::uint32_t value) {
  ++accesses_;
  // Checked before the first byte is stored, so a refused write changes nothing.
  if (faults(address, size)) return false;
  for (unsigned k = 0; k < size; ++k) set_byte(address + k, static_cast<std::uint8_t>(value >> (8 * k)));
  return true;
}

}  // namespace kvemu::arm
