// The C++ side of the shared host records (kv/host_records.h): the host
// services (HostCallbacks) filled from a host's callback record, and the
// short strings and 80-bit floats of the records as C++ values.
#pragma once

#include <string_view>

#include "kv/host_records.h"
#include "kv/host_services.h"

namespace kv {

// Each filled slot becomes the member that calls it; a nil slot leaves its
// member empty. The interface-state record of slot 14, when there is one,
// gives the mute byte (output_suppressed) and the exception flag.
HostCallbacks host_callbacks_of(const callback_struct_type& record);

// The text of a record's short string; a length byte beyond the capacity
// reads as the whole capacity.
std::string_view text_of(const kv_short_string_50& s);
std::string_view text_of(const kv_short_string_255& s);
// Stores the text, cut to 255 characters.
void assign(kv_short_string_255& s, std::string_view text);

// The 10 raw bytes of an x87 80-bit float (this platform's long double).
kv_extended_float extended_float_of(long double value);
long double long_double_of(const kv_extended_float& value);

}  // namespace kv
