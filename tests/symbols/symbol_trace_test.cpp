// The look-up trace of symbol expressions on the status output and in the load log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "kv/command/symbol_expression.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/dbinfo/type_names.h"
#include "kv/load/load_front_end.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "symbol_database.h"

namespace kv::symbols::testing {
namespace {

namespace tc = dbinfo::type_code;

constexpr std::uint32_t kInt32 = 0x300, kRecord = 0x301;

class SymbolTrace : public ::testing::Test {
 protected:
  // The host is installed so that the lines of the status output can be read back from it in
  // texts.
  SymbolTrace() : installed_(memory_) { sandbox_.host.install(); }

  // Runs one evaluation and leaves only its own lines in the host's output, since older output is
  // cleared first. The value found is dropped, because these tests compare text. The trace flag
  // lives outside the fixture, so it is turned off again and does not carry over to later
  // look-ups.
  void trace(const std::string& expression, bool on = true) {
    dbinfo::set_symbol_lookup_trace(on);
    sandbox_.host.clear_output();
    command::evaluate_symbol_value(expression, 0, dbinfo::SCOPE_NORMAL);
    dbinfo::set_symbol_lookup_trace(false);
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (std::string line : sandbox_.host.output()) {
      // Cuts the first character of the line; the loop below then removes line ends and NUL
      // characters from its tail, but not spaces, which the expected "More: " needs. An empty line
      // is left alone because substr(1) would throw on it.
      line = line.empty() ? line : line.substr(1);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\0')) line.pop_back();
      result.push_back(line);
    }
    return result;
  }

  // The type names in the expected text come from get_type_name itself, so the tests check where a
  // name appears and not how it is worded.
  static std::string int_name() { return dbinfo::get_type_name(6).str(); }
  static std::string structure_name() { return dbinfo::get_type_name(tc::structure).str(); }

  kv::testing::SharedSandbox sandbox_;
  ByteMemory memory_;
  dbinfo::ScopedDebugTargetMemory installed_;
};

TEST_F(SymbolTrace, AnElfMemberShowsTheSymbolEachTypeStepAndTheResult) {
  dbinfo::set_debug_file_format(dbinfo::debug_file_format::ELFDWARF);
  put_base(kInt32, 6, 4);
  put_aggregate(kRecord, tc::structure, 8, {{"a", kInt32, 0}, {"b", kInt32, 4}});
  put_global("rec", kRecord, 0x2000);
  dbinfo::build_symbol_tree();

  trace("rec.b");
  // The texts are compared character by character, so "derefernce" has to keep its spelling. Type
  // 0301 leads to the structure code 0053, and the type 0300 of member b then leads to 0006, which
  // is the final type.
  const std::vector<std::string> member{"derefernce count = 00000000",
                                        "Symbol is a (0:Variable,1:Pointer,2:Constant) = 00",
                                        "primary symbol : rec",
                                        "rec is of type $08",
                                        "  base attr = 08 type = 0301",
                                        "  Global address  = 00002000",
                                        "  Extended type for type 0301 is 0053",
                                        "More: ",
                                        "  Extended type for type 0300 is 0006",
                                        "More: ",
                                        "final type = 0006",
                                        "type string = " + int_name()};
  EXPECT_EQ(texts(), member);

  // With & the display turns to 01 and both closing lines carry "Address of"; no member is named,
  // so the step to type 0300 does not occur.
  trace("&rec");
  const std::vector<std::string> address_of{"derefernce count = 00000000",
                                            "Symbol is a (0:Variable,1:Pointer,2:Constant) = 01",
                                            "primary symbol : rec",
                                            "rec is of type $08",
                                            "  base attr = 08 type = 0301",
                                            "  Global address  = 00002000",
                                            "  Extended type for type 0301 is 0053",
                                            "More: ",
                                            "final type = Address of : 0053",
                                            "type string = Address of : " + structure_name()};
  EXPECT_EQ(texts(), address_of);

  // The trace ends at the failed look-up, without type lines. The 0007 in the error equals the
  // length of the name, seven letters.
  trace("missing");
  const std::vector<std::string> not_found{
      "derefernce count = 00000000", "Symbol is a (0:Variable,1:Pointer,2:Constant) = 00",
      "primary symbol : missing", "  ERROR - Symbol(0007)missing not found"};
  EXPECT_EQ(texts(), not_found);

  trace("rec.b", false);
  EXPECT_TRUE(texts().empty());
}

TEST_F(SymbolTrace, IeeeStepsShowTheExtensionBytesMembersAndPointerReads) {
  dbinfo::set_debug_file_format(dbinfo::debug_file_format::IEEE695);
  put_raw_type(0x300, tc::structure, {8, 1, 'a', 6, 0, 2, 'b', 'b', 6, 0x81, 4});
  put_global("rec", 0x300, 0x3000);
  put_global("p", 32 + 6, 0x3100);
  dbinfo::build_symbol_tree();
  memory_.put_long(0x3100, 0x3200);

  trace("rec.bb");
  // The extension bytes appear as one run of hex digits: 08 is the size, 01 61 06 00 the member a,
  // and 02 62 62 06 81 04 the member bb. The walk reports the entries as it reads them, so a is
  // listed before the wanted bb.
  const std::vector<std::string> member{"derefernce count = 00000000",
                                        "Symbol is a (0:Variable,1:Pointer,2:Constant) = 00",
                                        "primary symbol : rec",
                                        "rec is of type $08",
                                        "  base attr = 08 type = 0300",
                                        "  Global address  = 00003000",
                                        "  Extended type for type 0300 is 0053",
                                        "More: ",
                                        "  0801610600026262068104",
                                        "  Secondary symbol = bb",
                                        "   siz = 00000008",
                                        "    Sub = a",
                                        "    typ = 0006",
                                        "    off = 00000000",
                                        "    Sub = bb",
                                        "    typ = 0006",
                                        "    off = 00000004",
                                        "final type = 0006",
                                        "type string = " + int_name()};
  EXPECT_EQ(texts(), member);

  trace("**p");
  // Type 0026 is 32 + 6 in hex. The first * reads 0x3200 from address 0x3100 and leaves type 6;
  // the second finds no pointer there, so the trace stops at the error and has no final type.
  const std::vector<std::string> dereferences{"derefernce count = 00000002",
                                              "Symbol is a (0:Variable,1:Pointer,2:Constant) = 00",
                                              "primary symbol : p",
                                              "p is of type $08",
                                              "  base attr = 08 type = 0026",
                                              "  Global address  = 00003100",
                                              "Dereferencing",
                                              "   Old Address = $00003100 New Address = $00003200",
                                              "Dereferencing",
                                              "  ERROR - Extended symbol type;"};
  EXPECT_EQ(texts(), dereferences);
}

TEST_F(SymbolTrace, TheLoadLogTakesTheTraceWhileTheDumpFlagIsOn) {
  kv::testing::TempDir host;
  // The log is expected in this folder, which lies below the one that holds lib.so. Folder and
  // dump flag are set up before init_load_front_end, and the look-up runs between that call and
  // finalize_load_front_end.
  const std::string support = host.make_dir("dbgplug/Kelvane");
  ::chmod(support.c_str(), 0700);
  sandbox_.host.set_folder(host.file("lib.so"));
  dbinfo::set_load_dump_enabled(true);
  load::init_load_front_end();
  dbinfo::set_debug_file_format(dbinfo::debug_file_format::IEEE695);
  put_raw_type(0x300, tc::structure, {8, 1, 'a', 6, 0, 2, 'b', 'b', 6, 0x81, 4});
  put_global("rec", 0x300, 0x3000);
  dbinfo::build_symbol_tree();

  // The look-up trace is off, so the log has to get its lines from the dump flag alone.
  trace("rec.bb", false);
  load::finalize_load_front_end();
  dbinfo::set_load_dump_enabled(false);

  EXPECT_TRUE(texts().empty()) << "the status output needs the look-up trace";
  // The log is no copy of the status text: it opens with 55 stars and the whole expression, leaves
  // out the "is of type" and "More: " lines, and prints the count and siz without padding, 8
  // instead of 00000008.
  EXPECT_EQ(kv::testing::read_file(support + "/test.dat"),
            std::string(55, '*') +
                "\n"
                "Look up symbol : rec.bb\n"
                "derefernce count = 0\n"
                "Symbol is a (0:Variable,1:Pointer,2:Constant) = 00\n"
                "primary symbol : rec\n"
                "  base attr = 08 type = 0300\n"
                "  Global address  = 00003000\n"
                "  Extended type for type 0300 is 0053\n"
                "  0801610600026262068104\n"
                "  Secondary symbol = bb\n"
                "   siz = 8\n"
                "    Sub = a\n"
                "    typ = 0006\n"
                "    off = 00000000\n"
                "    Sub = bb\n"
                "    typ = 0006\n"
                "    off = 00000004\n"
                "final type = 0006\n"
                "type string = " +
                int_name() + "\n");
}

}  // namespace
}  // namespace kv::symbols::testing
