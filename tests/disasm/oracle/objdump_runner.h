#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oracle_programs.h"

namespace kv::disasm::oracle {

// Runs objdump once over `code`, raw bytes loaded at `base_address`, and
// returns every instruction line it printed, in its order.
std::vector<OracleLine> run_objdump(const std::string& options, const std::string& code,
                                    std::uint32_t base_address);

}  // namespace kv::disasm::oracle
