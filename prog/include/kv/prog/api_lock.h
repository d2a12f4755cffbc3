// The programming library takes the shared API lock.
#pragma once

#include "kv/api_lock.h"

namespace kv::prog {

using kv::ApiLockSection;
using kv::create_api_lock;
using kv::enter_api_lock;
using kv::free_api_lock;
using kv::in_routine_flag;
using kv::leave_api_lock;

}  // namespace kv::prog
