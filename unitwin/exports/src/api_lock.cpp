/*
 * Hands out one mutex, built on the first call and shared by each later caller.
 */
#include "probeport_api_lock.h"

namespace kv::unitwin {

std::mutex& api_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace kv::unitwin
