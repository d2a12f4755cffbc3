// A C++ unit for the debug information of classes and namespaces, which the
// reader steps over with everything below them.
#include <stdint.h>

namespace kvfw {

class Counter {
 public:
  explicit Counter(uint32_t start) : value_(start) {}
  uint32_t next() { return ++value_; }

 private:
  uint32_t value_;
};

struct Plain {
  int32_t a;
  int32_t b;
};

}  // namespace kvfw

kvfw::Plain kvfw_plain_value = {1, 2};

extern "C" __attribute__((noinline)) uint32_t kvfw_counter_step(uint32_t start) {
  kvfw::Counter counter(start);
  return counter.next();
}
