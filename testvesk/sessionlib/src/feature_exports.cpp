// special_features: the session's own codes, every other one to the debug library.
#include <cstdint>

#include "export_frame.h"
#include "kv/session/forwarding.h"
#include "kv/sessionlib_api.h"
#include "session_features.h"

using namespace kv::sessionlib;

KV_EXPORT std::uint8_t special_features(std::uint32_t code, std::uint8_t set, void* value) {
  return framed<std::uint8_t>({40, Reentry::none}, kFalse, kFalse, [&] {
    return byte_of(serve_special_feature(code, set, value, kv::session::forward_special_features));
  });
}
