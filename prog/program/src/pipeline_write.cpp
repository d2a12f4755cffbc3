#include "pipeline_write.h"

#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/program/program_pipeline.h"

namespace kv::prog::program {
namespace {

// Sets the preserved flag for one scope and puts the former value back, also when an exception
// leaves it.
class PreservedFlagScope {
 public:
  explicit PreservedFlagScope(bool on) : saved_(programming_state().program_preserved) {
    programming_state().program_preserved = on;
  }
  ~PreservedFlagScope() { programming_state().program_preserved = saved_; }
  PreservedFlagScope(const PreservedFlagScope&) = delete;
  PreservedFlagScope& operator=(const PreservedFlagScope&) = delete;

 private:
  bool saved_;
};

}  // namespace

void program_bytes_at(std::uint32_t address, std::span<const std::uint8_t> bytes, std::uint32_t low,
                      std::uint32_t high, bool program_preserved) {
  ProgrammingState& state = programming_state();
  state.current_address = address;
  reset_buffer_state();
  state.range_low = low;
  state.range_high = high;
  state.error = false;
  PreservedFlagScope preserved(program_preserved);
  feed_program_bytes(address, bytes);
  do_programming_of_buffered_data();
  // The reads that follow must see the flash as it is now.
  algo::invalidate_page_buffer();
}

}  // namespace kv::prog::program
