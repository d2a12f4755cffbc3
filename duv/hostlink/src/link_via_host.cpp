// The Java link through the host's callbacks (debugcore).
#include "javalink_link.h"
#include "kv/host_services.h"
#include "kv/javalink.h"

namespace kv::hostlink {

bool javalink_active() { return host_javalink_connected(); }

void javalink_detail::exchange_with_host(std::uint8_t* reply, const std::uint8_t* request) {
  host_javalink_exchange(reply, request);
}

}  // namespace kv::hostlink
