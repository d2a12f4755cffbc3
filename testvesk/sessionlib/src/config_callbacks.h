// The settings callbacks the session hands to the debug and programming
// libraries: a library's settings come from the host, or from the
// configuration file the host named (special feature 0x41000002).
#pragma once

#include <cstdint>

namespace kv::sessionlib {

// The same argument lists as the host's slots 3 and 2. `value` holds the
// default on entry; at most size - 1 characters and a NUL are written.
void CALLBACK_READ_CONFIG_DATA(const char* section, const char* key, std::int32_t size, char* value);
void CALLBACK_WRITE_CONFIG_DATA(const char* section, const char* key, const char* value);

}  // namespace kv::sessionlib
