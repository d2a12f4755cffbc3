#include "menu_host.h"

#include <dlfcn.h>

#include <filesystem>

namespace kv::sessionlib::testing {
namespace {

constexpr std::uint32_t kFirstHandle = 0x100;

}  // namespace

template <typename Function>
Function* MenuHost::entry(const char* name) const {
  // The callers use the result at once, so the library must be open and must export the name.
  return reinterpret_cast<Function*>(::dlsym(handle_, name));
}

MenuHost::MenuHost(kv::testing::FakeHost& host, const std::string& support_folder) {
  const std::string library = support_folder + "kelvane_core3.so";
  std::filesystem::copy_file(KV_CORE3_DIR "/kelvane_core3.so", library,
                             std::filesystem::copy_options::overwrite_existing);
  // Opening the same file twice in one process gives the same loaded instance, so a session that
  // opens this path shares its journal with the test.
  handle_ = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) return;
  // The reset comes first because set_next_handle reads the journal's menu count as its starting
  // point.
  entry<KvCore3FakeResetFn>("kvcore3_fake_reset")();
  set_next_handle(kFirstHandle);
  host.set_setting("GENERAL", "CORBA_IDENTIFIER0", kHostIdentifier);
}

MenuHost::~MenuHost() {
  if (handle_ == nullptr) return;
  // The event thread may still be running code of the library, so it must end before the library
  // is closed.
  join_events();
  ::dlclose(handle_);
}

std::vector<MenuRequest> MenuHost::requests() const {
  const KvCore3FakeJournal& j = journal();
  std::vector<MenuRequest> list;
  for (std::int32_t i = 0; i < j.menu_count; ++i)
    list.push_back({j.menus[i].operation, j.menus[i].parent,
                    std::string(j.menus[i].caption, j.menus[i].caption_length)});
  return list;
}

void MenuHost::set_next_handle(std::uint32_t handle) {
  first_handle_ = handle;
  first_request_ = journal().menu_count;
  entry<KvCore3FakeAnswerMenusFn>("kvcore3_fake_answer_menus")(handle);
}

std::uint32_t MenuHost::last_handle() const { return journal().last_menu_handle; }

std::uint32_t MenuHost::handle_of(const std::string& caption) const {
  const KvCore3FakeJournal& j = journal();
  // The search runs backwards so that the latest of several equal captions wins. With
  // first_handle_ 0x100 and first_request_ 2, a match at index 4 gives 0x102. The sum holds as
  // long as each request since then used up one handle.
  for (std::int32_t i = j.menu_count - 1; i >= first_request_; --i)
    if (std::string(j.menus[i].caption, j.menus[i].caption_length) == caption)
      return first_handle_ + static_cast<std::uint32_t>(i - first_request_);
  return 0;
}

void MenuHost::fail_next(Reply how) {
  // Both replies are two bytes long, too short to carry a 32-bit handle.
  static const std::uint8_t refused[] = {0, 0};
  static const std::uint8_t without_handle[] = {0, 1};
  auto* queue = entry<KvCore3FakeQueueAnswerFn>("kvcore3_fake_queue_answer");
  if (how == Reply::none) queue(nullptr, 0);
  if (how == Reply::refused) queue(refused, sizeof refused);
  if (how == Reply::without_handle) queue(without_handle, sizeof without_handle);
}

void MenuHost::set_connect(std::int32_t status, std::uint32_t connection_number) {
  entry<KvCore3FakeSetConnectFn>("kvcore3_fake_set_connect")(status, connection_number, false);
}

void MenuHost::raise_events(const std::vector<std::int32_t>& events) {
  entry<KvCore3FakeRaiseEventsFn>("kvcore3_fake_raise_events")(events.data(),
                                                               static_cast<std::int32_t>(events.size()));
}

void MenuHost::join_events() { entry<KvCore3FakeJoinEventsFn>("kvcore3_fake_join_events")(); }

const KvCore3FakeJournal& MenuHost::journal() const {
  // The reference points into the library: later requests show through it, and it ends with this
  // object.
  return *entry<KvCore3FakeJournalFn>("kvcore3_fake_journal")();
}

}  // namespace kv::sessionlib::testing
