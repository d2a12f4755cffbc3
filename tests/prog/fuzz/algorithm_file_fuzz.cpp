// Algorithm files come from device packs: any text reads into the tables
// within their capacities, and a line the readers take stays within what
// its fields can hold.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kv/prog/algo/algorithm_file.h"
#include "kv/prog/algo/code_line.h"
#include "kv/prog/algo/header_reader.h"
#include "kv/prog/algo/user_function_reader.h"

// Splits the input into lines and offers each line to all three readers, whatever kind of line it
// is. The header and user function results build up over the whole input, so their capacities are
// checked after the loop, while line and record lengths are checked inside it. A broken limit
// traps, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kv::prog::algo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  HeaderRead header;
  // The parity of the input's size picks the setting, so both values get exercised and a saved
  // input replays the same way.
  header.trimming_enabled = (size & 1) != 0;
  UserFunctionRead users;
  for (const std::string& line : split_algorithm_lines(text)) {
    if (line.size() > 255) __builtin_trap();
    read_header_line(line, header);
    read_user_function_line(line, users);
    if (auto record = parse_code_line(line); record && record->data.size() > 255) __builtin_trap();
  }
  const AlgorithmOptions& o = header.options;
  if (o.preserve_ranges.size() > kPreserveRangeCapacity || o.test_values.size() > kTestValueCapacity ||
      o.moves.size() > kMoveCapacity || o.blocking_masks.size() > kBlockingCapacity ||
      o.address_ranges.size() > kAddressRangeCapacity || o.crc_keepout_ranges.size() > kKeepoutCapacity ||
      o.verify_keepout_ranges.size() > kKeepoutCapacity || users.count > kUserFunctionCapacity) {
    __builtin_trap();
  }
  for (const test_value_record& t : o.test_values) {
    if (t.message_length > sizeof t.message || t.kind > comptypeByteWithAccess) __builtin_trap();
  }
  return 0;
}
