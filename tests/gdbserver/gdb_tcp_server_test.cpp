// The TCP server in the test process with raw clients on loopback, on the
// real session library and the emulated Cortex-M4.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "emulated_server_target.h"
#include "kv/debugcore_api.h"
#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/gdb_tcp_server.h"
#include "kv/gdbserver/server_options.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/target_descriptions.h"
#include "kv/gdbserver/target_settings.h"
#include "locked_console.h"
#include "raw_rsp_client.h"
#include "running_servers.h"

namespace kv::gdbserver {
namespace {

using testing::RawRspClient;

// The servers on the emulated M4, its device description listing `Cores` cores.
template <unsigned Cores>
class ServersOnCores : public ::testing::Test {
 protected:
  // One emulated target serves the whole suite, and each value of Cores has a static pointer of
  // its own, so the one-core and three-core suites never share a target.
  static void SetUpTestSuite() {
    target = new testing::EmulatedServerTarget(kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4),
                                               nullptr, Cores);
  }
  static void TearDownTestSuite() {
    delete target;
    target = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(target->connected());
    ASSERT_TRUE(servers.running());
  }

  static inline testing::EmulatedServerTarget* target = nullptr;
  // Declared before the servers, so it is already capturing when they print their start lines and
  // is destroyed only after they are gone.
  testing::LockedConsole console;
  testing::RunningServers servers;
};

using GdbTcpServer = ServersOnCores<1>;

// Port i of the plan is base + 2 * i, so the tenth is base + 18: 7224 gives 7242, 65517 just
// reaches 65535, and 65518 would need 65536 and yields no plan. The way back is (port - base) / 2
// + 1, which makes 7228 core 3.
TEST(GdbPortPlan, TenPortsTwoApartAndNoneBeyond65535) {
  const auto plan = gdb_port_plan(7224);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->front(), 7224);
  EXPECT_EQ(plan->back(), 7242);
  EXPECT_EQ(plan->size(), 10u);
  EXPECT_TRUE(gdb_port_plan(65517));
  EXPECT_FALSE(gdb_port_plan(65518));
  EXPECT_EQ(core_of_port(7224, 7224), 1);
  EXPECT_EQ(core_of_port(7228, 7224), 3);
  EXPECT_EQ(core_of_port(7242, 7224), 10);
}

TEST_F(GdbTcpServer, AnswersBatchesAsTheyArriveOnTheWire) {
  EXPECT_TRUE(console.printed("Server 1 running on 127.0.0.1:" + std::to_string(servers.base())));
  EXPECT_TRUE(console.printed("All Servers Running"));
  RawRspClient client(servers.base());
  ASSERT_TRUE(client.connected());

  // The core stores the word little-endian, so the bytes at rising addresses are 11 22 33 44, the
  // order in which the m packet must return them.
  target->probe().core().write(0x20004000, 4, 0x44332211);
  client.send("+" + RawRspClient::packet("m20004000,4"));
  EXPECT_EQ(client.receive_frames(1), "+" + RawRspClient::packet("11223344"));

  // Two packets in a single send: each gets its own acknowledgement and reply, in the order sent.
  client.send("$qTStatus#49$qAttached#8f");
  EXPECT_EQ(client.receive_frames(2), "+$T0#84+$1#31");

  // One packet cut across two sends must be held until its checksum has arrived, then be answered
  // once.
  client.send("$qTSta");
  client.send("tus#49");
  EXPECT_EQ(client.receive_frames(1), "+$T0#84");

  // The checksum of g is 67, so 00 is refused with a minus and an error reply. A lone minus from
  // the client then asks for that last reply again, which comes without a new acknowledgement.
  client.send("$g#00");
  EXPECT_EQ(client.receive_frames(1), "-$E01#a6");
  client.send("-");
  EXPECT_EQ(client.receive_frames(1), "$E01#a6");
}

// The payload is 16384 capital letters, none of which is a framing character, so nothing needs
// escaping and the length on the wire matches the 4000 in the header. Comparing the memory
// afterwards shows that no piece was lost or reordered, which the OK alone would not.
TEST_F(GdbTcpServer, AWriteLargerThanOneReadArrivesWhole) {
  std::string data(0x4000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('A' + i % 26);
  RawRspClient client(servers.base());
  client.send(RawRspClient::packet("X20008000,4000:" + data));
  EXPECT_EQ(client.receive_frames(1, 5000), "+$OK#9a");
  std::string written(0x4000, '\0');
  target->probe().core().peek(0x20008000, {reinterpret_cast<std::uint8_t*>(written.data()), written.size()});
  EXPECT_EQ(written, data);
}

// The request that turns acknowledgements off is still acknowledged itself; the plus disappears
// from the next reply on. The second client, connected at the same time to the same port, must
// keep getting its plus.
TEST_F(GdbTcpServer, NoAckModeHoldsForItsOwnConnectionOnly) {
  RawRspClient quiet(servers.base());
  RawRspClient other(servers.base());
  quiet.send(RawRspClient::packet("QStartNoAckMode"));
  EXPECT_EQ(quiet.receive_frames(1), "+$OK#9a");
  quiet.send(RawRspClient::packet("qTStatus"));
  EXPECT_EQ(quiet.receive_frames(1), "$T0#84");
  other.send(RawRspClient::packet("qTStatus"));
  EXPECT_EQ(other.receive_frames(1), "+$T0#84");
}

TEST_F(GdbTcpServer, UnaskedOutputGoesToTheClientThatSpokeLast) {
  RawRspClient first(servers.base());
  RawRspClient second(servers.base());
  first.send(RawRspClient::packet("qTStatus"));
  EXPECT_EQ(first.receive_frames(1), "+$T0#84");
  second.send(RawRspClient::packet("qTStatus"));
  EXPECT_EQ(second.receive_frames(1), "+$T0#84");
  // The text is passed with its frame already on, and arrives unchanged. The short wait on the
  // first client then shows that the output was not sent to both.
  send_to_gdb("$S05#b8");
  EXPECT_EQ(second.receive_frames(1), "$S05#b8");
  EXPECT_EQ(first.receive_frames(1, 50), "");
}

// The connected device described with three cores while in scope; the
// description is read again from its own file at the end.
class ThreeCoreDevice {
 public:
  // Copies the device description line by line with only the NUMCORES line replaced, then points
  // the shared path at the copy and loads it. The outcome is kept for loaded(), since a
  // constructor cannot return it.
  explicit ThreeCoreDevice(const std::string& program_folder)
      : support_(program_folder + kSupportFilesSubfolder), own_(device_description_path()) {
    std::ifstream in(own_);
    std::ofstream out(copy_);
    for (std::string line; std::getline(in, line);)
      out << (line.starts_with("NUMCORES=") ? "NUMCORES=3" : line) << "\n";
    // Closing flushes the copy to disk; the load that follows opens it by path and could otherwise
    // read a truncated description.
    out.close();
    device_description_path() = copy_;
    loaded_ = load_target_descriptions(support_);
  }
  // The path has to go back before the reload, or the three-core copy would be read once more.
  ~ThreeCoreDevice() {
    device_description_path() = own_;
    load_target_descriptions(support_);
    std::remove(copy_.c_str());
  }
  // A second object on the same files would restore the path and delete the copy while the first
  // still relies on them.
  ThreeCoreDevice(const ThreeCoreDevice&) = delete;
  ThreeCoreDevice& operator=(const ThreeCoreDevice&) = delete;
  bool loaded() const { return loaded_; }

 private:
  std::string support_;
  // Must stay above copy_, whose initialiser reads it: members are initialised in the order of
  // declaration.
  std::string own_;
  std::string copy_ = own_ + ".three_cores";
  bool loaded_ = false;
};

// Three cores, so that the debug library has three to choose from.
class GdbTcpServerThreeCores : public ServersOnCores<3> {
 protected:
  // The query itself does not matter here: any batch makes the server select the core of the port
  // it came in on.
  static std::string batch_answer(RawRspClient& client) {
    client.send(RawRspClient::packet("qTStatus"));
    return client.receive_frames(1);
  }
};

// Base + 4 is the third port, hence core 3. The batch on the base port afterwards shows that the
// selection also moves back, and does not just stay at the highest core used.
TEST_F(GdbTcpServerThreeCores, ThePortABatchArrivesOnSelectsTheCore) {
  ASSERT_EQ(target_description_texts().size(), 3u);
  RawRspClient third(static_cast<std::uint16_t>(servers.base() + 4));
  EXPECT_EQ(batch_answer(third), "+$T0#84");
  EXPECT_EQ(current_core(), 3);
  RawRspClient first(servers.base());
  EXPECT_EQ(batch_answer(first), "+$T0#84");
  EXPECT_EQ(current_core(), 1);
}

// The session library's core may move without the server (a selection by
// name, another port's batch): the next batch selects its port's core again.
TEST_F(GdbTcpServerThreeCores, EachBatchRunsOnItsPortsCoreWhoeverMovedTheSessionsCore) {
  RawRspClient first(servers.base());
  RawRspClient third(static_cast<std::uint16_t>(servers.base() + 4));
  struct Case {
    const char* moved_by;
    std::function<void()> move;
    std::int32_t moved_to;
  };
  // Each case names one way to move the current core off core 1, with the core it must end on, so
  // that a move that did nothing cannot pass as a correct reselection.
  const Case cases[] = {
      {"a batch on the third core's port", [&] { EXPECT_EQ(batch_answer(third), "+$T0#84"); }, 3},
      {"the session library's selection by name",
       [] {
         char name[] = "M4_2";
         kv_probe_feature_arguments select{0, 0, 0, name, nullptr};
         EXPECT_EQ(session_api().special_features(KV_FEATURE_CORE_BY_NAME, 1, &select), 1);
       },
       2},
      {"the server's own selection", [] { select_core(3); }, 3},
  };
  // Every round starts with a batch on the first port, which puts the core back to 1 whatever the
  // round before left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moved_by);
    ASSERT_EQ(batch_answer(first), "+$T0#84");
    ASSERT_EQ(current_core(), 1);
    c.move();
    EXPECT_EQ(current_core(), c.moved_to);
    EXPECT_EQ(batch_answer(first), "+$T0#84");
    EXPECT_EQ(current_core(), 1);
  }
}

// Uses skip_resume as a marker in the records of cores 1 and 2. The last batch comes from the
// first port, so core 1 is current when the client of core 2 leaves; a reset aimed at the current
// core would clear the wrong marker.
TEST_F(GdbTcpServer, AClientLeavingItsCoreLeavesTheRecordOfTheCurrentCoreAlone) {
  const ThreeCoreDevice device(target->folder());
  ASSERT_TRUE(device.loaded());
  RawRspClient first(servers.base());
  auto second = std::make_unique<RawRspClient>(static_cast<std::uint16_t>(servers.base() + 2));
  second->send(RawRspClient::packet("qTStatus"));
  EXPECT_EQ(second->receive_frames(1), "+$T0#84");
  core_debug_info(2).skip_resume = true;
  first.send(RawRspClient::packet("qTStatus"));
  EXPECT_EQ(first.receive_frames(1), "+$T0#84");
  core_debug_info(1).skip_resume = true;
  second.reset();
  // The server notices the closed connection in its own time, so the test polls in up to 100 short
  // waits and stops as soon as the marker is gone.
  for (int wait = 0; wait < 100 && core_debug_info(2).skip_resume; ++wait) first.receive_frames(1, 10);
  EXPECT_FALSE(core_debug_info(2).skip_resume) << "the leaving client's core starts afresh";
  EXPECT_TRUE(core_debug_info(1).skip_resume);
  // The record outlives this test, so the marker is taken out by hand.
  reset_core_debug_info(1);
}

TEST_F(GdbTcpServer, AClientIsSentAwayWhileTheTargetIsNotConnected) {
  RawRspClient client(servers.base());
  client.send(RawRspClient::packet("qTStatus"));
  EXPECT_EQ(client.receive_frames(1), "+$T0#84");
  EXPECT_TRUE(console.printed_containing("Connection from \"127.0.0.1\" via 127.0.0.1"));
  // The client was answered while connected was true, so the close that follows comes from this
  // change. The flag is put back for later tests, even if the expectation in between fails.
  target_settings().connected = false;
  EXPECT_TRUE(client.closed_by_server(2000));
  target_settings().connected = true;
  EXPECT_TRUE(console.printed("KV-ERROR: Target is not connected"));
}

// A listener of someone else on the fourth port of the plan.
int occupy_port(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Both calls must succeed for the port to count as taken. On success the caller owns the
  // descriptor and has to close it; on failure it is closed here.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(GdbTcpServer, APortInUseOrABaseTooHighIsALaunchFailure) {
  // The fixture's own servers must release their ports first, so that the holder on base + 6 is
  // the only conflict.
  stop_servers();
  const int holder = occupy_port(static_cast<std::uint16_t>(servers.base() + 6));
  ASSERT_GE(holder, 0);
  server_options().server_port = servers.base();
  EXPECT_FALSE(start_servers());
  EXPECT_TRUE(
      console.printed_containing("Another GDB Server debug session may be using the same Server Port"));
  // One taken port fails the whole launch: none of the other nine may be left listening.
  EXPECT_TRUE(listening_ports().empty());
  ::close(holder);

  server_options().server_port = 65518;
  EXPECT_FALSE(start_servers());
  EXPECT_TRUE(console.printed_containing("The Server Port 65518 leaves no room for the ten GDB ports"));
}

// An address of no interface here: the warning comes first, then the bind fails, so nothing is exposed.
TEST_F(GdbTcpServer, ANonLoopbackAddressIsBoundAsAskedWithAWarning) {
  // The fixture already started servers on loopback; they are stopped so that the next start uses
  // the new address.
  stop_servers();
  server_options().server_port = servers.base();
  server_options().server_address = "192.0.2.1";
  EXPECT_FALSE(start_servers());
  server_options().server_address = "127.0.0.1";
  EXPECT_TRUE(console.printed_containing(
      "KV-ERROR: Warning: the server address 192.0.2.1 is not a loopback address"));
  EXPECT_TRUE(
      console.printed_containing("Could not bind socket 192.0.2.1:" + std::to_string(servers.base())));
}

}  // namespace
}  // namespace kv::gdbserver
