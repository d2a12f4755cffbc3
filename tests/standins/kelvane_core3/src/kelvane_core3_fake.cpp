// A stand-in host-link library: it plays the IDE host's service, answering
// every exchange with a valid reply that carries a body the test chose: the
// next one of its script, else a menu answer when asked to answer menus,
// else the fixed answer. Events reach the callback from a thread of its own.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "kv/core3_abi.h"
#include "kvcore3_fake.h"

namespace {

// Bounds both the queued answers and the request blocks kept, so a fully scripted run has every
// one of its requests on record.
constexpr int kScriptLength = 16;

// One queued reply. With answered false, exchangeBuffer ignores length and body and clears the
// caller's block.
struct ScriptedAnswer {
  bool answered = false;
  std::uint32_t length = 0;
  std::uint8_t body[1024] = {};
};

// All state but the event thread, so that a reset is one assignment. The object itself stays in
// place, which keeps the pointer from kvcore3_fake_journal usable across resets.
struct Fake {
  KvCore3FakeJournal journal{};
  ScriptedAnswer script[kScriptLength];
  // scripted counts the answers queued and next_scripted those used; the script is exhausted when
  // they are equal. Used slots are not freed, so 16 is the limit between two resets.
  int scripted = 0;
  int next_scripted = 0;
  std::uint8_t blocks[kScriptLength][8193] = {};
  int recorded_blocks = 0;
  std::int32_t connect_status = 0;
  std::uint32_t session_number = 7;
  bool throw_on_connect = false;
  std::uint8_t answer[1024] = {};
  std::uint32_t answer_length = 0;
  bool answer_menus = false;
  std::uint32_t next_menu_handle = 0;
  kv::core3::EventCallback callback = nullptr;
};

Fake fake;
// Kept out of Fake because it has to be joined, not just overwritten.
std::thread event_thread;

// Big-endian: 00 00 01 2C reads as 300.
std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void put_be32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Bytes in front of the body, in requests and replies alike.
constexpr int kHeader = 23;

// The body opens with two big-endian 16-bit words, which must be 48 and 1.
bool is_menu_request(const std::uint8_t* block) {
  const std::uint8_t* body = block + kHeader;
  return body[0] == 0 && body[1] == 48 && body[2] == 0 && body[3] == 1;
}

// Keeps the operation and answers status 1 with the next handle.
std::uint32_t menu_answer(const std::uint8_t* block, std::uint8_t* answer) {
  const std::uint8_t* body = block + kHeader;
  KvCore3FakeJournal& j = fake.journal;
  // Past 64 entries the operation is no longer recorded, but the request still gets a new handle.
  if (j.menu_count < kKvCore3FakeMenuJournal) {
    KvCore3FakeMenuOperation& op = j.menus[j.menu_count++];
    op.operation = be32(body + 4);
    op.parent = be32(body + 8);
    // The caption's length is the single byte at body[12], so it is at most 255 and fits
    // caption[256] with its terminator.
    std::memcpy(op.caption, body + 13, body[12]);
    op.caption[body[12]] = '\0';
    op.caption_length = body[12];
  }
  // A 16-bit status 1 and a 32-bit handle, both big-endian, six bytes in all: handle 0x100 gives
  // 00 01 00 00 01 00.
  answer[0] = 0;
  answer[1] = 1;
  j.last_menu_handle = fake.next_menu_handle++;
  put_be32(answer + 2, j.last_menu_handle);
  return 6;
}

}  // namespace

extern "C" {

std::int32_t connectToService(const char* identifier, std::uint32_t* session_number) {
  // The call and its identifier are recorded before a possible throw, so a test can see failed
  // attempts too.
  ++fake.journal.connect_calls;
  // Copies at most 1023 characters; the last byte is never written and stays the zero it was
  // initialised to, which terminates a longer identifier.
  std::strncpy(fake.journal.last_identifier, identifier, sizeof fake.journal.last_identifier - 1);
  if (fake.throw_on_connect) throw std::runtime_error("service unreachable");
  *session_number = fake.session_number;
  return fake.connect_status;
}

// The block is both request and reply and must hold 8193 bytes: the request is read from it first
// and then overwritten in full.
std::int32_t exchangeBuffer(std::uint64_t*, std::uint8_t* block) {
  std::uint8_t menu_body[6] = {};
  ++fake.journal.exchange_calls;
  std::memcpy(fake.journal.last_block, block, sizeof fake.journal.last_block);
  if (fake.recorded_blocks < kScriptLength) std::memcpy(fake.blocks[fake.recorded_blocks++], block, 8193);
  const std::uint8_t* body = fake.answer;
  std::uint32_t length = fake.answer_length;
  // The script comes first, even for a menu request: one answered from it is neither put in the
  // menu journal nor given a handle.
  if (fake.next_scripted < fake.scripted) {
    const ScriptedAnswer& next = fake.script[fake.next_scripted++];
    if (!next.answered) {
      // A host that does not answer leaves nothing a reply could be read from.
      std::memset(block, 0, 8193);
      return 0;
    }
    body = next.body;
    length = next.length;
  } else if (fake.answer_menus && is_menu_request(block)) {
    length = menu_answer(block, menu_body);
    body = menu_body;
  }
  std::uint8_t reply[8193] = {0xBB, 0x66, 0x01};
  // The length field covers the header as well: a 6-byte body gives 29, or 00 00 00 1D.
  put_be32(reply + 3, 23 + length);
  // Echoes request bytes 7 to 10 with every bit inverted (0x01 becomes 0xFE). It reads the
  // request, so it must run before the reply is copied over the block.
  for (int i = 7; i < 11; ++i) reply[i] = static_cast<std::uint8_t>(block[i] ^ 0xFF);
  // Bodies are cut to 1024 bytes when they are set, so the reply uses at most 1047 of its 8193
  // bytes; the rest stays zero.
  std::memcpy(reply + 23, body, length);
  std::memcpy(block, reply, sizeof reply);
  return 0;
}

std::int32_t setupCallBack(kv::core3::EventCallback callback, std::uint32_t session_number) {
  ++fake.journal.setup_calls;
  fake.journal.setup_session = session_number;
  fake.journal.callback_given = callback != nullptr;
  fake.callback = callback;
  return 0;
}

std::int32_t hello() {
  ++fake.journal.hello_calls;
  return 0;
}

// Only recorded: the callback stays registered, and events can still be raised after it.
void shutdown(std::uint32_t session_number) {
  ++fake.journal.shutdown_calls;
  fake.journal.shutdown_session = session_number;
}

KvCore3FakeJournal* kvcore3_fake_journal() { return &fake.journal; }

void kvcore3_fake_join_events() {
  // False when no thread was started or it was already joined, so joining repeatedly is harmless.
  if (event_thread.joinable()) event_thread.join();
}

void kvcore3_fake_reset() {
  // Waits first, so that no event raised before the reset arrives after it.
  kvcore3_fake_join_events();
  fake = Fake{};
}

void kvcore3_fake_answer_menus(std::uint32_t first_handle) {
  fake.answer_menus = true;
  fake.next_menu_handle = first_handle;
}

void kvcore3_fake_raise_events(const std::int32_t* events, std::int32_t count) {
  // Assigning to a std::thread that is still joinable ends the program. Waiting here also keeps
  // successive batches in order.
  kvcore3_fake_join_events();
  if (fake.callback == nullptr || count <= 0) return;
  // The thread works on its own copies of the callback and the events, so the caller may release
  // its array on return and a later setupCallBack does not affect this batch.
  event_thread =
      std::thread([callback = fake.callback, list = std::vector<std::int32_t>(events, events + count)] {
        for (std::int32_t event : list) callback(event);
      });
}

void kvcore3_fake_set_connect(std::int32_t status, std::uint32_t session_number, bool throw_exception) {
  fake.connect_status = status;
  fake.session_number = session_number;
  fake.throw_on_connect = throw_exception;
}

void kvcore3_fake_set_answer(const std::uint8_t* body, std::uint32_t length) {
  fake.answer_length = std::min<std::uint32_t>(length, sizeof fake.answer);
  std::memcpy(fake.answer, body, fake.answer_length);
}

void kvcore3_fake_queue_answer(const std::uint8_t* body, std::uint32_t length) {
  // A full script drops further answers without a word; the exchanges after it fall back to the
  // menu or fixed answer.
  if (fake.scripted == kScriptLength) return;
  ScriptedAnswer& next = fake.script[fake.scripted++];
  next.answered = body != nullptr;
  next.length = std::min<std::uint32_t>(length, sizeof next.body);
  if (body != nullptr) std::memcpy(next.body, body, next.length);
}

// Points into the fake's own storage, so a reset clears the bytes behind a pointer obtained
// earlier.
const std::uint8_t* kvcore3_fake_exchanged_block(std::int32_t index) {
  return index >= 0 && index < fake.recorded_blocks ? fake.blocks[index] : nullptr;
}

}  // extern "C"

// Compile-time checks that the entries match the types callers cast their dlsym results to.
static_assert(std::is_same_v<decltype(connectToService), kv::core3::ConnectToService>);
static_assert(std::is_same_v<decltype(exchangeBuffer), kv::core3::ExchangeBuffer>);
static_assert(std::is_same_v<decltype(setupCallBack), kv::core3::SetupCallBack>);
static_assert(std::is_same_v<decltype(hello), kv::core3::Hello>);
static_assert(std::is_same_v<decltype(shutdown), kv::core3::Shutdown>);
static_assert(std::is_same_v<decltype(kvcore3_fake_set_connect), KvCore3FakeSetConnectFn>);
static_assert(std::is_same_v<decltype(kvcore3_fake_set_answer), KvCore3FakeSetAnswerFn>);
static_assert(std::is_same_v<decltype(kvcore3_fake_queue_answer), KvCore3FakeQueueAnswerFn>);
static_assert(std::is_same_v<decltype(kvcore3_fake_exchanged_block), KvCore3FakeExchangedBlockFn>);
static_assert(std::is_same_v<decltype(kvcore3_fake_answer_menus), KvCore3FakeAnswerMenusFn>);
static_assert(std::is_same_v<decltype(kvcore3_fake_raise_events), KvCore3FakeRaiseEventsFn>);
static_assert(std::is_same_v<decltype(kvcore3_fake_join_events), KvCore3FakeJoinEventsFn>);
