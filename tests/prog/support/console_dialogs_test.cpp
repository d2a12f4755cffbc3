// The show flag of the message and input wrappers, and the input dialog with
// and without a host that answers.
#include <string>

#include "kv/kvdialogs.h"
#include "kv/prog/support/console_dialogs.h"
#include "scripted_host.h"
#include "support_fixture.h"

namespace prog_support_test {
namespace {

using hostlink_test::be16;
using hostlink_test::counted;
using hostlink_test::join;

// Checks that the show flag keeps dialogs away from the host, and how the input dialog treats each
// kind of answer. A scripted link queues the host's reply and records the request, so a test can
// compare both sides. Tests switch the connection on explicitly, because without it the dialogs
// get no answer.
class ConsoleDialogsTest : public SupportTest {
 protected:
  hostlink_test::ScriptedHost link{sandbox.host};
};

TEST_F(ConsoleDialogsTest, AMessageNotToBeShownIsLoggedButNeverSentToTheHost) {
  // The link is up and a reply is waiting, so only the false flag can keep the message from the
  // host.
  sandbox.host.set_javalink_connected(true);
  link.answer(be16(32));
  kv::hostlink::KVShowMessage(false, "Quiet.");
  EXPECT_TRUE(link.requests().empty());
  EXPECT_TRUE(logged("KVShowMessage:Quiet."));
  EXPECT_TRUE(logged("Result = {None}"));
  kv::hostlink::KVShowMessage(true, "Shown.");
  ASSERT_EQ(link.requests().size(), 1u);
  EXPECT_EQ(link.last_body(), join({be16(4), be16(1), counted("Shown."), be16(32), {16}}));
}

TEST_F(ConsoleDialogsTest, AnInputBoxNotToBeShownAnswersItsDefault) {
  sandbox.host.set_javalink_connected(true);
  // The waiting reply differs from the default. The hidden call must return 1000 and leave "typed"
  // for the shown call after it.
  link.answer(join({counted("typed"), {0xFF}}));
  EXPECT_EQ(kv::hostlink::KVInputBox(false, "Speed", "kHz", "1000"), "1000");
  EXPECT_TRUE(link.requests().empty());
  EXPECT_TRUE(logged("Result = 1000"));
  EXPECT_EQ(kv::hostlink::KVInputBox(true, "Speed", "kHz", "1000"), "typed");
}

TEST_F(ConsoleDialogsTest, TheInputDialogTakesTheHostsAnswerOrLeavesTheTextAsItWas) {
  struct Case {
    const char* name;
    bool link_up;
    hostlink_test::Bytes reply;
    bool nothing_entered;
    const char* text_after;
  };
  // The byte after the text decides: 0xFF accepts it and 0x00 cancels. The cancelled reply carries
  // a new name too, which must be dropped. Without a link the same accepting reply has no effect.
  const Case cases[] = {
      {"accepted", true, join({counted("new name"), {0xFF}}), false, "new name"},
      {"cancelled", true, join({counted("new name"), {0x00}}), true, "old name"},
      {"no host", false, join({counted("new name"), {0xFF}}), true, "old name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox.host.set_javalink_connected(c.link_up);
    link.answer(c.reply);
    kv::ShortStr255 text("old name");
    // Starts as the opposite of the expected value, so the case passes only if the dialog sets the
    // flag itself.
    bool nothing_entered = !c.nothing_entered;
    kv::prog::input_text_dialog("Device name", 10, 20, 300, 100, 0, nothing_entered, text);
    EXPECT_EQ(nothing_entered, c.nothing_entered);
    EXPECT_EQ(text.str(), c.text_after);
  }
  // The request holds the caption twice and then the current text. The numbers passed to the
  // dialog, such as 300 and 100, are not sent.
  EXPECT_EQ(link.last_body(),
            join({be16(3), be16(1), counted("Device name"), counted("Device name"), counted("old name")}));
}

}  // namespace
}  // namespace prog_support_test
