// GiveIO through the service control manager of the wine prefix, with our
// GIVEIO.SYS at the driver's fixed place: the service cases and the
// user's yes.
#include <gtest/gtest.h>

#include "driver_services.h"
#include "kv/parport/givio32b.h"
#include "kv/parport/install_consent.h"
#include "kv/unit_state.h"
#include "wine_files.h"

namespace kvtest {
namespace {

namespace pp = kv::parport;

class GiveioUnderWine : public ::testing::Test {
 protected:
  // Runs once for the suite. The driver file stays in place through all the tests, which change
  // only the service that points to it.
  static void SetUpTestSuite() { copy_file(program_folder() + "giveio_standin.sys", driver_path()); }
  static std::string driver_path() { return windows_folder() + "\\SYSTEM32\\DRIVERS\\GIVEIO.SYS"; }

  GiveioUnderWine() {
    kv::reset_all_units();
    // Each test starts with no service and with the user's yes given, so a test that needs another
    // start sets it up itself. The unit's state is reset before the service goes, here and in the
    // destructor.
    remove_driver_service("GIVEIO");
    pp::set_driver_install_allowed(true);
  }
  ~GiveioUnderWine() override {
    kv::reset_all_units();
    remove_driver_service("GIVEIO");
  }
};

// This test and the next two fix one rule: closing puts the service back as enabling found it.
// Here it was absent, so it is started for use and then deleted.
TEST_F(GiveioUnderWine, MissingServiceIsInstalledAndRemovedAgain) {
  EXPECT_TRUE(pp::giveio_enable());
  EXPECT_EQ(driver_service_state("GIVEIO"), ServiceState::running);
  pp::giveio_close();
  EXPECT_EQ(driver_service_state("GIVEIO"), ServiceState::absent);
}

TEST_F(GiveioUnderWine, StoppedServiceIsStartedAndStaysInstalled) {
  // Installed but not started, so enabling has only the start to do and closing only the stop.
  install_driver_service("GIVEIO", driver_path(), false);
  EXPECT_TRUE(pp::giveio_enable());
  EXPECT_EQ(driver_service_state("GIVEIO"), ServiceState::running);
  pp::giveio_close();
  EXPECT_EQ(driver_service_state("GIVEIO"), ServiceState::stopped);
}

TEST_F(GiveioUnderWine, RunningServiceIsUsedAndLeftRunning) {
  install_driver_service("GIVEIO", driver_path(), true);
  EXPECT_TRUE(pp::giveio_enable());
  // The driver was running before the unit came to it, so closing must not stop it.
  pp::giveio_close();
  EXPECT_EQ(driver_service_state("GIVEIO"), ServiceState::running);
}

TEST_F(GiveioUnderWine, NothingIsInstalledWithoutAYes) {
  // Overrides the yes from the constructor. With the service absent, enabling must fail and leave
  // no service behind.
  pp::set_driver_install_allowed(false);
  EXPECT_FALSE(pp::giveio_enable());
  EXPECT_EQ(driver_service_state("GIVEIO"), ServiceState::absent);
}

}  // namespace
}  // namespace kvtest
