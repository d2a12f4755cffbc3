// The host's reply to a Java-link request, and every read of its body. The
// first byte chooses whether the reply gets a header that matches the
// request (so the reads of the body run) or stays as it came.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kv/javalink.h"
#include "kv/packed.h"
#include "kv/testing/fake_host.h"
#include "kv/unit_state.h"

namespace {

void read_body_until_it_ends(std::uint8_t pattern) {
  for (int step = 0; step < 64; ++step) {
    bool more = false;
    switch ((pattern + step) % 6) {
      case 0: {
        std::uint8_t b;
        more = kv::hostlink::javalink_get_byte(b);
        break;
      }
      case 1: {
        std::uint16_t w;
        more = kv::hostlink::javalink_get_word(w);
        break;
      }
      case 2: {
        std::uint32_t l;
        more = kv::hostlink::javalink_get_long(l);
        break;
      }
      case 3: {
        kv::ShortStr255 s;
        more = kv::hostlink::javalink_get_string(s);
        break;
      }
      case 4: {
        std::string t;
        more = kv::hostlink::javalink_get_text(t);
        break;
      }
      default: {
        bool flag;
        more = kv::hostlink::javalink_get_boolean(flag);
      }
    }
    if (!more) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  kv::reset_all_units();
  const bool fix_header = (data[0] & 1) != 0;
  const std::vector<std::uint8_t> reply_bytes(data + 1, data + size);
  kv::testing::FakeHost host;
  host.set_javalink_connected(true);
  host.set_javalink_responder([&](std::uint8_t* reply, const std::uint8_t* request) {
    std::copy_n(reply_bytes.begin(), std::min<std::size_t>(reply_bytes.size(), 8192), reply);
    if (!fix_header) return;
    reply[0] = 0xBB;
    reply[1] = 0x66;
    reply[2] = 0x01;
    kv::write_be32(reply + 7, ~kv::read_be32(request + 7));
  });
  host.install();
  kv::hostlink::javalink_begin_request();
  kv::hostlink::javalink_put_word(4);
  kv::hostlink::javalink_put_word(1);
  if (kv::hostlink::KV_Javalink_Transmit()) read_body_until_it_ends(data[0] >> 1);
  kv::reset_all_units();
  return 0;
}
