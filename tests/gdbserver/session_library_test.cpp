// Binding the session library: the real sessionlib_arm.so of the program
// folder, a library that lacks names, and one that does not load.
#include <gtest/gtest.h>

#include <filesystem>

#include "kv/gdbserver/program_folder.h"
#include "kv/gdbserver/session_library.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"

namespace {

using kv::gdbserver::session_api;

// The table of entries is shared by the whole process, so each test unbinds at its end. The
// destructor's body runs before the members go, which means the log and the sandbox still stand
// while the library is released.
class SessionLibrary : public ::testing::Test {
 protected:
  ~SessionLibrary() override { kv::gdbserver::unbind_session_library(); }
  kv::testing::SharedSandbox sandbox;
  kv::testing::CapturingLogSink log;
};

TEST_F(SessionLibrary, BindsTheRealLibraryOfTheProgramFolderByName) {
  // parent_path drops the trailing slash, and the folder is expected with one.
  const std::string folder = std::filesystem::path(KV_GDBSERVER).parent_path().string() + "/";
  ASSERT_TRUE(kv::gdbserver::bind_session_library(kv::gdbserver::session_library_path(folder)));
  EXPECT_TRUE(kv::gdbserver::session_library_loaded());
  EXPECT_TRUE(log.contains("Session has been opened"));
  // A changed count means the table gained or lost an entry, and this number has to follow.
  EXPECT_EQ(session_api().size(), 51u);
  const std::vector<const kv::DynEntryBase*> present = {
      &session_api().special_features, &session_api().read_bytes, &session_api().get_target_state};
  for (const kv::DynEntryBase* entry : present) EXPECT_TRUE(entry->bound()) << entry->name();
  // This checks both directions: an unbound entry must have its message, and a bound one must not
  // have any.
  for (const kv::DynEntryBase* entry : session_api().entries())
    EXPECT_EQ(log.contains(std::string("Failed to link: ") + entry->name()), !entry->bound())
        << entry->name();
}

// An entry without a function behind it can still be called and gives a fixed failure value, so
// callers need not test each name first.
TEST_F(SessionLibrary, MissingNamesAreLoggedAndAnswerTheirFailureValue) {
  ASSERT_TRUE(kv::gdbserver::bind_session_library(KV_SESSIONLIB_PARTIAL));
  EXPECT_TRUE(log.contains("Failed to link: enable_test_interface"));
  EXPECT_TRUE(log.contains("Failed to link: init_interface"));
  EXPECT_FALSE(log.contains("Failed to link: copyright"));

  // This text and the state 3 below come from the library itself, which shows that the missing
  // names do not spoil the ones it has.
  EXPECT_STREQ(session_api().copyright(), "stand-in session library");
  EXPECT_EQ(session_api().get_target_state(), 3u);
  EXPECT_EQ(session_api().special_features(0x12345678u, 1, nullptr), 1);
  // This entry returns nothing, so the check is only that the call comes back.
  session_api().enable_test_interface(7);
  EXPECT_EQ(session_api().init_interface(nullptr, 10), 0);
  EXPECT_EQ(session_api().execute_command("reset"), -1);
  EXPECT_EQ(session_api().read_data_long(0, nullptr), kv::gdbserver::kMemNoAccess);
  EXPECT_EQ(session_api().get_last_memory_status(), kv::gdbserver::kMemNoAccess);

  // Memory entries report through the status pointer as well as the return value. It is set back
  // to 0 before the write, so the second check cannot pass on what the read stored.
  std::uint32_t status = 0;
  EXPECT_EQ(session_api().read_32bit_value(0, 0x20000000, &status), 0u);
  EXPECT_EQ(status, kv::gdbserver::kMemNoAccess);
  status = 0;
  session_api().write_64bit_value(0, 0x20000000, 1, &status);
  EXPECT_EQ(status, kv::gdbserver::kMemNoAccess);
  // A null status pointer must be accepted, with nothing stored.
  session_api().write_8bit_value(0, 0x20000000, 1, nullptr);
}

TEST_F(SessionLibrary, UnloadableLibraryIsLoggedAndLeavesEveryEntryUnbound) {
  const std::string path = "/nonexistent/dbgplug/sessionlib_arm.so";
  EXPECT_FALSE(kv::gdbserver::bind_session_library(path));
  EXPECT_TRUE(log.contains("Loadlibrary (" + path + ") failed with an error."));
  EXPECT_FALSE(kv::gdbserver::session_library_loaded());
  // A call after the failed load gives the "no change" state, not the 3 that the partial library
  // answers.
  EXPECT_EQ(session_api().get_target_state(), kv::gdbserver::kTargetStateNoChange);
}

TEST_F(SessionLibrary, UnbindingEmptiesTheTableAndTwiceDoesNothing) {
  ASSERT_TRUE(kv::gdbserver::bind_session_library(KV_SESSIONLIB_PARTIAL));
  kv::gdbserver::unbind_session_library();
  // The second call finds nothing bound and must leave the table as it is.
  kv::gdbserver::unbind_session_library();
  EXPECT_FALSE(kv::gdbserver::session_library_loaded());
  EXPECT_FALSE(session_api().copyright.bound());
  EXPECT_EQ(session_api().copyright(), nullptr);
}

}  // namespace
