// The deliverable's debug-log lines as a host's sink receives them: the log
// is buffered, so once init_interface has made the session's record known
// every line carries "VESKINT", the session number and ":", after the
// blanks of its routine depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sessionlib_host.h"

namespace kv::session {
namespace {

using SpecialFeatures = std::uint8_t(std::uint32_t, std::uint8_t, void*);

std::vector<std::string> sink_lines;
void collect(const char* line) { sink_lines.emplace_back(line); }

class SessionLibraryTags : public ::testing::Test, public testing::SessionLibraryHost {
 protected:
  SessionLibraryTags() {
    sink_lines.clear();
    bind<SpecialFeatures>("special_features")(0x77007700, 1, reinterpret_cast<void*>(&collect));
  }
  ~SessionLibraryTags() override { bind<SpecialFeatures>("special_features")(0x41000001, 0, nullptr); }

  static bool any_line(const std::string& start) {
    return std::any_of(sink_lines.begin(), sink_lines.end(),
                       [&](const std::string& line) { return line.starts_with(start); });
  }
  static bool any_tag() {
    return std::any_of(sink_lines.begin(), sink_lines.end(),
                       [](const std::string& line) { return line.find("VESKINT") != std::string::npos; });
  }
};

TEST_F(SessionLibraryTags, LinesAreTaggedOnceTheSessionsRecordIsKnown) {
  std::uint32_t value = 0;
  bind<std::uint8_t(std::uint32_t, std::uint32_t*)>("get_register")(15, &value);
  ASSERT_FALSE(sink_lines.empty());
  EXPECT_FALSE(any_tag()) << "before init_interface";

  // No description file: the start fails, the record is known all the same.
  EXPECT_EQ(bind<std::uint8_t(callback_struct_type*, std::uint32_t)>("init_interface")(records.callbacks(),
                                                                                       testing::kArmDuv),
            0);
  EXPECT_TRUE(any_line("VESKINT1:Init_Interface FAILED!!! tgt_coremode = 10"));
  EXPECT_TRUE(any_line("     VESKINT1:Close_Interface")) << "five blanks per routine depth, then the tag";

  bind<void(std::uint32_t)>("init_session_number")(2);
  EXPECT_TRUE(any_line("VESKINT2:SESSION : init_session_number(2)"));
}

}  // namespace
}  // namespace kv::session
