// Where each kind of core keeps the registers of the client's numbering.
#include <gtest/gtest.h>

#include <optional>

#include "kv/gdbserver/register_slots.h"

namespace kv::gdbserver {
namespace {

// An empty slot means that the number reaches no register on that kind of core.
struct SlotCase {
  CoreKind kind;
  std::uint64_t remote;
  std::optional<RegisterSlot> slot;
};

// Settles the empty cases before dereferencing: two empty slots are equal, one empty and one
// filled are not.
bool same(const std::optional<RegisterSlot>& a, const std::optional<RegisterSlot>& b) {
  if (!a || !b) return !a && !b;
  return a->access == b->access && a->number == b->number && a->size == b->size &&
         a->big_endian == b->big_endian && a->byte_index == b->byte_index;
}

TEST(RegisterSlots, EachNumberReachesItsRegister) {
  using A = RegisterAccess;
  // Many rows sit on either side of a range's edge, such as 0x5f and 0x60 or 1231 and 1232. On
  // arm32 the number sent is not always the slot's own: 0x19 becomes 16, and 0x1c and 0x1f are
  // bytes 0 and 3 of the same word, register 20.
  const SlotCase cases[] = {
      {CoreKind::arm32, 15, RegisterSlot{A::plain, 15, 4, false, 0}},
      {CoreKind::arm32, 0x19, RegisterSlot{A::plain, 16, 4, false, 0}},
      {CoreKind::arm32, 0x1b, RegisterSlot{A::plain, 18, 4, false, 0}},
      {CoreKind::arm32, 0x1c, RegisterSlot{A::byte_of_word, 20, 1, false, 0}},
      {CoreKind::arm32, 0x1f, RegisterSlot{A::byte_of_word, 20, 1, false, 3}},
      {CoreKind::arm32, 0x21, RegisterSlot{A::plain, 33, 4, false, 0}},
      {CoreKind::arm32, 0x5f, RegisterSlot{A::plain, 95, 4, false, 0}},
      {CoreKind::arm32, 16, std::nullopt},
      {CoreKind::arm32, 0x60, std::nullopt},
      {CoreKind::arm32, 101, std::nullopt},
      {CoreKind::armv8, 100, RegisterSlot{A::wide, 100, 8, false, 0}},
      {CoreKind::armv8, 101, std::nullopt},
      {CoreKind::vector, 41, RegisterSlot{A::plain, 41, 4, true, 0}},
      {CoreKind::vector, 42, std::nullopt},
      {CoreKind::vector, 1231, RegisterSlot{A::plain, 1231, 2, true, 0}},
      {CoreKind::vector, 1232, std::nullopt},
      {CoreKind::vector, 2600, RegisterSlot{A::plain, 2600, 2, true, 0}},
      {CoreKind::vector, 2632, std::nullopt},
      {CoreKind::vector, 3017, RegisterSlot{A::plain, 3017, 4, true, 0}},
      {CoreKind::vector, 3207, RegisterSlot{A::vector_elements, 3207, 64, true, 0}},
      {CoreKind::vector, 3208, RegisterSlot{A::vector_bit0, 3208, 64, true, 0}},
      {CoreKind::vector, 3209, std::nullopt},
  };
  for (const SlotCase& c : cases)
    EXPECT_TRUE(same(register_slot(c.kind, c.remote), c.slot))
        << "kind " << static_cast<int>(c.kind) << " number " << c.remote;
}

std::size_t bytes_of(const std::vector<RegisterSlot>& layout) {
  std::size_t bytes = 0;
  for (const RegisterSlot& slot : layout) bytes += slot.size;
  return bytes;
}

TEST(RegisterSlots, TheRegisterFileOfEachKind) {
  const std::vector<RegisterSlot> arm = register_file_layout(CoreKind::arm32, false);
  // Index and number part ways inside the list: entry 16 is register 16, but entry 19 is register
  // 20.
  ASSERT_EQ(arm.size(), 20u);
  EXPECT_EQ(arm[16].number, 16u);
  EXPECT_EQ(arm[19].number, 20u);
  EXPECT_EQ(bytes_of(arm), 80u);
  const std::vector<RegisterSlot> fpu = register_file_layout(CoreKind::arm32, true);
  // That is 132 bytes more than without the FPU, the room of 33 words. Numbers 33 to 95 at four
  // bytes each would take 252, so the added entries are not simply that whole range.
  EXPECT_EQ(bytes_of(fpu), 212u);
  EXPECT_EQ(fpu[20].number, 33u);
  EXPECT_EQ(fpu.back().number, 95u);
  EXPECT_EQ(bytes_of(register_file_layout(CoreKind::armv8, true)), 34u * 8);
  const std::vector<RegisterSlot> vector = register_file_layout(CoreKind::vector, false);
  // 47 entries, so index 34 is the first after the leading 34 and index 46 the last. The final 13
  // run from 3000 to 3017, which spans 18 numbers, so some are left out.
  ASSERT_EQ(vector.size(), 34u + 5 + 8);
  EXPECT_EQ(vector[34].number, 3000u);
  EXPECT_EQ(vector.back().number, 3017u);
  EXPECT_TRUE(vector.back().big_endian);
}

}  // namespace
}  // namespace kv::gdbserver
