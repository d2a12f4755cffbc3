// IEEE-695 object modules from other tools and from attackers: the reader
// must take any bytes, end every part, and refuse what it cannot read.
#include <cstddef>
#include <cstdint>

#include "kv/dbinfo/per_core.h"
#include "kv/load/ieee695_module.h"
#include "load_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::load::fuzzing::load_object_file(data, size, "695");
  // Every staged byte stands in the file, but for the bounded repeats of
  // blocks of at most 127 bytes.
  const std::uint64_t bound = size + std::uint64_t{kv::load::kIeee695MaxRepeatedBlocks} * 127;
  if (kv::dbinfo::get_object_byte_count() > bound) __builtin_trap();
  return 0;
}
