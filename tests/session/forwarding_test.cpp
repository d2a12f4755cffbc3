// The forwarding routines without a usable library, and the fall-backs for
// entries a debug library lacks.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "core_fixture.h"
#include "kv/session/forwarding.h"

namespace kv::session {
namespace {

using testing::CoreFixture;

// One forwarding routine and a check that it gave its own "inactive" answer, which differs from
// routine to routine.
struct InactiveRow {
  const char* routine;
  std::function<bool()> answers_inactive;
};

// Shared by the test without a library and the test with the fatal flag set, so both conditions
// must give identical answers. The answers fall into groups: most routines return 0, the byte
// transfers return 1 with a zero count, the data accesses return 3, and the sized accesses put 1
// in their result argument.
std::vector<InactiveRow> inactive_rows() {
  // Static, because the lambdas use these buffers after this function has returned; a static also
  // needs no capture.
  static std::array<std::uint8_t, 8> buffer;
  static std::array<std::uint8_t, 8> status;
  return {
      {"control_cache", [] { return forward_control_cache(0, 4) == 0; }},
      {"read_bytes",
       [] {
         // Seeded with a nonzero count so that n == 0 proves the routine cleared it.
         std::uint32_t n = 7;
         return forward_read_bytes(0, buffer.data(), 4, &n) == 1 && n == 0;
       }},
      {"write_bytes",
       [] {
         std::uint32_t n = 7;
         return forward_write_bytes(0, buffer.data(), 4, &n) == 1 && n == 0;
       }},
      {"set_breakpoint", [] { return forward_set_breakpoint(0x100) == 0; }},
      {"rem_breakpoint", [] { return forward_rem_breakpoint(0x100) == 0; }},
      {"get_register",
       [] {
         std::uint32_t v = 0;
         return forward_get_register(15, &v) == 0;
       }},
      {"set_register", [] { return forward_set_register(15, 1) == 0; }},
      {"get_mcu_register",
       [] {
         // Starts at 5 because the routine has to zero the value as well as return 0; get_register
         // above is checked for its return only.
         std::uint32_t v = 5;
         return forward_get_mcu_register(0, 15, &v) == 0 && v == 0;
       }},
      {"set_mcu_register", [] { return forward_set_mcu_register(0, 15, 1) == 0; }},
      {"read_data_long",
       [] {
         std::uint32_t v = 0;
         return forward_read_data_long(0, &v) == 3;
       }},
      {"read_data_word",
       [] {
         std::uint16_t v = 0;
         return forward_read_data_word(0, &v) == 3;
       }},
      {"read_data_byte",
       [] {
         std::uint8_t v = 0;
         return forward_read_data_byte(0, &v) == 3;
       }},
      {"write_data_long", [] { return forward_write_data_long(0, 1) == 3; }},
      {"write_data_word", [] { return forward_write_data_word(0, 1) == 3; }},
      {"write_data_byte", [] { return forward_write_data_byte(0, 1) == 3; }},
      {"get_last_memory_status", [] { return forward_get_last_memory_status() == 3; }},
      {"put_block", [] { return forward_put_block(0, 0, 4, 1, buffer.data(), status.data()) == 0; }},
      {"get_block", [] { return forward_get_block(0, 0, 4, 1, buffer.data(), status.data()) == 0; }},
      {"read_8bit_value",
       [] {
         // Starts at 0, so the 1 can only have come from the routine.
         std::uint32_t r = 0;
         return forward_read_8bit_value(0, 0, &r) == 0 && r == 1;
       }},
      {"read_16bit_value",
       [] {
         std::uint32_t r = 0;
         return forward_read_16bit_value(0, 0, &r) == 0 && r == 1;
       }},
      {"read_32bit_value",
       [] {
         std::uint32_t r = 0;
         return forward_read_32bit_value(0, 0, &r) == 0 && r == 1;
       }},
      {"read_64bit_value",
       [] {
         std::uint32_t r = 0;
         return forward_read_64bit_value(0, 0, &r) == 0 && r == 1;
       }},
      {"write_8bit_value",
       [] {
         std::uint32_t r = 0;
         forward_write_8bit_value(0, 0, 1, &r);
         return r == 1;
       }},
      {"write_64bit_value",
       [] {
         std::uint32_t r = 0;
         forward_write_64bit_value(0, 0, 1, &r);
         return r == 1;
       }},
      {"target_step", [] { return forward_target_step() == 0; }},
      {"target_reset", [] { return forward_target_reset() == 0; }},
      {"target_halt", [] { return forward_target_halt() == 0; }},
      {"target_resume", [] { return forward_target_resume() == 0; }},
      {"target_running", [] { return forward_target_running() == 0; }},
      {"get_cycles", [] { return forward_get_cycles() == 0; }},
      {"get_state_string",
       [] {
         char text[16] = "x";
         return forward_get_state_string(text, sizeof text) == 0;
       }},
      {"special_features", [] { return forward_special_features(0x12345678, 1, nullptr) == 0; }},
  };
}

class Forwarding : public ::testing::Test, public CoreFixture {
 protected:
  // The DUV=duv key and the file name eclipse_duv.so belong together: the key's value is the part
  // after the prefix. Change one and the library is no longer found under the described name.
  void load(const std::string& built = KV_STANDIN_SPARSE) {
    ASSERT_TRUE(use_device("KVTEST", "DUV=duv\n"));
    install_library(built, "eclipse_duv.so");
    ASSERT_TRUE(Do_Load_Library("KVTEST", DUV));
  }
  // Looks up a helper in the library that is loaded now, so call it only after load() and before
  // unload_library(). The caller supplies the signature, and nothing checks it against the real
  // symbol.
  template <typename F>
  F* standin(const char* name) {
    return reinterpret_cast<F*>(session_core().debug_library.symbol(name));
  }
};

TEST_F(Forwarding, WithoutALibraryEveryRoutineAnswersInactive) {
  for (const InactiveRow& row : inactive_rows()) EXPECT_TRUE(row.answers_inactive()) << row.routine;
  EXPECT_TRUE(logged("ROUTINE NOT ACTIVE"));
  EXPECT_TRUE(logged("      not assigned(dll_rem_breakpoint)"));
}

TEST_F(Forwarding, TheFatalFlagMakesEveryRoutineInactiveAndCallsNothing) {
  load();
  standin<void(std::uint32_t, std::uint8_t)>("standin_poke")(0x10, 0xAB);
  // Set after load(), so the library is present and bound, and the flag alone must make the
  // routines inactive.
  records.state().exception_flag = 1;
  for (const InactiveRow& row : inactive_rows()) EXPECT_TRUE(row.answers_inactive()) << row.routine;
  // The inactive answers could also come from a library that was called and failed; the zero call
  // count rules that out for read_bytes.
  EXPECT_EQ(standin<unsigned()>("standin_read_bytes_calls")(), 0u);
  EXPECT_TRUE(logged("      vesk_data.vesk_fatal_error"));
  EXPECT_TRUE(logged("Fatal Error - Ignored!"));
}

TEST_F(Forwarding, AnUnboundGetBlockReadsOnceThroughReadBytes) {
  load();
  for (std::uint32_t i = 0; i < 8; ++i)
    standin<void(std::uint32_t, std::uint8_t)>("standin_poke")(0x200 + i,
                                                               static_cast<std::uint8_t>(0x30 + i));
  std::array<std::uint8_t, 8> bytes{};
  std::array<std::uint8_t, 8> status;
  // Filled with 0xEE so that the zeros expected below must have been written by the fallback, one
  // per byte.
  status.fill(0xEE);
  ASSERT_EQ(session_core().core_mode, arm_duv);
  EXPECT_EQ(forward_get_block(0, 0x200, 8, 1, bytes.data(), status.data()), 1);
  // One call for all eight bytes: in this core mode the fallback passes the whole block on instead
  // of splitting it.
  EXPECT_EQ(standin<unsigned()>("standin_read_bytes_calls")(), 1u);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 8>{0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}));
  EXPECT_EQ(status, (std::array<std::uint8_t, 8>{}));
  EXPECT_TRUE(logged("Data read from read_bytes"));
}

TEST_F(Forwarding, SimulatedCoresReadAnUnboundGetBlockByteByByte) {
  load();
  // Changed after loading, because the core mode is consulted at the time of the call. The same
  // unbound get_block then leaves read_bytes unused, unlike in the arm_duv test above.
  session_core().core_mode = zunfo_fcs;
  std::array<std::uint8_t, 4> bytes{};
  std::array<std::uint8_t, 4> status;
  status.fill(0xEE);
  EXPECT_EQ(forward_get_block(0, 0x300, 4, 1, bytes.data(), status.data()), 1);
  EXPECT_EQ(standin<unsigned()>("standin_read_bytes_calls")(), 0u);
  EXPECT_EQ(status, (std::array<std::uint8_t, 4>{}));
}

TEST_F(Forwarding, UnboundSizedEntriesFallBack) {
  load();
  std::uint32_t result = 0;
  EXPECT_EQ(forward_read_64bit_value(0, 0x10, &result), 0u);
  // 5 reports a loaded library that lacks the entry, whereas 1, checked after the unload below,
  // reports no library. Callers can tell the two apart although the returned value is 0 in both
  // cases.
  EXPECT_EQ(result, 5u);
  forward_write_64bit_value(0, 0x10, 1, &result);
  EXPECT_EQ(result, 5u);
  // No result pointer: the value still comes back.
  forward_write_32bit_value(0, 0x40, 0xCAFEF00D, nullptr);
  EXPECT_EQ(forward_read_32bit_value(0, 0x40, nullptr), 0xCAFEF00Du);
  // Memory is low byte first: 0xCAFEF00D at 0x40 is stored as 0D F0 FE CA, so the two bytes at
  // 0x42 read back as 0xCAFE.
  EXPECT_EQ(forward_read_16bit_value(0, 0x42, &result), 0xCAFEu);
  EXPECT_EQ(result, 0u);
  unload_library();
  EXPECT_EQ(forward_read_64bit_value(0, 0x10, &result), 0u);
  EXPECT_EQ(result, 1u);
}

TEST_F(Forwarding, UnboundPutBlockWritesThroughWriteBytes) {
  load();
  const std::array<std::uint8_t, 3> data{1, 2, 3};
  std::array<std::uint8_t, 3> status;
  status.fill(0xEE);
  EXPECT_EQ(forward_put_block(0, 0x500, 3, 1, data.data(), status.data()), 1);
  EXPECT_EQ(status, (std::array<std::uint8_t, 3>{}));
  std::uint32_t value = 0;
  forward_read_data_long(0x500, &value);
  // The bytes 1, 2, 3 read low byte first make 0x030201. The mask drops the fourth byte, which the
  // three-byte put_block did not write.
  EXPECT_EQ(value & 0xFFFFFF, 0x030201u);
}

TEST_F(Forwarding, ARefusedBreakpointRemovalExplainsItself) {
  load();
  // 0x80000000 is negative as a signed 32-bit number, which brings the extra "addr < 0" line.
  // Address 0x100 is refused too, but without that explanation.
  EXPECT_EQ(forward_rem_breakpoint(0x80000000), 0);
  EXPECT_TRUE(logged("Result is False"));
  EXPECT_TRUE(logged_at_end("      addr < 0"));
  // Without clearing, the line logged for the first address would still be found by the last
  // check.
  log.clear();
  EXPECT_EQ(forward_rem_breakpoint(0x100), 0);
  EXPECT_FALSE(logged("addr < 0"));
}

TEST_F(Forwarding, DownloadWritesGoIntoTheImageAndReadsAreRefused) {
  load();
  session_core().download_in_progress = true;
  EXPECT_EQ(forward_write_data_long(0x1000, 0x11223344), 0u);
  std::uint32_t value = 0;
  // The flag has to be off again before the read, so that the read goes to the library's memory
  // and not to the download.
  session_core().download_in_progress = false;
  forward_read_data_long(0x1000, &value);
  EXPECT_EQ(value, 0u) << "the library's memory is untouched";
}

}  // namespace
}  // namespace kv::session
