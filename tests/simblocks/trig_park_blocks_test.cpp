// The blocks of the function library's trigonometric and Park families:
// their declarations, and outputs equal to the library function's, bit for
// bit, in every width they are built for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "block_test_support.h"
#include "telvo_sin.h"
#include "telvo_sincos.h"
#include "voska_park.h"

namespace {

// Nine fixed values come first, among them both ends of the range and plus and minus 2^30, which
// random draws would rarely produce. The fixed seed gives the same sequence on each call, so a
// failure can be repeated.
std::vector<int32_t> corpus32(std::size_t random_count) {
  std::vector<int32_t> values{0, 1, -1, 0x7FFFFFFF, INT32_MIN, 0x40000000, -0x40000000, 0x20000000, 12345};
  std::mt19937 rng(74);
  for (std::size_t i = 0; i < random_count; ++i) values.push_back(static_cast<int32_t>(rng()));
  return values;
}

// Reduces the declarations to their type ids in port order, so that one vector comparison checks
// both the number of ports and their types.
std::vector<int> port_types(const std::vector<sfhost::PortDecl>& ports) {
  std::vector<int> types;
  for (const sfhost::PortDecl& port : ports) types.push_back(port.type_id);
  return types;
}

// Comparing bits is stricter than ==, which takes +0.0 and -0.0 as equal, and it lets identical
// NaNs match. memcpy reads the representation without breaking the aliasing rules.
uint32_t bits_of(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

TEST(TrigBlocks, SineF16EqualsTheLibraryOverEveryAngle) {
  auto block = sftest::compiled_block("TELVO_Sin_SF_F16", 64);
  ASSERT_TRUE(block);
  const sfhost::Declarations& d = block->host.declarations();
  EXPECT_EQ(port_types(d.inputs), (std::vector<int>{SF_TYPE_INT16}));
  EXPECT_EQ(port_types(d.outputs), (std::vector<int>{SF_TYPE_INT16}));
  // The counter is an int because an int16_t could never exceed INT16_MAX and the loop would not
  // end. All 65536 inputs are run.
  for (int x = INT16_MIN; x <= INT16_MAX; ++x) {
    block->host.set_input<int16_t>(0, static_cast<int16_t>(x));
    ASSERT_TRUE(block->host.step().ok);
    // ASSERT stops at the first wrong angle instead of printing up to 65536 failures.
    ASSERT_EQ(block->host.output_value<int16_t>(0), TELVO_Sin_F16(static_cast<F16>(x), &f16telvoSinCoef))
        << x;
  }
}

TEST(TrigBlocks, SineCosineF32GivesTheLibrarysPairInBothWidths) {
  for (int width : {64, 32}) {
    auto block = sftest::compiled_block("TELVO_SinCos_SF_F32", width);
    ASSERT_TRUE(block);
    EXPECT_EQ(port_types(block->host.declarations().outputs),
              (std::vector<int>{SF_TYPE_INT32, SF_TYPE_INT32}));
    // Both widths see the same 9 + 4000 = 4009 angles, since the corpus starts from the same seed
    // each time.
    for (int32_t x : corpus32(4000)) {
      block->host.set_input<int32_t>(0, x);
      ASSERT_TRUE(block->host.step().ok);
      OXLEN_Vector2_F32 want;
      TELVO_SinCos_F32(x, &want, &f32telvoSinCosCoef);
      ASSERT_EQ(block->host.output_value<int32_t>(0), want.first) << width << " " << x;
      ASSERT_EQ(block->host.output_value<int32_t>(1), want.second) << width << " " << x;
    }
  }
}

TEST(ParkBlocks, ParkFltEqualsTheLibraryAndReadsTheSineFromIn3) {
  // One generator runs across both widths, so the second width gets new values rather than a
  // repeat of the first.
  std::mt19937 rng(12140);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  for (int width : {64, 32}) {
    auto block = sftest::compiled_block("VOSKA_Park_SF_FLT", width);
    ASSERT_TRUE(block);
    EXPECT_EQ(port_types(block->host.declarations().inputs), std::vector<int>(4, SF_TYPE_SINGLE));
    EXPECT_EQ(port_types(block->host.declarations().outputs), std::vector<int>(2, SF_TYPE_SINGLE));
    for (int k = 0; k < 2000; ++k) {
      // Sine and cosine are drawn independently from -2 to 2 and need not belong to a real angle.
      // The transform is only products and sums, so the comparison with the library still holds.
      OXLEN_Vector2_FLT alphaBeta{value(rng), value(rng)}, sinCos{value(rng), value(rng)}, want;
      VOSKA_Park_FLT(&want, &sinCos, &alphaBeta);
      block->host.set_input<float>(0, alphaBeta.first);
      block->host.set_input<float>(1, alphaBeta.second);
      block->host.set_input<float>(2, sinCos.first);
      block->host.set_input<float>(3, sinCos.second);
      ASSERT_TRUE(block->host.step().ok);
      ASSERT_EQ(bits_of(block->host.output_value<float>(0)), bits_of(want.first));
      ASSERT_EQ(bits_of(block->host.output_value<float>(1)), bits_of(want.second));
    }
    // Sine 0, cosine 1: d and q are alpha and beta; the swapped angle turns the frame.
    for (auto [in3, in4, d, q] :
         {std::tuple{0.0f, 1.0f, 0.5f, -0.25f}, std::tuple{1.0f, 0.0f, -0.25f, -0.5f}}) {
      block->host.set_input<float>(0, 0.5f);
      block->host.set_input<float>(1, -0.25f);
      block->host.set_input<float>(2, in3);
      block->host.set_input<float>(3, in4);
      ASSERT_TRUE(block->host.step().ok);
      // With sine 1 and cosine 0, d = 0.5 * 0 + -0.25 * 1 = -0.25 and q = -0.25 * 0 - 0.5 * 1 =
      // -0.5. These values are exact in binary, so no tolerance is needed.
      EXPECT_EQ(block->host.output_value<float>(0), d);
      EXPECT_EQ(block->host.output_value<float>(1), q);
    }
  }
}

// Nothing is remembered inside a block: the same inputs give the same outputs.
TEST(BlockState, TwoStepsWithEqualInputsGiveEqualOutputs) {
  for (const sftest::BlockListEntry& entry : sftest::block_list()) {
    for (int width : entry.widths) {
      // Loaded directly rather than through compiled_block, because the parameter count has to be
      // read before deciding whether to compile.
      sftest::LoadedBlock block(sftest::plugin_path(entry.name, width));
      // The sizes pass runs first and the declarations are read only if it succeeds. Blocks that
      // expect parameters are passed over, as this loop has no values to give them.
      if (block.host.sizes_pass().ok == false || block.host.declarations().expected_params > 0) continue;
      ASSERT_TRUE(block.host.compile().ok) << entry.name;
      std::mt19937 rng(width);
      // Random bytes fit any port type and size. The shift leaves the top 12 bits of the draw and
      // the cast keeps the lower 8 of those.
      for (int port = 0; port < static_cast<int>(block.host.declarations().inputs.size()); ++port)
        for (unsigned char& byte : block.host.input(port)) byte = static_cast<unsigned char>(rng() >> 20);
      ASSERT_TRUE(block.host.step().ok);
      std::vector<std::vector<unsigned char>> first;
      // The outputs are copied, since the second step writes to the same ports. The inputs are not
      // filled again in between, so both steps see the same bytes.
      for (int port = 0; port < static_cast<int>(block.host.declarations().outputs.size()); ++port)
        first.push_back(block.host.output(port));
      ASSERT_TRUE(block.host.step().ok);
      // A byte comparison also holds for float outputs that are NaN, which random input bytes can
      // produce and which == would report as different.
      for (int port = 0; port < static_cast<int>(first.size()); ++port)
        EXPECT_EQ(block.host.output(port), first[port]) << entry.name << " w" << width << " Out" << port + 1;
    }
  }
}

}  // namespace
