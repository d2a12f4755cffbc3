// Semihosting requests on the emulated Cortex-M4: a BKPT 0xAB in RAM with
// R0, R1 and the parameter block set as a program would, served in-process
// and, for GDB's File-I/O, through the TCP server with a raw client.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "emulated_target_test.h"
#include "free_port.h"
#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/gdb_tcp_server.h"
#include "kv/gdbserver/semihosting.h"
#include "kv/gdbserver/semihosting_console.h"
#include "kv/gdbserver/semihosting_telnet.h"
#include "kv/gdbserver/server_options.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/testing/temp_dir.h"
#include "kv/trace_log.h"
#include "locked_console.h"
#include "raw_rsp_client.h"
#include "running_servers.h"

namespace kv::gdbserver {
namespace {

using testing::RawRspClient;

// All four addresses lie in RAM, with room between them: the parameter block has 0x100 bytes
// before the text begins, and the text has 0x200 bytes before the read buffer. Longer test data
// would overwrite the next area.
constexpr u32 kCall = 0x20008000;  // BKPT 0xAB, then a branch to itself
constexpr u32 kAfterCall = kCall + 2;
constexpr u32 kBlock = 0x20008100;
constexpr u32 kText = 0x20008200;
constexpr u32 kBuffer = 0x20008400;
// The result -1 as the target sees it in the unsigned R0.
constexpr u32 kFailed = 0xFFFFFFFF;
constexpr unsigned kR0 = 0;
constexpr unsigned kPc = 15;

// Operation numbers of the Arm semihosting interface, as a program puts them in R0 before the
// BKPT.
constexpr u32 kOpen = 0x01, kClose = 0x02, kWriteC = 0x03, kWrite0 = 0x04, kWrite = 0x05, kRead = 0x06,
              kReadC = 0x07, kIsTty = 0x09, kSeek = 0x0A, kFlen = 0x0C, kRemove = 0x0E, kRename = 0x0F,
              kErrno = 0x13, kExit = 0x18;

// Each test puts the core on a semihosting call by hand and then runs one poll of the server's
// handler through process_semihosting_operation. A false result means there is nothing to report
// to the debugger, either because the call was served or because it still waits for input. A true
// result means the halt is to be reported. Host files go to a temporary folder, and no console is
// selected until a test picks one.
class SemihostingTarget : public testing::EmulatedTargetTest {
 protected:
  void SetUp() override {
    EmulatedTargetTest::SetUp();
    // The program arguments are global to the process, so the old list is kept for TearDown. The
    // folder option is added to a copy and must be set before a test opens its first file.
    arguments = program_arguments();
    std::vector<std::string> with_folder = arguments;
    with_folder.push_back("-SEMIHOSTING_FOLDER=" + files.path());
    set_program_arguments(with_folder);
    setup_semihosting_console();
    set_semihosting(0, 0);
  }
  // The core may still be spinning after the last call, so it is halted before the console goes
  // away. Resetting core 1 also clears the interrupted flag that one of the tests sets.
  void TearDown() override {
    session_api().target_halt();
    free_semihosting_console();
    reset_core_debug_info(1);
    set_program_arguments(arguments);
  }
  void load(u32 address, std::string_view bytes) {
    target->probe().core().load(address, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
  // The core halted on the call with `operation` in R0 and the block at R1.
  void stand_on_call(u32 operation, const std::vector<u32>& block) {
    // Little-endian halfwords: 0xBEAB is BKPT 0xAB and 0xE7FE branches to itself. The branch holds
    // a resumed core at kAfterCall, so its PC and R0 can be checked while it runs.
    load(kCall, std::string("\xAB\xBE\xFE\xE7", 4));
    std::string words;
    // Each word is stored lowest byte first, as the Cortex-M4 reads it: 0x20008200 becomes 00 82
    // 00 20.
    for (const u32 w : block)
      for (int i = 0; i < 4; ++i) words += static_cast<char>(w >> (8 * i));
    load(kBlock, words);
    // The registers are set through the session library, which is also where core_register looks
    // while the core is halted. R1 points at kBlock even when the block is empty; a call that
    // takes something else in R1 overwrites it afterwards.
    session_api().set_mcu_register(0, kPc, kCall);
    session_api().set_mcu_register(0, 0, operation);
    session_api().set_mcu_register(0, 1, kBlock);
  }
  std::string memory(u32 address, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    target->probe().core().peek(address, bytes);
    return {bytes.begin(), bytes.end()};
  }
  // As the debugger sees them: a halted core's registers may wait in the
  // session library until the core runs again.
  u32 core_register(unsigned number) {
    // A running core is read directly from the emulation, which does not stop it.
    if (!halted()) return target->core_register(number);
    u32 value = 0;
    session_api().get_mcu_register(0, number, &value);
    return value;
  }
  u32 r0() { return core_register(kR0); }
  u32 pc() { return core_register(kPc); }
  bool halted() { return target->probe().core().core_halted(); }
  // Served, past the BKPT and running again.
  void expect_served_and_resumed() {
    EXPECT_EQ(pc(), kAfterCall);
    EXPECT_FALSE(halted());
  }
  // For calls that finish in a single poll. R0 is read while the core spins on the branch, which
  // leaves it unchanged, and the core is then halted so that the next call can set memory and
  // registers again.
  u32 call(u32 operation, const std::vector<u32>& block) {
    stand_on_call(operation, block);
    EXPECT_FALSE(process_semihosting_operation(flags));
    expect_served_and_resumed();
    const u32 result = r0();
    session_api().target_halt();
    return result;
  }

  kv::testing::TempDir files;
  std::vector<std::string> arguments;
  ConnectionFlags flags;
};

// The two names share one string without a terminator between them, so the length 3 in the block
// decides where each ends. The open mode picks the console handle: 0 gives handle 0, 4 gives 1 and
// 8 gives 2.
TEST_F(SemihostingTarget, OperationsAnswerInR0AndTheTargetRunsOn) {
  load(kText, ":tt:TT");
  struct Case {
    const char* what;
    u32 operation;
    std::vector<u32> block;
    u32 r0;
  };
  // The rows run in order on one target. Errno is still 0 right after the failed close of handle
  // 9, and the last row expects R0 to hold 5, the operation number it had before the call.
  const std::vector<Case> cases = {
      {"open :tt for reading", kOpen, {kText, 0, 3}, 0},
      {"open :TT for writing", kOpen, {kText + 3, 4, 3}, 1},
      {"open :tt for appending", kOpen, {kText, 8, 3}, 2},
      {"istty on the console", kIsTty, {2}, 1},
      {"istty on no console", kIsTty, {7}, 0},
      {"length of the console", kFlen, {1}, 2048},
      {"seek on the console", kSeek, {0, 10}, 0},
      {"close the console", kClose, {1}, 0},
      {"close a handle never opened", kClose, {9}, kFailed},
      {"errno", kErrno, {}, 0},
      {"an operation not in the table", 0x30, {}, kFailed},
      {"a console write with no console selected", kWrite, {1, kText, 3}, kWrite},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.operation, c.block), c.r0) << c.what;
}

TEST_F(SemihostingTarget, ConsoleReadsTakeWhatWaitsAndWaitForMore) {
  const std::string typed = "hello";
  append_console_input({reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()});
  // A read answers with the number of bytes it did not fill: 100 asked for and 5 waiting leaves
  // 95.
  EXPECT_EQ(call(kRead, {0, kBuffer, 100}), 95u);
  EXPECT_EQ(memory(kBuffer, 5), "hello");

  // With no input waiting, the poll returns false but leaves the core halted on the BKPT with R0
  // unchanged. That lets the second poll serve the same call without setting it up again, and its
  // two bytes give 100 - 2 = 98.
  stand_on_call(kRead, {0, kBuffer + 8, 100});
  EXPECT_FALSE(process_semihosting_operation(flags));
  EXPECT_TRUE(halted());
  EXPECT_EQ(pc(), kCall);  // served again at a later poll
  EXPECT_EQ(r0(), kRead);
  const std::string late = "x\n";
  append_console_input({reinterpret_cast<const std::uint8_t*>(late.data()), late.size()});
  EXPECT_FALSE(process_semihosting_operation(flags));
  expect_served_and_resumed();
  EXPECT_EQ(r0(), 98u);
  EXPECT_EQ(memory(kBuffer + 8, 2), "x\n");
  session_api().target_halt();

  // This call takes no block: the character itself comes back in R0.
  append_console_input({reinterpret_cast<const std::uint8_t*>("Q"), 1});
  EXPECT_EQ(call(kReadC, {}), static_cast<u32>('Q'));
}

TEST_F(SemihostingTarget, AnInterruptedConsoleReadIsReportedOnItsBkpt) {
  stand_on_call(kRead, {0, kBuffer, 10});
  // The flag is set before the poll, as if the debugger had interrupted while the read had no
  // input. The PC has to stay on the BKPT, so that the unfinished read is still the next
  // instruction.
  core_debug_info(1).interrupted = true;
  EXPECT_TRUE(process_semihosting_operation(flags));
  EXPECT_EQ(pc(), kCall);
  EXPECT_TRUE(halted());
}

TEST_F(SemihostingTarget, ExitIsReportedWithoutRunningPastTheProgramsEnd) {
  stand_on_call(kExit, {});
  EXPECT_TRUE(process_semihosting_operation(flags));
  EXPECT_EQ(pc(), kCall);
  EXPECT_TRUE(halted());
}

// The immediate of the BKPT marks a semihosting call. With 0x2A the halt is an ordinary breakpoint
// and belongs to the debugger, whatever R0 holds.
TEST_F(SemihostingTarget, AHaltOnAnotherInstructionIsReported) {
  load(kCall, std::string("\x2A\xBE", 2));  // BKPT 0x2A
  session_api().set_mcu_register(0, kPc, kCall);
  EXPECT_TRUE(process_semihosting_operation(flags));
  EXPECT_EQ(pc(), kCall);
}

TEST_F(SemihostingTarget, HostFilesThroughTargetMemory) {
  // The name takes the first 8 bytes and the 21 bytes to write follow at kText + 8. Handles for
  // host files start at 4 and are not reused here: the three opens give 4, 5 and 6.
  load(kText, "data.txtwritten by the target");
  EXPECT_EQ(call(kOpen, {kText, 4, 8}), 4u);
  // Zero means that no bytes are left over, so all 21 were written.
  EXPECT_EQ(call(kWrite, {4, kText + 8, 21}), 0u);
  EXPECT_EQ(call(kClose, {4}), 0u);
  EXPECT_EQ(kv::testing::read_file(files.file("data.txt")), "written by the target");

  EXPECT_EQ(call(kOpen, {kText, 0, 8}), 5u);
  EXPECT_EQ(call(kFlen, {5}), 21u);
  EXPECT_EQ(call(kSeek, {5, 8}), 0u);
  // After the seek to 8 the file has 21 - 8 = 13 bytes left, so a read of 100 reports 87 unfilled.
  EXPECT_EQ(call(kRead, {5, kBuffer, 100}), 87u);
  EXPECT_EQ(memory(kBuffer, 13), "by the target");
  EXPECT_EQ(call(kClose, {5}), 0u);
  EXPECT_EQ(call(kClose, {5}), kFailed);

  // A write longer than one transfer moves 2048 bytes and says how many are left.
  EXPECT_EQ(call(kOpen, {kText, 4, 8}), 6u);
  // 3000 - 2048 = 952. The program has to call again for the rest, and the file size shows that
  // nothing beyond the first transfer was written.
  EXPECT_EQ(call(kWrite, {6, 0x20000000, 3000}), 952u);
  EXPECT_EQ(std::filesystem::file_size(files.file("data.txt")), 2048u);

  // The names lie end to end: 8 bytes at 64, 9 bytes at 72 and 12 bytes at 81. A name that leaves
  // the folder through ".." is refused for both rename and remove, and the later remove of
  // moved.txt succeeds only because the refused rename left it in place.
  load(kText + 64, "data.txtmoved.txt../moved.txt");
  EXPECT_EQ(call(kRename, {kText + 64, 8, kText + 72, 9}), 0u);
  EXPECT_EQ(call(kRename, {kText + 72, 9, kText + 81, 12}), kFailed);
  EXPECT_EQ(call(kRemove, {kText + 81, 12}), kFailed);
  EXPECT_EQ(call(kRemove, {kText + 72, 9}), 0u);
  EXPECT_FALSE(std::filesystem::exists(files.file("moved.txt")));
  EXPECT_EQ(call(kRename, {kText + 64, 0xFFFFFFFF, kText + 72, 9}), kFailed);
}

TEST_F(SemihostingTarget, TheTelnetConsoleShowsTheTargetsWrites) {
  const std::uint16_t port = testing::free_loopback_port();
  testing::LockedConsole console;
  set_semihosting(1, port);
  EXPECT_TRUE(console.printed("Telnet server running on 127.0.0.1:" + std::to_string(port)));
  RawRspClient client(port);
  ASSERT_TRUE(client.connected());
  // The greeting is read away first, so that the sizes and texts compared below hold only what the
  // target wrote.
  client.receive_until("\r\n", 1);
  // The explicit length keeps the zero byte and the "c" behind it, which a plain literal would
  // lose.
  load(kText, std::string("text0\0c", 7));
  EXPECT_EQ(call(kWrite, {1, kText, 4}), 0u);
  EXPECT_EQ(call(kWrite, {2, 0x20000000, 3000}), 952u);  // one chunk of 2048 bytes goes
  // The extra 4 bytes are the "text" of the first write, which is still unread.
  EXPECT_EQ(client.receive_until(memory(0x20000000, 2048), 1).size(), 2048u + 4);
  stand_on_call(kWrite0, {});
  // Here R1 is the address of the string itself, not of a block, and output stops at the zero
  // byte: "text0". The character write below takes its address in R1 the same way and adds the "c"
  // at offset 6.
  session_api().set_mcu_register(0, 1, kText);
  EXPECT_FALSE(process_semihosting_operation(flags));
  expect_served_and_resumed();
  session_api().target_halt();
  stand_on_call(kWriteC, {});
  session_api().set_mcu_register(0, 1, kText + 6);
  EXPECT_FALSE(process_semihosting_operation(flags));
  session_api().target_halt();
  EXPECT_EQ(client.receive_until("0c", 1), "text0c");
}

// GDB's File-I/O: the request goes to the client that resumed the core, and
// its F reply finishes the write.
class SemihostingFileIo : public SemihostingTarget {
 protected:
  // The core is left on a write of 5 bytes but not resumed, so no request is outstanding when a
  // test begins.
  void SetUp() override {
    SemihostingTarget::SetUp();
    ASSERT_TRUE(servers.running());
    ASSERT_TRUE(client.connected());
    set_semihosting(2, 0);
    load(kText, "hello");
    stand_on_call(kWrite, {1, kText, 5});
  }
  // The interrupt stops a core that a test left running, and its answer is read away before the
  // base class takes down the console.
  void TearDown() override {
    client.send("\x03");
    client.receive_frames(1, 100);
    SemihostingTarget::TearDown();
  }
  // Resumed onto the call: the request arrives instead of a stop reply.
  void expect_request() {
    client.send(RawRspClient::packet("c"));
    // The request carries the block's three words in hexadecimal: handle 1, the text address
    // 0x20008200 and length 5. The core stays on the BKPT until the reply comes.
    EXPECT_EQ(client.receive_frames(1), "+" + RawRspClient::packet("Fwrite,1,20008200,5"));
    EXPECT_TRUE(halted());
    EXPECT_EQ(pc(), kCall);
  }

  // The order matters: the client needs the port of the running servers, and destruction in
  // reverse closes the client first, then the servers, while the console capture is still there.
  testing::LockedConsole console;
  testing::RunningServers servers;
  RawRspClient client{servers.base()};
};

TEST_F(SemihostingFileIo, TheReplyFinishesTheWriteAndResumes) {
  struct Case {
    const char* reply;
    u32 r0;
  };
  // GDB replies with the count written and R0 gets the count left: F5 gives 5 - 5 = 0 and F3 gives
  // 5 - 3 = 2. The error reply F-1 counts as nothing written and gives 5.
  for (const Case c : {Case{"F5", 0}, Case{"F3", 2}, Case{"F-1,5", 5}}) {
    stand_on_call(kWrite, {1, kText, 5});
    expect_request();
    client.send(RawRspClient::packet(c.reply));
    // Not even the acknowledgement: the stop reply carries it.
    EXPECT_EQ(client.receive_frames(1, 100), "") << c.reply;
    EXPECT_FALSE(halted()) << c.reply;
    EXPECT_EQ(pc(), kAfterCall);
    EXPECT_EQ(r0(), c.r0) << c.reply;
    client.send("\x03");
    // The "+" acknowledges the earlier F packet. The checksum is the sum of the characters of T02:
    // 0x54 + 0x30 + 0x32 = 0xB6.
    EXPECT_EQ(client.receive_frames(1), "+$T02#b6");
  }
}

TEST_F(SemihostingFileIo, AnInterruptedReplyStopsWithSignal2) {
  // GDB can report an interrupt in two ways: as errno 4 (EINTR) after a failed call, or as the C
  // flag after a completed one. Both stop past the BKPT, so continuing does not repeat the write.
  for (const char* reply : {"F-1,4", "F5,0,C"}) {
    stand_on_call(kWrite, {1, kText, 5});
    expect_request();
    client.send(RawRspClient::packet(reply));
    EXPECT_EQ(client.receive_frames(1), "+$T02#b6") << reply;
    EXPECT_TRUE(halted());
    EXPECT_EQ(pc(), kAfterCall);
  }
}

TEST_F(SemihostingFileIo, AnInterruptWhileGdbHasTheRequestStopsAfterTheReply) {
  expect_request();
  client.send("\x03");
  EXPECT_EQ(client.receive_frames(1, 100), "");  // the request is still GDB's
  client.send(RawRspClient::packet("F5"));
  // The held interrupt takes effect once the write is finished: the PC is past the call and R0
  // already has its result.
  EXPECT_EQ(client.receive_frames(1), "+$T02#b6");
  EXPECT_EQ(pc(), kAfterCall);
  EXPECT_EQ(r0(), 0u);
}

TEST_F(SemihostingFileIo, AReplyWithNothingOutstandingIsIgnored) {
  std::mutex lines_lock;
  std::vector<std::string> lines;
  // The server may log from its own thread, so the callback locks the list. The output is detached
  // before the lines are searched without the lock.
  kv::attach_debug_output([&](const char* line) {
    const std::lock_guard lock(lines_lock);
    lines.emplace_back(line);
  });
  client.send(RawRspClient::packet("F5"));
  EXPECT_EQ(client.receive_frames(1), "+$#00");
  kv::detach_debug_output();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("ERROR - IGNORED SPURIOUS F COMMAND") != std::string::npos;
  }));
  EXPECT_EQ(pc(), kCall);
  EXPECT_EQ(r0(), kWrite);
}

}  // namespace
}  // namespace kv::gdbserver
