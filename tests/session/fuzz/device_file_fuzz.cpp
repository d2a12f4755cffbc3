// Description and algorithm files come from outside: the device-section
// reader and the algorithm-line reader take any bytes, stay within the
// record's capacities, and never read past a line.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kv/ini_file.h"
#include "kv/session/algorithm_line.h"
#include "kv/session/device_entry.h"

namespace {

// Traps when a count or text length exceeds its capacity, which the fuzzer reports as a crash. The
// listed count is signed, so it is tested for negative values too.
void check_record(const kv::session::DeviceRecord& r) {
  using namespace kv::session;
  if (r.ram_range_count > kMaxRamRanges || r.alternative_algorithm_count > kMaxAlternativeAlgorithms ||
      r.listed_algorithm_count < 0 ||
      r.listed_algorithm_count > static_cast<std::int32_t>(kMaxListedAlgorithms) || r.name.length > 50 ||
      r.in_circuit_debug_library.length > 50 || r.target_description.length > 255) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kv::IniFile file = kv::IniFile::parse(text);
  // Taking the first section's own name lets the reader get past the section lookup for arbitrary
  // input; "dev" serves input without sections.
  const std::string device = file.sections().empty() ? "dev" : file.sections().front().name;
  auto record = std::make_unique<kv::session::DeviceRecord>();
  kv::session::read_device_entry(file, "fuzz.ddf", device, *record);
  check_record(*record);

  std::size_t start = 0;
  // The <= also parses the empty line after a final newline, and empty input once: "a\n" gives "a"
  // and then "". At start == size, substr is still valid and returns an empty view.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const kv::session::AlgorithmLine line =
        kv::session::parse_algorithm_line(text.substr(start, end - start));
    // A line that was not recognised must leave its range end at zero.
    if (line.kind == kv::session::AlgorithmLineKind::other && line.range.end != 0) __builtin_trap();
    start = end + 1;
  }
  return 0;
}
