// The arithmetic helpers on unsigned values and the Java-link shutdown.
#include "kv/prog/support/host_access.h"

#include "support_fixture.h"

namespace prog_support_test {
namespace {

using namespace kv::prog;

TEST_F(SupportTest, WordsAndLongsCompareAsUnsignedValues) {
  EXPECT_EQ(make_long(0x1234, 0xABCD), 0x1234ABCDu);
  EXPECT_EQ(make_long(0xFFFF, 0), 0xFFFF0000u);
  EXPECT_EQ(max_word(0x8000, 0x7FFF), 0x8000);
  EXPECT_EQ(min_word(0x8000, 0x7FFF), 0x7FFF);
  EXPECT_EQ(max_long(0x80000000u, 1), 0x80000000u);
  EXPECT_EQ(min_long(0xFFFFFFFFu, 0x7FFFFFFFu), 0x7FFFFFFFu);
  EXPECT_TRUE(port_access_available());
}

TEST_F(SupportTest, TheJavaLinkShutdownReachesTheHostOnlyWhenItGaveOne) {
  javalink_shutdown();
  EXPECT_EQ(sandbox.host.javalink_shutdowns(), 1);
  kv::HostCallbacks without = sandbox.host.callbacks();
  without.javalink_shutdown = nullptr;
  kv::install_host_callbacks(without);
  javalink_shutdown();
  EXPECT_EQ(sandbox.host.javalink_shutdowns(), 1);
}

}  // namespace
}  // namespace prog_support_test
