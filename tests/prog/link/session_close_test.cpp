// The end of a programming session closes the USB links: the FTDI library
// the session used is unloaded, so the next start binds it afresh.
#include <gtest/gtest.h>

#include "kv/prog/programming_session.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/transport/ftdi_d2xx.h"
#include "standin_control.h"

namespace kvtest {
namespace {

TEST(SessionCloseTest, TheEndOfASessionUnloadsTheFtdiLibrary) {
  kv::testing::SharedSandbox sandbox;
  sandbox.host.install();
  FakeFtd2xx fake;
  fake.add("P1", "Dual RS232");
  ASSERT_TRUE(kv::transport::load_ftdi_library(KV_FTD2XX_STANDIN));
  ASSERT_TRUE(kv::transport::ftdi_loaded());

  kv::prog::end_programming_session();

  EXPECT_FALSE(kv::transport::ftdi_loaded());
}

}  // namespace
}  // namespace kvtest
