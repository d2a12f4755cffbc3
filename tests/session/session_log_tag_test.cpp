// The session's sink lines: tagged with the session only while buffered and
// once the state record is known, indented five blanks per depth.
#include "session_log_tag.h"

#include <gtest/gtest.h>

#include "kv/trace_log.h"
#include "session_fixture.h"

namespace kv::sessionlib {
namespace {

class SessionLogTag : public ::testing::Test, public kv::session::testing::SessionFixture {
 protected:
  std::string line_for(std::string_view text) {
    log.clear();
    debug_log(text);
    return log.lines().empty() ? std::string("<none>") : log.lines().back();
  }
};

TEST_F(SessionLogTag, TaggedOnlyWhileBufferedAndOnceTheSessionIsKnown) {
  struct Row {
    bool buffering;
    std::optional<std::uint32_t> session;
    const char* line;
  };
  for (const Row& row :
       {Row{true, std::nullopt, "text"}, Row{true, 2, "VESKINT2:text"}, Row{false, 2, "text"},
        Row{true, 10, "VESKINT10:text"}, Row{false, std::nullopt, "text"}}) {
    set_log_buffering(row.buffering);
    set_tagged_session(row.session);
    EXPECT_EQ(line_for("text"), row.line);
  }
}

TEST_F(SessionLogTag, ATagHandedOutKeepsItsTextWhenTheSessionMovesOn) {
  set_log_buffering(true);
  set_tagged_session(2);
  const char* first = kv::trace_log_tag();
  set_tagged_session(12);
  const char* second = kv::trace_log_tag();
  set_log_buffering(false);
  EXPECT_STREQ(kv::trace_log_tag(), "");
  EXPECT_STREQ(first, "VESKINT2:");
  EXPECT_STREQ(second, "VESKINT12:");
}

TEST_F(SessionLogTag, FiveBlanksPerDepthGoBeforeTheTag) {
  set_log_buffering(true);
  set_tagged_session(1);
  debug_log_indent();
  debug_log_indent();
  EXPECT_EQ(line_for("deep"), "          VESKINT1:deep");
  set_log_indent(false);
  EXPECT_EQ(line_for("flat"), "VESKINT1:flat");
}

}  // namespace
}  // namespace kv::sessionlib
