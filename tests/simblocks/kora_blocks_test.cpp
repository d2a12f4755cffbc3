// The arithmetic blocks: the build list holds exactly the block set's
// arithmetic blocks in their widths, each declares the ports of its
// operands and result, and each output is its kora.h form's, bit for bit,
// on edge values and a sweep in every width it is built for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "block_test_support.h"
#include "kora_block_table.h"

namespace {

using sftest::KoraBlock;
using sftest::PortBytes;

template <typename T>
PortBytes bytes_of(T value) {
  PortBytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}
PortBytes i16(int16_t value) { return bytes_of(value); }
PortBytes u16(uint16_t value) { return bytes_of(value); }
PortBytes i32(int32_t value) { return bytes_of(value); }

// Values where the forms change their rule: zero, the ends of the range,
// the carries at half and quarter scale, the shift counts at and beyond
// the widths.
std::vector<PortBytes> edge_values(int type_id) {
  std::vector<PortBytes> values;
  switch (type_id) {
    case SF_TYPE_INT16:
      for (int v : {0, 1, -1, 2, -2, 15, -15, 16, -16, 31, -32, 0x2000, 0x4000, -0x4000, 12345, INT16_MAX,
                    INT16_MAX - 1, INT16_MIN, INT16_MIN + 1})
        values.push_back(i16(static_cast<int16_t>(v)));
      break;
    case SF_TYPE_UINT16:
      for (int v : {0, 1, 2, 14, 15, 16, 17, 30, 31, 32, 33, 0x8000, 0xFFFF})
        values.push_back(u16(static_cast<uint16_t>(v)));
      break;
    case SF_TYPE_INT32:
      for (int64_t v : {0LL, 1LL, -1LL, 2LL, 0x8000LL, -0x8000LL, 0xFFFFLL, 0x10000LL, 0x20000000LL,
                        0x40000000LL, -0x40000000LL, 0x7FFF7FFFLL, 0x7FFF8000LL, 123456789LL, 0x7FFFFFFFLL,
                        0x7FFFFFFELL, -0x80000000LL, -0x7FFFFFFFLL})
        values.push_back(i32(static_cast<int32_t>(v)));
      break;
    case SF_TYPE_SINGLE:
      for (float v : {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 0.99999994f, -1.0000001f, 3.0f, 1e-30f, FLT_MIN,
                      FLT_TRUE_MIN, FLT_MAX, -FLT_MAX, INFINITY, -INFINITY, NAN})
        values.push_back(bytes_of(v));
      break;
  }
  return values;
}

// Any value of the type; counts and floats mostly where the forms act.
PortBytes random_value(int type_id, std::mt19937& rng) {
  uint32_t bits = rng();
  switch (type_id) {
    case SF_TYPE_INT16:
      return i16(static_cast<int16_t>(bits % 4 == 0 ? static_cast<int>((bits >> 8) % 80) - 40 : bits >> 16));
    case SF_TYPE_UINT16:
      return u16(static_cast<uint16_t>(bits % 4 == 0 ? bits >> 16 : (bits >> 8) % 40));
    case SF_TYPE_INT32:
      return i32(static_cast<int32_t>(bits));
    default:
      if (bits % 4 == 0) return bytes_of(static_cast<uint32_t>(rng()));
      return bytes_of(std::uniform_real_distribution<float>(-2.0f, 2.0f)(rng));
  }
}

// Every combination of edge values where there are few enough, then
// random operands, each an edge value one time in four.
std::vector<std::vector<PortBytes>> operand_sets(const std::vector<int>& types, std::mt19937& rng) {
  std::vector<std::vector<PortBytes>> edges, sets{{}};
  std::size_t combinations = 1;
  for (int type : types) {
    edges.push_back(edge_values(type));
    combinations *= edges.back().size();
  }
  if (combinations <= 8000) {
    for (const auto& values : edges) {
      std::vector<std::vector<PortBytes>> longer;
      for (const auto& set : sets)
        for (const PortBytes& value : values) {
          longer.push_back(set);
          longer.back().push_back(value);
        }
      sets = std::move(longer);
    }
  } else {
    sets.clear();
  }
  for (int k = 0; k < 5000; ++k) {
    std::vector<PortBytes> set;
    for (std::size_t i = 0; i < types.size(); ++i)
      set.push_back(rng() % 4 == 0 ? edges[i][rng() % edges[i].size()] : random_value(types[i], rng));
    sets.push_back(std::move(set));
  }
  return sets;
}

// Every value of a single 16-bit operand.
std::vector<std::vector<PortBytes>> every_16_bit_value() {
  std::vector<std::vector<PortBytes>> sets;
  for (uint32_t v = 0; v <= 0xFFFF; ++v) sets.push_back({u16(static_cast<uint16_t>(v))});
  return sets;
}

// The operands into the input ports, each of its port's size.
void set_inputs(sfhost::BlockHost& host, const std::vector<PortBytes>& operands) {
  ASSERT_EQ(host.declarations().inputs.size(), operands.size());
  for (std::size_t port = 0; port < operands.size(); ++port) {
    std::vector<unsigned char>& buffer = host.input(static_cast<int>(port));
    ASSERT_EQ(buffer.size(), operands[port].size()) << "In" << port + 1;
    std::copy(operands[port].begin(), operands[port].end(), buffer.begin());
  }
}

bool is_nan(const PortBytes& bytes) {
  float value;
  std::memcpy(&value, bytes.data(), sizeof value);
  return std::isnan(value);
}

std::string hex(const PortBytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  for (auto at = bytes.rbegin(); at != bytes.rend(); ++at) {
    text += kDigits[*at >> 4];
    text += kDigits[*at & 15];
  }
  return text;
}

std::string operands_text(const std::vector<PortBytes>& operands) {
  std::string text;
  for (const PortBytes& operand : operands) text += (text.empty() ? "" : ", ") + hex(operand);
  return "(" + text + ")";
}

std::map<std::string, std::set<int>> kora_entries_of_build_list() {
  std::map<std::string, std::set<int>> entries;
  for (const sftest::BlockListEntry& entry : sftest::block_list())
    if (entry.name.rfind("KORA_", 0) == 0)
      entries[entry.name].insert(entry.widths.begin(), entry.widths.end());
  return entries;
}

TEST(KoraBlocks, TheBuildListHoldsExactlyTheArithmeticBlocksInTheirWidths) {
  std::map<std::string, std::set<int>> want;
  for (const KoraBlock& block : sftest::kora_blocks())
    want[block.name].insert(block.widths.begin(), block.widths.end());
  EXPECT_EQ(want.size(), 73u) << "73 arithmetic blocks over 27 operations";
  EXPECT_EQ(kora_entries_of_build_list(), want);
}

// The table's port types are the form's C types, so the value check feeds
// each form the bytes of its own operands.
TEST(KoraBlocks, EachBlockDeclaresTheTablesPortsAndNoParameters) {
  for (const KoraBlock& block : sftest::kora_blocks()) {
    for (int width : block.widths) {
      EXPECT_EQ(block.form(width).operand_types, block.inputs) << block.name;
      EXPECT_EQ(block.form(width).result_type, block.output) << block.name;
    }
    sftest::expect_port_types(block.name, {}, block.inputs, {block.output});
    for (int width : block.widths) {
      auto loaded = sftest::compiled_block(block.name, width);
      ASSERT_TRUE(loaded);
      EXPECT_EQ(loaded->host.declarations().expected_params, 0) << block.name;
      // Sizes, sample times, outputs and terminate only: no parameter checks, no work widths.
      EXPECT_EQ(loaded->host.declarations().methods, 0u) << block.name;
    }
  }
}

// A NaN result is compared as NaN only: of two NaN operands (or a NaN and
// the one a product makes), SSE passes on the first, and which is first is
// the compiler's choice for a sum.
TEST(KoraBlocks, EachOutputIsItsFormsInEveryWidth) {
  uint32_t seed = 12132;
  for (const KoraBlock& block : sftest::kora_blocks()) {
    for (int width : block.widths) {
      auto loaded = sftest::compiled_block(block.name, width);
      ASSERT_TRUE(loaded);
      sfhost::BlockHost& host = loaded->host;
      std::mt19937 rng(++seed);
      auto sets = block.inputs == std::vector<int>{SF_TYPE_INT16} ? every_16_bit_value()
                                                                  : operand_sets(block.inputs, rng);
      for (const auto& operands : sets) {
        set_inputs(host, operands);
        ASSERT_FALSE(HasFatalFailure()) << block.name;
        ASSERT_TRUE(host.step().ok) << block.name;
        PortBytes want = block.form(width).apply(operands);
        const PortBytes& got = host.output(0);
        if (block.output == SF_TYPE_SINGLE && is_nan(want) && is_nan(got)) continue;
        if (got != want) {
          ADD_FAILURE() << block.name << " w" << width << " " << operands_text(operands) << ": " << hex(got)
                        << ", its form gives " << hex(want);
          break;
        }
      }
    }
  }
}

struct EdgeCase {
  const char* block;
  std::vector<int> widths;
  std::vector<PortBytes> inputs;
  PortBytes out1;
};

TEST(KoraBlocks, TheBlockSetsEdgeCases) {
  const EdgeCase kCases[] = {
      // -1 has fifteen redundant sign bits, on an unsigned 16-bit port.
      {"KORA_Norm_SF_F16", {64, 32}, {i16(-1)}, u16(15)},
      {"KORA_Norm_SF_F32", {64, 32}, {i32(-1)}, u16(31)},
      // A negative scale divides by its magnitude, -1 counting as 0x7FFF:
      // 0x40000000 / 0x7FFF0000 is one half and 2^-16.
      {"KORA_Convert_SF_F32F16", {64, 32}, {i16(16384), i16(-32768)}, i32(0x40008000)},
      // A negative count shifts right, rounding toward minus infinity.
      {"KORA_ShBi_SF_F16", {64, 32}, {i16(0x4000), i16(-3)}, i16(0x0800)},
      {"KORA_ShBi_SF_F16", {64, 32}, {i16(-5), i16(-1)}, i16(-3)},
      {"KORA_ShBi_SF_F16", {64, 32}, {i16(INT16_MIN), i16(-16)}, i16(-1)},
      {"KORA_ShBi_SF_F32", {64, 32}, {i32(-0x40000000), i16(-30)}, i32(-1)},
      // Mnac takes the accumulator from the product, Msu the product from it.
      {"KORA_Mnac_SF_F16", {64, 32}, {i16(0x1000), i16(0x4000), i16(0x4000)}, i16(0x1000)},
      {"KORA_Msu_SF_F16", {64, 32}, {i16(0x1000), i16(0x4000), i16(0x4000)}, i16(-0x1000)},
      {"KORA_Mnac_SF_F32", {64, 32}, {i32(0x10000000), i32(0x40000000), i32(0x40000000)}, i32(0x10000000)},
      {"KORA_Msu_SF_F32", {64, 32}, {i32(0x10000000), i32(0x40000000), i32(0x40000000)}, i32(-0x10000000)},
      // The quotient outside |a| < |b| wraps in the 64-bit build and
      // saturates in the 32-bit one.
      {"KORA_Div_SF_F32", {64}, {i32(0x40000000), i32(0x20000000)}, i32(INT32_MIN)},
      {"KORA_Div_SF_F32", {32}, {i32(0x40000000), i32(0x20000000)}, i32(INT32_MAX)},
      {"KORA_DivSat_SF_F32", {64, 32}, {i32(0x40000000), i32(0x20000000)}, i32(INT32_MAX)},
  };
  for (const EdgeCase& c : kCases) {
    for (int width : c.widths) {
      auto loaded = sftest::compiled_block(c.block, width);
      ASSERT_TRUE(loaded);
      set_inputs(loaded->host, c.inputs);
      ASSERT_FALSE(HasFatalFailure()) << c.block;
      ASSERT_TRUE(loaded->host.step().ok);
      EXPECT_EQ(hex(loaded->host.output(0)), hex(c.out1)) << c.block << " w" << width;
    }
  }
}

}  // namespace
