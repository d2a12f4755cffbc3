// The support files the build ships for the emulated Cortex-M4: gdb reads the
// target descriptions with the register layout of the server's `g` reply, and
// the memory map and RAM ranges are the emulator's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kvemu/cortex_m/core_config.h"

namespace kv::gdbserver::testing {
namespace {

// File names are appended to this directly, so the macro's value has to end in a slash.
const std::string kSupportFolder = KV_SUPPORT_FOLDER;

// A command that cannot be started gives empty text, and its exit status is not looked at. A
// failed gdb run therefore shows up as missing registers in the comparison.
std::string output_of(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  char buffer[4096];
  // The buffer has no terminator, so exactly the n bytes just read are appended; a count of zero
  // ends the loop.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

// A file that cannot be opened gives empty text rather than an error, and the searches in it then
// find nothing.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Equality covers all four fields, so a register with the right name at a wrong offset still fails
// the comparison.
struct RemoteRegister {
  std::string name;
  unsigned remote_number;
  unsigned offset;
  unsigned size;
  bool operator==(const RemoteRegister&) const = default;
};

// GoogleTest prints mismatching registers with this operator. It finds it through the namespace of
// RemoteRegister, so the two have to stay together.
std::ostream& operator<<(std::ostream& out, const RemoteRegister& r) {
  return out << r.name << " #" << r.remote_number << " @" << r.offset << " size " << r.size;
}

// The registers gdb places in the g packet, in packet order.
std::vector<RemoteRegister> gdb_remote_registers(const std::string& description) {
  // -nx keeps the user's gdb start-up files from changing the result. The path stands inside
  // single quotes for the shell, so it must hold none itself.
  const std::string command = std::string(KV_GDB) + " -batch -nx -ex 'set architecture arm'" +
                              " -ex 'set tdesc filename " + description + "'" +
                              " -ex 'maint print remote-registers' 2>/dev/null";
  // The groups are name, size, remote number and packet offset, in gdb's column order, which is
  // why the size is m[2] although it is the last field filled. Rows without a number in the last
  // two columns, such as headings, do not match and are skipped.
  static const std::regex row(R"(^ (\w+)\s+\d+\s+\d+\s+\d+\s+(\d+)\s+\S+\s+(\d+)\s+(\d+)\s*$)");
  std::vector<RemoteRegister> registers;
  std::istringstream in(output_of(command));
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, m, row))
      registers.push_back({m[1], static_cast<unsigned>(std::stoul(m[3])),
                           static_cast<unsigned>(std::stoul(m[4])), static_cast<unsigned>(std::stoul(m[2]))});
  return registers;
}

// The server's g reply on a 32-bit ARM core: r0..pc, then session registers
// 16..18 as p numbers 25..27, then the four bytes of session register 20 as
// p numbers 28..31; with an FPU also fpscr (33) and s0..s31 (64..95).
std::vector<RemoteRegister> g_reply_layout(bool fpu) {
  std::vector<RemoteRegister> layout;
  unsigned offset = 0;
  // Each call places its register right behind the one before, so the order of the calls is the
  // layout. The sixteen core registers fill bytes 0 to 63, xpsr starts at 64 and primask at 76,
  // and control ends the part without FPU at byte 80, which is 20 words.
  auto add = [&](std::string name, unsigned number, unsigned size) {
    layout.push_back({std::move(name), number, offset, size});
    offset += size;
  };
  for (unsigned n = 0; n < 13; ++n) add("r" + std::to_string(n), n, 4);
  add("sp", 13, 4);
  add("lr", 14, 4);
  add("pc", 15, 4);
  add("xpsr", 25, 4);
  add("msp", 26, 4);
  add("psp", 27, 4);
  add("primask", 28, 1);
  add("basepri", 29, 1);
  add("faultmask", 30, 1);
  add("control", 31, 1);
  // fpscr takes bytes 80 to 83 and s0 starts at 84, so s31 at 208 ends the reply at 212 bytes, or
  // 53 words.
  if (fpu) {
    add("fpscr", 33, 4);
    for (unsigned n = 0; n < 32; ++n) add("s" + std::to_string(n), 64 + n, 4);
  }
  return layout;
}

TEST(ShippedTargetDescriptions, GdbPlacesTheRegistersOfTheGReply) {
  struct Case {
    const char* file;
    bool fpu;
    unsigned reply_words;
  };
  for (const Case& c : {Case{"target.xml", false, 20}, Case{"Kvtest_K4_M4_fpu.xml", true, 53}}) {
    SCOPED_TRACE(c.file);
    const std::vector<RemoteRegister> expected = g_reply_layout(c.fpu);
    // Checks the expected table itself against the length of the reply before gdb's answer is held
    // against it.
    EXPECT_EQ(expected.back().offset + expected.back().size, c.reply_words * 4);
    EXPECT_EQ(gdb_remote_registers(kSupportFolder + c.file), expected);
  }
}

TEST(ShippedMemoryMap, MarksTheEmulatedFlashAndRam) {
  const std::string map = file_text(kSupportFolder + "Kvtest/K4/M4_test_memory.xml");
  // The pattern contains a closing parenthesis followed by a quote, which would end a plain raw
  // string; hence the delimiter re.
  static const std::regex region(
      R"re(<memory type="(\w+)" start="0x([0-9a-fA-F]+)" length="0x([0-9a-fA-F]+)")re");
  std::vector<std::string> regions;
  // Both numbers are read as hexadecimal and written in decimal, so letter case and leading zeros
  // in the map make no difference. Regions keep the order of the file: flash has to come before
  // RAM, and an extra region fails the test.
  for (std::sregex_iterator it(map.begin(), map.end(), region), end; it != end; ++it)
    regions.push_back((*it)[1].str() + " " + std::to_string(std::stoul((*it)[2], nullptr, 16)) + " " +
                      std::to_string(std::stoul((*it)[3], nullptr, 16)));
  const kvemu::cortex_m::CoreConfig emulated;
  // The expected list uses ram[0] and nothing else, so a second RAM block in the emulator has to
  // stop the test here.
  ASSERT_EQ(emulated.ram.size(), 1u);
  const std::vector<std::string> expected = {
      "flash " + std::to_string(emulated.flash.base) + " " + std::to_string(emulated.flash.size),
      "ram " + std::to_string(emulated.ram[0].base) + " " + std::to_string(emulated.ram[0].size)};
  EXPECT_EQ(regions, expected);
}

TEST(ShippedDeviceDescription, RamRangeIsTheEmulatedRamOnly) {
  const std::string ddf = file_text(kSupportFolder + "Kvtest/K4/M4_test.DDF");
  const kvemu::cortex_m::CoreConfig emulated;
  std::smatch begin, end;
  ASSERT_TRUE(std::regex_search(ddf, begin, std::regex(R"(RAM0BEGIN=([0-9A-Fa-f]+))")));
  ASSERT_TRUE(std::regex_search(ddf, end, std::regex(R"(RAM0END=([0-9A-Fa-f]+))")));
  EXPECT_EQ(std::stoul(begin[1], nullptr, 16), emulated.ram[0].base);
  // RAM0END is the last address inside the RAM, not the first one behind it: a block of 0x1000
  // bytes at base b ends at b + 0xFFF.
  EXPECT_EQ(std::stoul(end[1], nullptr, 16), emulated.ram[0].base + emulated.ram[0].size - 1);
}

}  // namespace
}  // namespace kv::gdbserver::testing
