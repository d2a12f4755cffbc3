// The Java link through our stand-in kelvane_core3.so, with the host's
// identifier in a real shared probe registry.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kv/host_link_library.h"
#include "kv/host_settings.h"
#include "kv/javalink.h"
#include "kv/kvdialogs.h"
#include "kv/shared_probe_registry.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/registry_sandbox.h"
#include "kv/testing/shared_sandbox.h"
#include "kvcore3_fake.h"

namespace {

const std::string kIdentifier = "IOR:000000000000002249444C3A6B76";

// The stand-in's controls, reached through a handle of our own on the same file.
class FakeCore3 {
 public:
  // Opening a file that is already loaded gives the same library again, so these controls and the
  // link under test share one journal. The handle also keeps the library in memory when the link
  // unloads it, so the counts outlive the unload.
  explicit FakeCore3(const std::string& folder)
      : handle_(::dlopen((folder + "/kelvane_core3.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) return;
    journal_ = reinterpret_cast<KvCore3FakeJournalFn*>(::dlsym(handle_, "kvcore3_fake_journal"));
    reset_ = reinterpret_cast<KvCore3FakeResetFn*>(::dlsym(handle_, "kvcore3_fake_reset"));
    set_connect_ = reinterpret_cast<KvCore3FakeSetConnectFn*>(::dlsym(handle_, "kvcore3_fake_set_connect"));
    set_answer_ = reinterpret_cast<KvCore3FakeSetAnswerFn*>(::dlsym(handle_, "kvcore3_fake_set_answer"));
    // The library may still be loaded from earlier use, with old counts and settings in it, so
    // each new handle starts from a reset.
    if (reset_ != nullptr) reset_();
  }
  ~FakeCore3() {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  FakeCore3(const FakeCore3&) = delete;
  FakeCore3& operator=(const FakeCore3&) = delete;

  // Has to be checked before the calls below, which use the pointers without a test. It is false
  // when the library did not open or lacks one of the controls.
  bool ready() const { return journal_ && reset_ && set_connect_ && set_answer_; }
  // The reference leads into the library's own data: a test can keep it and see later calls
  // counted, as long as this handle is open.
  const KvCore3FakeJournal& journal() const { return *journal_(); }
  void reset() { reset_(); }
  void set_connect(std::int32_t status, std::uint32_t session, bool throws) {
    set_connect_(status, session, throws);
  }
  void answer(const std::vector<std::uint8_t>& body) {
    set_answer_(body.data(), static_cast<std::uint32_t>(body.size()));
  }

 private:
  void* handle_;
  KvCore3FakeJournalFn* journal_ = nullptr;
  KvCore3FakeResetFn* reset_ = nullptr;
  KvCore3FakeSetConnectFn* set_connect_ = nullptr;
  KvCore3FakeSetAnswerFn* set_answer_ = nullptr;
};

class Core3Link : public ::testing::Test {
 protected:
  // The registry has to be attached before a test publishes an identifier into it. The override
  // points to the complete library; a test that wants another one changes it afterwards.
  void SetUp() override {
    ASSERT_TRUE(fake.ready());
    use_library_folder(KV_CORE3_DIR);
    kv::registry::init_shared_probe_registry();
    ASSERT_TRUE(kv::registry::shared_memory_attached());
  }
  // Every unit as loaded again and set up as SetUp does; what the segment
  // holds (the published identifier) stays.
  void restart() {
    shared.restart();
    // The sink is attached again before SetUp runs, so that lines logged from there on are
    // captured after the restart.
    log.attach();
    SetUp();
  }

  void use_library_folder(const std::string& folder) {
    ASSERT_TRUE(kv::set_support_folder_override(folder));
    // Kept in the form in which the link logs it, so the folder is passed without a closing slash.
    library_path = folder + "/kelvane_core3.so";
  }
  static void publish_identifier(const std::string& identifier) {
    kv::registry::write_shared_memory_string(identifier, kv::registry::kSharedIdentifierOffset,
                                             kv::registry::kSharedIdentifierFieldSize);
  }
  // True when `expected` appear in this order among the log lines (at any depth).
  bool logged_in_order(const std::vector<std::string>& expected) const {
    // The search for a line starts where the one before was found, so other lines may stand in
    // between but the order has to hold.
    auto at = log.lines().begin();
    for (const std::string& line : expected) {
      at = std::find_if(at, log.lines().end(), [&line](const std::string& logged) {
        // Indentation shows the call depth and is cut off before the comparison. For an empty or
        // all-blank line the search gives npos, which substr would answer with an exception; the
        // minimum turns it into the line's length and so into empty text.
        return logged.substr(std::min(logged.find_first_not_of(' '), logged.size())) == "DUV:" + line;
      });
      if (at == log.lines().end()) return false;
    }
    return true;
  }
  bool logged(const std::string& line) const { return logged_in_order({line}); }

  kv::testing::SharedSandbox shared;
  kv::testing::RegistrySandbox registry;
  FakeCore3 fake{KV_CORE3_DIR};
  kv::testing::CapturingLogSink log;
  std::string library_path;
};

// No identifier is published, so every entry point has to end without the service. The request is
// still begun, which shows that the transmit itself refuses. A destructive question that nobody
// can be asked is answered with No.
TEST_F(Core3Link, WithoutAnIdentifierNothingIsLoadedOrSent) {
  EXPECT_FALSE(kv::hostlink::javalink_active());
  EXPECT_TRUE(logged("Javalink : Kelvane_Core Warning - No Shared Identifier! ="));
  kv::hostlink::javalink_begin_request();
  EXPECT_FALSE(kv::hostlink::KV_Javalink_Transmit());
  EXPECT_TRUE(logged("KV_Javalink_Transmit IGNORED - Not Connected."));
  EXPECT_EQ(kv::hostlink::KVMessageDlgDestructive(true, "Erase?", kv::hostlink::mtConfirmation,
                                                  {kv::hostlink::mbYes, kv::hostlink::mbNo}, 0),
            kv::hostlink::mrNo);

  EXPECT_EQ(fake.journal().connect_calls, 0);
  EXPECT_EQ(fake.journal().exchange_calls, 0);
  // The connect count alone would not show a library that was loaded and then left unused, so the
  // log is searched for the loading line too.
  EXPECT_TRUE(std::none_of(log.lines().begin(), log.lines().end(), [](const std::string& line) {
    return line.find("Loading Javalink DLL") != line.npos;
  }));
}

// Refused are a space inside or in front, a control character, bytes outside ASCII and a length of
// 800; 799 characters still pass and arrive whole. No IOR prefix is required. A refusal leaves no
// block behind: the valid identifier connects at once, without an unload.
TEST_F(Core3Link, IdentifiersThatAreNoServiceNameNeverReachTheService) {
  const std::string refused[] = {"IOR 0001", "IOR:\x01", "IOR:\xC3\xA9", " IOR:01", std::string(800, 'A')};
  for (const std::string& identifier : refused) {
    SCOPED_TRACE(identifier.size());
    // Without this the warning of an earlier row would satisfy the check of the next one.
    log.clear();
    publish_identifier(identifier);
    EXPECT_FALSE(kv::hostlink::javalink_active());
    EXPECT_TRUE(
        logged("Javalink : Kelvane_Core Warning - Shared Identifier refused (not a service identifier)"));
  }
  EXPECT_EQ(fake.journal().connect_calls, 0);

  publish_identifier(std::string(799, 'A'));
  EXPECT_TRUE(kv::hostlink::javalink_active());
  EXPECT_EQ(std::string(fake.journal().last_identifier), std::string(799, 'A'));
}

// The second question about the link is answered from the existing connection, so connect, setup
// and hello are counted once. The session number 7 that the fake hands out has to come back in the
// setup call and in the request.
TEST_F(Core3Link, ConnectsOnceThenCarriesRequestsWithItsSessionNumber) {
  publish_identifier(kIdentifier);
  EXPECT_TRUE(kv::hostlink::javalink_active());
  EXPECT_TRUE(kv::hostlink::javalink_active());
  EXPECT_TRUE(
      logged_in_order({"Connecting to Javalink Service.", "Loading Javalink DLL (" + library_path + ")...",
                       "Load Java Library Successful!!!! (" + library_path + ").",
                       "Attempting ConnectToService...", "Javalink : Success - Javalink connected!"}));
  const KvCore3FakeJournal& journal = fake.journal();
  EXPECT_EQ(journal.connect_calls, 1);
  EXPECT_EQ(std::string(journal.last_identifier), kIdentifier);
  EXPECT_EQ(journal.setup_calls, 1);
  EXPECT_EQ(journal.setup_session, 7u);
  EXPECT_TRUE(journal.callback_given);
  EXPECT_EQ(journal.hello_calls, 1);
  EXPECT_EQ(kv::hostlink::host_link_session_number(), 7u);

  // Has to be set before the dialog call, which sends its request and takes this body as the
  // user's answer within the same call.
  fake.answer({0x00, 0x40});
  EXPECT_EQ(kv::hostlink::KVMessageDlgDestructive(true, "Erase?", kv::hostlink::mtConfirmation,
                                                  {kv::hostlink::mbYes, kv::hostlink::mbNo}, 0),
            kv::hostlink::mrYes);
  EXPECT_EQ(journal.exchange_calls, 1);
  // Only these first fifteen bytes of the block are compared. The last four are the session number
  // with the highest byte first, here 0, 0, 0, 7.
  const std::uint8_t header[] = {0xAA, 0x55, 0x01, 0, 0, 0, 37, 0, 0, 0, 1, 0, 0, 0, 7};
  EXPECT_TRUE(std::equal(std::begin(header), std::end(header), journal.last_block));
  EXPECT_TRUE(logged("KV_Javalink_Transmit : Sending Buffer to CORBA Layer"));
}

// After a failure the link shuts the service down, sends no hello and remembers that it failed:
// the second question leaves the connect count at 1. The unload clears that memory and the next
// question connects again. In the last row an exception from the library is caught and reported as
// status 9999, although the status set was 0.
TEST_F(Core3Link, AFailedConnectBlocksUntilTheLibraryIsUnloaded) {
  struct Case {
    std::int32_t status;
    std::uint32_t session;
    bool throws;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {5, 7, false, {"Javalink : CORBA DLL did not connect to service = 5"}},
      {0, 0, false, {"Javalink : CORE DLL returned invalid session number = 0"}},
      {0,
       7,
       true,
       {"Javalink : Error - Javalink Connect to Service Exception Error!",
        "Javalink : CORBA DLL did not connect to service = 9999"}},
  };
  // Once is enough for all rows, since the identifier lies in the shared segment, which restart()
  // leaves alone.
  publish_identifier(kIdentifier);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    restart();
    // The fake's handle stays open across restart(), so its counts and settings have to be cleared
    // separately for the exact counts below.
    fake.reset();
    fake.set_connect(c.status, c.session, c.throws);

    EXPECT_FALSE(kv::hostlink::javalink_active());
    EXPECT_TRUE(logged_in_order(c.lines));
    EXPECT_EQ(fake.journal().shutdown_calls, 1);
    EXPECT_EQ(fake.journal().hello_calls, 0);
    EXPECT_FALSE(kv::hostlink::javalink_active());
    EXPECT_TRUE(logged("Failed javalink_dll_load"));
    EXPECT_EQ(fake.journal().connect_calls, 1);

    kv::hostlink::unload_javalink_library();
    // Session 9 instead of 7, so that a number left over from the failed attempt could not pass
    // the check.
    fake.set_connect(0, 9, false);
    EXPECT_TRUE(kv::hostlink::javalink_active());
    EXPECT_EQ(fake.journal().connect_calls, 2);
    EXPECT_EQ(kv::hostlink::host_link_session_number(), 9u);
  }
}

// The library opens and has the test controls, but one entry the link needs is missing. The load
// then counts as failed: nothing is called in it, both places tried are logged, and the next
// question is refused without a connect.
TEST_F(Core3Link, ALibraryLackingAnEntryIsNotUsed) {
  struct Case {
    const char* folder;
    const char* entry;
  };
  const Case cases[] = {{KV_CORE3_WITHOUT_HELLO_DIR, "hello"}, {KV_CORE3_WITHOUT_SHUTDOWN_DIR, "shutdown"}};
  publish_identifier(kIdentifier);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    restart();
    FakeCore3 partial(c.folder);
    ASSERT_TRUE(partial.ready());
    // Comes after restart(), because SetUp in there points the link back to the complete library.
    use_library_folder(c.folder);

    EXPECT_FALSE(kv::hostlink::javalink_active());
    EXPECT_TRUE(logged_in_order(
        {"Loading Javalink DLL (" + library_path + ")...",
         std::string(c.entry) + " not found in Kelvane USB DLL.",
         "Load Java Library Failed (" + library_path + ").", "Javalink : DLL Load has failed (all attempts)",
         "Javalink : location = " + std::string(c.folder) + "/", "Javalink : location = kelvane_core3.so"}));
    EXPECT_EQ(partial.journal().connect_calls, 0);
    EXPECT_FALSE(kv::hostlink::javalink_active());
    EXPECT_TRUE(logged("Failed javalink_dll_load"));
  }
}

// The wait runs on the sandbox clock, which counts microseconds, so the half second is exact and
// costs no real time. A second unload finds nothing to shut down and leaves the count at 1, and
// the link can connect again afterwards.
TEST_F(Core3Link, UnloadShutsTheSessionDownAndWaitsHalfASecond) {
  publish_identifier(kIdentifier);
  ASSERT_TRUE(kv::hostlink::javalink_active());
  // The log is compared as a whole further down, so the lines of the connect have to go first.
  log.clear();
  const std::int64_t before = shared.clock.now();

  kv::hostlink::unload_javalink_library();
  EXPECT_EQ(shared.clock.now() - before, 500'000);
  EXPECT_EQ(fake.journal().shutdown_calls, 1);
  EXPECT_EQ(fake.journal().shutdown_session, 7u);
  const std::vector<std::string> sequence{
      "DUV:CORBA DLL shutdown call - start", "DUV:CORBA DLL shutdown call - end",
      "DUV:CORBA DLL unload call - start", "DUV:CORBA DLL unload call - end"};
  EXPECT_EQ(log.lines(), sequence);
  EXPECT_FALSE(kv::hostlink::host_link_connected());
  EXPECT_EQ(kv::hostlink::host_link_session_number(), 0u);

  kv::hostlink::unload_javalink_library();
  EXPECT_EQ(fake.journal().shutdown_calls, 1);
  EXPECT_TRUE(kv::hostlink::javalink_active());
  EXPECT_EQ(fake.journal().connect_calls, 2);
}

// The pause is 20 milliseconds per exchange when switched on and nothing otherwise, measured on
// the sandbox clock. Both rounds use the same connection, so the difference comes from the setting
// alone.
TEST_F(Core3Link, ExchangePauseSpacesTheCallOut) {
  publish_identifier(kIdentifier);
  ASSERT_TRUE(kv::hostlink::javalink_active());
  for (bool pause : {false, true}) {
    SCOPED_TRACE(pause);
    kv::hostlink::set_javalink_exchange_pause(pause);
    // Read after the connect, so that time spent there does not count towards the exchange.
    const std::int64_t before = shared.clock.now();
    kv::hostlink::javalink_begin_request();
    EXPECT_TRUE(kv::hostlink::KV_Javalink_Transmit());
    EXPECT_EQ(shared.clock.now() - before, pause ? 20'000 : 0);
  }
}

}  // namespace
