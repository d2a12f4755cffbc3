/*
 * Loads a shared library with dlopen, scripts the answers it gives and turns the requests it
 * recorded back into fields. The constructor resets the library, points the support folder at its
 * directory and writes an identifier into shared memory, so a FormHost must exist before a session
 * connects. A test checks ready() first, queues answers, then passes request_body() to
 * decode_form(), which moves one BodyReader cursor through the body in wire order. Short or
 * malformed input is not thrown; it gathers in a flag that surfaces as FormRequest::complete.
 */
#include "form_host.h"

#include <dlfcn.h>

#include "kv/host_settings.h"
#include "kv/shared_probe_registry.h"
#include "kv/testing/registry_sandbox.h"
#include "kvcore3_fake.h"

namespace kv::session::testing {
namespace {

constexpr std::size_t kHeaderSize = 23;

// Keeps a reference, so the body must outlive the reader. Once short_ is set it stays set, and
// later reads go on returning values, so check complete() after the last field.
class BodyReader {
 public:
  explicit BodyReader(const std::vector<std::uint8_t>& body) : body_(body) {}
  std::uint8_t byte() {
    if (at_ >= body_.size()) {
      short_ = true;
      return 0;
    }
    return body_[at_++];
  }
  std::uint16_t word() {
    // The high byte is read in its own statement to fix the order of the two reads: 0x12 then 0x34
    // gives 0x1234.
    const std::uint16_t high = byte();
    return static_cast<std::uint16_t>((high << 8) | byte());
  }
  bool flag() {
    const std::uint8_t b = byte();
    // A byte other than 0x00 or 0xFF usually means the cursor has slipped out of step, so it
    // spoils complete() just as a short body does.
    if (b != 0x00 && b != 0xFF) short_ = true;
    return b == 0xFF;
  }
  std::string text() {
    std::string t;
    for (std::uint8_t n = byte(); n > 0; --n) t += static_cast<char>(byte());
    return t;
  }
  bool complete() const { return !short_ && at_ == body_.size(); }

 private:
  const std::vector<std::uint8_t>& body_;
  std::size_t at_ = 0;
  bool short_ = false;
};

template <typename Fn>
Fn* entry(void* handle, const char* name) {
  return handle ? reinterpret_cast<Fn*>(::dlsym(handle, name)) : nullptr;
}

}  // namespace

FormRequest decode_form(const std::vector<std::uint8_t>& body) {
  BodyReader in(body);
  FormRequest f;
  f.word1 = in.word();
  f.word2 = in.word();
  f.page = in.byte();
  f.status = in.text();
  f.erase_without_asking = in.flag();
  f.algorithm_index = in.byte();
  for (int n = 0; n < 10; ++n) f.alternatives.push_back(in.text());
  f.own_algorithm = in.text();
  f.use_own = in.flag();
  f.auto_sync = in.flag();
  f.do_trim = in.flag();
  for (int n = 0; n < 4; ++n) f.trim_texts.push_back(in.text());
  f.custom_trim = in.flag();
  for (int n = 0; n < 3; ++n) {
    FormRequest::Range r;
    r.active = in.flag();
    r.start = in.text();
    r.end = in.text();
    f.preserve.push_back(r);
  }
  f.partition_capable = in.flag();
  f.eeprom_active = in.flag();
  f.eeprom_start = in.text();
  f.eeprom_end = in.text();
  for (int n = 0; n < 12; ++n) f.messages.push_back(in.text());
  f.programming_dialog = in.flag();
  f.partition_supported = in.flag();
  f.do_partitioning = in.flag();
  f.partition_parameter = in.text();
  for (int n = 0; n < 3; ++n) f.captions.push_back(in.text());
  f.complete = in.complete();
  return f;
}

// If loading fails the handle stays null, entry() yields null and ready() reports false.
FormHost::FormHost() : handle_(::dlopen(KV_CORE3_DIR "/kelvane_core3.so", RTLD_NOW | RTLD_LOCAL)) {
  if (auto* reset = entry<KvCore3FakeResetFn>(handle_, "kvcore3_fake_reset")) reset();
  kv::set_support_folder_override(KV_CORE3_DIR);
  kv::registry::init_shared_probe_registry();
  const std::string identifier = "IOR:000000000000002249444C3A6B76";
  kv::registry::write_shared_memory_string(identifier, kv::registry::kSharedIdentifierOffset,
                                           kv::registry::kSharedIdentifierFieldSize);
}

FormHost::~FormHost() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

bool FormHost::ready() const {
  return kv::registry::shared_memory_attached() &&
         entry<KvCore3FakeQueueAnswerFn>(handle_, "kvcore3_fake_queue_answer") &&
         entry<KvCore3FakeExchangedBlockFn>(handle_, "kvcore3_fake_exchanged_block");
}

// Needs ready() to have been true, because the looked-up entry is called without a null test.
void FormHost::queue_answer(const std::vector<std::uint8_t>& body) {
  entry<KvCore3FakeQueueAnswerFn>(handle_, "kvcore3_fake_queue_answer")(
      body.data(), static_cast<std::uint32_t>(body.size()));
}

void FormHost::queue_no_reply() {
  entry<KvCore3FakeQueueAnswerFn>(handle_, "kvcore3_fake_queue_answer")(nullptr, 0);
}

int FormHost::exchanges() const {
  return entry<KvCore3FakeJournalFn>(handle_, "kvcore3_fake_journal")()->exchange_calls;
}

std::vector<std::uint8_t> FormHost::request_body(int index) const {
  const std::uint8_t* block =
      entry<KvCore3FakeExchangedBlockFn>(handle_, "kvcore3_fake_exchanged_block")(index);
  if (block == nullptr) return {};
  // Bytes 3 to 6 hold the block's whole length, header included, high byte first: 00 00 00 1B is
  // 27, which leaves 4 body bytes after the 23-byte header.
  const std::uint32_t length = (std::uint32_t{block[3]} << 24) | (std::uint32_t{block[4]} << 16) |
                               (std::uint32_t{block[5]} << 8) | block[6];
  if (length < kHeaderSize || length > 8192) return {};
  return std::vector<std::uint8_t>(block + kHeaderSize, block + length);
}

}  // namespace kv::session::testing
