// The forwarders of the kit entries only this library calls: the kit's own
// answer while it is loaded with the entry, the fixed answer otherwise.
#include <gtest/gtest.h>

#include <functional>

#include "kv/prog/link/kit_forwarders.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/transport/wdusb_kit.h"
#include "standin_control.h"

namespace kvtest {
namespace {

using namespace kv::prog;

struct Forwarder {
  const char* entry;
  std::function<std::uint32_t()> call;
  std::uint32_t without_kit;
  bool stream;
};

// The calls that report a byte count write it here. It is set to 99 before each call, so a count
// left alone can be told from one cleared to 0.
std::uint32_t moved = 99;

std::vector<Forwarder> forwarders() {
  // Captured by value, so the calls stay usable after this function has returned.
  WD_HANDLE h = nullptr;
  return {
      {"EventRegister",
       [] {
         // Receives the new handle and is never read; the row is judged by the returned status and
         // the call log.
         WD_HANDLE e;
         return wd_event_register(&e, nullptr, nullptr, nullptr);
       },
       0, false},
      {"EventUnregister", [h] { return wd_event_unregister(h); }, 0, false},
      {"EventFree",
       [h] {
         // This forwarder returns nothing, so the row supplies the 0 itself and only the call log
         // can tell whether the kit was reached.
         wd_event_free(h);
         return 0u;
       },
       0, false},
      {"EventDup", [h] { return wd_event_dup(h); }, 0, false},
      {"WDU_GetDeviceInfo", [h] { return wdu_get_device_info(h, nullptr); }, 0, false},
      {"WDU_Transfer", [h] { return wdu_transfer(h, 0, 0, 0, nullptr, 0, &moved, nullptr, 0); }, 0, false},
      {"WDU_TransferDefaultPipe",
       [h] { return wdu_transfer_default_pipe(h, 0, 0, nullptr, 0, &moved, nullptr, 0); }, 0, false},
      {"ThreadStart",
       [] {
         WD_HANDLE t;
         return wd_thread_start(&t, nullptr, nullptr);
       },
       0, false},
      {"OsEventCreate",
       [] {
         WD_HANDLE e;
         return wd_os_event_create(&e);
       },
       0, false},
      {"OsEventWait", [h] { return wd_os_event_wait(h, 1); }, 0, false},
      {"OsEventSignal", [h] { return wd_os_event_signal(h); }, 0, false},
      {"OsMutexCreate",
       [] {
         WD_HANDLE m;
         return wd_os_mutex_create(&m);
       },
       0, false},
      {"OsMutexClose", [h] { return wd_os_mutex_close(h); }, 0, false},
      {"OsMutexLock", [h] { return wd_os_mutex_lock(h); }, 0, false},
      {"OsMutexUnlock", [h] { return wd_os_mutex_unlock(h); }, 0, false},
      {"WDU_StreamOpen",
       [h] {
         WD_HANDLE s;
         return wdu_stream_open(h, 0, 0, 0, 0, 0, 0, &s);
       },
       kKitStreamWithoutKit, true},
      {"WDU_StreamClose", [h] { return wdu_stream_close(h); }, kKitStreamWithoutKit, true},
      {"WDU_StreamFlush", [h] { return wdu_stream_flush(h); }, kKitStreamWithoutKit, true},
      {"WDU_StreamStart", [h] { return wdu_stream_start(h); }, kKitStreamWithoutKit, true},
      {"WDU_StreamStop", [h] { return wdu_stream_stop(h); }, kKitStreamWithoutKit, true},
      {"WDU_StreamRead", [h] { return wdu_stream_read(h, nullptr, 0, &moved); }, kKitStreamWithoutKit, true},
      {"WDU_StreamWrite", [h] { return wdu_stream_write(h, nullptr, 0, &moved); }, kKitStreamWithoutKit,
       true},
      {"WDU_StreamGetStatus", [h] { return wdu_stream_get_status(h, nullptr, nullptr, &moved); },
       kKitStreamWithoutKit, true},
  };
}

TEST(KitForwarders, AnswerFixedValuesWithoutTheKitOrTheEntry) {
  kv::testing::SharedSandbox sandbox;
  struct Kit {
    const char* what;
    const char* path;  // null: nothing loaded
    bool streams_reach_the_kit;
    bool others_reach_the_kit;
  };
  // A missing required entry counts the same as no kit at all, while missing stream entries only
  // turn off the stream forwarders.
  const Kit kits[] = {
      {"no kit", nullptr, false, false},
      {"a kit lacking a required entry", KV_WDAPI_WITHOUT_REQUIRED_STANDIN, false, false},
      {"a kit without the stream entries", KV_WDAPI_WITHOUT_STREAMS_STANDIN, false, true},
      {"the whole kit", KV_WDAPI_STANDIN, true, true},
  };
  for (const Kit& k : kits) {
    // Stays null in the first row, where there is no call log to look at.
    std::unique_ptr<FakeKit> kit;
    if (k.path != nullptr) {
      kit = std::make_unique<FakeKit>(k.path);
      kv::transport::load_windriver_usb_library(k.path);
    }
    for (const Forwarder& f : forwarders()) {
      SCOPED_TRACE(std::string(k.what) + ": " + f.entry);
      const bool reaches = f.stream ? k.streams_reach_the_kit : k.others_reach_the_kit;
      moved = 99;
      // For the entries outside the streams both answers are 0, so this check alone cannot tell
      // the kit from the fallback; the call log below does.
      EXPECT_EQ(f.call(), reaches ? 0u : f.without_kit);
      if (kit) {
        // The semicolon ends the name, so a logged WDU_TransferDefaultPipe does not pass for
        // WDU_Transfer. The match is wanted both ways: present when the kit is reached, absent
        // when not.
        EXPECT_EQ(kit->calls().find(std::string(f.entry) + ";") != std::string::npos, reaches);
      }
      if (f.stream && std::string(f.entry).find("Read") != std::string::npos) {
        EXPECT_EQ(moved, reaches ? 5u : 0u);
      }
    }
    // Kept out of the table because its fixed answer is not 0 although it is no stream entry, so
    // here the value does show whether the kit answered.
    EXPECT_EQ(wdu_init(nullptr, nullptr, 0, nullptr, 1), k.others_reach_the_kit ? 0u : kKitInitWithoutKit);
    const char* name = wd_driver_name("kv");
    if (k.others_reach_the_kit)
      EXPECT_STREQ(name, "kv");
    else
      EXPECT_EQ(name, nullptr);
    // Each row must start with nothing loaded, and the check after the loop needs that too.
    kv::transport::unload_windriver_usb_library();
  }
  moved = 99;
  EXPECT_EQ(wdu_stream_get_status(nullptr, nullptr, nullptr, &moved), kKitStreamWithoutKit);
  EXPECT_EQ(moved, 0u) << "the out count is cleared without the kit";
}

}  // namespace
}  // namespace kvtest
