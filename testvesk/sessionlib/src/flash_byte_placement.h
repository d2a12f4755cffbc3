// Every flash byte of a download must land in a module of the selected
// algorithm: the programmer skips the others, which would be lost data
// reported as programmed.
#pragma once

namespace kv::sessionlib {

// True when every image byte outside the RAM ranges lies in a module the
// programming library reports (or the library reports none: nothing to
// compare with). Otherwise one error line names the first such address and
// their count, and the answer is false.
bool flash_bytes_in_modules();

}  // namespace kv::sessionlib
