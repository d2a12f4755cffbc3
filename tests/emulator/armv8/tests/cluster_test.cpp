#include <gtest/gtest.h>
#include <cstdio>
#include "kvemu/armv8/armv8_cluster.h"
using namespace kvemu::armv8;
TEST(Armv8Cluster, Builds) {
  ClusterConfig cfg; cfg.instructions_per_access = 0; cfg.os_locked = false; cfg.software_locked = false;
  Armv8Cluster c(cfg);
  auto& k = c.core(0);
  k.write_debug_register(0x88, 1u << 14);
  k.set_debug_request(true);
  ASSERT_EQ(k.state(), RunState::halted);
  for (std::uint32_t op : {0xD50330DFu, 0x910003E0u, 0xD5130400u}) {
    k.write_debug_register(0x84, op);
    printf("%08x -> edscr %08x\n", op, k.read_debug_register(0x88));
  }
}
