// The first WDU_Init's walk of the library table, with the kit's library
// played by entries of this test (answering 0, an error, or lacking names).
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "kv/unit_state.h"
#include "kv/usbmanager/usbmanager.h"
#include "kv/usbmanager/usbmanager_state.h"
#include "kvtest/fake_module_api.h"

namespace kvtest {
namespace {

namespace um = kv::usbmanager;

constexpr const char* kKitFile = "kvusb64bin64os.dll";
constexpr std::uint32_t kRejected = 0x20000015;
constexpr std::uint32_t kNoDevice = 0x2000000B;

// Keeps the arguments as the kit received them, so a test can check that pointers and numbers pass
// through unchanged.
struct InitCall {
  void* handle_out;
  void* match_tables;
  std::uint32_t count;
  void* event_table;
  std::uint32_t options;
};

// What the kit's entries were asked, and what its WDU_Init answers next.
struct KitLog {
  std::vector<std::string> events;
  std::vector<InitCall> inits;
  // Answers are taken from the front, one for each call; once the queue is empty the kit answers
  // 0.
  std::deque<std::uint32_t> init_answers;
};
// The kit's entries are plain functions with no pointer to a test object, so their record has to
// be global.
KitLog kit_log;

const char* kit_driver_name(const char* name) {
  kit_log.events.push_back(std::string("WD_DriverName ") + name);
  return name;
}

std::uint32_t kit_init(void* handle_out, void* match_tables, std::uint32_t count, void* event_table,
                       std::uint32_t options) {
  kit_log.events.push_back("WDU_Init");
  kit_log.inits.push_back({handle_out, match_tables, count, event_table, options});
  const std::uint32_t answer = kit_log.init_answers.empty() ? 0 : kit_log.init_answers.front();
  // The answer is removed after use, so {kRejected, 0} gives the error to the first call and
  // success to the second.
  if (!kit_log.init_answers.empty()) kit_log.init_answers.pop_front();
  return answer;
}

// Serves the names that are looked up but not called in these tests. A call to one would leave
// "other" in the events and break the comparison.
void kit_other() { kit_log.events.push_back("other"); }

// Builds a fresh table with the full set of names. A test can then erase some of them to play an
// incomplete library.
std::map<std::string, void*> complete_kit() {
  std::map<std::string, void*> entries;
  for (const char* name : {"Stat2Str",         "EventRegister",     "EventUnregister",
                           "EventAlloc",       "EventFree",         "EventDup",
                           "WDU_Uninit",       "WDU_GetDeviceInfo", "WDU_SetInterface",
                           "WDU_ResetPipe",    "WDU_ResetDevice",   "WDU_Wakeup",
                           "WDU_Transfer",     "WDU_HaltTransfer",  "WDU_TransferDefaultPipe",
                           "WDU_TransferBulk", "WDU_TransferIsoch", "WDU_TransferInterrupt",
                           "ThreadStart",      "ThreadWait",        "OsEventCreate",
                           "OsEventClose",     "OsEventWait",       "OsEventSignal",
                           "FreeDllPtr",       "WDU_StreamOpen",    "WDU_StreamClose",
                           "WDU_StreamFlush",  "WDU_StreamRead",    "WDU_StreamWrite",
                           "WDU_StreamStart",  "WDU_StreamStop",    "WDU_StreamGetStatus"})
    entries[name] = reinterpret_cast<void*>(&kit_other);
  entries["WD_DriverName"] = reinterpret_cast<void*>(&kit_driver_name);
  entries["WDU_Init"] = reinterpret_cast<void*>(&kit_init);
  return entries;
}

class UsbManagerTest : public ::testing::Test {
 protected:
  UsbManagerTest() {
    // The log is global and outlives each test, so it is emptied before the next one starts.
    kit_log = {};
    kv::reset_all_units();
    loader.libraries[kKitFile] = complete_kit();
  }
  // The body runs before the members are destroyed, so the reset takes place with the fake loader
  // still installed.
  ~UsbManagerTest() override { kv::reset_all_units(); }

  std::uint32_t init() { return WDU_Init(&handle, tables, 3, events, 0x10); }

  FakeModuleApi loader;
  kv::winapi::ScopedModuleApi installed{loader};
  void* handle = nullptr;
  int tables[3] = {};
  int events[1] = {};
};

using Events = std::vector<std::string>;
using Calls = std::vector<std::string>;

TEST_F(UsbManagerTest, FirstEntrySetsTheDriverNameAndKeepsTheLibrary) {
  EXPECT_EQ(init(), 0u);
  // The driver name has to be set before the kit's WDU_Init runs; the events record that order.
  EXPECT_EQ(kit_log.events, (Events{"WD_DriverName kelvanewindrvr", "WDU_Init"}));
  ASSERT_EQ(kit_log.inits.size(), 1u);
  const InitCall& call = kit_log.inits[0];
  EXPECT_EQ(call.handle_out, &handle);
  EXPECT_EQ(call.match_tables, tables);
  EXPECT_EQ(call.count, 3u);
  EXPECT_EQ(call.event_table, events);
  EXPECT_EQ(call.options, 0x10u);
  EXPECT_EQ(usbmgr_state.chosen_entry, 1);

  // The library is chosen by now, so this call neither loads nor sets the name again. The kit's
  // error goes back to the caller, but the state still counts as initialised and the next call
  // succeeds.
  kit_log.init_answers = {kNoDevice};
  EXPECT_EQ(init(), kNoDevice) << "later calls go straight to the kit";
  EXPECT_EQ(kit_log.events, (Events{"WD_DriverName kelvanewindrvr", "WDU_Init", "WDU_Init"}));
  EXPECT_EQ(loader.calls, Calls{std::string("load ") + kKitFile});
  EXPECT_TRUE(usbmgr_state.initialised) << "a later answer is not stored";
  EXPECT_EQ(init(), 0u);
}

TEST_F(UsbManagerTest, RejectedDriverNameFallsBackToTheSecondEntry) {
  // The error answers the first entry's attempt and the 0 answers the second's.
  kit_log.init_answers = {kRejected, 0};
  EXPECT_EQ(init(), 0u);
  // The name appears once: the second entry goes to WDU_Init without setting it. Both entries use
  // the same file, which is released before it is loaded again.
  EXPECT_EQ(kit_log.events, (Events{"WD_DriverName kelvanewindrvr", "WDU_Init", "WDU_Init"}));
  EXPECT_EQ(loader.calls, (Calls{std::string("load ") + kKitFile, std::string("release ") + kKitFile,
                                 std::string("load ") + kKitFile}));
  EXPECT_EQ(usbmgr_state.chosen_entry, 2);
}

TEST_F(UsbManagerTest, BothEntriesFailingGiveTheSecondErrorForEver) {
  // Two different errors show which one is kept; it is the one from the second entry.
  kit_log.init_answers = {kRejected, kNoDevice};
  EXPECT_EQ(init(), kNoDevice);
  kit_log.events.clear();
  loader.calls.clear();
  // The stored error is returned without loading the library or calling the kit, so a failed start
  // is not tried again until the units are reset.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(init(), kNoDevice);
  EXPECT_TRUE(kit_log.events.empty());
  EXPECT_TRUE(loader.calls.empty());
  EXPECT_FALSE(usbmgr_state.loaded);
}

TEST_F(UsbManagerTest, OptionalNamesMayBeMissing) {
  struct Case {
    std::vector<std::string> missing;
    Events events;
  };
  // Without the name function that step is skipped and WDU_Init still runs. Without the eight
  // stream functions the sequence is the usual one. Neither gap moves the choice to the second
  // entry.
  const std::vector<Case> cases = {
      {{"WD_DriverName"}, {"WDU_Init"}},
      {{"WDU_StreamOpen", "WDU_StreamClose", "WDU_StreamFlush", "WDU_StreamRead", "WDU_StreamWrite",
        "WDU_StreamStart", "WDU_StreamStop", "WDU_StreamGetStatus"},
       {"WD_DriverName kelvanewindrvr", "WDU_Init"}},
  };
  for (const Case& c : cases) {
    kv::reset_all_units();
    kit_log = {};
    // The table is built anew for each case, since the previous one erased names from it.
    loader.libraries[kKitFile] = complete_kit();
    for (const std::string& name : c.missing) loader.libraries[kKitFile].erase(name);
    EXPECT_EQ(init(), 0u) << c.missing.front();
    EXPECT_EQ(kit_log.events, c.events) << c.missing.front();
    EXPECT_EQ(usbmgr_state.chosen_entry, 1);
  }
}

TEST_F(UsbManagerTest, MissingRequiredNameFailsBothEntriesBeforeTheirInit) {
  // One missing required name is enough. The lookup comes before any kit function is called, so
  // the event log stays empty although the file was loaded once for each entry.
  loader.libraries[kKitFile].erase("FreeDllPtr");
  EXPECT_EQ(init(), um::kNoLibraryStatus);
  EXPECT_TRUE(kit_log.events.empty()) << "neither the driver name nor WDU_Init";
  EXPECT_EQ(loader.calls, (Calls{std::string("load ") + kKitFile, std::string("load ") + kKitFile}))
      << "an incomplete module is not released";
  EXPECT_TRUE(usbmgr_state.failed);
}

TEST_F(UsbManagerTest, NoLibraryGivesItsStatusNowAndLater) {
  loader.libraries.clear();
  EXPECT_EQ(init(), um::kNoLibraryStatus);
  // One load attempt for each of the two entries. The count stays at two after the next call,
  // which shows that the failure is remembered.
  EXPECT_EQ(loader.calls.size(), 2u);
  EXPECT_EQ(init(), um::kNoLibraryStatus);
  EXPECT_EQ(loader.calls.size(), 2u);
}

}  // namespace
}  // namespace kvtest
