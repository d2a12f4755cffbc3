// The per-core dispatch: which family gets which operation, the invalid-range
// guard in front of memory access, the all-core operations and the halt
// after a connect.
#include <set>

#include "arm_fixture.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/device_reset.h"
#include "kv/arm/shift_queue.h"
#include "kv/command_exception.h"
#include "kv/current_core.h"
#include "kv/host_services.h"
#include "kv/testing/make_core_current.h"

using namespace kv::arm;

namespace kv::testing {
namespace {

// Both helpers edit the settings of whichever core is current at the call, so a test that works on
// another core has to make it current first or set its fields directly. The fake records each
// routine it is asked for, with the core and the arguments.
class DispatchTest : public ArmTest {
 protected:
  void set_core_type(arm_core_type type) { current_core_settings().core_type = type; }
  // Adds one range to the current core. The count goes up before the store, so the first range
  // lands in slot 1 and the count doubles as the index of the newest range. Both ends belong to
  // the range: with 0x40000000 to 0x400FFFFF, address 0x400FFFFF is refused and 0x40100000 is
  // allowed.
  void add_invalid_range(std::uint32_t begin, std::uint32_t end) {
    core_settings_type& core = current_core_settings();
    ++core.num_invalid_ranges;
    // The fields are signed, so an address from 0x80000000 up is stored as a negative number;
    // 0xFFFFFFFF becomes -1.
    core.invalid_ranges[static_cast<std::size_t>(core.num_invalid_ranges)] = {
        static_cast<std::int32_t>(begin), static_cast<std::int32_t>(end)};
  }
  FakeCoreFamily fake;
};

constexpr std::uint32_t kAddress = 0x20000100;

// One row ties a public entry point to the name the fake records for it. Two rows may share a
// name: arm_test_for_freeze and arm_is_target_frozen both end in the family's test_for_freeze.
struct Operation {
  const char* routine;
  std::function<std::uint64_t()> run;
  std::uint64_t answer;  // from the fake when the family has the routine
  // On cores of these families the row expects 0 and no recorded call. An empty set means that all
  // four families have the routine.
  std::set<CoreFamilyKind> lacking;
};

// A routine without a result, read as 0 in the table.
std::function<std::uint64_t()> no_result(std::function<void()> run) {
  // Captured by value, because the parameter is gone by the time the table calls the lambda.
  return [run] {
    run();
    return std::uint64_t{0};
  };
}

// The rows count on the caller to put 0x0807060504030201 at kAddress first. Memory is
// little-endian, so the bytes from there on are 01, 02, 03 and so forth: a word reads 0x0201 and a
// long 0x04030201.
std::vector<Operation> operations() {
  using F = CoreFamilyKind;
  const std::set<F> all_have{};
  return {
      {"test_for_freeze", [] { return arm_test_for_freeze(); }, 1, all_have},
      {"test_for_freeze", [] { return arm_is_target_frozen(); }, 1, all_have},
      {"go_to_background", [] { return arm_go_to_background(); }, 1, all_have},
      {"check_halted_after_vector_catch", [] { return arm_check_halted_after_vector_catch(); }, 1, all_have},
      {"resume", no_result([] { arm_resume(); }), 0, all_have},
      {"single_step", no_result([] { arm_single_step(); }), 0, all_have},
      {"wait_for_freeze", [] { return arm_wait_for_freeze(); }, 1, all_have},
      {"read_pc", [] { return arm_read_pc(); }, 0x08000100, all_have},
      {"write_pc", no_result([] { arm_write_pc(); }), 0, all_have},
      {"read_core_register", [] { return arm_read_core_register(3); }, 0x1122334455667788, all_have},
      {"read_core_register", [] { return arm_get_core_register(3); }, 0x1122334455667788, all_have},
      {"write_core_register", no_result([] { arm_write_core_register(3, 7); }), 0, all_have},
      {"write_core_register", no_result([] { arm_set_core_register(3, 7); }), 0, all_have},
      {"read_core_register64",
       [] {
         // The value comes back through the reference and the bool says whether there is one, so a
         // family without the routine yields 0 here.
         std::uint64_t v = 0;
         return arm_read_core_register64(40, v) ? v : 0;
       },
       0x1122334455667788,
       {F::cortex_m, F::cortex_a, F::vector_core}},
      {"write_core_register64",
       [] { return arm_write_core_register64(40, 1); },
       1,
       {F::cortex_m, F::cortex_a, F::vector_core}},
      {"set_hardware_breakpoint", no_result([] { arm_set_hardware_breakpoint(0x100, 1); }), 0, all_have},
      {"remove_hardware_breakpoint", no_result([] { arm_remove_hardware_breakpoint(1); }), 0, all_have},
      {"set_watchpoint", no_result([] { arm_set_watchpoint(0x100, 0x103, 2, 0); }), 0, {F::armv8}},
      {"remove_watchpoint", [] { return arm_remove_watchpoint(0); }, 1, {F::armv8}},
      {"enable_debug_module", [] { return arm_enable_debug_module(); }, 1, all_have},
      {"close_core", no_result([] { arm_close_core(); }), 0, {F::vector_core}},
      {"is_arm_instruction_state",
       [] { return arm_is_arm_instruction_state(); },
       1,
       {F::cortex_m, F::vector_core}},
      {"read_data_long", [] { return arm_read_data_long(kAddress); }, 0x04030201, all_have},
      {"read_data_long", [] { return arm_fetch_data_long(kAddress); }, 0x04030201, all_have},
      {"read_data_word", [] { return arm_read_data_word(kAddress); }, 0x0201, all_have},
      {"read_data_byte", [] { return arm_read_data_byte(kAddress); }, 0x01, all_have},
      {"read_data_doublelong",
       [] { return arm_read_data_doublelong(kAddress); },
       0x0807060504030201,
       {F::cortex_a}},
      {"write_data_long", no_result([] { arm_write_data_long(kAddress, 1); }), 0, all_have},
      {"write_data_word", no_result([] { arm_write_data_word(kAddress, 1); }), 0, all_have},
      {"write_data_byte", no_result([] { arm_write_data_byte(kAddress, 1); }), 0, all_have},
      {"write_data_doublelong", no_result([] { arm_write_data_doublelong(kAddress, 1); }), 0, {F::cortex_a}},
      {"read_prog_word",
       [] {
         // The routine returns nothing itself; the word it read is picked up from the DAP read
         // value. The loop sets that value to 0 before each row, so a core without a family gives
         // 0 and not the word of an earlier row.
         arm_read_prog_word(kAddress);
         return dap_read_value();
       },
       0x0201, all_have},
      {"write_prog_word", no_result([] { arm_write_prog_word(kAddress, 1); }), 0, all_have},
      {"read_prog_long", [] { return arm_read_prog_long(kAddress); }, 0x04030201, all_have},
      {"put_data_byte_block",
       [] {
         const std::uint8_t bytes[4] = {9, 9, 9, 9};
         arm_put_data_byte_block(kAddress, 4, bytes);
         return 0;
       },
       0, all_have},
      {"get_data_block",
       [] {
         // Byte 3 is the last of the four, so 0x04 shows that the read reached the end of the
         // block.
         std::uint8_t bytes[4] = {};
         return arm_get_data_block(kAddress, 4, 4, bytes, nullptr) ? bytes[3] : 0;
       },
       0x04, all_have},
  };
}

// Runs the whole table on seven core types. A family that has the routine must be asked exactly
// once and its answer passed on; otherwise the result is 0 and nothing is called.
TEST_F(DispatchTest, EachFamilyGetsItsOperationsAndTheOthersGiveTheDefault) {
  struct Core {
    arm_core_type type;
    CoreFamilyKind family;
  };
  const Core cores[] = {{cortex_M0plus, CoreFamilyKind::cortex_m}, {cortex_M7, CoreFamilyKind::cortex_m},
                        {cortex_A, CoreFamilyKind::cortex_a},      {cortex_A57, CoreFamilyKind::armv8},
                        {cortex_A53, CoreFamilyKind::armv8},       {corvu2, CoreFamilyKind::vector_core},
                        {core_unknown, CoreFamilyKind::none}};
  // With all four families installed, a missing answer can come only from the core type or from a
  // routine the family lacks, not from a family that was left out.
  fake.install({CoreFamilyKind::cortex_m, CoreFamilyKind::cortex_a, CoreFamilyKind::armv8,
                CoreFamilyKind::vector_core});
  for (const Core& core : cores) {
    set_core_type(core.type);
    EXPECT_EQ(family_of_core_type(core.type), core.family);
    for (const Operation& op : operations()) {
      SCOPED_TRACE(std::string(op.routine) + " on core type " + std::to_string(core.type));
      fake.calls.clear();
      fake.memory.clear();
      // Written afresh for each row, since the write rows change these bytes: after a long write
      // of 1 the next read would no longer give 0x04030201.
      fake.write_value(kAddress, 8, 0x0807060504030201);
      set_dap_read_value(0);
      set_memory_error_flag(false);
      const bool has = core.family != CoreFamilyKind::none && op.lacking.count(core.family) == 0;
      EXPECT_EQ(op.run(), has ? op.answer : 0);
      // Comparing the full list also catches a second call or a detour through another routine,
      // which the answer alone would hide.
      EXPECT_EQ(fake.routines(), has ? std::vector<std::string>{op.routine} : std::vector<std::string>{});
      // An operation the family lacks is not a memory error, so the flag stays down on both paths.
      EXPECT_FALSE(memory_error_flag());
    }
  }
}

// Two effects of installing: a core whose family is absent falls back to the defaults, and the
// installed family's read_pc serves the core model when a halted core is selected.
TEST_F(DispatchTest, FamilyNotInstalledGivesDefaultsAndInstallingMakesReadPcTheCoreModelsHook) {
  fake.install({CoreFamilyKind::cortex_m});
  set_core_type(cortex_A);
  EXPECT_FALSE(arm_test_for_freeze());
  EXPECT_EQ(arm_read_data_long(kAddress), 0u);
  EXPECT_TRUE(fake.calls.empty());

  // Core 2, halted with debug enabled and no saved PC: selecting it reads the PC.
  arm_device_settings().numcores = 2;
  core_settings(2).core_type = cortex_M4;
  core_settings(2).debug_enabled = true;
  core_runtime(2).processor_state = Halted;
  fake.pc = 0x00001234;
  kv::testing::make_core_current(2);
  EXPECT_EQ(current_pc(), 0x00001234u);
  ASSERT_EQ(fake.routines(), std::vector<std::string>{"read_pc"});
  // The PC has to be read after the switch; a read made too early would be recorded for the
  // previous core.
  EXPECT_EQ(fake.calls[0].core, 2u);
}

// Drives eleven kinds of access at the first and last address of two ranges, 44 in all. Each must
// give 0 and raise the error flag, and neither the family nor the probe may notice.
TEST_F(DispatchTest, AccessInsideAnInvalidRangeSetsTheErrorAndReachesNeitherFamilyNorProbe) {
  // The family's 32-bit read goes to the probe, so the sink shows any leak.
  class ProbeReadingFamily final : public FakeCoreFamily {
   public:
    // This override records no call, so for the long read the sink is the only witness of a leak;
    // the other routines would show up in the family's calls.
    std::uint32_t read_data_long(std::uint32_t address) override { return mem_ap_read_word(address); }
  };
  ProbeReadingFamily probe_reading;
  probe_reading.install({CoreFamilyKind::cortex_m});
  RecordingSink sink;
  ScopedShiftPacketSink use(sink);
  use_swd();
  add_invalid_range(0x40000000, 0x400FFFFF);
  add_invalid_range(0xE0100000, 0xFFFFFFFF);  // negative in the signed fields

  struct Access {
    const char* what;
    std::function<std::uint64_t(std::uint32_t)> run;
  };
  const Access accesses[] = {
      {"long", [](std::uint32_t a) { return arm_read_data_long(a); }},
      {"word", [](std::uint32_t a) { return arm_read_data_word(a); }},
      {"byte", [](std::uint32_t a) { return arm_read_data_byte(a); }},
      {"doublelong", [](std::uint32_t a) { return arm_read_data_doublelong(a); }},
      {"prog long", [](std::uint32_t a) { return arm_read_prog_long(a); }},
      {"prog word",
       [](std::uint32_t a) {
         // Preloaded with something other than 0, so that the 0 expected below proves the refused
         // read clears the value instead of leaving the old one.
         set_dap_read_value(0x5555);
         arm_read_prog_word(a);
         return dap_read_value();
       }},
      {"write long",
       [](std::uint32_t a) {
         arm_write_data_long(a, 1);
         return 0;
       }},
      {"write word",
       [](std::uint32_t a) {
         arm_write_data_word(a, 1);
         return 0;
       }},
      {"write byte",
       [](std::uint32_t a) {
         arm_write_data_byte(a, 1);
         return 0;
       }},
      {"write doublelong",
       [](std::uint32_t a) {
         arm_write_data_doublelong(a, 1);
         return 0;
       }},
      {"write prog word",
       [](std::uint32_t a) {
         arm_write_prog_word(a, 1);
         return 0;
       }},
  };
  for (const std::uint32_t address : {0x40000000u, 0x400FFFFFu, 0xE0100000u, 0xFFFFFFFFu}) {
    EXPECT_TRUE(arm_is_invalid_address(address)) << std::hex << address;
    for (const Access& a : accesses) {
      SCOPED_TRACE(std::string(a.what) + " at " + std::to_string(address));
      // Lowered before each access, so that every one of them has to raise it by itself.
      set_memory_error_flag(false);
      EXPECT_EQ(a.run(address), 0u);
      EXPECT_TRUE(memory_error_flag());
    }
  }
  // Checked once after the loops, as neither list is cleared in between: a single leak among the
  // 44 accesses fails here.
  EXPECT_TRUE(probe_reading.calls.empty());
  EXPECT_TRUE(sink.exchanges.empty());

  // Just outside: the family is asked and the probe is reached.
  for (const std::uint32_t address : {0x3FFFFFFCu, 0x40100000u, 0xE00FFFFCu}) {
    // These are the nearest aligned words outside the ranges. The long at 0x3FFFFFFC ends at
    // 0x3FFFFFFF, one byte below the first range, and the one at 0xE00FFFFC ends at 0xE00FFFFF,
    // one byte below the second.
    EXPECT_FALSE(arm_is_invalid_address(address)) << std::hex << address;
    set_memory_error_flag(false);
    sink.exchanges.clear();
    arm_read_data_long(address);
    EXPECT_FALSE(sink.exchanges.empty()) << std::hex << address;
  }
}

// A block that meets a forbidden range is cut into runs. The family gets just the permitted runs,
// the forbidden bytes read as 0 with their flag set to 1, and the call as a whole reports failure
// and raises the error flag.
TEST_F(DispatchTest, BlockRunningIntoAnInvalidRangeTouchesOnlyThePermittedBytes) {
  fake.install({CoreFamilyKind::cortex_m});
  add_invalid_range(0x20000010, 0x2000001F);
  add_invalid_range(0x20000018, 0x20000027);  // overlaps the first
  add_invalid_range(0xFFFFFFF8, 0xFFFFFFFF);
  for (std::uint32_t a = 0x20000000; a < 0x20000040; ++a) fake.memory[a] = 0xAB;
  // Ends when the address wraps to 0, because no 32-bit value exceeds 0xFFFFFFFF and a comparison
  // with the end would hold forever.
  for (std::uint32_t a = 0xFFFFFFF0; a != 0; ++a) fake.memory[a] = 0xAB;

  // The runs are given by absolute address, as the family receives them, while the forbidden parts
  // are offsets into the caller's buffer.
  struct Case {
    const char* what;
    std::uint32_t address;
    std::uint32_t count;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> family_runs;  // address, count
    std::vector<std::pair<std::uint32_t, std::uint32_t>> forbidden;    // offset, count
  };
  // In the overlapping case the block covers 0x2000000C to 0x2000002B. Bytes 0x0C to 0x0F are
  // permitted, 0x10 to 0x27 fall into the joined ranges (0x18 bytes from offset 4), and 0x28 to
  // 0x2B are permitted again. A block that starts inside a range is refused whole, even though its
  // tail from 0x20000028 on is permitted. In the last case address plus count wraps to 0, and the
  // split must still come out as 8 and 8.
  const Case cases[] = {
      {"clear of every range", 0x20000000, 0x10, {{0x20000000, 0x10}}, {}},
      {"runs into the range", 0x20000008, 0x10, {{0x20000008, 8}}, {{8, 8}}},
      {"spans overlapping ranges", 0x2000000C, 0x20, {{0x2000000C, 4}, {0x20000028, 4}}, {{4, 0x18}}},
      {"starts inside", 0x20000014, 0x20, {}, {{0, 0x20}}},
      {"ends at the top of the address space", 0xFFFFFFF0, 0x10, {{0xFFFFFFF0, 8}}, {{8, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool clear = c.forbidden.empty();
    EXPECT_EQ(arm_range_touches_invalid(c.address, c.count), !clear);

    fake.calls.clear();
    set_memory_error_flag(false);
    // 0x77 is neither a flag value nor a byte expected in the data, so an entry that the read
    // failed to fill shows up in the comparisons.
    std::vector<std::uint8_t> bytes(c.count, 0x77);
    std::vector<std::uint8_t> flags(c.count, 0x77);
    EXPECT_EQ(arm_get_data_block(c.address, c.count, 4, bytes.data(), flags.data()), clear);
    EXPECT_EQ(memory_error_flag(), !clear);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    for (const auto& call : fake.calls_of("get_data_block")) runs.emplace_back(call.args[0], call.args[1]);
    EXPECT_EQ(runs, c.family_runs);
    std::vector<std::uint8_t> expected_flags(c.count, 0);
    std::vector<std::uint8_t> expected_bytes(c.count, 0xAB);
    for (const auto& [offset, length] : c.forbidden) {
      std::fill_n(expected_flags.begin() + offset, length, std::uint8_t{1});
      std::fill_n(expected_bytes.begin() + offset, length, std::uint8_t{0});
    }
    EXPECT_EQ(flags, expected_flags);
    // For the block that starts inside a range only the flags are compared, not the contents of
    // the buffer.
    if (clear || c.address != 0x20000014) {
      EXPECT_EQ(bytes, expected_bytes);
    }

    // Without room for flags the read still splits.
    fake.calls.clear();
    EXPECT_EQ(arm_get_data_block(c.address, c.count, 1, bytes.data(), nullptr), clear);
    EXPECT_EQ(fake.calls_of("get_data_block").size(), c.family_runs.size());

    fake.calls.clear();
    set_memory_error_flag(false);
    // Differs from the 0xAB in memory, so a write that strays into a forbidden part can be seen
    // below.
    const std::vector<std::uint8_t> out(c.count, 0x5A);
    arm_put_data_byte_block(c.address, c.count, out.data());
    EXPECT_EQ(memory_error_flag(), !clear);
    runs.clear();
    for (const auto& call : fake.calls_of("put_data_byte_block"))
      runs.emplace_back(call.args[0], call.args[1]);
    EXPECT_EQ(runs, c.family_runs);
    for (const auto& [offset, length] : c.forbidden)
      for (std::uint32_t i = 0; i < length; ++i) EXPECT_EQ(fake.memory[c.address + offset + i], 0xAB);
    // Puts back what the write changed, because the next case reads the same memory. The first
    // case overwrites 0x20000000 to 0x2000000F, and the second expects 0xAB from 0x20000008 on.
    for (auto& [run_address, run_count] : c.family_runs)
      for (std::uint64_t i = 0; i < run_count; ++i)
        fake.memory[static_cast<std::uint32_t>(run_address + i)] = 0xAB;
  }
}

TEST_F(DispatchTest, HardwareBreakpointAddressesAndAccessAlignment) {
  struct Case {
    arm_core_type type;
    std::uint32_t address;
    bool hardware;
  };
  // For the M0, M0+, M3 and M4 rows the limit is 0x20000000: 0x1FFFFFFE still takes a hardware
  // breakpoint and 0x20000000 does not. The M7, the A cores and corvu2 take one at or above that
  // limit too, and an unknown core has none even at 0.
  const Case cases[] = {
      {cortex_M0plus, 0x1FFFFFFE, true}, {cortex_M0plus, 0x20000000, false}, {cortex_M3, 0x00000000, true},
      {cortex_M4, 0x20000000, false},    {cortex_M0, 0xFFFFFFFF, false},     {cortex_M7, 0x20000000, true},
      {cortex_A, 0x80000000, true},      {cortex_A57, 0xFFFFFFFF, true},     {cortex_A53, 0x20000000, true},
      {corvu2, 0x20000000, true},        {core_unknown, 0x00000000, false},
  };
  for (const Case& c : cases) {
    set_core_type(c.type);
    EXPECT_EQ(arm_is_hw_breakpoint_address(c.address), c.hardware) << c.type << " " << std::hex << c.address;
  }
  // The answer is 4 for each valid size and not the size itself. 0 stands for an unsupported size,
  // and 8 is among those.
  for (std::uint32_t size = 0; size <= 9; ++size) {
    const bool valid = size == 1 || size == 2 || size == 4;
    EXPECT_EQ(arm_get_access_alignment(size), valid ? 4u : 0u) << size;
  }
}

// With two cores the operation goes through 1 and 2 in order. With a count of 1 it stays on the
// current core, here core 2, and does not turn to core 1. Either way core 2 is current afterwards.
TEST_F(DispatchTest, AllCoreOperationsVisitEveryCoreAndComeBack) {
  fake.install({CoreFamilyKind::cortex_m});
  struct Case {
    std::int32_t numcores;
    std::function<void()> run;
    const char* routine;
    std::vector<std::uint32_t> cores;
  };
  const Case cases[] = {
      {2, arm_resume_all_cores, "resume", {1, 2}},
      {2, arm_step_all_cores, "single_step", {1, 2}},
      {1, arm_resume_all_cores, "resume", {2}},
      {1, arm_step_all_cores, "single_step", {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine + std::string(" with cores: ") + std::to_string(c.numcores));
    arm_device_settings().numcores = c.numcores;
    kv::testing::make_core_current(2);
    // A marker that no fake routine supplies here, so a PC refreshed behind the caller's back
    // would replace it.
    set_current_pc(0xCAFE0000);
    fake.calls.clear();
    c.run();
    std::vector<std::uint32_t> visited;
    for (const auto& call : fake.calls_of(c.routine)) visited.push_back(call.core);
    EXPECT_EQ(visited, c.cores);
    EXPECT_EQ(arm_current_core(), 2u);
    if (std::string(c.routine) == "resume") {
      EXPECT_EQ(current_pc(), 0xCAFE0000u) << "resume does not refresh the PC";
      EXPECT_TRUE(fake.calls_of("read_pc").empty());
    }
  }
}

// arm_halt has to restore the caller's core itself, since the family's halt may return with
// another one current, and it still has to pass the family's result on.
TEST_F(DispatchTest, HaltKeepsTheCurrentCore) {
  // A family whose halt moves the current core, as a multi-core halt may.
  class CoreMovingFamily final : public FakeCoreFamily {
   public:
    bool go_to_background() override {
      kv::testing::make_core_current(1);
      return true;
    }
  };
  CoreMovingFamily core_moving;
  core_moving.install({CoreFamilyKind::cortex_m});
  arm_device_settings().numcores = 2;
  kv::testing::make_core_current(2);
  EXPECT_TRUE(arm_halt());
  EXPECT_EQ(arm_current_core(), 2u);
}

// A routine that throws half-way (as a lost probe link does) must not leave
// another core current than the one the caller had.
TEST_F(DispatchTest, AnExceptionHalfWayLeavesTheCallersCoreCurrent) {
  // Throws as soon as a routine runs while failing_core is current. The default 0 matches no core,
  // as cores count from 1.
  class FailingFamily final : public FakeCoreFamily {
   public:
    std::uint32_t failing_core = 0;
    void single_step() override { fail_on_failing_core(); }
    void resume() override { fail_on_failing_core(); }
    bool enable_debug_module() override {
      fail_on_failing_core();
      return true;
    }
    bool go_to_background() override {
      // The switch comes before the throw, so the exception leaves with core 1 current and
      // arm_halt has to undo a move it did not make itself.
      kv::testing::make_core_current(1);
      fail_on_failing_core();
      return true;
    }
    bool force_background_mode() override {
      fail_on_failing_core();
      return true;
    }

   private:
    void fail_on_failing_core() const {
      if (arm_current_core() == failing_core) throw CommandException("the probe does not answer");
    }
  };
  struct Case {
    const char* what;
    std::uint32_t failing_core;
    std::function<void()> run;
  };
  // Each case starts on core 3 and fails on a different core. Stepping all cores, for instance,
  // passes core 1 and throws on core 2, so core 3 is not current when the exception leaves.
  const Case cases[] = {
      {"step all", 2, arm_step_all_cores},
      {"resume all", 2, arm_resume_all_cores},
      {"halt", 1, [] { arm_halt(); }},
      {"debug and vector catch on all cores", 2, arm_enable_debug_and_vector_catch},
      {"force into debug from core 1", 1, [] { force_background_mode(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case begins from fresh units, so nothing a previous exception left behind can help or
    // spoil the next one.
    restart_units();
    FailingFamily failing;
    failing.failing_core = c.failing_core;
    failing.install({CoreFamilyKind::cortex_m});
    arm_device_settings().numcores = 3;
    arm_device_settings().multicore_vector_catch = multiCore;
    for (std::uint32_t core = 1; core <= 3; ++core) core_settings(core).core_type = cortex_M4;
    set_core_count(3);
    select_core(3);
    // Without core 3 current at this point the checks after the throw would prove nothing, so the
    // test stops here.
    ASSERT_EQ(arm_current_core(), 3u);

    EXPECT_THROW(c.run(), CommandException);
    // The current core is kept for the back end, for the engine and for the debug info; all three
    // have to agree again after the throw.
    EXPECT_EQ(arm_current_core(), 3u);
    EXPECT_EQ(get_current_core(), 3u);
    EXPECT_EQ(get_debug_info_core(), 3u);
  }
}

// The halt is requested once, on core 1, whichever core the caller has, and the caller's core is
// selected again afterwards. Success runs the reset scripts and ends the pending component
// discovery; failure runs none and leaves discovery pending. Debug counts as disabled on both
// cores in either case.
TEST_F(DispatchTest, ForceBackgroundModeHaltsFromCoreOneAndRunsResetScriptsOnSuccess) {
  fake.install({CoreFamilyKind::cortex_m});
  for (const bool success : {true, false}) {
    SCOPED_TRACE(success ? "success" : "failure");
    restart_units();
    fake.install({CoreFamilyKind::cortex_m});
    fake.calls.clear();
    fake.answer = success;
    arm_device_settings().numcores = 2;
    core_settings(2).core_type = cortex_M4;
    set_core_count(2);
    std::vector<std::uint32_t> switches;
    set_arm_select_core_hook([&](std::uint32_t core) { switches.push_back(core); });
    select_core(2);
    // Drops the switch made by select_core(2) in the setup, so that the list holds just those of
    // the call under test.
    switches.clear();
    core_settings(1).debug_enabled = core_settings(2).debug_enabled = true;
    // Starts as the opposite of what is expected afterwards: true before a success and false
    // before a failure. A call that left it alone would fail both passes.
    set_component_discovery_pending(success);
    int scripts = 0;
    set_dispatch_engine_hooks({[&] { ++scripts; }, {}, {}});

    EXPECT_EQ(force_background_mode(), success);
    EXPECT_EQ(fake.routines(), std::vector<std::string>{"force_background_mode"});
    EXPECT_EQ(fake.calls[0].core, 1u);
    EXPECT_EQ(switches, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(get_current_core(), 2u);
    EXPECT_EQ(scripts, success ? 1 : 0);
    EXPECT_EQ(component_discovery_pending(), !success);
    EXPECT_FALSE(core_settings(1).debug_enabled);
    EXPECT_FALSE(core_settings(2).debug_enabled);
    // The hook holds a reference to switches, which ends with this pass of the loop, so it has to
    // be taken out first.
    set_arm_select_core_hook({});
  }
}

// All families are installed, so the refusal comes from the core type. It has the same effects as
// a failed halt: no scripts, and component discovery pending.
TEST_F(DispatchTest, ForceBackgroundModeOnAnUnknownCoreFails) {
  fake.install({CoreFamilyKind::cortex_m, CoreFamilyKind::cortex_a, CoreFamilyKind::armv8,
                CoreFamilyKind::vector_core});
  set_core_type(core_unknown);
  int scripts = 0;
  set_dispatch_engine_hooks({[&] { ++scripts; }, {}, {}});
  EXPECT_FALSE(force_background_mode());
  EXPECT_EQ(scripts, 0);
  EXPECT_TRUE(component_discovery_pending());
}

// The fake clock moves only inside the poll, which makes the measured time exact. Later the core
// never halts, and a wait that missed the key or the abort would hang the test rather than fail
// it.
TEST_F(DispatchTest, WaitsEndOnHaltOrKeyAndTheTimedRunMeasuresTheRun) {
  fake.install({CoreFamilyKind::cortex_m});
  ScopedCablePort port;
  RecordingSink sink;
  ScopedShiftPacketSink use(sink);
  int polls = 0;
  // Every poll costs 1000 on the clock, and the fifth reports the halt.
  fake.frozen = [&] {
    sandbox.clock.advance(1000);
    return ++polls >= 5;
  };
  int cleared = 0;
  bool abort = false;
  set_dispatch_engine_hooks({{}, [&] { return abort; }, [&] { ++cleared; }});

  const std::int64_t before = sandbox.clock.now();
  arm_run_and_time_until_freeze();
  EXPECT_EQ(fake.routines().front(), "resume");
  EXPECT_EQ(polls, 5);
  // The start is taken before the first poll and the stop after the fifth, hence 5 * 1000 = 5000;
  // one poll more would give 6000.
  EXPECT_EQ(arm_timed_run_stop() - arm_timed_run_start(), 5000u);
  EXPECT_GE(arm_timed_run_start(), static_cast<std::uint64_t>(before));

  // Without this the count would go on from 5 and the very first poll would report a halt.
  polls = 0;
  WAIT_FOR_FREEZE_OR_KEY_OR_SIGNAL();
  EXPECT_EQ(polls, 5);
  EXPECT_EQ(sink.port_reads, 5u) << "the status register is read on every pass";
  EXPECT_EQ(cleared, 1);

  // A core that never halts: a key or an abort request ends the wait.
  fake.frozen = [] { return false; };
  set_key_pending(1);
  WAIT_FOR_FREEZE_OR_KEY();
  // Takes the pending key, so that the next wait has to end through the abort request.
  read_extended_key();
  abort = true;
  WAIT_FOR_FREEZE_OR_KEY();
  arm_run_and_time_until_freeze();
  SERIAL_WAIT_FOR_FREEZE_OR_KEY_OR_SIGNAL();
  // One more than before: of the four calls since the last check, a single one ran the clearing
  // hook.
  EXPECT_EQ(cleared, 2);
}

}  // namespace
}  // namespace kv::testing
