// What the real session library on the emulated M4 does not give: a write
// that the download refuses, and the program counter of an ARMv8 core kept
// across a multiload. The stand-in session library gives both on demand.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "capture_console.h"
#include "kv/gdbserver/core_kind.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_dispatch.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/rsp_monitor.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/target_settings.h"

namespace kv::gdbserver {
namespace {

// Downloads started, bytes accepted, downloads ended.
using DownloadCounts = std::array<std::uint32_t, 3>;

class FlashRefusals : public ::testing::Test {
 protected:
  FlashRefusals() {
    // Kept in a member because a gtest ASSERT cannot be used in a constructor; each test asserts
    // it before touching the session.
    bound = bind_session_library(KV_SESSIONLIB_COMMANDS);
    set_message_level(MessageLevel::command, true);
  }
  ~FlashRefusals() override {
    set_message_level(MessageLevel::command, false);
    target_settings() = TargetSettings{};
    refresh_core_is_armv8();
    unbind_session_library();
  }
  std::string ask(std::string_view payload) { return dispatch_packet(flags, payload).data; }
  static std::string monitor(const std::string& command) {
    // The reply is hex text. The decoded line ends in two characters that are not part of the
    // message, and these are cut off.
    const std::string line = *bytes_of_hex(execute_monitor_command("qRcmd," + lower_hex_of_bytes(command)));
    return line.substr(0, line.size() - 2);
  }
  template <typename Result>
  static Result stand_in(const char* name) {
    // RTLD_NOLOAD yields a handle only when the library is already loaded, so this reads the very
    // instance the server code is bound to, not a fresh copy. It therefore needs a successful bind
    // first. The dlclose gives back just this extra reference, so a returned pointer is usable as
    // long as the binding keeps the library loaded.
    void* library = ::dlopen(KV_SESSIONLIB_COMMANDS, RTLD_NOW | RTLD_NOLOAD);
    auto* read = reinterpret_cast<Result (*)()>(::dlsym(library, name));
    Result result = read();
    ::dlclose(library);
    return result;
  }
  static DownloadCounts download_counts() {
    // Copied out by value, because the pointer leads to live counters and a "before" taken as a
    // pointer would change along with them.
    const std::uint32_t* counts = stand_in<const std::uint32_t*>("download_counts");
    return {counts[0], counts[1], counts[2]};
  }
  bool printed(const std::string& line) const {
    return std::find(console.lines.begin(), console.lines.end(), line) != console.lines.end();
  }

  bool bound = false;
  ConnectionFlags flags;
  testing::CaptureConsole console;
};

TEST_F(FlashRefusals, ARefusedWriteAnswersE08AndTheDownloadGoesOn) {
  ASSERT_TRUE(bound);
  const DownloadCounts before = download_counts();
  EXPECT_EQ(ask("vFlashErase:0,1000"), "OK");
  // Two bytes that must not show up in any later count: the done line and the accepted total both
  // speak of 4, the size of the next write alone.
  EXPECT_EQ(ask("vFlashWrite:f0000000:\x01\x02"), "E08");
  EXPECT_TRUE(printed("KV-ERROR: Could not queue Write Flash @f0000000 (2 bytes)"));
  EXPECT_EQ(ask("vFlashWrite:1000:\x01\x02\x03\x04"), "OK");
  EXPECT_EQ(ask("vFlashDone"), "OK");
  EXPECT_TRUE(printed("CMD>Flash Write Queuing End - Start Flash programming (4 bytes)"));
  const DownloadCounts after = download_counts();
  EXPECT_EQ(after[0] - before[0], 1u) << "the refusal opened no second download";
  EXPECT_EQ(after[1] - before[1], 4u);
  EXPECT_EQ(after[2] - before[2], 1u);
}

TEST_F(FlashRefusals, AMultiloadPutsBackTheProgramCounterOfAnArmv8Core) {
  ASSERT_TRUE(bound);
  session_api().execute_command("armv8");
  refresh_core_is_armv8();
  // Guards the premise: the register check at the end means something only when the core is taken
  // for an ARMv8 one.
  ASSERT_TRUE(core_is_armv8());
  const DownloadCounts before = download_counts();
  EXPECT_EQ(monitor("startmultiload"), "Command Executed successfully: startmultiload");
  for (int load = 0; load < 2; ++load) {
    EXPECT_EQ(ask("vFlashErase:0,1000"), "OK");
    EXPECT_EQ(ask("vFlashWrite:2000:\x05\x06"), "OK");
    EXPECT_EQ(ask("vFlashDone"), "OK");
  }
  // The count of ended downloads has not moved after two vFlashDone packets; only endmultiload
  // below raises it.
  EXPECT_EQ(download_counts()[2], before[2]) << "no load ends the multiload's download";
  EXPECT_EQ(monitor("endmultiload"), "Command Executed successfully: endmultiload");
  const DownloadCounts after = download_counts();
  EXPECT_EQ(after[0] - before[0], 1u);
  // Two loads of two bytes each, gathered in the single download counted above.
  EXPECT_EQ(after[1] - before[1], 4u);
  EXPECT_EQ(after[2] - before[2], 1u);
  // The stand-in reads register 32 as low 0x20202020, high 0xA0000020.
  const std::uint32_t* written = stand_in<const std::uint32_t*>("last_register_write");
  // The words are the register number, the low half and the high half. They equal what was read,
  // so both halves of the 64-bit value were put back.
  EXPECT_EQ(written[0], 32u);
  EXPECT_EQ(written[1], 0x20202020u);
  EXPECT_EQ(written[2], 0xA0000020u);
}

}  // namespace
}  // namespace kv::gdbserver
