// The documented edge cases of the primitives as one table, together with
// those of the simulation blocks for the same operations, whose rules are the
// same.
#include <gtest/gtest.h>

#include <cstring>

#include "kora.h"
#include "oxlen_version.h"

namespace {

struct EdgeCase {
  const char* what;
  int64_t got;
  int64_t expected;
};

void expect_all(const std::vector<EdgeCase>& table) {
  for (const auto& c : table) EXPECT_EQ(c.got, c.expected) << c.what;
}

constexpr int32_t kMin32 = INT32_MIN;
constexpr int16_t kMin16 = INT16_MIN;

TEST(KoraEdge, PartEdgeCasesOfNumberFormats) {
  expect_all({
      {"MulSat_F32(0x80000000, 0x80000000)", KORA_MulSat_F32(kMin32, kMin32), 0x7FFFFFFF},
      {"Mul_F32(0x80000000, 0x80000000) wraps", KORA_Mul_F32(kMin32, kMin32), kMin32},
      {"Mul_F32(1, -1) rounds toward minus infinity", KORA_Mul_F32(1, -1), -1},
      {"ShLSat_F32(0x40000000, 1)", KORA_ShLSat_F32(0x40000000, 1), 0x7FFFFFFF},
      {"ShLSat_F32(-0x40000000, 1) exact", KORA_ShLSat_F32(-0x40000000, 1), kMin32},
      {"ShLSat_F32(-0x40000001, 1) saturates", KORA_ShLSat_F32(-0x40000001, 1), kMin32},
      {"RndSat_F16F32(0x7FFF8000)", KORA_RndSat_F16F32(0x7FFF8000), 0x7FFF},
      {"RndSat_F16F32(0x00008000)", KORA_RndSat_F16F32(0x00008000), 1},
      {"RndSat_F16F32(-0x8000) ties up", KORA_RndSat_F16F32(-0x8000), 0},
      {"RndSat_F16F32(0x80000000)", KORA_RndSat_F16F32(kMin32), kMin16},
      {"NegSat_F16(0x8000)", KORA_NegSat_F16(kMin16), 0x7FFF},
      {"Neg_F16(0x8000)", KORA_Neg_F16(kMin16), kMin16},
      {"angle 0x6000 + 0x4000 = 0xA000 (-0.75 pi)", KORA_Add_F16(0x6000, 0x4000),
       static_cast<int16_t>(0xA000)},
      {"angle 0x60000000 + 0x40000000 = 0xA0000000", KORA_Add_F32(0x60000000, 0x40000000),
       static_cast<int32_t>(0xA0000000u)},
  });
  // 0x4000 is pi/2: four of them make the full turn, which wraps to 0.
  EXPECT_EQ(KORA_Add_F16(KORA_Add_F16(0x4000, 0x4000), KORA_Add_F16(0x4000, 0x4000)), 0);
  EXPECT_EQ(KORA_Add_F32(KORA_Add_F32(0x40000000, 0x40000000), KORA_Add_F32(0x40000000, 0x40000000)), 0);

  const OXLEN_VERSION_T* version = OXLEN_GetVersion();
  EXPECT_EQ(version, OXLEN_GetVersion());
  EXPECT_EQ(version, &OXLEN_version);
  const uint8_t expected_bytes[16] = {0x90, 0x71, 0x77, 0x68, 0x01, 0x01, 0x0B, 0x01,
                                      0x01, 0x01, 0,    0,    0,    0,    0,    0};
  ASSERT_EQ(sizeof(OXLEN_VERSION_T), sizeof expected_bytes);
  EXPECT_EQ(std::memcmp(version, expected_bytes, sizeof expected_bytes), 0);
}

TEST(KoraEdge, CasesOfTheSimulationPartsForTheSameOperations) {
  expect_all({
      {"Abs_F16(-32768)", KORA_Abs_F16(kMin16), kMin16},
      {"AbsSat_F16(-32768)", KORA_AbsSat_F16(kMin16), 32767},
      {"Neg_F32(0x80000000)", KORA_Neg_F32(kMin32), kMin32},
      {"NegSat_F32(0x80000000)", KORA_NegSat_F32(kMin32), 0x7FFFFFFF},
      {"AddSat_F16(32767, 1)", KORA_AddSat_F16(32767, 1), 32767},
      {"Add_F16(32767, 1)", KORA_Add_F16(32767, 1), kMin16},
      {"SubSat_F32(0x80000000, 1)", KORA_SubSat_F32(kMin32, 1), kMin32},
      {"Mul_F16(-1, 1)", KORA_Mul_F16(-1, 1), -1},
      {"Mul_F16(1, 1)", KORA_Mul_F16(1, 1), 0},
      {"Mul_F16(-32768, -32768)", KORA_Mul_F16(kMin16, kMin16), kMin16},
      {"MulSat_F16(-32768, -32768)", KORA_MulSat_F16(kMin16, kMin16), 32767},
      {"Mul_F32F16F16(-32768, -32768)", KORA_Mul_F32F16F16(kMin16, kMin16), kMin32},
      {"MulSat_F32F16F16(-32768, -32768)", KORA_MulSat_F32F16F16(kMin16, kMin16), 0x7FFFFFFF},
      {"Mac_F16(0, 1, 1)", KORA_Mac_F16(0, 1, 1), 0},
      {"ShBiSat_F16(0x4000, 1)", KORA_ShBiSat_F16(0x4000, 1), 0x7FFF},
      {"ShBiSat_F16(-16385, 1)", KORA_ShBiSat_F16(-16385, 1), kMin16},
      {"ShLSat_F32(1, 31)", KORA_ShLSat_F32(1, 31), 0x7FFFFFFF},
      {"ShL_F32(1, 31)", KORA_ShL_F32(1, 31), kMin32},
      {"RndSat_F16F32(-0x8001)", KORA_RndSat_F16F32(-0x8001), -1},
      {"Div_F16(16384, 32767)", KORA_Div_F16(16384, 32767), 16384},
      {"Div_F16(1, 0)", KORA_Div_F16(1, 0), 32767},
      {"Div_F16(0, 0)", KORA_Div_F16(0, 0), kMin16},
      {"Div_F16(-32768, -32768) wraps", KORA_Div_F16(kMin16, kMin16), kMin16},
      {"Div_F32(0x20000000, 0x40000000)", KORA_Div_F32(0x20000000, 0x40000000), 0x40000000},
      {"Div_F32(0, 0)", KORA_Div_F32(0, 0), kMin32},
      {"Div_F32(0x40000000, 0x20000000) outside the domain", KORA_Div_F32(0x40000000, 0x20000000), kMin32},
      {"DivSat_F32(0, 0)", KORA_DivSat_F32(0, 0), 0x7FFFFFFF},
      {"DivSat_F32(-5, 0)", KORA_DivSat_F32(-5, 0), kMin32},
      {"DivSat_F32(0x80000000, 0x80000000)", KORA_DivSat_F32(kMin32, kMin32), 0x7FFFFFFF},
      {"DivSat_F32(0x20000000, 0x40000000)", KORA_DivSat_F32(0x20000000, 0x40000000), 0x40000000},
      {"DivSat_F32(-0x20000000, 0x40000000)", KORA_DivSat_F32(-0x20000000, 0x40000000),
       static_cast<int32_t>(0xBFFFFFFFu)},
      {"DivSat_F32(-1, 0x40000000)", KORA_DivSat_F32(-1, 0x40000000), -1},
      {"Norm_F16(0)", KORA_Norm_F16(0), 0},
      {"Norm_F16(1)", KORA_Norm_F16(1), 14},
      {"Norm_F16(-1)", KORA_Norm_F16(-1), 15},
      {"Norm_F16(-2)", KORA_Norm_F16(-2), 14},
      {"Norm_F16(0x4000)", KORA_Norm_F16(0x4000), 0},
      {"Norm_F16(-32768)", KORA_Norm_F16(kMin16), 0},
      {"Norm_F16(255)", KORA_Norm_F16(255), 7},
      {"Norm_F16(-256)", KORA_Norm_F16(-256), 7},
      {"Norm_F32(0)", KORA_Norm_F32(0), 0},
      {"Norm_F32(1)", KORA_Norm_F32(1), 30},
      {"Norm_F32(-1)", KORA_Norm_F32(-1), 31},
      {"Norm_F32(0x00FF0000)", KORA_Norm_F32(0x00FF0000), 7},
      {"ConvertPU_F32F16(-1)", KORA_ConvertPU_F32F16(-1), static_cast<int32_t>(0xFFFF0000u)},
  });
}

}  // namespace
