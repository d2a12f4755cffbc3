/*
 * Exercises the free functions that stand between the library and a host application: settings,
 * output lines, the Java link, keys and abort polls, delays, file checks and core selection. The
 * functions share process-wide state, so a test declares its SharedSandbox first and then expects
 * a fresh start, with no host, one core and no waiting key. A test that needs a host either
 * installs the recording fake in sandbox.host or passes its own HostCallbacks, calls the function
 * and checks both the result and what the host received.
 */
#include "kv/host_services.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "kv/command_exception.h"
#include "kv/current_core.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace {

using kv::testing::CapturingLogSink;
using kv::testing::SharedSandbox;
using Lines = std::vector<std::string>;

// With no callbacks installed a read hands back the caller's default, blanks included, and a write
// or an output line is dropped without an exception.
TEST(HostServices, WithoutAHostEverythingFallsBack) {
  SharedSandbox sandbox;
  EXPECT_EQ(kv::host_get_folder(), "");
  EXPECT_EQ(kv::host_read_setting("f", "S", "K", " dflt "), " dflt ");
  EXPECT_EQ(kv::host_read_setting_integer("f", "S", "K", 5), 5);
  EXPECT_TRUE(kv::host_read_setting_boolean("f", "S", "K", true));
  EXPECT_NO_THROW(kv::host_write_setting("f", "S", "K", "v"));
  EXPECT_FALSE(kv::host_javalink_connected());
  std::array<std::uint8_t, kv::kJavaLinkBufferSize> reply{}, request{};
  // The 9 is a marker: an exchange without a host must leave the reply buffer as it was, not clear
  // it.
  reply[0] = 9;
  kv::host_javalink_exchange(reply.data(), request.data());
  EXPECT_EQ(reply[0], 9);
  EXPECT_NO_THROW(kv::host_status_writeln("nobody listens"));
}

TEST(HostServices, FolderTextIsCutTo255) {
  SharedSandbox sandbox;
  sandbox.host.set_folder(std::string(300, 'f'));
  sandbox.host.install();
  EXPECT_EQ(kv::host_get_folder().size(), 255u);
}

// Section, key and default are trimmed of blanks and tabs before the host sees them. The default
// travels in the answer buffer, so a host that leaves the buffer alone answers with the trimmed
// default.
TEST(HostServices, ReadSettingPassesTrimmedTextsAndTheLimit) {
  SharedSandbox sandbox;
  sandbox.host.install();
  sandbox.host.set_setting("STARTUP", "Port", "7224");
  EXPECT_EQ(kv::host_read_setting("ignored.ini", " STARTUP\t", " Port ", " 1 "), "7224");
  ASSERT_EQ(sandbox.host.read_calls().size(), 1u);
  const auto& call = sandbox.host.read_calls()[0];
  EXPECT_EQ(call.section, "STARTUP");
  EXPECT_EQ(call.key, "Port");
  EXPECT_EQ(call.buffer_on_entry, "1");
  EXPECT_EQ(call.limit, 249);
}

// An empty answer counts as no answer. The caller then gets its own default " dflt " back, not the
// trimmed copy that was placed in the buffer.
TEST(HostServices, EmptyAnswerGivesTheUntrimmedDefault) {
  SharedSandbox sandbox;
  sandbox.host.set_answer_empty_when_absent(true);
  sandbox.host.install();
  EXPECT_EQ(kv::host_read_setting("f", "S", "K", " dflt "), " dflt ");
}

// This callback ignores the limit it is given and writes 255 characters plus the terminator. The
// buffer must therefore hold 256 bytes, although only the first 249 characters are passed on.
TEST(HostServices, AnswersLongerThanTheLimitAreCut) {
  SharedSandbox sandbox;
  kv::HostCallbacks callbacks;
  callbacks.read_setting = [](const char*, const char*, std::int32_t, char* buffer) {
    std::string overlong(255, 'a');
    std::copy(overlong.begin(), overlong.end(), buffer);
    buffer[255] = '\0';
  };
  kv::install_host_callbacks(callbacks);
  EXPECT_EQ(kv::host_read_setting("f", "S", "K", "d").size(), 249u);
}

TEST(HostServices, IntegerAndBooleanAnswers) {
  SharedSandbox sandbox;
  sandbox.host.install();
  struct Case {
    const char* answer;
    std::int32_t integer;  // with default 11
    bool boolean;          // with default false
  };
  // A boolean is read as an integer, where nonzero means true: "-3" and "2" are true, "0" is
  // false. Text that is not wholly a number, such as "12a", gives the default, and "$10" is
  // hexadecimal 16.
  for (const Case& c : {Case{"-3", -3, true}, Case{"2", 2, true}, Case{"0", 0, false}, Case{"12a", 11, false},
                        Case{"abc", 11, false}, Case{"$10", 16, true}}) {
    sandbox.host.set_setting("S", "K", c.answer);
    EXPECT_EQ(kv::host_read_setting_integer("f", "S", "K", 11), c.integer) << c.answer;
    EXPECT_EQ(kv::host_read_setting_boolean("f", "S", "K", false), c.boolean) << c.answer;
  }
  // The loop uses a false default, so there a rejected text and a real false look alike. With a
  // true default, "yes" shows that the default is what comes back.
  sandbox.host.set_setting("S", "K", "yes");
  EXPECT_TRUE(kv::host_read_setting_boolean("f", "S", "K", true));
}

// Integers reach the host as decimal text and booleans as "1" or "0", so the host deals with text
// alone.
TEST(HostServices, WritesPassTrimmedTexts) {
  SharedSandbox sandbox;
  sandbox.host.install();
  kv::host_write_setting("f", " S ", " K ", " v ");
  kv::host_write_setting_integer("f", "S", "N", -42);
  kv::host_write_setting_boolean("f", "S", "B", true);
  kv::host_write_setting_boolean("f", "S", "C", false);
  ASSERT_EQ(sandbox.host.write_calls().size(), 4u);
  EXPECT_EQ(sandbox.host.write_calls()[0].section, "S");
  EXPECT_EQ(sandbox.host.write_calls()[0].key, "K");
  EXPECT_EQ(sandbox.host.write_calls()[0].value, "v");
  EXPECT_EQ(sandbox.host.setting("S", "N"), "-42");
  EXPECT_EQ(sandbox.host.setting("S", "B"), "1");
  EXPECT_EQ(sandbox.host.setting("S", "C"), "0");
}

// At this level nothing is caught; a caller that wants a default after a failure has to handle the
// exception itself.
TEST(HostServices, SettingsCallbackExceptionsReachTheCaller) {
  SharedSandbox sandbox;
  sandbox.host.set_settings_fail(true);
  sandbox.host.install();
  EXPECT_THROW(kv::host_read_setting("f", "S", "K", "d"), std::runtime_error);
  EXPECT_THROW(kv::host_write_setting("f", "S", "K", "v"), std::runtime_error);
}

// Status lines start with "U" and error lines with "E". A write without a line end sets the
// partial-line mark, the next status line end clears it, and a blank line is sent only while the
// mark is clear.
TEST(HostServices, OutputLinesCarryAClassCharacter) {
  SharedSandbox sandbox;
  sandbox.host.install();
  kv::host_status_write("abc");
  EXPECT_TRUE(kv::host_partial_line_pending());
  kv::host_status_blank_line();  // a partial line is pending: nothing
  kv::host_status_writeln("def");
  EXPECT_FALSE(kv::host_partial_line_pending());
  kv::host_status_blank_line();
  kv::host_error_writeln("bad");
  kv::host_error_write("worse");
  // The literal is split because "\x01b" would be read as one longer hex escape. The inner \x01
  // comes out as a blank, while the one at the end of the text is kept.
  kv::host_status_writeln(
      "a\x01"
      "b\x01");
  EXPECT_EQ(sandbox.host.output(), (Lines{"Uabc", "Udef\n", "U\n", "Ebad\n", "Eworse", "Ua b\x01\n"}));
}

// A sent text holds at most 255 characters, counting the class character and the line end: 1 + 253
// + 1 for a whole line and 1 + 254 for a partial one.
TEST(HostServices, LongOutputIsCutSoThatItFitsWithTheLineEnd) {
  SharedSandbox sandbox;
  sandbox.host.install();
  kv::host_status_writeln(std::string(300, 'x'));
  kv::host_status_write(std::string(300, 'y'));
  ASSERT_EQ(sandbox.host.output().size(), 2u);
  EXPECT_EQ(sandbox.host.output()[0], "U" + std::string(253, 'x') + "\n");
  EXPECT_EQ(sandbox.host.output()[1], "U" + std::string(254, 'y'));
}

TEST(HostServices, MutedOutputSendsNothingAndKeepsThePartialMark) {
  SharedSandbox sandbox;
  sandbox.host.install();
  kv::host_status_write("open");
  // Muting starts only after a line was left open. The muted line end must not clear the mark,
  // since the host still shows "open" without an end.
  sandbox.host.set_output_suppressed(true);
  kv::host_status_writeln("muted");
  kv::host_error_writeln("muted");
  kv::host_status_blank_line();
  EXPECT_TRUE(kv::host_partial_line_pending());
  EXPECT_EQ(sandbox.host.output(), (Lines{"Uopen"}));
}

TEST(HostServices, LogOutputIsTracedWhenTheLogIsActive) {
  SharedSandbox sandbox;
  sandbox.host.install();
  CapturingLogSink sink;
  EXPECT_TRUE(kv::LOG_OUTPUT("Uhello"));
  EXPECT_EQ(sink.lines(), (Lines{"DUV:LOG_OUTPUT(Uhello) - send to FR layer"}));
}

// Only the first and last request bytes are set, so the sum 0x11 + 0x22 = 0x33 proves that the
// copy spans the whole buffer. A responder that writes to its request therefore cannot change the
// caller's.
TEST(HostServices, JavaLinkExchangeSendsACopyOfTheRequest) {
  SharedSandbox sandbox;
  sandbox.host.set_javalink_connected(true);
  std::array<std::uint8_t, kv::kJavaLinkBufferSize> request{}, reply{};
  request[0] = 0x11;
  request[kv::kJavaLinkBufferSize - 1] = 0x22;
  const std::uint8_t* seen = nullptr;
  sandbox.host.set_javalink_responder([&](std::uint8_t* r, const std::uint8_t* q) {
    seen = q;
    r[0] = static_cast<std::uint8_t>(q[0] + q[kv::kJavaLinkBufferSize - 1]);
  });
  sandbox.host.install();
  EXPECT_TRUE(kv::host_javalink_connected());
  kv::host_javalink_exchange(reply.data(), request.data());
  EXPECT_EQ(reply[0], 0x33);
  EXPECT_NE(seen, request.data());
  kv::host_javalink_shutdown();
  EXPECT_EQ(sandbox.host.javalink_shutdowns(), 1);
}

// A waiting key is returned with 256 added, so 65 gives 321, and reading it clears it. With no key
// waiting the result is 32, without 256 added.
TEST(HostServices, ExtendedKeyReadsThePendingKeyOnce) {
  SharedSandbox sandbox;
  EXPECT_FALSE(kv::key_pressed());
  EXPECT_EQ(kv::read_extended_key(), 32);
  kv::set_key_pending(65);
  EXPECT_TRUE(kv::key_pressed());
  EXPECT_EQ(kv::read_extended_key(), 321);
  EXPECT_FALSE(kv::key_pressed());
  EXPECT_EQ(kv::read_extended_key(), 32);
}

// The host's abort poll raises the request once per TRUE answer; it is not asked while a key waits.
TEST(HostServices, TheHostsAbortPollRaisesTheKeyRequest) {
  SharedSandbox sandbox;
  int polls = 0;
  bool host_interrupt = false;
  kv::HostCallbacks callbacks;
  callbacks.abort_requested = [&] {
    ++polls;
    // The exchange answers true once and resets the flag, so a second poll would report nothing.
    return std::exchange(host_interrupt, false);
  };
  kv::install_host_callbacks(callbacks);
  EXPECT_FALSE(kv::key_pressed());
  host_interrupt = true;
  EXPECT_TRUE(kv::key_pressed());
  EXPECT_TRUE(kv::key_pressed());
  // The first two calls polled; the third found the key request still waiting and skipped the
  // host. The request then reads as 256, which is key 0 plus 256.
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(kv::read_extended_key(), 256);
  EXPECT_FALSE(kv::key_pressed());
}

// A zero delay returns before it reads the clock or logs. The long delay is 3,000,000,000
// microseconds, above the signed 32-bit maximum of 2,147,483,647, so the conversion from
// milliseconds needs a wider type.
TEST(HostServices, DelayMsWaitsThroughTheTimeBase) {
  SharedSandbox sandbox;
  CapturingLogSink sink;
  kv::delay_ms(0);
  EXPECT_EQ(sandbox.clock.reads(), 0u);
  kv::delay_ms(5);
  EXPECT_GT(sandbox.clock.now(), 5000);
  kv::delay_ms(3'000'000);  // beyond 32-bit microseconds
  EXPECT_GT(sandbox.clock.now(), 3'000'000'000ll);
  EXPECT_EQ(sink.lines(), (Lines{"DUV:delay_in_microseconds_no_async(5000).",
                                 "DUV:delay_in_microseconds_no_async(3000000000)."}));
}

TEST(HostServices, ValidFileExists) {
  SharedSandbox sandbox;
  kv::testing::TempDir dir;
  std::string file = dir.write_file("a.txt", "x");
  // The files named with "*" and "?" really exist, so their refusal can come only from the
  // wildcard in the name.
  std::string wild = dir.write_file("a*b", "x");
  std::string query = dir.write_file("a?b", "x");
  EXPECT_TRUE(kv::valid_file_exists(file));
  EXPECT_FALSE(kv::valid_file_exists(dir.path()));
  EXPECT_FALSE(kv::valid_file_exists(wild));
  EXPECT_FALSE(kv::valid_file_exists(query));
  EXPECT_FALSE(kv::valid_file_exists(dir.file("missing")));
  EXPECT_FALSE(kv::valid_file_exists(""));
}

TEST(HostServices, SelectCoreNeedsAValidOtherCore) {
  SharedSandbox sandbox;
  std::vector<std::uint32_t> switched;
  kv::set_arm_select_core_hook([&](std::uint32_t core) {
    EXPECT_EQ(kv::arm_current_core(), core);  // the back end reloads the core already current
    switched.push_back(core);
  });
  kv::select_core(2);  // one core only
  EXPECT_EQ(kv::get_current_core(), 1u);
  kv::set_core_count(3);
  // Cores are numbered from 1. With three cores, 0 and 4 are out of range and 1 is already
  // current, so none of them may reach the hook.
  for (std::uint8_t n : {0, 4, 1}) kv::select_core(n);
  EXPECT_TRUE(switched.empty());
  kv::select_core(3);
  EXPECT_EQ(kv::get_current_core(), 3u);
  EXPECT_EQ(kv::get_debug_info_core(), 3u);
  EXPECT_EQ(kv::arm_current_core(), 3u);
  EXPECT_EQ(switched, (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(kv::get_core_count(), 3);
}

TEST(HostServices, SelectCoreWithoutABackEndHookSetsTheBackEndCore) {
  SharedSandbox sandbox;
  kv::set_core_count(2);
  kv::select_core(2);
  EXPECT_EQ(kv::arm_current_core(), 2u);
}

// The current core, the debug-info core and the back end's core change together or not at all:
// when the hook throws, all three are back at 2.
TEST(HostServices, ABackEndThatRefusesTheSwitchKeepsTheCoreThatWasCurrent) {
  SharedSandbox sandbox;
  kv::set_core_count(3);
  kv::select_core(2);
  kv::set_arm_select_core_hook([](std::uint32_t) { throw kv::CommandException("no such core"); });
  EXPECT_THROW(kv::select_core(3), kv::CommandException);
  EXPECT_EQ(kv::get_current_core(), 2u);
  EXPECT_EQ(kv::arm_current_core(), 2u);
  EXPECT_EQ(kv::get_debug_info_core(), 2u);
  {
    // The hook is removed so that the switch to 3 succeeds, and a throwing one is set while the
    // guard still remembers core 2. An exception leaving the guard's destructor would end the
    // program, so the guard gives up and core 3 stays.
    kv::set_arm_select_core_hook({});
    const kv::ScopedCurrentCore keep;
    kv::select_core(3);
    kv::set_arm_select_core_hook([](std::uint32_t) { throw kv::CommandException("no way back"); });
  }  // the guard's switch back fails and throws nothing
  EXPECT_EQ(kv::get_current_core(), 3u);
}

}  // namespace
