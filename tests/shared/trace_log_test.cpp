/*
 * Checks the trace log: nesting depth and indentation, the callback and file outputs, the command
 * line at the head of a file, time stamps, scrambling and byte lists. A line from debug_log is
 * indented by the current depth, then goes to the callback with "DUV:" in front and to the open
 * file without it, scrambled unless that is switched off. Opening a file writes two header lines
 * first, so logged lines start at index 2. Outputs, depth and settings are shared by the process,
 * and most tests use a fixture with a SharedSandbox.
 */
#include "kv/trace_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace {

using kv::testing::CapturingLogSink;
using kv::testing::SharedSandbox;
using kv::testing::TempDir;

// The clear lines of a debug file; each must end in CR LF.
std::vector<std::string> file_lines(const std::string& path) {
  // Unscrambling has to begin at the first byte of the file, because the scrambler carries its
  // state from byte to byte.
  std::string clear = kv::unscramble_log(kv::testing::read_file(path));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < clear.size()) {
    std::size_t end = clear.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "line without CR LF: " << clear.substr(start);
    // A function that returns a value cannot use ASSERT, so the loop is left by hand; going on
    // with npos would compute a wrong start.
    if (end == std::string::npos) break;
    lines.push_back(clear.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class TraceLog : public ::testing::Test {
 protected:
  // The arguments cover the cases of redaction: an option with a value, a plain argument and an
  // option without a value.
  TraceLog() { kv::set_log_command_line({"/usr/bin/kvtool", "-password=secret", "plain", "-startserver"}); }
  SharedSandbox sandbox;
  TempDir dir;
};

TEST_F(TraceLog, InactiveLogKeepsNoDepth) {
  EXPECT_FALSE(kv::debug_log_active());
  kv::debug_log_enter("routine");
  // With neither callback nor file, enter does not count, so the leave that follows finds nothing
  // to undo.
  EXPECT_EQ(kv::debug_log_depth(), 0);
  kv::debug_log_leave();
  EXPECT_EQ(kv::debug_log_depth(), 0);
}

TEST_F(TraceLog, DepthUnderflowIsReportedAndDepthStaysZero) {
  CapturingLogSink sink;
  kv::debug_log_leave();
  ASSERT_EQ(sink.lines().size(), 1u);
  // With a sink attached, a leave at depth 0 reports the mismatch and does not go to -1, which
  // would spoil the indentation of later lines.
  EXPECT_EQ(sink.lines()[0], "DUV:DEBUGICD : error in keeping routine depth");
  EXPECT_EQ(kv::debug_log_depth(), 0);
}

// A routine's name is written before the depth rises, so "outer" has no blanks and "inner" has
// five. X at depth 2 has ten. Switching indentation off hides the blanks while the depth stays, so
// after one leave Z gets five.
TEST_F(TraceLog, CallbackLinesAreIndentedFiveBlanksPerDepth) {
  CapturingLogSink sink;
  kv::debug_log_enter("outer");
  kv::debug_log_enter("inner");
  kv::debug_log("X");
  kv::set_log_indent(false);
  kv::debug_log("Y");
  kv::set_log_indent(true);
  kv::debug_log_leave();
  kv::debug_log("Z");
  EXPECT_EQ(sink.lines(), (std::vector<std::string>{"DUV:outer", "     DUV:inner", "          DUV:X", "DUV:Y",
                                                    "     DUV:Z"}));
}

TEST_F(TraceLog, ScopeBracketsARoutine) {
  CapturingLogSink sink;
  {
    kv::DebugLogScope scope("routine");
    EXPECT_EQ(kv::debug_log_depth(), 1);
  }
  EXPECT_EQ(kv::debug_log_depth(), 0);
}

TEST_F(TraceLog, AttachAndDetachAnnounceThemselvesToTheCallback) {
  std::vector<std::string> lines;
  // The callback receives the notice of its own attachment and, before it is removed, the one of
  // the detachment. It holds a reference to lines, so it must be detached before that vector ends.
  kv::attach_debug_output([&](const char* line) { lines.emplace_back(line); });
  kv::detach_debug_output();
  kv::debug_log("after");
  EXPECT_EQ(lines,
            (std::vector<std::string>{"DUV:Callback has been attached!", "DUV:Detaching Debug Output!"}));
}

TEST_F(TraceLog, FileStartsWithTheRedactedCommandLine) {
  std::string path = dir.file("a.log");
  kv::open_debug_log_file(path);
  ASSERT_TRUE(kv::debug_log_file_open());
  std::vector<std::string> lines = file_lines(path);
  ASSERT_EQ(lines.size(), 2u);
  // The option name stays and its value becomes a star. A plain argument is replaced entirely,
  // since it could be a value as well, and "-startserver" has nothing to hide.
  EXPECT_EQ(lines[0], "CMDLINE = /usr/bin/kvtool -password=* * -startserver");
  EXPECT_EQ(lines[1].rfind("Paramstr(0) = /", 0), 0u) << lines[1];
}

TEST_F(TraceLog, CommandLineLineIsCutTo255Characters) {
  kv::set_log_command_line({"/p", "-key=" + std::string(400, 'v'), "-" + std::string(400, 'f')});
  std::string path = dir.file("a.log");
  kv::open_debug_log_file(path);
  std::vector<std::string> lines = file_lines(path);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].size(), 255u);
  // Redaction comes before the cut: the 400-character value takes up one star, which leaves room
  // for the next option before the line ends at 255.
  EXPECT_EQ(lines[0].rfind("CMDLINE = /p -key=* -fff", 0), 0u);
}

TEST(RedactedCommandLine, ShowsNoValues) {
  EXPECT_EQ(kv::redacted_command_line({}), "");
  EXPECT_EQ(kv::redacted_command_line({"prog"}), "prog");
  // "-x=" has an empty value and gets no star, and "--" stays as it is.
  EXPECT_EQ(kv::redacted_command_line({"prog", "-port=7224", "-x=", "--", "file.elf", "-device=K64"}),
            "prog -port=* -x= -- * -device=*");
}

TEST_F(TraceLog, LinesReachTheFileAsTheyComeWithCrLf) {
  std::string path = dir.file("a.log");
  kv::open_debug_log_file(path);
  kv::debug_log_enter("outer");
  kv::debug_log_enter("inner");
  kv::debug_log("X");
  // Not closed: the lines are on disk already.
  std::vector<std::string> lines = file_lines(path);
  // Two header lines and the three logged ones.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "outer");
  EXPECT_EQ(lines[3], "     inner");
  EXPECT_EQ(lines[4], "          X");
  std::string clear = kv::unscramble_log(kv::testing::read_file(path));
  // Five of both characters show that there is one CR per LF, with no line end doubled or missing.
  EXPECT_EQ(std::count(clear.begin(), clear.end(), '\n'), 5);
  EXPECT_EQ(std::count(clear.begin(), clear.end(), '\r'), 5);
  kv::close_debug_log();
  EXPECT_FALSE(kv::debug_log_file_open());
  kv::debug_log("after close");
  EXPECT_EQ(file_lines(path).size(), 5u);
}

// The line reaches the callback at once and is not kept for a file that is opened later.
TEST_F(TraceLog, LineLoggedBeforeOpenNeverReachesTheFile) {
  CapturingLogSink sink;
  kv::debug_log("early line");
  std::string path = dir.file("a.log");
  kv::open_debug_log_file(path);
  kv::close_debug_log();
  for (const std::string& line : file_lines(path)) EXPECT_EQ(line.find("early line"), std::string::npos);
  EXPECT_TRUE(sink.contains("DUV:early line"));
}

TEST_F(TraceLog, OpeningASecondFileEndsTheFirstWithItsName) {
  std::string first = dir.file("first.log");
  std::string second = dir.file("second.log");
  kv::open_debug_log_file(first);
  kv::debug_log_enter("depth is reset by the new file");
  kv::debug_log("in first");
  kv::open_debug_log_file(second);
  kv::debug_log("in second");
  std::vector<std::string> a = file_lines(first);
  std::vector<std::string> b = file_lines(second);
  ASSERT_FALSE(a.empty());
  // The first file's last line names its successor and still has five blanks, because the enter
  // above left the depth at 1.
  EXPECT_EQ(a.back(), "     Opening new debug file = " + second);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].rfind("CMDLINE = ", 0), 0u);
  // The new file starts at depth 0, so the line has no indentation even though no leave was
  // called.
  EXPECT_EQ(b[2], "in second");
}

TEST_F(TraceLog, FileIsScrambledUnlessSwitchedOff) {
  std::string scrambled = dir.file("s.log");
  kv::open_debug_log_file(scrambled);
  kv::debug_log("visible text");
  kv::close_debug_log();
  EXPECT_EQ(kv::testing::read_file(scrambled).find("visible text"), std::string::npos);

  // The switch is set before the file is opened, so the whole file is plain, header lines
  // included.
  kv::set_log_scramble(false);
  std::string plain = dir.file("p.log");
  kv::open_debug_log_file(plain);
  kv::debug_log("visible text");
  kv::close_debug_log();
  EXPECT_NE(kv::testing::read_file(plain).find("visible text\r\n"), std::string::npos);
}

TEST_F(TraceLog, TimeStampsShowTheDifferenceAndTheTick) {
  kv::set_log_time_stamps(true);
  // The first line has no earlier one to compare with, so its difference equals the tick itself:
  // 44998500 in both places.
  sandbox.clock.set(44'998'500);
  std::string path = dir.file("t.log");
  kv::open_debug_log_file(path);
  sandbox.clock.set(45'000'000);
  kv::debug_log_enter("routine");
  sandbox.clock.set(123'456'789'000ll);  // ticks are the low 32 bits
  kv::debug_log("later");
  std::vector<std::string> lines = file_lines(path);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[44998500r:44998500a]CMDLINE = /usr/bin/kvtool -password=* * -startserver");
  EXPECT_EQ(lines[1].rfind("[00000000r:44998500a]Paramstr(0) = ", 0), 0u);
  // 45,000,000 - 44,998,500 = 1500, filled with zeros to eight digits. The header's second line
  // has 00000000 because the fake clock stood still between the two.
  EXPECT_EQ(lines[2], "[00001500r:45000000a]routine");
  // The low 32 bits of 123,456,789,000 are 3,197,704,712, and the difference to the line before is
  // 3,152,704,712. Both have ten digits, so eight is a minimum width.
  std::uint32_t tick = static_cast<std::uint32_t>(123'456'789'000ll);
  EXPECT_EQ(lines[3],
            "[" + std::to_string(tick - 45'000'000u) + "r:" + std::to_string(tick) + "a]     later");
}

TEST_F(TraceLog, UnwritableFileLeavesFileOutputOff) {
  CapturingLogSink sink;
  kv::open_debug_log_file(dir.file("no/such/folder/x.log"));
  // A failed open is not reported by an exception; it leaves the file output off while the
  // callback goes on.
  EXPECT_FALSE(kv::debug_log_file_open());
  kv::debug_log("still reaches the callback");
  EXPECT_TRUE(sink.contains("DUV:still reaches the callback"));
}

// The file holds the command line and every logged value: it is private,
// never reached through a link, and only a regular file is written.
TEST_F(TraceLog, FileIsPrivateAndOnlyARegularFileIsTaken) {
  const std::string older = dir.write_file("older.log", "old contents");
  // The file starts out readable by others, so the later check shows that an existing file is
  // narrowed to 0600, not just a new one.
  ASSERT_EQ(::chmod(older.c_str(), 0644), 0);
  kv::open_debug_log_file(older);
  ASSERT_TRUE(kv::debug_log_file_open());
  kv::close_debug_log();
  struct stat info {};
  ASSERT_EQ(::stat(older.c_str(), &info), 0);
  // The mask leaves the permission bits and removes the file type.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(file_lines(older).front().rfind("CMDLINE = ", 0), 0u) << "emptied, then written";

  const std::string target = dir.write_file("target", "kept");
  const std::string link = dir.file("link.log");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const std::string fifo = dir.file("fifo.log");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A plain open of a FIFO for writing waits until a reader comes, so a log that opened it that
  // way would hang the test here.
  for (const std::string& refused : {link, fifo, std::string("/dev/null")}) {
    kv::open_debug_log_file(refused);
    EXPECT_FALSE(kv::debug_log_file_open()) << refused;
  }
  // The link's target keeps its contents, so the refusal comes before anything is emptied.
  EXPECT_EQ(kv::testing::read_file(target), "kept");
}

TEST_F(TraceLog, FailingCallbackStopsFileOutputButNotTheCaller) {
  std::string path = dir.file("a.log");
  kv::open_debug_log_file(path);
  // Attaching already sends a notice to the callback, so the first exception is thrown inside this
  // call and must be held back there too.
  kv::attach_debug_output([](const char*) { throw std::runtime_error("host sink failed"); });
  // The caller of debug_log sees no exception; the failure shows in the closed file instead.
  EXPECT_NO_THROW(kv::debug_log("x"));
  EXPECT_FALSE(kv::debug_log_file_open());
}

TEST_F(TraceLog, ConcurrentLinesStayWhole) {
  std::string path = dir.file("threads.log");
  kv::open_debug_log_file(path);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // The thread number is captured by value, because the loop variable changes while the
      // threads run.
      for (int i = 0; i < 200; ++i)
        kv::debug_log("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> lines = file_lines(path);
  // Two header lines plus 4 * 200 logged ones, so no line was lost or split.
  ASSERT_EQ(lines.size(), 2u + 800u);
  std::regex whole("thread [0-3] line [0-9]+");
  // regex_match must cover the whole line, so two lines mixed into one fail. The order of the
  // threads is left open.
  for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], whole)) << lines[i];
}

TEST(LogScrambler, RoundTripsAndRunsOnFromByteToByte) {
  // The fixed seed repeats the same bytes in each run, and they cover control characters and
  // values above 127 as well as text.
  std::mt19937 random(7);
  std::string clear(4096, '\0');
  for (char& c : clear) c = static_cast<char>(random());
  kv::LogScrambler scrambler;
  std::string scrambled;
  for (char c : clear) scrambled += static_cast<char>(scrambler.scramble(static_cast<std::uint8_t>(c)));
  EXPECT_NE(scrambled, clear);
  EXPECT_EQ(kv::unscramble_log(scrambled), clear);

  kv::LogScrambler a;
  std::string line = "same line\r\n";
  std::string first, second;
  for (char c : line) first += static_cast<char>(a.scramble(static_cast<std::uint8_t>(c)));
  for (char c : line) second += static_cast<char>(a.scramble(static_cast<std::uint8_t>(c)));
  // The same line scrambles differently the second time, because the state runs on from the first.
  EXPECT_NE(first, second);
  a.reset();
  std::string again;
  for (char c : line) again += static_cast<char>(a.scramble(static_cast<std::uint8_t>(c)));
  // A reset brings back the starting state, so the line gives the first result again.
  EXPECT_EQ(again, first);
}

TEST(FormatHexByteList, ListsAtMostSixteenBytesUnlessFull) {
  std::vector<std::uint8_t> bytes(20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const std::string sixteen = "$00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F";
  const std::uint8_t three[] = {0x01, 0xAB, 0xFF};
  EXPECT_EQ(kv::format_hex_byte_list(three, 3, false), "$01,AB,FF");
  EXPECT_EQ(kv::format_hex_byte_list(bytes.data(), 16, false), sixteen);
  // The dots replace whatever follows the sixteenth byte, be it one byte or four. Exactly 16 bytes
  // get no dots, and the full form lists all 20.
  EXPECT_EQ(kv::format_hex_byte_list(bytes.data(), 17, false), sixteen + "...");
  EXPECT_EQ(kv::format_hex_byte_list(bytes.data(), 20, false), sixteen + "...");
  EXPECT_EQ(kv::format_hex_byte_list(bytes.data(), 20, true), sixteen + ",10,11,12,13");
  // A null pointer gives the bare "$" despite the count of 5, just as a count of 0 does.
  EXPECT_EQ(kv::format_hex_byte_list(nullptr, 5, true), "$");
  EXPECT_EQ(kv::format_hex_byte_list(bytes.data(), 0, false), "$");
}

}  // namespace
