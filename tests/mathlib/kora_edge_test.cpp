// The edge cases of the primitives, one table per family (the table that
// kora_edge_table prints), and the version record.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "kora.h"
#include "kora_edge_cases.h"
#include "oxlen_version.h"

namespace {

// Turns each family index into its own test instance, which fetches the family's table and lets
// kora_edge_matches judge every case in it. Two further tests check that angle addition wraps and
// that the version record has fixed bytes at one address.
class KoraEdge : public testing::TestWithParam<unsigned> {};

TEST_P(KoraEdge, EveryCaseOfTheFamilyGivesTheStatedResult) {
  KoraEdgeFamily family;
  kora_edge_family(GetParam(), &family);
  ASSERT_GT(family.count, 0u);
  // A count equal to the capacity also fails, since a full table cannot be told from one that
  // overflowed; raise the capacity when a family grows to it.
  ASSERT_LT(family.count, static_cast<unsigned>(KORA_EDGE_FAMILY_CAPACITY))
      << "the table may have dropped cases";
  for (unsigned i = 0; i < family.count; ++i) {
    const KoraEdgeCase& c = family.cases[i];
    EXPECT_TRUE(kora_edge_matches(&c)) << family.name << ": " << c.call << " gave 0x" << std::hex << c.got
                                       << ", the rule says 0x" << c.expected;
  }
}

INSTANTIATE_TEST_SUITE_P(Families, KoraEdge, testing::Range(0u, kora_edge_family_count()),
                         [](const testing::TestParamInfo<unsigned>& info) {
                           KoraEdgeFamily family;
                           kora_edge_family(info.param, &family);
                           std::string name;
                           // Test names may not hold spaces or punctuation, so family names must
                           // stay distinct and non-empty once these are dropped. The cast is
                           // needed because isalnum is undefined for negative char values.
                           for (const char* p = family.name; *p != '\0'; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// 0x4000 is pi/2: four of them make the full turn, which wraps to 0.
TEST(KoraAngles, FourQuarterTurnsWrapToZero) {
  // Each inner sum is 0x8000, read as -32768; the two add to -65536, whose low 16 bits are 0.
  EXPECT_EQ(KORA_Add_F16(KORA_Add_F16(0x4000, 0x4000), KORA_Add_F16(0x4000, 0x4000)), 0);
  EXPECT_EQ(KORA_Add_F32(KORA_Add_F32(0x40000000, 0x40000000), KORA_Add_F32(0x40000000, 0x40000000)), 0);
}

TEST(OxlenVersion, IsOneConstantRecordOfTheStatedBytes) {
  const OXLEN_VERSION_T* version = OXLEN_GetVersion();
  EXPECT_EQ(version, OXLEN_GetVersion());
  EXPECT_EQ(version, &OXLEN_version);
  const uint8_t expected_bytes[16] = {0x90, 0x71, 0x77, 0x68, 0x01, 0x01, 0x0B, 0x01,
                                      0x01, 0x01, 0,    0,    0,    0,    0,    0};
  // The size is asserted first so that memcmp cannot read past the record.
  ASSERT_EQ(sizeof(OXLEN_VERSION_T), sizeof expected_bytes);
  EXPECT_EQ(std::memcmp(version, expected_bytes, sizeof expected_bytes), 0);
}

}  // namespace
