// init_interface end to end: the host's records in, the emulated M4 halted
// over SWD or JTAG, the steps in their order, and the ways it fails.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "assistant_host.h"
#include "engine_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/cortex_m.h"
#include "kv/debugcore_api.h"
#include "kv/engine/debugger_api.h"
#include "kv/engine/host_interface.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/engine/target_state.h"
#include "kv/host_record_binding.h"
#include "kv/host_services.h"
#include "kv/probe/connection_assistant.h"
#include "kv/testing/capture_log.h"
#include "kvemu/cortex_m/cortex_m_core.h"
#include "kvfw/firmware.h"
#include "recording_services.h"

namespace {

using enginetest::EngineTarget;
using namespace kv::engine;

// Register number 15 is the program counter on ARM.
constexpr unsigned kPcSelector = 15;

// `use_swd` is the text put into the host's settings, `swd` the link expected to come of it.
struct Link {
  const char* name;
  const char* use_swd;
  bool swd;
};

// GoogleTest finds this by argument-dependent lookup and shows the link's name in failures instead
// of the struct's raw bytes.
void PrintTo(const Link& link, std::ostream* out) { *out << link.name; }

class InitInterfaceLinkTest : public ::testing::TestWithParam<Link> {};

// The link is checked from both ends: what the emulated probe observed and what the back end
// believes it uses. A mismatch between the two would show up as one failing line.
TEST_P(InitInterfaceLinkTest, ConnectsAndLeavesTheCoreHaltedAtItsResetEntry) {
  EngineTarget t;
  kv::testing::CapturingLogSink log;
  // Has to be set before init_interface, which picks the link while it connects.
  t.host().set_setting("STARTUP", "USE_SWD", GetParam().use_swd);
  ASSERT_TRUE(t.init_interface());
  EXPECT_TRUE(t.core_halted());
  EXPECT_EQ(t.probe().core().core_register(kPcSelector), KVFW_M4_RESET_HANDLER);
  EXPECT_EQ(t.probe().probe().observed().swd, GetParam().swd);
  EXPECT_EQ(kv::arm::dap_protocol(), GetParam().swd ? kv::arm::kDapProtocolSwd : kv::arm::kDapProtocolJtag);
  EXPECT_TRUE(log.contains("DUV:INIT_INTERFACE = TRUE"));
  EXPECT_EQ(t.output_lines_with("Kelvane Interface detected"), 1);
  EXPECT_EQ(t.state().exception_flag, 0);
}

// The last argument turns the names into test name suffixes, so they must be unique and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Links, InitInterfaceLinkTest,
                         ::testing::Values(Link{"swd", "1", true}, Link{"jtag", "0", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InitInterface, FillsTheInterfaceStateRecord) {
  EngineTarget t;
  vesk_data_struct& record = t.state();
  // Set by the host before the call; init_interface takes it over as permission to prompt, checked
  // below.
  record.ask_before_unsecure = 1;
  ASSERT_TRUE(t.init_interface());
  EXPECT_EQ(kv::text_of(record.architecture_name), "ARM");
  EXPECT_EQ(record.current_architecture_type, 8u);
  EXPECT_EQ(record.field_257, 0xFFFFFFFFu);
  EXPECT_EQ(record.field_261, 0);
  EXPECT_TRUE(kv::arm::host_prompts_allowed()) << "offset 1202 asks before unsecuring";
  // The library fills these function slots for the host. Calling through an empty one would crash,
  // hence the assert. Each setter is then read back, which shows that the slots work on the
  // library's own cache flags.
  ASSERT_NE(record.cache_set_enabled, nullptr);
  record.cache_set_enabled(0);
  EXPECT_FALSE(cache_enabled_flag());
  EXPECT_EQ(record.cache_enabled(), 0);
  record.cache_set_valid(1);
  EXPECT_EQ(record.cache_valid(), 1);
}

// The new-configuration state comes first, then the device description and
// the reset-script settings with the start-up step marked running, then the
// connection; afterwards nothing is left marked running.
TEST(InitInterface, RunsItsStepsInOrder) {
  struct Case {
    const char* device;
    std::vector<std::string> calls;
  };
  // Both cases end with these four calls; they differ only in what comes before.
  const std::vector<std::string> connection{"loaders ask for a file", "reset_breakpoint_tables",
                                            "refresh_after_stop", "allow_hardware_breakpoints"};
  std::vector<std::string> with_description{"load_device_description Norvid_K64_MK64FN1M0VLL12",
                                            "load_reset_script_settings"};
  with_description.insert(with_description.end(), connection.begin(), connection.end());
  std::vector<std::string> without{"load_reset_script_settings"};
  without.insert(without.end(), connection.begin(), connection.end());
  // The underscore decides: the first name has one and gets its device description loaded, while
  // "KVM4" has none and goes straight to the reset-script settings.
  for (const Case& c : {Case{"Norvid_K64_MK64FN1M0VLL12", with_description}, Case{"KVM4", without}}) {
    SCOPED_TRACE(c.device);
    EngineTarget t;
    enginetest::RecordingServices services;
    ScopedConnectionServices use(services);
    t.records().set_device_name(c.device);
    // A marker that shows whether the back end's defaults were applied: they overwrite it with
    // "M4", otherwise it survives.
    kv::arm::core_settings(1).core_name = "kept";
    ASSERT_TRUE(t.init_interface());
    EXPECT_EQ(services.names(), c.calls);
    // Each recorded call carries the running mark and the newest target state from the moment it
    // was made. That ties the calls to the state changes around them, which the list of names
    // alone could not do.
    for (const auto& call : services.calls) {
      EXPECT_TRUE(call.command_running) << call.what;
      EXPECT_NE(call.newest_state, tgt_Nochange) << call.what;
    }
    // The list sizes tell the cases apart, five calls without a description and six with one.
    EXPECT_EQ(kv::arm::core_settings(1).core_name, c.calls.size() == without.size() ? "M4" : "kept")
        << "the back end's defaults only for a name without \"_\"";
    EXPECT_FALSE(command_running());
    EXPECT_FALSE(kv::probe::connection_assistant_enabled());
    EXPECT_EQ(pop_target_state(), tgt_NewConfiguration);
    EXPECT_EQ(current_state_text(), kNewConfigurationText);
  }
}

TEST(InitInterface, AMissingRecordGivesFalseAndALogLineAndTouchesNothing) {
  struct Case {
    const char* missing;
    // A function rather than a ready pointer, because it has to change the records of the
    // EngineTarget made inside the loop.
    std::function<callback_struct_type*(enginetest::RecordHost&)> record;
  };
  const Case cases[] = {
      {"no callback record", [](enginetest::RecordHost&) { return nullptr; }},
      {"no interface-state record",
       [](enginetest::RecordHost& r) {
         r.callbacks()->vesk_data_struct_ptr = nullptr;
         return r.callbacks();
       }},
      {"no device record",
       [](enginetest::RecordHost& r) {
         r.state().device = nullptr;
         return r.callbacks();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    EngineTarget t;
    kv::testing::CapturingLogSink log;
    // Calls the export directly, since EngineTarget::init_interface cannot pass a null callback
    // record.
    EXPECT_EQ(init_interface(c.record(t.records()), 0), 0);
    EXPECT_TRUE(log.contains(std::string("DUV:init_interface: ") + c.missing));
    EXPECT_TRUE(log.contains("DUV:INIT_INTERFACE = FALSE"));
    // The empty slot shows that all three records are checked before the host's services are
    // stored, so a refused call leaves no half-installed host behind.
    EXPECT_FALSE(kv::host_callbacks().log_output) << "no host services stored";
    EXPECT_EQ(t.open_usb_handles(), 0u) << "no connection";
  }
}

TEST(InitInterface, InterpreterMessagesStaySilentUntilTheConnectSequenceRan) {
  EngineTarget t;
  // Gives the host a working output first. The status line that follows gets through, so the
  // silence of message 7 comes from the interpreter messages being held back and not from a host
  // that hears nothing.
  store_host_callbacks(*t.records().callbacks());
  show_interpreter_message(7);
  kv::write_status_line("the host listens");
  EXPECT_EQ(t.host().output(), std::vector<std::string>{"Uthe host listens\n"});
  ASSERT_TRUE(t.init_interface());
  // Drops what the connection itself printed, so the count below covers only the message shown
  // next.
  t.host().clear_output();
  show_interpreter_message(7);
  EXPECT_EQ(t.output_lines_with("CPU reset by debugger."), 1);
}

TEST(InitInterface, AnExceptionFlaggedBeforeDoesNotFailTheNextConnect) {
  EngineTarget t;
  // A leftover from an earlier failure; init_interface has to clear it, or its result would be
  // judged by an old exception.
  t.state().exception_flag = 1;
  EXPECT_TRUE(t.init_interface());
  EXPECT_EQ(t.state().exception_flag, 0);
}

// A connection that raises half-way leaves neither the start-up step marked
// running (later command lines would only raise the abort request) nor the
// assistant offered; the next init_interface connects.
TEST(InitInterface, AConnectionThatRaisesLeavesNothingRunning) {
  EngineTarget t;
  // The count is large enough to outlast the connection's retries, so the failure reaches the
  // export. Setting it to 0 further down lets the same probe answer again.
  t.probe().probe().drop_acknowledges(100000);
  EXPECT_FALSE(t.init_interface());
  EXPECT_EQ(t.state().exception_flag, 1);
  // Checked before the second attempt, which would otherwise hide a mark that the failed one left
  // behind.
  EXPECT_FALSE(command_running());
  EXPECT_FALSE(kv::probe::connection_assistant_enabled());
  t.probe().probe().drop_acknowledges(0);
  EXPECT_TRUE(t.init_interface());
  EXPECT_TRUE(t.core_halted());
}

TEST(InitInterface, AttachingWithoutHaltLeavesTheFirmwareRunning) {
  EngineTarget t;
  t.host().set_setting("FRDBG", "Connect", "1");
  // Attaching counts as success although the core is not halted.
  ASSERT_TRUE(t.init_interface());
  EXPECT_EQ(t.probe().core().state(), kvemu::cortex_m::RunState::running);
  EXPECT_TRUE(run_in_progress());
  EXPECT_EQ(peek_last_state(), tgt_Running);
  // The running state is recorded without a text, so an empty string is the expected answer here
  // and not a missing entry.
  EXPECT_EQ(peek_last_state_text(), "");
  EXPECT_EQ(last_significant_state(), tgt_Running);
  // Comparing the firmware's counter before and after shows that instructions really execute,
  // which the state values above cannot prove.
  const std::uint32_t before = t.probe().firmware_counter();
  t.probe().core().run_for(20000);
  EXPECT_GT(t.probe().firmware_counter(), before);
}

// The user gives up in the connection assistant: the connection counts as
// aborted and offset 282 is set; with the probe back the next one connects.
TEST(InitInterface, AGiveUpWithTheProbeUnpluggedFailsUntilTheProbeIsBack) {
  EngineTarget t;
  probetest::AssistantHost assistant(t.host());
  // Queued beforehand, because the assistant asks its question inside init_interface and the test
  // gets no turn until that call returns.
  assistant.answer(probetest::AssistantHost::reply(kv::probe::kAssistantGiveUp, 0, 0));
  // The constructor plugged the probe in, so it has to be taken off the bus before connecting.
  t.unplug();
  kv::testing::CapturingLogSink log;
  EXPECT_FALSE(t.init_interface());
  // The leading U and E are part of the match: the first message must go out as status text, the
  // second as an error.
  EXPECT_EQ(t.output_lines_with("UError opening selected communication interface"), 1);
  EXPECT_EQ(t.output_lines_with("EError - Port not found."), 1);
  // Shows that the assistant was really asked, so the failure comes from the answer and not from a
  // path that skipped it.
  EXPECT_FALSE(assistant.request_bodies().empty());
  EXPECT_TRUE(connection_aborted());
  EXPECT_EQ(t.state().exception_flag, 1);
  EXPECT_TRUE(log.contains("DUV:INIT_INTERFACE = FALSE"));
  t.plug();
  EXPECT_TRUE(t.init_interface());
  // A successful connection also clears the abort left by the failed one.
  EXPECT_FALSE(connection_aborted());
  EXPECT_TRUE(t.core_halted());
}

// A host without the Java link cannot answer the assistant, so the recovery
// gives up after its bounded tries instead of waiting for an answer.
TEST(InitInterface, AHostWithoutTheJavaLinkIsNotWaitedForWithTheProbeUnplugged) {
  EngineTarget t;
  t.unplug();
  EXPECT_FALSE(t.init_interface());
  EXPECT_TRUE(connection_aborted());
  // Measured on the fake clock, so it bounds the waiting as the library counts it, not how long
  // the test takes.
  EXPECT_LT(t.clock().now(), 60'000'000);
}

}  // namespace
