// The vector core's scans and register families against the emulated
// accelerator: the JTAG-AP byte sequences, the debug command of every
// register family, CU bounds, slices and the condition stack.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "kv/arm/vector_core.h"
#include "vector_core_fixture.h"

using namespace kv::arm;

namespace kv::testing {
namespace {

using Access = kvemu::vector_core::JtagAp::Access;
using kvemu::vector_core::CoreState;

// The three expected-access lists below use PORTSEL to pick the port and the FIFO registers for
// the scan itself: a write to kFifo1 carries one byte, a write to kFifo2 carries two bytes in one
// access.
constexpr std::uint8_t kPortsel = 0x04;
constexpr std::uint8_t kFifo1 = 0x10;
constexpr std::uint8_t kFifo2 = 0x14;
// The move commands carry the scalar's number at bit 47 when a scalar goes to the data register
// and at bit 52 when it goes the other way. For scalar 5 they become 0x8002802E00000000 and
// 0x8050002D00000000, as the register cases below spell out.
constexpr std::uint64_t kScalar1ToData = 0x8000802E00000000;
constexpr std::uint64_t kDataToScalar1 = 0x8010002D00000000;
constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;

Access w(std::uint8_t address, std::uint32_t value) { return {false, address, value}; }
Access r(std::uint8_t address, std::uint32_t value) { return {true, address, value}; }

// A scan is a port select, an opening byte that differs between IR (0x13) and DR (0x09), a length
// word, the data bytes from the lowest up and a closing 0x05. The upper byte of the length word is
// the bit count less one: 16 bits give 0x0F88, 64 bits give 0x3F88, and a 16-bit scan that also
// reads gives 0x0F8C.
TEST_F(VectorCoreTest, JtagApScansWriteTheFifoBytesOfTheirShifts) {
  for (const bool swd : {true, false}) {
    SCOPED_TRACE(swd ? "SWD" : "JTAG");
    connect(swd);
    core().halted = true;
    jtag_ap().clear_accesses();
    jtag_ap_shift_ir(16, 0x0803);
    flush();
    EXPECT_EQ(jtag_ap().accesses(), (std::vector<Access>{w(kPortsel, 1), w(kFifo1, 0x13), w(kFifo2, 0x0F88),
                                                         w(kFifo1, 0x03), w(kFifo1, 0x08), w(kFifo1, 0x05)}));
    jtag_ap().clear_accesses();
    jtag_ap_shift_dr(64, 0x8877665544332211);
    flush();
    std::vector<Access> dr = {w(kPortsel, 1), w(kFifo1, 0x09), w(kFifo2, 0x3F88)};
    // Steps of 0x11 from 0x11 to 0x88 yield the eight bytes of 0x8877665544332211, lowest first.
    for (std::uint32_t b = 0x11; b <= 0x88; b += 0x11) dr.push_back(w(kFifo1, b));
    dr.push_back(w(kFifo1, 0x05));
    EXPECT_EQ(jtag_ap().accesses(), dr);
    jtag_ap().clear_accesses();
    // A reading scan pairs each data byte it sends with one FIFO read, and the first byte read is
    // the low one, so the status 1 arrives as 1 and then 0.
    EXPECT_EQ(jtag_ap_shift_dr_read(16, 0), 1u) << "the status of the halted core";
    flush();
    EXPECT_EQ(jtag_ap().accesses(),
              (std::vector<Access>{w(kPortsel, 1), w(kFifo1, 0x09), w(kFifo2, 0x0F8C), w(kFifo1, 0),
                                   r(kFifo1, 1), w(kFifo1, 0), r(kFifo1, 0), w(kFifo1, 0x05)}));
    EXPECT_EQ(model().instructions().back(), 0x0803) << "vector core 1, status";
  }
}

// A FIFO byte sent again would be a second TAP command: a WAIT inside a
// shift aborts it and fails the flush, and no byte reaches the FIFO twice.
TEST_F(VectorCoreTest, AWaitOnAFifoByteAbortsTheShiftInsteadOfSendingItAgain) {
  for (const bool swd : {true, false}) {
    SCOPED_TRACE(swd ? "SWD" : "JTAG");
    connect(swd);
    core().halted = true;
    jtag_ap().clear_accesses();
    // The message count is compared as a difference, so what the earlier round of the loop printed
    // does not disturb the second one.
    const int aborted_before = output_lines_with("a transfer that cannot be sent again");
    target_->debug_port().inject_wait({true, false, kFifo1, 2, 1});
    jtag_ap_shift_ir(16, 0x0803);
    flush();
    EXPECT_TRUE(last_flush_failed());
    EXPECT_EQ(target_->debug_port().last_abort() & 1u, 1u) << "no DAPABORT";
    EXPECT_EQ(output_lines_with("a transfer that cannot be sent again"), aborted_before + 1);
    std::vector<std::uint32_t> fifo1_bytes;
    for (const Access& a : jtag_ap().accesses())
      if (!a.read && a.address == kFifo1) fifo1_bytes.push_back(a.value);
    // SWD leaves the WAITed byte unmade; JTAG makes it, and the scan behind it waits.
    EXPECT_EQ(fifo1_bytes.size(), swd ? 3u : 4u);
    // The four FIFO1 bytes of this scan, 0x13, 0x03, 0x08 and 0x05, all differ. After sorting, two
    // equal neighbours can therefore only come from a byte that went out twice.
    std::sort(fifo1_bytes.begin(), fifo1_bytes.end());
    EXPECT_TRUE(std::adjacent_find(fifo1_bytes.begin(), fifo1_bytes.end()) == fifo1_bytes.end())
        << "a FIFO byte was sent twice";
  }
}

// The select sequence is searched for inside everything connect sent, so accesses before or after
// it do not matter, but its five accesses must be adjacent and in order. The second enable has to
// succeed without a single access; otherwise the TAP would be reset again under a working
// connection.
TEST_F(VectorCoreTest, JtagApSelectResetsThePortsTapOnce) {
  connect();
  const std::vector<Access> select = {w(0x00, 0x80000000), w(kPortsel, 1), r(kPortsel, 1), w(kFifo1, 0x3F),
                                      w(kFifo1, 0x02)};
  EXPECT_TRUE(std::search(jtag_ap().accesses().begin(), jtag_ap().accesses().end(), select.begin(),
                          select.end()) != jtag_ap().accesses().end());
  jtag_ap().clear_accesses();
  EXPECT_TRUE(CORVU_ENABLE_DEBUG_MODULE());
  flush();
  EXPECT_TRUE(jtag_ap().accesses().empty()) << "debug is enabled already";
}

// One row of the register table. `before` prepares the emulated core and `after` inspects it, and
// either may be null. `commands` is the complete list of debug commands the access must issue, in
// order, so an extra transfer fails the case as surely as a missing one.
struct RegisterCase {
  const char* name;
  bool write;
  std::uint32_t number;
  std::uint32_t value;  // written, or expected
  std::function<void(CoreState&)> before;
  std::vector<std::uint64_t> commands;
  std::function<bool(const CoreState&)> after;
};

// The number picks the family: 5 is a scalar, 32 the flag, 33 the PC, 1000 + 200 * vector + CU an
// element, 2600 + CU an overflow bit, and 3000 upwards the condition registers and the stack
// pointer. CUs count from physical CU 16, so 1405 is vector 2, CU 5, physical CU 21. An element
// keeps 16 bits: writing 0x12345678 leaves 0x5678.
TEST_F(VectorCoreTest, EachRegisterFamilyMovesItsValueByItsOwnCommands) {
  const std::vector<RegisterCase> cases = {
      {"read scalar 5",
       false,
       5,
       0x55,
       [](CoreState& c) { c.scalar[5] = 0x55; },
       {0x8002802E00000000},
       nullptr},
      {"write scalar 5",
       true,
       5,
       0x5A,
       nullptr,
       {0x8050002D00000000},
       [](const CoreState& c) { return c.scalar[5] == 0x5A; }},
      {"read the flag",
       false,
       32,
       1,
       [](CoreState& c) {
         // Scalar 1 starts with bits that must not leak into the answer. The read first loads
         // scalar 1, then lets the flag act on it, then moves it out, and the result has to be
         // exactly 1.
         c.flag = true;
         c.scalar[1] = 0xF0;
       },
       {kDataToScalar1, 0x8421000000000000, kScalar1ToData},
       nullptr},
      {"write the flag",
       true,
       32,
       3,
       nullptr,
       {kDataToScalar1, 0x8010041B00000000},
       [](const CoreState& c) { return c.flag; }},
      {"write the PC",
       true,
       33,
       0x240,
       nullptr,
       {kDataToScalar1, 0x9610000000000000},
       [](const CoreState& c) { return c.pc == 0x240; }},
      {"read element (2, 5) at physical CU 21",
       false,
       1405,
       0xBEEF,
       [](CoreState& c) { c.elements[2][21] = 0xBEEF; },
       {0x800000004014579A, kScalar1ToData},
       nullptr},
      {"write element (2, 5) at physical CU 21",
       true,
       1405,
       0x12345678,
       nullptr,
       {kDataToScalar1, 0x800000004C9040AA},
       [](const CoreState& c) { return c.elements[2][21] == 0x5678; }},
      {"read overflow of CU 5",
       false,
       2605,
       1,
       [](CoreState& c) {
         // Overflow is reached through the condition stack, so the access keeps the pointer, works
         // at pointer 0 and puts the old one back. Setting the pointer is 0x8000000040000390 plus
         // the value shifted left by 19, which makes 3 end in 40180390. Only three bits count: the
         // last case writes 0xD and gets 5, ending in 40280390.
         c.overflow[21] = 1;
         c.stack_pointer = 3;
       },
       {0x8000000040100388, kScalar1ToData, 0x8000000040000390, 0x80000000402001DA, 0x800000004010579A,
        kScalar1ToData, 0x8000000040180390},
       [](const CoreState& c) { return c.stack_pointer == 3; }},
      {"write overflow of CU 5",
       true,
       2605,
       1,
       [](CoreState& c) { c.stack_pointer = 3; },
       {0x8000000040100388, kScalar1ToData, 0x8000000040000390, kDataToScalar1, 0x800000004C0040AA,
        0x80000000410001DA, 0x8000000040180390},
       [](const CoreState& c) { return c.overflow[21] == 1 && c.stack_pointer == 3; }},
      {"read vc2 of unit 3",
       false,
       3002,
       0xC2C2,
       [](CoreState& c) { c.condition[2] = 0xC2C2; },
       {0x80000000541C0198, kScalar1ToData},
       nullptr},
      {"write vc1 of unit 3",
       true,
       3001,
       0xC1,
       nullptr,
       {kDataToScalar1, 0x800000005401B0A0},
       [](const CoreState& c) { return c.condition[1] == 0xC1; }},
      {"read the stack pointer",
       false,
       3004,
       6,
       [](CoreState& c) { c.stack_pointer = 6; },
       {0x8000000040100388, kScalar1ToData},
       nullptr},
      {"set the stack pointer",
       true,
       3004,
       0xD,
       nullptr,
       {0x8000000040280390},
       [](const CoreState& c) { return c.stack_pointer == 5; }},
  };
  connect();
  core().halted = true;
  for (const RegisterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty cache forces the access out to the core. An entry left by an earlier case would
    // answer a read, or absorb a write, without any command. The emulated core itself keeps its
    // state from case to case.
    core_registers(1) = {};
    if (c.before) c.before(core());
    mark();
    std::uint32_t value = 0;
    EXPECT_TRUE(c.write ? CORVU_write_register(c.number, c.value) : CORVU_read_register(c.number, value));
    // Writes may still sit in the queue when the call returns, so the commands and the core's
    // state are compared only after the flush.
    flush();
    EXPECT_EQ(commands_since_mark(), c.commands);
    if (!c.write) {
      EXPECT_EQ(value, c.value);
    }
    if (c.after) {
      EXPECT_TRUE(c.after(core()));
    }
  }
  EXPECT_TRUE(model().unknown_commands().empty());
}

// The default connection has 64 CUs, while the numbering leaves room for 200 per vector. A number
// can thus be well formed and still name a CU the device lacks, and both directions must refuse it
// before anything is sent.
TEST_F(VectorCoreTest, RegistersOfCusTheDeviceLacksAreErrorsAndTouchNothing) {
  connect();
  core().halted = true;
  // CU 63, the last one present, is physical CU 16 + 63 = 79.
  core().elements[0][79] = 0x6363;
  core().elements[7][79] = 0x7373;
  struct Case {
    std::uint32_t number;
    bool exists;
  };
  // The pairs sit on either side of the limit: 1063 and 1064 for vector 0, 2463 and 2464 for
  // vector 7, 2663 and 2664 for overflow. 2599 is the last number of vector 7's block, just before
  // the overflow numbers begin.
  for (const Case& c : {Case{1063, true}, Case{1064, false}, Case{2463, true}, Case{2464, false},
                        Case{2599, false}, Case{2663, true}, Case{2664, false}}) {
    SCOPED_TRACE(c.number);
    const int errors = output_lines_with("Error: Register number out of bounds");
    mark();
    // The odd starting value shows that a refused read clears the result to 0 instead of leaving
    // it alone.
    std::uint32_t value = 0xDEAD;
    EXPECT_EQ(CORVU_read_register(c.number, value), c.exists);
    EXPECT_EQ(CORVU_write_register(c.number, 0x11), c.exists);
    flush();
    // A missing CU is reported twice, once by the read and once by the write.
    EXPECT_EQ(output_lines_with("Error: Register number out of bounds"), errors + (c.exists ? 0 : 2));
    if (!c.exists) {
      EXPECT_EQ(value, 0u);
      EXPECT_TRUE(commands_since_mark().empty());
    }
  }
  // 2463 was read and then written with 0x11 in the loop. Reading it again must give the written
  // value, since a valid cache entry takes the write and also serves later reads.
  std::uint32_t value = 0;
  EXPECT_TRUE(CORVU_read_register(2463, value));
  EXPECT_EQ(value, 0x11u) << "the write went to the cache entry the read filled";
}

TEST_F(VectorCoreTest, NumbersOutsideTheTableAreRefused) {
  connect();
  core().halted = true;
  // These numbers lie in or next to the gaps of the numbering: 39 and 42 enclose the kept words 40
  // and 41, 2800 follows the overflow block, 3005 follows the stack pointer, and 3018 follows the
  // eight stack entries that start at 3010. 3200 names a slice, which the single-register calls do
  // not take.
  for (std::uint32_t number : {34u, 39u, 42u, 999u, 2800u, 3005u, 3018u, 3200u}) {
    std::uint32_t value = 1;
    EXPECT_FALSE(CORVU_read_register(number, value)) << number;
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(CORVU_write_register(number, 1)) << number;
  }
  EXPECT_FALSE(CORVU_write_register(40, 1)) << "the kept words are read only";
}

class VectorSliceTest : public VectorCoreTest {
 protected:
  void SetUp() override {
    connect(true, 32);
    core().halted = true;
    // Each element's value names its own physical CU, so a slice that starts at the wrong CU shows
    // up in every element.
    for (unsigned c = 0; c < 96; ++c) core().elements[2][c] = static_cast<std::uint16_t>(0x2000 + c);
  }
  static t_slicedata_struct slice(std::uint32_t number) {
    t_slicedata_struct s{};
    s.register_number = number;
    // The filler is unlike any value the tests put into the core, so an element the read skipped
    // stays recognisable.
    for (unsigned c = 0; c < kVectorSliceElements; ++c) s.elements[c] = 0xEEEE;
    return s;
  }
};

// Slice number 3200 + n stands for vector n. With 32 CUs the device exactly fills the record, and
// element c must come from physical CU 16 + c, so element 0 is 0x2010 and element 31 is 0x202F.
TEST_F(VectorSliceTest, AReadTakesEveryCuFromPhysicalCuLoInOneFlush) {
  for (const bool swd : {true, false}) {
    SCOPED_TRACE(swd ? "SWD" : "JTAG");
    connect(swd, 32);
    core().halted = true;
    for (unsigned c = 0; c < 96; ++c) core().elements[2][c] = static_cast<std::uint16_t>(0x2000 + c);
    t_slicedata_struct s = slice(3202);
    jtag_ap().clear_accesses();
    ASSERT_TRUE(CORVU_READ_VECTOR_SLICE(s));
    for (unsigned c = 0; c < 32; ++c) EXPECT_EQ(s.elements[c], 0x2000 + 16 + c) << c;
    const auto& accesses = jtag_ap().accesses();
    // Each CU costs one 16-bit reading scan, recognised by its length word. The single status read
    // above took two byte reads for the same width; here the read count of 32 proves that both
    // bytes come back in one access.
    EXPECT_EQ(std::count(accesses.begin(), accesses.end(), w(kFifo2, 0x0F8C)), 32);
    EXPECT_EQ(std::count_if(accesses.begin(), accesses.end(), [](const Access& a) { return a.read; }), 32)
        << "one queued 16-bit FIFO read per CU, no byte-wise reads";
    // Number 1405 is vector 2, CU 5, which the slice has just read. Its value 0x2015 must come
    // from the cache without a debug command.
    std::uint32_t value = 0;
    mark();
    ASSERT_TRUE(CORVU_read_register(1405, value));
    EXPECT_EQ(value, 0x2000u + 21) << "the slice filled the cache";
    EXPECT_TRUE(commands_since_mark().empty());
  }
}

// Where a slice write ends up depends on the cache. Vector 5 has not been read, so its values go
// straight to the core; vector 2 has been read in full, so its values stay in the cache until the
// registers are restored.
TEST_F(VectorSliceTest, AWriteGoesToTheCoreOrIntoTheFilledCache) {
  t_slicedata_struct s = slice(3205);
  for (unsigned c = 0; c < 32; ++c) s.elements[c] = static_cast<std::uint16_t>(0x5000 + c);
  ASSERT_TRUE(CORVU_WRITE_VECTOR_SLICE(s));
  for (unsigned c = 0; c < 32; ++c) EXPECT_EQ(core().elements[5][16 + c], 0x5000 + c) << c;
  // The write covers physical CUs 16 to 47, and the neighbours on both sides must stay untouched.
  EXPECT_EQ(core().elements[5][15], 0u);
  EXPECT_EQ(core().elements[5][48], 0u);

  t_slicedata_struct back = slice(3202);
  ASSERT_TRUE(CORVU_READ_VECTOR_SLICE(back));
  back.elements[7] = 0x7777;
  mark();
  ASSERT_TRUE(CORVU_WRITE_VECTOR_SLICE(back));
  flush();
  EXPECT_TRUE(commands_since_mark().empty()) << "all cached: the values wait for the write-back";
  // Element 7 is physical CU 23. The core still holds the old 0x2017 until the restore sends the
  // cached 0x7777.
  EXPECT_EQ(core().elements[2][23], 0x2000u + 23);
  CORVU_restore_core_registers();
  flush();
  EXPECT_EQ(core().elements[2][23], 0x7777u);
}

// Two separate limits are tested: 3208 would be vector 8 when the vectors run from 0 to 7, and a
// device with 64 CUs has more elements than a record can hold. The second case must leave the
// caller's record unchanged byte for byte, not partly filled.
TEST_F(VectorSliceTest, SlicesOutsideTheRecordAreRefusedWithNothingRead) {
  t_slicedata_struct outside = slice(3208);
  EXPECT_FALSE(CORVU_READ_VECTOR_SLICE(outside));
  EXPECT_FALSE(CORVU_WRITE_VECTOR_SLICE(outside));
  EXPECT_EQ(output_lines_with("Error: Register number out of bounds"), 2);

  connect(true, 64);
  core().halted = true;
  mark();
  t_slicedata_struct s = slice(3200);
  const t_slicedata_struct untouched = s;
  EXPECT_FALSE(CORVU_READ_VECTOR_SLICE(s));
  EXPECT_EQ(std::memcmp(&s, &untouched, sizeof s), 0) << "64 CUs do not fit a 32-element record";
  EXPECT_FALSE(CORVU_WRITE_VECTOR_SLICE(s));
  flush();
  EXPECT_TRUE(commands_since_mark().empty());
  EXPECT_EQ(output_lines_with("a vector slice holds 32"), 2);
}

class ConditionStackTest : public VectorCoreTest {
 protected:
  void SetUp() override {
    connect();
    core().halted = true;
    // Entry k holds 0x10 + k, so a value read back tells which entry it came from. The pointer and
    // vc0 get values of their own because stack accesses borrow both.
    core().condition_stack = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    core().stack_pointer = 5;
    core().condition[0] = 0xC0;
  }
  // Call this after a flush: the commands that put the pointer and vc0 back are queued last, and
  // before they are sent the core still shows the borrowed values.
  void expect_pointer_and_vc0_kept() {
    EXPECT_EQ(core().stack_pointer, 5);
    EXPECT_EQ(core().condition[0], 0xC0u);
  }
};

TEST_F(ConditionStackTest, EveryEntryReadsThroughVc0) {
  for (std::uint32_t k = 0; k < 8; ++k) {
    std::uint32_t value = 0;
    ASSERT_TRUE(CORVU_read_register(3010 + k, value));
    flush();
    EXPECT_EQ(value, 0x10 + k);
    expect_pointer_and_vc0_kept();
  }
}

// A push stores vc0 one entry above the pointer, so entry k is written with the pointer at k - 1.
// Number 3011 is entry 1 and is pushed from pointer 0; the entries around it must come through
// unchanged.
TEST_F(ConditionStackTest, AWritePushesFromTheEntryBelow) {
  ASSERT_TRUE(CORVU_write_register(3011, 0xA1));
  flush();
  EXPECT_EQ(core().condition_stack,
            (std::array<std::uint32_t, 8>{0x10, 0xA1, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));
  expect_pointer_and_vc0_kept();

  // With all ones directly below the target, the downward scan has its end at the first entry it
  // looks at. Entry 4 must still be written, and the all-ones entry must survive.
  core().condition_stack[3] = kAllOnes;
  ASSERT_TRUE(CORVU_write_register(3014, 0xA4));
  flush();
  EXPECT_EQ(core().condition_stack,
            (std::array<std::uint32_t, 8>{0x10, 0xA1, 0x12, kAllOnes, 0xA4, 0x15, 0x16, 0x17}));
  expect_pointer_and_vc0_kept();
  EXPECT_TRUE(model().unknown_commands().empty());
}

// The stack operations among `commands`, by name and comma-separated; the
// scalar transfers that carry the values are left out.
std::string stack_operations(const std::vector<std::uint64_t>& commands) {
  std::vector<std::string> names;
  for (std::uint64_t c : commands) {
    // The low 19 bits have to match as well as the range. The command that reads the pointer,
    // ending in 40100388, also falls between the bounds, but its distance from the base leaves
    // 0x7FFF8 in those bits, so it is not taken for a pointer setting.
    if (c >= 0x8000000040000390 && c <= 0x8000000040000390 + (7ull << 19) &&
        ((c - 0x8000000040000390) & 0x7FFFF) == 0)
      names.push_back("sp " + std::to_string((c - 0x8000000040000390) >> 19));
    else if (c == 0x80000000402805D8)
      names.push_back("entry to vc0");
    else if (c == 0x80000000400002C8)
      names.push_back("push");
    else if (c == 0x8000000040000378)
      names.push_back("pop");
    else if (c == 0x8000000040100388)
      names.push_back("read sp");
    else if (c == 0x80000000541C0098)
      names.push_back("read vc0");
    else if (c == 0x800000005400B0A0)
      names.push_back("write vc0");
  }
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Writing entry 4 with all ones in entry 1 scans entries 3, 2 and 1, then collects entries 2 and
// 3. The new value is pushed from pointer 3, entry 3 from pointer 2 and entry 2 from pointer 1,
// from the top down. vc0 and the pointer are put back last because every step before that uses
// them.
TEST_F(ConditionStackTest, AWriteScansDownToTheAllOnesEntryAndPushesTheEntriesAboveItBack) {
  core().condition_stack[1] = kAllOnes;
  mark();
  ASSERT_TRUE(CORVU_write_register(3014, 0xA4));
  flush();
  const std::string expected =
      "read sp, read vc0, "                                           // kept
      "sp 3, entry to vc0, read vc0, sp 2, entry to vc0, read vc0, "  // the scan down...
      "sp 1, entry to vc0, read vc0, "                                // ...to the all-ones entry
      "sp 2, pop, entry to vc0, sp 3, pop, entry to vc0, "            // the entries above it
      "sp 3, entry to vc0, write vc0, push, "                         // the new value
      "sp 2, write vc0, push, sp 1, write vc0, push, "                // the kept entries
      "write vc0, sp 5";                                              // put back
  EXPECT_EQ(stack_operations(commands_since_mark()), expected);
  EXPECT_EQ(core().condition_stack[4], 0xA4u);
  expect_pointer_and_vc0_kept();
}

// A push needs an entry below its target, and entry 0 has none. The write is refused before any
// command, so even the pointer is not read.
TEST_F(ConditionStackTest, EntryZeroCannotBeWritten) {
  mark();
  EXPECT_FALSE(CORVU_write_register(3010, 1));
  flush();
  EXPECT_TRUE(commands_since_mark().empty());
  EXPECT_EQ(core().condition_stack[0], 0x10u);
  EXPECT_EQ(output_lines_with("Error: Register number out of bounds"), 1);
}

}  // namespace
}  // namespace kv::testing
