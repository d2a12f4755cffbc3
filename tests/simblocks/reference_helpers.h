// Helpers of the library references in the block tests: the port type ids,
// the float format test, and filling library fields from dialog values.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

#include "oxlen_types.h"
#include "sf_record.h"

namespace sftest {

constexpr int I16 = SF_TYPE_INT16, U16 = SF_TYPE_UINT16, I32 = SF_TYPE_INT32, SGL = SF_TYPE_SINGLE;

template <typename T>
constexpr bool kFloat = std::is_same_v<T, FLT>;

template <typename Field>
void put(Field& field, double value) {
  field = static_cast<Field>(value);
}

// The gains of a parallel PI from the dialog values at `at`: kp, ki (FLT)
// or kp, kp shift, ki, ki shift; answers the index after them.
template <typename T, typename C>
std::size_t put_parallel_gains(C& c, const std::vector<double>& p, std::size_t at) {
  put(c.kp, p[at]);
  if constexpr (kFloat<T>) {
    put(c.ki, p[at + 1]);
    return at + 2;
  } else {
    put(c.kpShift, p[at + 1]);
    put(c.ki, p[at + 2]);
    put(c.kiShift, p[at + 3]);
    return at + 4;
  }
}

}  // namespace sftest
