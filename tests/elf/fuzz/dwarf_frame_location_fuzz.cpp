// Call-frame sections and location expressions as a corrupt file may hold
// them: the CFI reader and interpreter must read nothing outside the file
// and end every run; the stack machine must end every expression, and a
// failed one must give no value. The first byte picks the byte order and
// the push-initial flag, the second the address size; the rest is both the
// ".debug_frame" section and the expression.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "kv/dbinfo/debug_target_memory.h"
#include "kv/elf/dwarf_frame.h"
#include "kv/elf/dwarf_location.h"
#include "kv/elf/elf_reader.h"
#include "kv/host_settings.h"

namespace {

using namespace kv::elf;

constexpr std::size_t kHeader = 2;

// Each byte reads its address + 1; one page reads nothing.
class FuzzMemory final : public kv::dbinfo::DebugTargetMemory {
 public:
  std::uint16_t read_byte(std::uint32_t a) override {
    return (a & 0xFFFFF000u) == 0x3000 ? kv::dbinfo::kUnreadableByte : static_cast<std::uint8_t>(a + 1);
  }
  std::uint16_t read_word(std::uint32_t a) override { return static_cast<std::uint16_t>(read_long(a)); }
  std::uint32_t read_long(std::uint32_t a) override {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
      const std::uint16_t byte = read_byte(a + i);
      if (byte == kv::dbinfo::kUnreadableByte) return 0;
      value |= std::uint32_t{byte} << (8 * i);
    }
    return value;
  }
};

void interpret_frames(ElfReader& r, std::uint32_t size) {
  CallFrameTable table;
  try {
    table.read_debug_frame(r, 0, size);
  } catch (const ElfRangeError&) {
    return;
  }
  const std::size_t count = std::min<std::size_t>(table.fde_count(), 64);
  for (std::size_t i = 0; i < count; ++i) {
    const frame_CIE_FDE_type& fde = table.fde_table()[i];
    for (std::uint64_t a : {fde.initial_location, fde.initial_location + fde.address_range / 2,
                            fde.initial_location + fde.address_range - 1}) {
      const auto row = table.frame_row(a);
      if (row && row->row_location > a) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size <= kHeader || size > 1 << 16) return 0;
  const std::span<const std::uint8_t> rest(data + kHeader, size - kHeader);
  static const std::string path = kv::get_temp_directory() + "kvframe-fuzz-" + std::to_string(::getpid());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(rest.data(), 1, rest.size(), file);
  std::fclose(file);
  ElfReader& r = elf_reader();
  if (!r.image.load(path)) return 0;
  r.image.set_byte_order((data[0] & 1) != 0 ? ByteOrder::big : ByteOrder::little);
  interpret_frames(r, static_cast<std::uint32_t>(rest.size()));

  FuzzMemory memory;
  kv::dbinfo::ScopedDebugTargetMemory installed(memory);
  const ExpressionResult result =
      evaluate_dwarf_expression(rest, data[1], 0x1000, (data[0] & 2) != 0, 0x2000);
  if (!result.ok() && result.value != 0) __builtin_trap();
  r.image.free();
  return 0;
}
