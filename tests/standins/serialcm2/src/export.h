// Exports of the serial-port library: C linkage, default visibility, and the
// type that the binding expects.
#pragma once

#include <type_traits>

#include "kv/serial/serialcm2_abi.h"

#define SERIALCM2_EXPORT extern "C" __attribute__((visibility("default")))

#define SERIALCM2_CHECK_ABI(name)                                                                      \
  static_assert(std::is_same_v<decltype(name), kv::serialcm2::name##_fn>, #name " does not match the " \
                                                                                "binding")
