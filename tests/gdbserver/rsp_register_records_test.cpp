// The 64-bit and vector register records of ARMv8 and vector cores, through
// a stand-in session library that fills each record from its register number
// (the emulator has no such core behind the server's support tree).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "kv/gdbserver/core_kind.h"
#include "kv/gdbserver/rsp_dispatch.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/target_settings.h"

namespace kv::gdbserver {
namespace {

// Asks for registers whose values reveal their register number, so a wrong slot, width or byte
// order shows up in the reply text. Each test first selects a core, by core type name or by a
// library command followed by a refresh, and then sends p, g and P packets through
// dispatch_packet. Writes are checked on the record that the library received. The destructor
// resets the core choice while the library is still bound, so unbinding has to stay last.
class RspRegisterRecords : public ::testing::Test {
 protected:
  RspRegisterRecords() { bound = bind_session_library(KV_SESSIONLIB_COMMANDS); }
  ~RspRegisterRecords() override {
    target_settings().core_types[0].clear();
    session_api().execute_command("");
    refresh_core_is_armv8();
    unbind_session_library();
  }
  std::string ask(std::string_view payload) { return dispatch_packet(flags, payload).data; }
  // The record the last register write handed to the library.
  static const std::uint32_t* last_write() {
    // RTLD_NOLOAD hands back the copy that is already loaded and never loads a second one. The
    // dlclose below gives back just this reference.
    void* library = ::dlopen(KV_SESSIONLIB_COMMANDS, RTLD_NOW | RTLD_NOLOAD);
    auto* read = reinterpret_cast<const std::uint32_t* (*)()>(::dlsym(library, "last_register_write"));
    const std::uint32_t* record = read();
    ::dlclose(library);
    return record;
  }

  bool bound = false;
  ConnectionFlags flags;
};

std::string vector_elements(std::uint32_t number, bool bit0) {
  std::string hex;
  char digits[8];
  for (unsigned i = 0; i < 32; ++i) {
    // Element i is 0x0101 * i plus the number's low byte, cut to 16 bits. Register 3200 has the
    // low byte 0x80, which gives 0080, 0181, 0282 and so on.
    const unsigned element = (0x0101u * i + number % 256u) & 0xFFFF;
    std::snprintf(digits, sizeof digits, bit0 ? "%02x" : "%04x", bit0 ? element & 1u : element);
    hex += digits;
  }
  // With bit0, 32 elements of two digits and 64 zeros make 128 digits, the same length as 32
  // elements of four digits.
  return bit0 ? hex + std::string(64, '0') : hex;
}

TEST_F(RspRegisterRecords, TheVectorCoreReadsMostSignificantFirst) {
  ASSERT_TRUE(bound);
  target_settings().core_types[0] = "corvu2";
  EXPECT_EQ(ask("p0"), "11223300");
  EXPECT_EQ(ask("p3e8"), "36e8");  // a 16-bit register: 0x11223300 + 1000, low half
  EXPECT_EQ(ask("pc80"), vector_elements(3200, false));
  EXPECT_EQ(ask("pc88"), vector_elements(3208, true));
  const std::string file = ask("g");
  // The file has 47 registers of eight digits, and slot 34 already holds register 3000: 0x11223300
  // + 0xbb8 is 0x11223eb8.
  ASSERT_EQ(file.size(), 47u * 8);
  EXPECT_EQ(file.substr(0, 8), "11223300");
  EXPECT_EQ(file.substr(34 * 8, 8), "11223eb8");  // 3000
  EXPECT_EQ(file.substr(46 * 8), "11223ec9");     // 3017

  std::string elements;
  // Element i is written as ab, the digit i modulo 16 and 0, so neighbouring elements differ and a
  // swap would be noticed.
  for (unsigned i = 0; i < 32; ++i) elements += "ab" + std::string(1, "0123456789abcdef"[i % 16]) + "0";
  EXPECT_EQ(ask("Pc81=" + elements), "OK");
  const std::uint32_t* record = last_write();
  EXPECT_EQ(record[0], 3201u);
  EXPECT_EQ(record[1] & 0xFFFF, 0xab00u);  // element 0
  EXPECT_EQ(record[1] >> 16, 0xab10u);     // element 1
  // One element short, 31 instead of 32, and the write is refused.
  EXPECT_EQ(ask("Pc81=" + elements.substr(4)), "E05");
}

TEST_F(RspRegisterRecords, AnArmv8CoreUsesTheSixtyFourBitRecordLeastSignificantFirst) {
  ASSERT_TRUE(bound);
  session_api().execute_command("armv8");
  // The refresh has to follow the command, and the assertion below makes sure that the core kind
  // has switched before any reply is judged.
  refresh_core_is_armv8();
  ASSERT_EQ(current_core_kind(), CoreKind::armv8);
  EXPECT_EQ(ask("p5"), "05050505050000a0");
  const std::string file = ask("g");
  ASSERT_EQ(file.size(), 34u * 16);
  EXPECT_EQ(file.substr(33 * 16), "21212121210000a0");
  EXPECT_EQ(ask("p64"), "64646464640000a0");  // every number to 100
  EXPECT_EQ(ask("p65"), "E04");

  EXPECT_EQ(ask("P1=0102030405060708"), "OK");
  const std::uint32_t* record = last_write();
  EXPECT_EQ(record[0], 1u);
  // The sixteen digits are bytes in ascending order, so the first four form the low word, which
  // the record stores ahead of the high word.
  EXPECT_EQ(record[1], 0x04030201u);
  EXPECT_EQ(record[2], 0x08070605u);
  EXPECT_EQ(ask("P1=01020304"), "E05");
}

}  // namespace
}  // namespace kv::gdbserver
