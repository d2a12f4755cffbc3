// Controls and journal of the stand-in kelvane_core3.so. Tests open the same
// file with dlopen to reach them; the library under test shares the copy.
#pragma once

#include <cstdint>

inline constexpr int kKvCore3FakeMenuJournal = 64;

struct KvCore3FakeMenuOperation {
  std::uint32_t operation;
  std::uint32_t parent;
  std::uint32_t caption_length;
  char caption[256];
};

struct KvCore3FakeJournal {
  std::int32_t connect_calls;
  char last_identifier[1024];
  std::int32_t setup_calls;
  std::uint32_t setup_session;
  bool callback_given;
  std::int32_t hello_calls;
  std::int32_t exchange_calls;
  std::uint8_t last_block[8193];
  std::int32_t shutdown_calls;
  std::uint32_t shutdown_session;
  // The menu requests answered (the first 64).
  std::int32_t menu_count;
  std::uint32_t last_menu_handle;
  KvCore3FakeMenuOperation menus[kKvCore3FakeMenuJournal];
};

extern "C" {
using KvCore3FakeJournalFn = KvCore3FakeJournal*();
using KvCore3FakeResetFn = void();
// What connectToService does next: its status and session number, or a C++ exception.
using KvCore3FakeSetConnectFn = void(std::int32_t status, std::uint32_t session_number, bool throw_exception);
// The answer body of every following exchange (at most 1024 bytes).
using KvCore3FakeSetAnswerFn = void(const std::uint8_t* body, std::uint32_t length);
// The script: each exchange takes the next answer queued (a null body: no
// reply at all), then the fixed answer again. At most 16 are queued.
using KvCore3FakeQueueAnswerFn = void(const std::uint8_t* body, std::uint32_t length);
// The request block (8193 bytes) of exchange `index` (from 0; the first 16
// are kept), or null.
using KvCore3FakeExchangedBlockFn = const std::uint8_t*(std::int32_t index);
// From now on menu requests (words 48, 1) that no script answers get status 1
// and a handle, counting up from `first_handle`.
using KvCore3FakeAnswerMenusFn = void(std::uint32_t first_handle);
// Hands the events, in order, to the registered callback on a thread of the
// library's own; join waits for it (reset does too).
using KvCore3FakeRaiseEventsFn = void(const std::int32_t* events, std::int32_t count);
using KvCore3FakeJoinEventsFn = void();
}
