// 32-bit access to the mapped register regions 1, 3 and 4.
#include "kv/parport/kvdrv.h"

namespace kv::parport {
namespace {

// The region table holds plain 32-bit addresses, so each is widened to pointer size before the
// cast. volatile makes every access reach the mapped memory.
volatile std::uint32_t* word_at(std::uint32_t address) {
  return reinterpret_cast<volatile std::uint32_t*>(static_cast<std::uintptr_t>(address));
}

// index counts from 0, so region 4 is entry 3. The table is consulted on each call, so replacing
// its contents redirects later accesses. A zero address means no mapping, and the write is
// dropped.
void write_region(std::size_t index, std::uint32_t value) {
  const std::uint32_t address = kvdrv_regions()[index];
  if (address != 0) *word_at(address) = value;
}

// An unmapped region reads as 0, which a caller cannot tell from a register that holds 0.
std::uint32_t read_region(std::size_t index) {
  const std::uint32_t address = kvdrv_regions()[index];
  return address != 0 ? *word_at(address) : 0;
}

}  // namespace

void kvdrv_write_region1(std::uint32_t value) { write_region(0, value); }
std::uint32_t kvdrv_read_region1() { return read_region(0); }
void kvdrv_write_region3(std::uint32_t value) { write_region(2, value); }
std::uint32_t kvdrv_read_region3() { return read_region(2); }
void kvdrv_write_region4(std::uint32_t value) { write_region(3, value); }
std::uint32_t kvdrv_read_region4() { return read_region(3); }

}  // namespace kv::parport
