#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::disasm::oracle {

// Words of one A32 encoding group: fixed bits from one of the patterns, the
// other bits drawn from a seeded generator.
struct EncodingPattern {
  std::uint32_t mask;
  std::uint32_t value;
  bool (*accept)(std::uint32_t word) = nullptr;
};

struct EncodingGroup {
  const char* name;
  std::vector<EncodingPattern> patterns;
  bool (*accept)(std::uint32_t word) = nullptr;
  bool conditional = true;  // draw a condition (mostly AL) for the top four bits
};

const std::vector<EncodingGroup>& a32_encoding_groups();

// `count` words of the group, the same for the same seed.
std::vector<std::uint32_t> generate_words(const EncodingGroup& group, std::size_t count, std::uint32_t seed);

}  // namespace kv::disasm::oracle
