// The target preparation script of an algorithm file: the keywords that act
// on the target. They are collected while the header is read and run, in
// file order, only once the whole header has been read without an error.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "kv/prog/algo/algorithm_options.h"

namespace kv::prog::algo {

struct WaitValueStep {
  char width = 'L';  // 'B', 'W' or 'L'
  std::uint32_t address = 0;
  std::uint32_t mask = 0;
  std::uint32_t value = 0;
  std::int32_t timeout_ms = 0;
};
struct SetPcAndRunStep {
  std::uint32_t address = 0;
};
struct TrimStep {
  TrimRequest request;
};
struct PutRegisterStep {
  std::uint8_t number = 0;
  std::uint32_t value = 0;
};
struct ShowTimeAfterResetStep {};
struct DelayStep {
  std::int32_t milliseconds = 0;
};
struct WriteMemoryStep {
  std::uint8_t width = 4;  // bytes
  std::uint32_t value = 0;
  std::uint32_t address = 0;
};

using PreparationStep = std::variant<WaitValueStep, SetPcAndRunStep, TrimStep, PutRegisterStep,
                                     ShowTimeAfterResetStep, DelayStep, WriteMemoryStep>;
using PreparationScript = std::vector<PreparationStep>;

}  // namespace kv::prog::algo
