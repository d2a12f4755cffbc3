// What the library reaches on the host: the Java-link shutdown and the port access.
#include "kv/prog/support/host_access.h"

#include "support_fixture.h"

namespace prog_support_test {
namespace {

using namespace kv::prog;

TEST_F(SupportTest, TheJavaLinkShutdownReachesTheHostOnlyWhenItGaveOne) {
  javalink_shutdown();
  EXPECT_EQ(sandbox.host.javalink_shutdowns(), 1);
  kv::HostCallbacks without = sandbox.host.callbacks();
  without.javalink_shutdown = nullptr;
  kv::install_host_callbacks(without);
  javalink_shutdown();
  EXPECT_EQ(sandbox.host.javalink_shutdowns(), 1);
}

TEST_F(SupportTest, PortAccessIsAlwaysThroughTheProbeTransports) { EXPECT_TRUE(port_access_available()); }

}  // namespace
}  // namespace prog_support_test
