// The debug-text trace of the store and the object-data list, line by line.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "kv/dbinfo/debug_text.h"
#include "kv/dbinfo/per_core.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace kv::dbinfo {
namespace {

// Compares the whole trace file as one string, so the order of fields, the column padding and the
// CR LF line ends are all fixed here. The puts must run in the order of the expected blocks.
TEST(StoreTrace, EveryPutTracesItsRoutineFieldsAndPlacement) {
  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir dir;
  const std::string file = dir.file("trace.txt");
  set_debug_file_format(debug_file_format::ELFDWARF);
  // The trace has to be open before the first put, since the expected text starts with the object
  // record.
  ASSERT_TRUE(debugtext_open(file));

  const std::array<std::uint8_t, 2> object = {0xAB, 0x01};
  PUT_OBJECT_RECORD(0x1000, object);
  PUT_DEBUG_TYPE("int", 256, 16, {});
  PUT_DEBUG_FILE("src/m.c", true);
  // The repeated name is found by the search, so its block stops at "Already Found. File #1" and
  // has no filename, index or success line.
  PUT_DEBUG_FILE("src/m.c", true);
  PUT_DEBUG_LINE(0x100, 1, 10);
  auto more = std::make_unique<debug_more_record>();
  // The address size does not count towards "More Length": the trace says $0002 for the two bytes
  // set next.
  more->address_size = 4;
  more->bytes = {0x91, 0x7C};
  auto frame_base = std::make_unique<extra_info_record>();
  frame_base->bytes = {0x7D, 0x00};
  // A local with both extensions, so the trace takes the branch that prints lengths and bytes.
  // Type number 256 prints as $0100 with the text for that code, not with the name "int" stored
  // for 256 above.
  PUT_DEBUG_SYMBOL(MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR, 0, 256, std::move(more), 0x100, 0x1FF, 0, {}, "i",
                   std::move(frame_base));
  // Same name with a larger scope end, so it goes behind the first "i" and reports Success4. Null
  // extensions print a length of 0 and NIL in place of the byte lists.
  PUT_DEBUG_SYMBOL(MAJOR_ATTR_GLOBAL_VAR, 0, 16, nullptr, 0, 0xFFFFFFFF, 0x20000000, {}, "i", nullptr);
  PUT_DEBUG_ADDRESS(0x20000000, get_last_debug_symbol());
  // The trace is still open when the file is read back, so buffered text has to be written out
  // first.
  debugtext_flush();

  EXPECT_EQ(kv::testing::read_file(file),
            "PUT_OBJECT_RECORD: Loading binary records into PC memory...\r\n"
            "     Object Record: Address = $00001000\r\n"
            "     Object Record: Length = $00000002\r\n"
            "     Object Record: Data Bytes = $     AB     01     .\r\n"
            "     Success.\r\n"
            "PUT_DEBUG_TYPE:\r\n"
            "     Debug Type: Name = int\r\n"
            "     Debug Type: Type = $00000010(int)\r\n"
            "     Debug Type: Number = $00000100\r\n"
            "     Debug Type: More Length = $0000\r\n"
            "     Note - This is the first created debug type record.\r\n"
            "     Success.\r\n"
            "PUT_DEBUG_FILE: Get source filename...\r\n"
            "     Debug Filename: Filename = src/m.c\r\n"
            "     Debug Filename: Index = $00000001\r\n"
            "     Success.\r\n"
            "PUT_DEBUG_FILE: Get source filename...\r\n"
            "     Already Found. File #1\r\n"
            "PUT_DEBUG_LINE: Source level Debug - Line number information.\r\n"
            "     Debug Line: File Number = $00000001\r\n"
            "     Debug Line: Line Number = $0000000A\r\n"
            "     Debug Line: Address = $00000100\r\n"
            "     Success. Note - This is the first source line record.\r\n"
            "PUT_DEBUG_SYMBOL: Symbols/Variables/Procedures\r\n"
            "     Debug Symbol : Name = i\r\n"
            "     Debug Symbol : Address = $00000000\r\n"
            "     Debug Symbol : Type = $0100(reserved/unknown)\r\n"
            "     Debug Symbol : Attribute = $62(Local Stack Variable)\r\n"
            "     Debug Symbol : Scope = $00000100-$000001FF(Not Necessarily Finalized)\r\n"
            "     Debug Symbol: More Length = $0002\r\n"
            "     Debug Type: More Bytes = $     91     7C     .\r\n"
            "     Debug Symbol: ExtraInfo Length = $0002\r\n"
            "     Debug Symbol: ExtraInfo Type = $0000\r\n"
            "     Debug Type: ExtraInfo Bytes = $     7D     00     .\r\n"
            "     Success6. First symbol created.\r\n"
            "PUT_DEBUG_SYMBOL: Symbols/Variables/Procedures\r\n"
            "     Debug Symbol : Name = i\r\n"
            "     Debug Symbol : Address = $20000000\r\n"
            "     Debug Symbol : Type = $0010(int)\r\n"
            "     Debug Symbol : Attribute = $08(Global Variable)\r\n"
            "     Debug Symbol : Scope = $00000000-$FFFFFFFF(Not Necessarily Finalized)\r\n"
            "     Debug Symbol : More Length = 0\r\n"
            "     Debug Symbol : More = NIL\r\n"
            "     Debug Symbol : ExtraInfo Length = 0\r\n"
            "     Debug Symbol : ExtraInfo = NIL\r\n"
            "     Success4.\r\n"
            "PUT_DEBUG_ADDRESS: Address of symbols (Sorted by address)...\r\n"
            "     Debug Address : $20000000\r\n"
            "     Debug Name : i\r\n"
            "     Success1. First Address of symbol.\r\n");
}

// The digit after "Success" tells which path placed a symbol. 6 is the first symbol of all and 5 a
// name not seen before; 4 is appended after a walk up, 2 appended after a walk down, and 1 put
// before an entry with a larger scope end. The finger stays where the previous put left it and
// decides the direction, so reordering the puts changes the digits.
TEST(StoreTrace, ChainPlacementsNameTheirWalk) {
  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir dir;
  const std::string file = dir.file("trace.txt");
  ASSERT_TRUE(debugtext_open(file));
  struct Put {
    const char* name;
    // Orders symbols of the same name: "a" with 1 goes before "a" with 9, and "a" with 50 goes
    // after both.
    std::uint32_t scope_end;
  };
  // m; a (below the finger); m, larger (finger a, walks up, appended);
  // a, smaller (finger m, walks down, takes a's place); b; a (down, appended);
  // z; b, smaller (finger z, walks down, put before).
  const Put puts[] = {{"m", 9}, {"a", 9}, {"m", 99}, {"a", 1}, {"b", 9}, {"a", 50}, {"z", 9}, {"b", 1}};
  for (const Put& p : puts)
    PUT_DEBUG_SYMBOL(MAJOR_ATTR_NONE, 0, 0, nullptr, 0, p.scope_end, 0, {}, p.name, nullptr);
  debugtext_flush();
  const std::string trace = kv::testing::read_file(file);
  std::string placements;
  // Cuts from "Success" up to the next full stop, so "Success6. First symbol created." becomes
  // "Success6 ". Eight puts therefore give eight words, in the order they were made.
  for (std::size_t at = trace.find("Success"); at != std::string::npos; at = trace.find("Success", at + 1)) {
    placements += trace.substr(at, trace.find('.', at) - at) + " ";
  }
  EXPECT_EQ(placements, "Success6 Success5 Success4 Success1 Success5 Success2 Success5 Success1 ");
}

}  // namespace
}  // namespace kv::dbinfo
