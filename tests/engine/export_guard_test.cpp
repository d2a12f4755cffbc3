// The guard of the exports: every exception raised below an export stays in
// the library, sets offset 282 of the host's record and gives the export's
// failure value. The exceptions come from the real stack wherever it can
// raise one (the emulated probe stops acknowledging, the host's settings
// store fails); a core family that throws stands in only for faults the
// emulated Cortex-M cannot produce.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/core_family.h"
#include "kv/debugcore_api.h"
#include "kv/engine/command_runner.h"
#include "kv/engine/session_flags.h"
#include "kv/engine/target_connection.h"
#include "kv/testing/capture_log.h"
#include "kv/trace_log.h"

namespace {

using enginetest::EngineTarget;
using enginetest::logged;

constexpr int kEveryReply = 100000;

// The RESET command as the interpreter will dispatch it.
class ResetRunner final : public kv::engine::CommandRunner {
 public:
  void execute_command_line(std::string_view) override { kv::engine::reset_command(); }
  std::int32_t current_command() override { return 1; }
};

// A Cortex-M whose PC and register transfers time out (as a Cortex-A
// instruction does) and whose close raises something that is no exception
// class at all.
class FailingCortexM final : public kv::arm::CoreFamily {
 public:
  std::uint32_t read_pc() override { throw kv::arm::EInstructionTimeout("instruction timed out"); }
  std::uint64_t read_core_register(std::uint32_t) override {
    throw kv::arm::EInstructionTimeout("register transfer timed out");
  }
  void write_core_register(std::uint32_t, std::uint64_t) override {
    throw kv::arm::EInstructionTimeout("register transfer timed out");
  }
  void close_core() override { throw 42; }
};

struct Row {
  const char* export_name;
  // Makes the next call of the export raise below it.
  std::function<void(EngineTarget&)> break_it;
  // Calls the export; TRUE when it gave its failure value.
  std::function<bool(EngineTarget&)> call_gives_failure_value;
};

void probe_stops_acknowledging(EngineTarget& t) { t.probe().probe().drop_acknowledges(kEveryReply); }

TEST(ExportGuard, EveryExportGivesItsFailureValueAndFlagsTheException) {
  ResetRunner reset;
  FailingCortexM failing;
  const Row rows[] = {
      {"init_interface", probe_stops_acknowledging, [](EngineTarget& t) { return !t.init_interface(); }},
      {"execute_command", probe_stops_acknowledging,
       [&](EngineTarget&) {
         kv::engine::ScopedCommandRunner use(reset);
         return execute_command("reset") == KV_COMMAND_NOT_RECOGNISED;
       }},
      {"internal_refresh_cpu_values", [](EngineTarget&) {},
       [&](EngineTarget&) {
         kv::arm::ScopedCoreFamily use(kv::arm::CoreFamilyKind::cortex_m, failing);
         internal_refresh_cpu_values();
         return true;
       }},
      {"save_connection_information_to_ini", [](EngineTarget& t) { t.host().set_settings_fail(true); },
       [](EngineTarget&) {
         save_connection_information_to_ini();
         return true;
       }},
      {"load_connection_information_from_ini", probe_stops_acknowledging,
       [](EngineTarget&) {
         load_connection_information_from_ini();
         return true;
       }},
      {"show_communication_dialog", probe_stops_acknowledging,
       [](EngineTarget&) {
         show_communication_dialog();
         return kv::engine::connection_aborted();
       }},
      {"get_register", [](EngineTarget&) {},
       [&](EngineTarget&) {
         kv::arm::ScopedCoreFamily use(kv::arm::CoreFamilyKind::cortex_m, failing);
         std::uint32_t value = 7;
         return get_register(1, &value) == 0;
       }},
      {"get_mcu_register", [](EngineTarget&) {},
       [&](EngineTarget&) {
         kv::arm::ScopedCoreFamily use(kv::arm::CoreFamilyKind::cortex_m, failing);
         std::uint32_t value = 7;
         return get_mcu_register(0, 1, &value) == 0 && value == 0;
       }},
      {"set_register", [](EngineTarget&) {},
       [&](EngineTarget&) {
         kv::arm::ScopedCoreFamily use(kv::arm::CoreFamilyKind::cortex_m, failing);
         return set_register(1, 7) == 0;
       }},
      {"close_interface", [](EngineTarget&) {},
       [&](EngineTarget&) {
         kv::arm::ScopedCoreFamily use(kv::arm::CoreFamilyKind::cortex_m, failing);
         return close_interface() == 1 && !kv::debug_log_file_open();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.export_name);
    EngineTarget t;
    kv::testing::TempDir logs;
    ASSERT_TRUE(t.init_interface());
    kv::testing::CapturingLogSink log;
    kv::open_debug_log_file(logs.file("debug.log"));
    row.break_it(t);
    EXPECT_TRUE(row.call_gives_failure_value(t));
    EXPECT_EQ(t.state().exception_flag, 1);
    EXPECT_TRUE(logged(log, std::string(row.export_name) + ": exception caught: "));
  }
}

TEST(ExportGuard, SpecialFeaturesWarnsTheHostInsteadOfFlaggingTheException) {
  EngineTarget t;
  ASSERT_TRUE(t.init_interface());
  FailingCortexM failing;
  kv::arm::ScopedCoreFamily use(kv::arm::CoreFamilyKind::cortex_m, failing);
  std::uint32_t pair[3] = {0, 0, 0};
  EXPECT_EQ(special_features(KV_FEATURE_FLOAT_REGISTER_PAIR, 0, pair), 0);
  EXPECT_EQ(t.state().exception_flag, 0);
  EXPECT_EQ(t.output_lines_with("Warning - Exception Occured. (KV.438)"), 1);
  EXPECT_EQ(t.output_lines_with("Exception Message : register transfer timed out"), 1);
}

TEST(ExportGuard, CloseInterfaceThatFailsSaysSoInTheDebugLog) {
  EngineTarget t;
  ASSERT_TRUE(t.init_interface());
  kv::testing::CapturingLogSink log;
  FailingCortexM failing;
  kv::arm::ScopedCoreFamily use(kv::arm::CoreFamilyKind::cortex_m, failing);
  EXPECT_EQ(close_interface(), 1);
  EXPECT_TRUE(logged(log, "close_interface: exception caught: unknown exception"));
  EXPECT_TRUE(logged(log, "ERROR IN DE-ALLOCATION OF WINDOWS."));
}

}  // namespace
