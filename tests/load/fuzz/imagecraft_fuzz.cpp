// ImageCraft debug files: the reader must take any text, and end with an
// error rather than load half a file.
#include <cstddef>
#include <cstdint>

#include "kv/dbinfo/per_core.h"
#include "load_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::load::fuzzing::load_object_file(data, size, "dbg");
  // Debug information only: no object data.
  if (kv::dbinfo::first_object_record() != nullptr &&
      kv::dbinfo::get_debug_file_format() == kv::dbinfo::debug_file_format::IMAGECRAFT)
    __builtin_trap();
  return 0;
}
