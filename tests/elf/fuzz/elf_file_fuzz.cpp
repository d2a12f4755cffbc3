// ELF files from users and build tools: the reader must take any bytes, read
// nothing outside them, and refuse a corrupt file before it stages a block.
#include <cstddef>
#include <cstdint>

#include "kv/dbinfo/per_core.h"
#include "load_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool loaded = kv::load::fuzzing::load_object_file(data, size, "elf");
  if (!loaded && kv::dbinfo::get_object_byte_count() != 0) __builtin_trap();
  return 0;
}
