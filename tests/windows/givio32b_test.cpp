// GiveIO: the four service cases as call sequences, Windows 95/98, WOW64,
// and installing only with the user's yes and the driver file in place.
#include "kv/parport/givio32b.h"

#include <gtest/gtest.h>

#include "kv/parport/install_consent.h"
#include "parport_fixture.h"

namespace kvtest {
namespace {

namespace pp = kv::parport;
using Calls = std::vector<std::string>;

const std::string kDevice = "\\\\.\\GIVEIO";
const std::string kDriverFile = "C:\\WINDOWS\\SYSTEM32\\DRIVERS\\GIVEIO.SYS";

class GiveioTest : public ParportTest {
 protected:
  GiveioTest() {
    // The requests get a default reply because these tests look at opening and closing, not at
    // what the device answers.
    api.devices[kDevice] = [](std::uint32_t, const std::vector<std::uint8_t>&) {
      return FakeWindowsApi::Reply{};
    };
    // Ties the device to its service: in the sequences below the first open fails while the
    // service is stopped or missing, and the second succeeds once it has been started.
    api.device_services[kDevice] = "GIVEIO";
    api.files.insert(kDriverFile);
    pp::set_driver_install_allowed(true);
  }
  // Hands over the recorded calls and empties the record, so the next expectation sees just what
  // happened since this one.
  Calls take_calls() { return std::exchange(api.calls, {}); }
};

TEST_F(GiveioTest, RunningServiceOpensAtOnceAndIsLeftRunning) {
  // The second value says whether the service is running. As the first open succeeds here, the
  // service manager is not contacted, and closing has nothing to undo.
  api.services["GIVEIO"] = {kDriverFile, true};
  EXPECT_TRUE(pp::giveio_prepare());
  EXPECT_EQ(take_calls(), Calls{"open_device " + kDevice + " exclusive"});
  pp::giveio_close();
  EXPECT_EQ(take_calls(), Calls{"close_device " + kDevice});
  EXPECT_TRUE(api.services.at("GIVEIO").running);
}

TEST_F(GiveioTest, StoppedServiceIsStartedAndNotDeleted) {
  api.services["GIVEIO"] = {kDriverFile, false};
  EXPECT_TRUE(pp::giveio_prepare());
  // The failed open leads to the start, and the device is then opened again. The manager handle
  // stays open across that retry and is released last.
  EXPECT_EQ(take_calls(), (Calls{"open_device " + kDevice + " exclusive", "open_service_manager",
                                 "open_service GIVEIO", "start_service GIVEIO", "close_service_handle GIVEIO",
                                 "open_device " + kDevice + " exclusive", "close_service_handle manager"}));
  EXPECT_TRUE(pp::giveio_prepare()) << "already open";
  EXPECT_TRUE(take_calls().empty());
  // Closing undoes what preparing did and no more: this service was started but not created, so it
  // is stopped and its entry stays.
  pp::giveio_close();
  EXPECT_EQ(take_calls(),
            (Calls{"close_device " + kDevice, "open_service_manager", "open_service GIVEIO",
                   "stop_service GIVEIO", "close_service_handle GIVEIO", "close_service_handle manager"}));
  ASSERT_EQ(api.services.count("GIVEIO"), 1u);
  EXPECT_FALSE(api.services.at("GIVEIO").running);
}

TEST_F(GiveioTest, MissingServiceIsInstalledStartedAndRemovedByClose) {
  EXPECT_TRUE(pp::giveio_prepare());
  // Opening the service fails, so it is created. The handle from the creation is closed and the
  // service is opened afresh to start it, which gives two closes of the GIVEIO handle.
  EXPECT_EQ(take_calls(),
            (Calls{"open_device " + kDevice + " exclusive", "open_service_manager", "open_service GIVEIO",
                   "create_driver_service GIVEIO " + kDriverFile, "close_service_handle GIVEIO",
                   "open_service GIVEIO", "start_service GIVEIO", "close_service_handle GIVEIO",
                   "open_device " + kDevice + " exclusive", "close_service_handle manager"}));
  EXPECT_TRUE(api.services.at("GIVEIO").running);
  // Since preparing created the service, closing also deletes it. Stopping and deleting each use
  // their own service handle under one manager handle, and the device is closed before either.
  pp::giveio_close();
  EXPECT_EQ(take_calls(),
            (Calls{"close_device " + kDevice, "open_service_manager", "open_service GIVEIO",
                   "stop_service GIVEIO", "close_service_handle GIVEIO", "open_service GIVEIO",
                   "delete_service GIVEIO", "close_service_handle GIVEIO", "close_service_handle manager"}));
  EXPECT_EQ(api.services.count("GIVEIO"), 0u);
}

TEST_F(GiveioTest, WithoutRightsTheRetryFailsToo) {
  api.manager_rights = false;
  EXPECT_FALSE(pp::giveio_prepare());
  // No handle is closed in this sequence because the manager refused each request for one. The
  // second device open is still tried although nothing could be started.
  EXPECT_EQ(take_calls(),
            (Calls{"open_device " + kDevice + " exclusive", "open_service_manager", "open_service_manager",
                   "open_device " + kDevice + " exclusive", "open_service_manager"}));
}

TEST_F(GiveioTest, NothingIsInstalledWithoutAYesOrWithoutTheDriverFile) {
  // The first round has the driver file but no permission; the second has the permission but no
  // file. Each condition alone must prevent the creation.
  for (const bool allowed : {false, true}) {
    kv::reset_all_units();
    // Set after the reset, so that the reset cannot undo it.
    pp::set_driver_install_allowed(allowed);
    if (allowed) api.files.clear();
    EXPECT_FALSE(pp::giveio_prepare()) << allowed;
    EXPECT_TRUE(api.calls_starting("create_driver_service").empty()) << allowed;
    EXPECT_TRUE(api.services.empty());
    EXPECT_FALSE(log.traces.empty());
    take_calls();
  }
}

TEST_F(GiveioTest, Windows9xNeedsNothingAndWow64DoesNothing) {
  // Platform 1 stands for Windows 95/98, where both functions report success without a single call
  // to the system.
  api.platform = 1;
  EXPECT_TRUE(pp::giveio_prepare());
  EXPECT_TRUE(pp::giveio_enable());
  EXPECT_TRUE(take_calls().empty()) << "no service manager and no device on Windows 95/98";
  // The answer to the WOW64 question is kept once given, so the units are reset before the fake
  // changes its answer.
  kv::reset_all_units();
  api.platform = 2;
  api.wow64 = true;
  EXPECT_FALSE(pp::giveio_enable());
  EXPECT_FALSE(pp::giveio_prepare());
  EXPECT_TRUE(take_calls().empty());
}

}  // namespace
}  // namespace kvtest
