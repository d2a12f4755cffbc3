// Register names by format and core, the register-enumeration file check,
// the stack pointer by architecture and the memory seam of the evaluators.
// The reads themselves meet the emulated core in
// target_access_end_to_end_test.cpp.
#include "kv/dbinfo/debug_target_access.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/core_family.h"
#include "kv/dbinfo/debug_target_memory.h"
#include "kv/dbinfo/per_core.h"
#include "kv/host_settings.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace kv::dbinfo {
namespace {

// The tests change the file format, core type and support folder and do not put them back, so
// every test gets a sandbox of its own.
class DebugTargetAccess : public ::testing::Test {
 protected:
  kv::testing::SharedSandbox sandbox;
};

TEST_F(DebugTargetAccess, DwarfNumbersAreNamedAndTheOtherFormatsSayUnknown) {
  struct Case {
    std::uint32_t number;
    std::optional<std::string> name;
  };
  // The cases sit on both sides of each range's ends: 15 is the last R name and 16 has none. S
  // names count from 64 (95 - 64 = 31, so S31) and D names from 256 (287 - 256 = 31, so D31). The
  // status register stands alone at 128.
  const Case cases[] = {
      {0, "R0"},
      {9, "R9"},
      {13, "R13"},
      {15, "R15"},
      {16, std::nullopt},
      {30, std::nullopt},
      {31, std::nullopt},
      {63, std::nullopt},
      {64, "S0"},
      {95, "S31"},
      {96, std::nullopt},
      {127, std::nullopt},
      {128, "xPSR"},
      {129, std::nullopt},
      {255, std::nullopt},
      {256, "D0"},
      {287, "D31"},
      {288, std::nullopt},
      {0xFFFFFFFF, std::nullopt},
  };
  for (debug_file_format format : {debug_file_format::ELFDWARF, debug_file_format::IMAGECRAFT}) {
    set_debug_file_format(format);
    for (const Case& c : cases) {
      const std::optional<ShortStr255> name = get_debug_register_name(c.number);
      // Comparing presence first, with an assertion that ends the test, makes it valid to
      // dereference the expected name below whenever a name came back.
      ASSERT_EQ(name.has_value(), c.name.has_value()) << c.number;
      if (name) {
        EXPECT_EQ(*name, *c.name) << c.number;
      }
    }
  }
  // The format is still IMAGECRAFT from the loop's last pass, so only the core type differs from
  // the xPSR case.
  kv::arm::current_core_settings().core_type = kv::arm::cortex_A;
  EXPECT_EQ(get_debug_register_name(128), ShortStr255("CPSR")) << "the status register of the other cores";

  // These formats give the text "Unknown" for every number tried, not an empty optional, even for
  // 15, which has a name in the table above.
  for (debug_file_format format :
       {debug_file_format::MAP, debug_file_format::IEEE695, debug_file_format::INTELHEX}) {
    set_debug_file_format(format);
    for (std::uint32_t number : {0u, 15u, 64u, 128u, 256u, 1000u}) {
      EXPECT_EQ(get_debug_register_name(number), ShortStr255("Unknown")) << number;
    }
  }
}

TEST_F(DebugTargetAccess, TheRegisterFileCheckLooksForTheFileOnly) {
  kv::testing::TempDir support;
  ASSERT_TRUE(set_support_folder_override(support.path()));
  EXPECT_FALSE(check_register_file());
  support.make_dir("IEEE695.INI");
  EXPECT_FALSE(check_register_file()) << "a folder of that name is no file";
  // The name is taken by a folder in the first place, so the file needs a second support folder.
  kv::testing::TempDir other;
  ASSERT_TRUE(set_support_folder_override(other.path()));
  other.write_file("IEEE695.INI", "");
  EXPECT_TRUE(check_register_file()) << "empty, and not read";
}

// No ARMv8 family or emulated ARMv8 core exists yet: a family that answers
// each register number with a value of its own shows which register is read.
class NumberedRegisters final : public kv::arm::CoreFamily {
 public:
  // The offset keeps each answer at 0xA000 or more: register 13 gives 0xA00D and 31 gives 0xA01F.
  // An expected 0 therefore cannot have come from a register.
  std::uint64_t read_core_register(std::uint32_t number) override { return 0xA000 + number; }
};

TEST_F(DebugTargetAccess, TheStackPointerIsTheArchitecturesOwn) {
  NumberedRegisters registers;
  set_debug_file_format(debug_file_format::ELFDWARF);
  struct Case {
    kv::arm::arm_core_type core;
    kv::arm::CoreFamilyKind family;
    std::uint32_t stack_pointer;
  };
  const Case cases[] = {
      {kv::arm::cortex_M0plus, kv::arm::CoreFamilyKind::cortex_m, 0xA000 + 13},
      {kv::arm::cortex_M4, kv::arm::CoreFamilyKind::cortex_m, 0xA000 + 13},
      {kv::arm::cortex_A, kv::arm::CoreFamilyKind::cortex_a, 0xA000 + 13},
      {kv::arm::cortex_A53, kv::arm::CoreFamilyKind::armv8, 0xA000 + 31},
      {kv::arm::corvu2, kv::arm::CoreFamilyKind::vector_core, 0},
  };
  for (const Case& c : cases) {
    kv::arm::ScopedCoreFamily family(c.family, registers);
    kv::arm::current_core_settings().core_type = c.core;
    EXPECT_EQ(read_debug_stack_pointer(), c.stack_pointer) << static_cast<int>(c.core);
    // Number 31 means the stack pointer on every core of the table: on the Cortex-M4 it must give
    // 0xA00D, register 13's value, and not 0xA01F.
    EXPECT_EQ(read_debug_register(31), c.stack_pointer) << static_cast<int>(c.core);
  }
}

// Filled with the canary pattern address + 1, so a read of the wrong
// address shows; the byte at 0x100 cannot be read.
class CanaryMemory final : public DebugTargetMemory {
 public:
  // The 16-bit result leaves room for a mark outside the byte range, which the test expects to be
  // 256. The cast keeps readable bytes within 0 to 255; without the special case 0x100 would read
  // as 1.
  std::uint16_t read_byte(std::uint32_t address) override {
    return address == 0x100 ? kUnreadableByte : static_cast<std::uint8_t>(address + 1);
  }
  std::uint16_t read_word(std::uint32_t address) override { return static_cast<std::uint16_t>(address + 1); }
  std::uint32_t read_long(std::uint32_t address) override { return address + 1; }
};

TEST_F(DebugTargetAccess, MemoryReadsGoWhereTheInstalledMemoryIs) {
  CanaryMemory canary;
  {
    ScopedDebugTargetMemory installed(canary);
    EXPECT_EQ(read_debug_byte(0x41), 0x42);
    EXPECT_EQ(read_debug_byte(0x100), 256);
    EXPECT_EQ(read_debug_word(0x1234), 0x1235u);
    EXPECT_EQ(read_debug_long(0x20000000), 0x20000001u);
    EXPECT_EQ(&debug_target_memory(), &canary);
  }
  EXPECT_NE(&debug_target_memory(), &canary) << "the scope ends, the engine's cache reads again";
  // The address that gave 0x42 inside the scope now gives the unreadable mark, so no canary value
  // outlives the scope.
  EXPECT_EQ(read_debug_byte(0x41), 256) << "no core family reachable: nothing is delivered";
}

}  // namespace
}  // namespace kv::dbinfo
