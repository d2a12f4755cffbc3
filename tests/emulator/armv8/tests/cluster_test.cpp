#include <gtest/gtest.h>
#include <cstdio>
#include "kvemu/armv8/armv8_cluster.h"
using namespace kvemu::armv8;
TEST(Armv8Cluster, Builds) {
  ClusterConfig cfg; cfg.instructions_per_access = 0; cfg.os_locked = false; cfg.software_locked = false;
  Armv8Cluster c(cfg);
  for (int n = 0; n < 2; ++n) {
  auto& k = c.core(n);
  k.set_core_register(31, 0x7FF00);
  k.set_core_register(3, 0x333); k.set_core_register(0, 0xABC);
  k.write_debug_register(0x88, 1u << 14);
  k.set_debug_request(true);
  ASSERT_EQ(k.state(), RunState::halted);
  std::vector<std::uint32_t> ops = n == 0 ? std::vector<std::uint32_t>{0xD50330DFu, 0x910003E0u, 0xD5130400u, 0x91000C60u, 0xD5130400u} : std::vector<std::uint32_t>{0x8F6FF3BF, 0x3E15EE00};
  for (std::uint32_t op : ops) {
    k.write_debug_register(0x84, op);
    printf("%08x -> edscr %08x x0 %llx\n", op, k.read_debug_register(0x88), (unsigned long long)k.core_register(0));
  }
  printf("tx %08x sp %llx r3 %llx\n", k.read_debug_register(0x8C), (unsigned long long)k.core_register(31), (unsigned long long)k.core_register(3));
  }
}
