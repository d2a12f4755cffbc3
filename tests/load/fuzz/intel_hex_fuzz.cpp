// Intel HEX text from users and build tools: the reader must take any bytes,
// and refuse bad records rather than load them.
#include <cstddef>
#include <cstdint>

#include "load_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::load::fuzzing::load_as_file(data, size, "hex");
  return 0;
}
