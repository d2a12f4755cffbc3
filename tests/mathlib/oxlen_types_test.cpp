// The records whose layout other code relies on: the vector records, which the
// simulation blocks and the loop structures fill field by field, and the
// version record, read as 16 bytes.
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "oxlen_types.h"
#include "oxlen_version.h"

namespace {

static_assert(std::is_same_v<F16, int16_t> && std::is_same_v<F32, int32_t> && std::is_same_v<FLT, float>);

static_assert(sizeof(OXLEN_Vector2_F16) == 4 && offsetof(OXLEN_Vector2_F16, second) == 2);
static_assert(sizeof(OXLEN_Vector2_F32) == 8 && offsetof(OXLEN_Vector2_F32, second) == 4);
static_assert(sizeof(OXLEN_Vector2_FLT) == 8 && offsetof(OXLEN_Vector2_FLT, second) == 4);
static_assert(sizeof(OXLEN_Vector3_F16) == 6 && offsetof(OXLEN_Vector3_F16, third) == 4);
static_assert(sizeof(OXLEN_Vector3_F32) == 12 && offsetof(OXLEN_Vector3_F32, third) == 8);
static_assert(sizeof(OXLEN_Vector3_FLT) == 12 && offsetof(OXLEN_Vector3_FLT, third) == 8);

static_assert(sizeof(OXLEN_VERSION_T) == 16 && alignof(OXLEN_VERSION_T) == 1);
static_assert(offsetof(OXLEN_VERSION_T, number) == 4 && offsetof(OXLEN_VERSION_T, reserved) == 10);

TEST(OxlenVersion, FieldsHoldTheWordTheNumbersAndZeros) {
  const OXLEN_VERSION_T& v = *OXLEN_GetVersion();
  uint32_t word = v.id[0] | v.id[1] << 8 | v.id[2] << 16 | static_cast<uint32_t>(v.id[3]) << 24;
  EXPECT_EQ(word, 0x68777190u);
  const uint8_t numbers[6] = {1, 1, 11, 1, 1, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v.number[i], numbers[i]) << "number " << i;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v.reserved[i], 0) << "reserved " << i;
}

}  // namespace
