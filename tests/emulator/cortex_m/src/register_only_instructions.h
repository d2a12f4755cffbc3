// Thumb instructions whose only effect is on the core registers: data
// processing, loads, compares, IT and branches. A loop made of them alone
// changes no memory, so what it does depends on the registers and on memory
// that only something outside the core can change.
#pragma once

#include <cstdint>

namespace kvemu::cortex_m {

// `first` and `second` are the instruction's halfwords (`second` unused when
// `size` is 2). FALSE for anything that stores, touches the special or
// floating-point registers, raises an exception, hints or waits; also for
// encodings not listed here, so an unknown one never counts as harmless.
bool changes_only_registers(std::uint16_t first, std::uint16_t second, std::uint32_t size);

}  // namespace kvemu::cortex_m
