// The driver start against the stand-in kit, whose arrivals come from a
// thread of its own as a real kit's do: which devices are taken, the start
// for given serials, detach, and the lists read while the kit changes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "kit_test_support.h"
#include "kv/host_settings.h"
#include "kv/prog/link/kit_forwarders.h"
#include "kv/prog/link/usb_driver_kit.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kv/transport/wdusb_kit.h"

namespace kvtest {
namespace {

using kv::prog::attached_kit_devices;
using kv::prog::enumerated_kit_devices;
using kv::prog::start_usb_driver_for_serials;

// Notes the threads that made transfers.
struct TransferThreads {
  // The hook runs on the kit's thread, so additions to the set are locked. The test reads the set
  // without the lock, which is sound only after the kit's thread has been joined.
  std::mutex mutex;
  std::set<std::thread::id> ids;
  // Static, because the kit takes a plain function and hands the object back as an untyped
  // pointer.
  static void note(void* self) {
    auto* t = static_cast<TransferThreads*>(self);
    std::lock_guard lock(t->mutex);
    t->ids.insert(std::this_thread::get_id());
  }
};

// The stand-in kit as libwdapi1002.so of the support folder.
std::string kit_in(const kv::testing::TempDir& support) {
  std::filesystem::copy_file(KV_WDAPI_STANDIN, support.file("libwdapi1002.so"));
  return support.file("libwdapi1002.so");
}

class KitDriverTest : public ::testing::Test {
 protected:
  // Only the first two plugged devices are wanted. Each of the other three is wrong in one
  // respect: product 0x85 on interface 0, product 0x05 on interface 1, and a foreign vendor id.
  // All five wait for the kit's thread, which reports them once a start registers.
  KitDriverTest() {
    sandbox.host.install();
    support_folder_holds_the_kit();
    kit.arrivals_on_thread();
    probe = kit.plug(0x10, "Kelvane,USB-TH-ARM,K1,REV C");
    lumet = kit.plug(0x85, "Kelvane,USB-LM-ARM,K2,REV A", 2);
    kit.plug(0x85, "Kelvane,USB-LM-ARM,WRONGIF,REV A", 0);
    kit.plug(0x05, "Kelvane,USB-HB-ARM,OTHERIF,REV A", 1);
    kit.plug(0x10, "Kelvane,USB-TH-ARM,VENDOR,REV C", 0, 0x1234);
  }
  ~KitDriverTest() override { kv::prog::close_usb_driver_kit(); }

  // A function of its own because the fatal ASSERT checks return from where they stand, which a
  // constructor does not allow.
  void support_folder_holds_the_kit() {
    ASSERT_TRUE(kv::set_support_folder_override(support.path()));
    kv::prog::load_usb_driver_kit();
    ASSERT_EQ(kv::transport::kit_library_name(), support.file("libwdapi1002.so"));
  }

  // The order of these members matters: the folder must exist before the kit is copied into it,
  // and the kit before the clock that asks whether its thread is busy. Destruction runs the other
  // way round.
  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir support;
  FakeKit kit{kit_in(support)};
  SharedFakeClock clock{[this] { return kit.thread_busy(); }};
  kv::ScopedClock use_clock{clock};
  void* probe = nullptr;
  void* lumet = nullptr;
};

TEST_F(KitDriverTest, TheKitsThreadAttachesTheTwoWantedProbes) {
  TransferThreads threads;
  kit.set_hook(&TransferThreads::note, &threads);
  // The lower case k2 still has to take the probe K2.
  EXPECT_TRUE(start_usb_driver_for_serials({"K1", "k2"}));
  // Joining first ensures that all arrivals are handled before the lists and thread ids are read.
  kit.join();
  // One registration serves both serials.
  EXPECT_EQ(kit.registrations(), 1);
  EXPECT_FALSE(threads.ids.empty());
  EXPECT_EQ(threads.ids.count(std::this_thread::get_id()), 0u) << "the handlers ran on the kit's thread";

  const kv::usb::wdusbDeviceObjectArray attached = attached_kit_devices();
  EXPECT_EQ(serials_of(attached), (std::vector<std::string>{"K1", "K2"}));
  EXPECT_EQ(attached.current, 2);
  // Entries count from 1, so the last one is at count itself.
  for (std::int32_t i = 1; i <= attached.count; ++i) {
    EXPECT_TRUE(attached.entries[i].kept_open);
    EXPECT_EQ(attached.entries[i].driver, kv::usb::last_driver_used_type::LDU_windriver);
  }
  EXPECT_EQ(kv::prog::kit_handle_of(attached.entries[1]), probe);
  EXPECT_EQ(serials_of(enumerated_kit_devices()), (std::vector<std::string>{"K1", "K2"}))
      << "0x80..0x8F only on interface 2, the others only on interface 0";
  EXPECT_EQ(kit.setup(lumet).interface_number, 2u);
}

TEST_F(KitDriverTest, TheStartForSerialsTakesExactlyTheWantedOnes) {
  struct Case {
    std::vector<std::string> serials;
    bool all_taken;
    std::vector<std::string> attached;
  };
  // A serial given twice needs two probes: K1 fills one wish and the other stays open, so the
  // start answers false although K1 is attached.
  const Case cases[] = {
      {{"K2"}, true, {"K2"}},
      {{"K1", "MISSING"}, false, {"K1"}},
      {{"K1", "K1"}, false, {"K1"}},
  };
  // The starts follow each other without a close. Each must begin with a fresh attached list, or
  // K2 from the first row would still show in the second.
  for (const Case& c : cases) {
    EXPECT_EQ(start_usb_driver_for_serials(c.serials), c.all_taken) << c.serials[0] << c.serials.size();
    kit.join();
    EXPECT_EQ(serials_of(attached_kit_devices()), c.attached) << c.serials[0] << c.serials.size();
    // The enumerated list does not depend on the serials asked for: both fitting probes appear
    // even when just one is taken.
    EXPECT_EQ(serials_of(enumerated_kit_devices()), (std::vector<std::string>{"K1", "K2"}));
  }
}

TEST_F(KitDriverTest, ADetachedProbeIsClosedAndTakenAgainWhenItComesBack) {
  ASSERT_TRUE(start_usb_driver_for_serials({"K1", "K2"}));
  kit.join();
  kit.remove(probe);
  // This snapshot is taken before the probe returns, so the checks below still see the detached
  // state.
  const kv::usb::wdusbDeviceObjectArray after_detach = attached_kit_devices();
  ASSERT_EQ(after_detach.count, 2) << "a detached probe stays listed";
  EXPECT_FALSE(after_detach.entries[1].kept_open);
  EXPECT_TRUE(after_detach.entries[2].kept_open);
  kit.churn(probe, 1);
  kit.join();
  EXPECT_TRUE(attached_kit_devices().entries[1].kept_open);
}

// Under ThreadSanitizer this shows a list read while the kit's thread writes it.
TEST_F(KitDriverTest, ListsReadWhileTheKitDetachesAndAttachesStayWhole) {
  ASSERT_TRUE(start_usb_driver_for_serials({"K1", "K2"}));
  kit.join();
  kit.churn(probe, 200);
  // Bad rounds are counted and checked once, so a failure gives one number instead of up to 200
  // messages.
  int torn = 0;
  for (int i = 0; i < 200; ++i) {
    const kv::usb::wdusbDeviceObjectArray attached = attached_kit_devices();
    const kv::usb::wdusbDeviceObjectArray enumerated = enumerated_kit_devices();
    // Serial, name, count and handle must agree in every round. The open flag is left out because
    // it rightly changes while the probe comes and goes.
    if (serials_of(attached) != std::vector<std::string>{"K1", "K2"} ||
        attached.entries[1].name.str() != "K1" || enumerated.count != 2 ||
        kv::prog::find_device_by_handle(probe, attached) != 1)
      ++torn;
  }
  kit.join();
  EXPECT_EQ(torn, 0);
  EXPECT_TRUE(attached_kit_devices().entries[1].kept_open);
}

TEST_F(KitDriverTest, AStartWithoutTheKitWritesTheNoticeAndTakesNothing) {
  // The fixture has loaded the kit already, so it is closed here, and output written so far is
  // cleared to leave just the notice of the start.
  kv::prog::close_usb_driver_kit();
  sandbox.host.clear_output();
  EXPECT_FALSE(start_usb_driver_for_serials({"K1"}));
  const std::vector<std::string> expected = {"Notice - Halberd USB driver did not initialize. (1234BEEF)",
                                             "       - Library=" + support.file("libwdapi1002.so")};
  EXPECT_EQ(status_lines(sandbox.host.output()), expected);
  // The status outlives the failed start until it is cleared.
  EXPECT_EQ(kv::prog::get_usb_status(), kv::prog::kKitInitWithoutKit);
  EXPECT_EQ(kit.registrations(), 0);
  kv::prog::clear_usb_status();
  EXPECT_EQ(kv::prog::get_usb_status(), 0u);
}

}  // namespace
}  // namespace kvtest
