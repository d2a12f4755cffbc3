// Module routines run so that no exception leaves them. A failure nobody
// foresaw is said on the status output ("WARNING - An unknown error has
// occurred.") and leaves `error_code` behind unless the routine had set one,
// so a routine that failed halfway cannot let the load pass for complete.
#pragma once

#include <cstdint>

namespace kv::load::detail {

void run_module_routine(void (*routine)(), std::uint8_t error_code);
// A close has no error to leave.
void run_module_close(void (*routine)());

}  // namespace kv::load::detail
