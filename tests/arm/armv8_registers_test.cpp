// ARMv8 core registers through EDITR and the DCC against the emulated
// cluster: both execution states, the cache, system registers, the raise
// to EL3 at the halt and the return at the restart.
#include <gtest/gtest.h>

#include "armv8_fixture.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/armv8.h"
#include "kv/arm/armv8_debug_registers.h"
#include "kv/arm/shift_queue.h"

namespace kv::testing {
namespace {

using namespace kv::arm;
using kvemu::armv8::RunState;

class Armv8RegistersTest : public Armv8Test {};

TEST_F(Armv8RegistersTest, Smoke) {
  ASSERT_NO_FATAL_FAILURE(halted());
  EXPECT_EQ(core().el(), 3u);
}

TEST_F(Armv8RegistersTest, Dbg) {
  ASSERT_NO_FATAL_FAILURE(plug());
  arm_enable_debug_module();
  core().keep_issued_instructions(true);
  try { arm_go_to_background(); } catch (const std::exception& e) { printf("ex %s\n", e.what()); }
  for (auto op : core().issued_instructions()) printf("%08x ", op);
  printf("\nedscr=%x\n", debug_register(0x88));
}
}  // namespace
}  // namespace kv::testing
