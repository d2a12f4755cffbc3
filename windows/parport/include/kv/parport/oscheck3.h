// The Windows family and whether this 32-bit process runs under WOW64.
#pragma once

namespace kv::parport {

// Asked of kernel32 once it answered; false when kernel32 or its
// IsWow64Process entry cannot be found (then the next call asks again).
bool is_wow64_process();
// True on the NT family. The first call on any other system writes
// "Windows 3.1x/95 detected." to the status output; later calls write nothing.
bool is_windows_nt();

}  // namespace kv::parport
