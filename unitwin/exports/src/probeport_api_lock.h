// The library's one lock, held for their whole run by the three exports
// whose work must never overlap: opening and closing the debug file and
// binding the network transport to a local address.
#pragma once

#include <mutex>

namespace kv::unitwin {

std::mutex& api_lock();

}  // namespace kv::unitwin
