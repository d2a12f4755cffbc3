// Whole vectors across the device's CUs. A read queues every element's
// scans, each ending in a queued FIFO read, and sends them in one flush.
#include <string>

#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "kv/arm/vector_core.h"
#include "kv/trace_log.h"
#include "vc_internal.h"

namespace kv::arm {

using namespace vc_detail;

namespace {

constexpr std::uint32_t kFirstSlice = 3200;
constexpr std::uint32_t kLastSlice = 3207;
constexpr std::uint32_t kFirstElement = 1000;
// Shift-DR, a 16-bit shift that returns TDO, its two TDI bytes, back to Run-Test/Idle.
constexpr std::uint32_t kToShiftDr = 0x09;
constexpr std::uint32_t kReadSixteenBits = 0xF8C;
constexpr std::uint32_t kToIdle = 0x05;

// The vector of a slice register, when the register and the device's CU count fit the record.
bool slice_vector(std::uint32_t number, std::uint32_t& vector) {
  if (number < kFirstSlice || number > kLastSlice) {
    report_out_of_bounds();
    return false;
  }
  const std::uint32_t cus = current_core_settings().corvu_num_cu;
  if (cus > kVectorSliceElements) {
    report_error("Error: the vector core has " + std::to_string(cus) + " CUs, a vector slice holds " +
                 std::to_string(kVectorSliceElements));
    return false;
  }
  vector = number - kFirstSlice;
  return true;
}

std::uint32_t first_entry(std::uint32_t vector) { return kFirstElement + kVectorCoreMaxCus * vector; }

bool all_cached(std::uint32_t vector) {
  for (std::uint32_t c = 0; c < current_core_settings().corvu_num_cu; ++c)
    if (!vector_entry(first_entry(vector) + c).valid) return false;
  return true;
}

// The element reaches the data register by way of scalar register 1; the
// FIFO read is queued, so its index is all that is kept.
std::int32_t queue_element_read(std::uint32_t vector, std::uint32_t cu) {
  command(element_read_command(vector, cu));
  move_scalar_to_data(1);
  ir(kIrData);
  const core_settings_type& core = current_core_settings();
  write_ap_register(core.apsel, kApPortsel, core.jtag_psel);
  write_ap_register(core.apsel, kApFifo1, kToShiftDr);
  write_ap_register(core.apsel, kApFifo2, kReadSixteenBits);
  write_ap_register(core.apsel, kApFifo2, 0);
  const std::int32_t index = queue_ap_register_read(core.apsel, kApFifo2);
  write_ap_register(core.apsel, kApFifo1, kToIdle);
  return index;
}

bool read_slice_from_core(std::uint32_t vector, std::uint16_t* elements) {
  const std::uint32_t cus = current_core_settings().corvu_num_cu;
  const TransferWatch watch;
  std::int32_t reads[kVectorSliceElements] = {};
  for (std::uint32_t c = 0; c < cus; ++c) reads[c] = queue_element_read(vector, c);
  flush_queue(kDecodeNone);
  for (std::uint32_t c = 0; c < cus; ++c) {
    decode_queue_results(reads[c]);
    elements[c] = static_cast<std::uint16_t>(extract_dap_read_data(dap_read_high_bits(), dap_read_value()));
  }
  if (watch.failed()) {
    debug_log("Error - vector slice not read: a transfer failed");
    return false;
  }
  for (std::uint32_t c = 0; c < cus; ++c) store_clean(vector_entry(first_entry(vector) + c), elements[c]);
  return true;
}

}  // namespace

bool CORVU_READ_VECTOR_SLICE(t_slicedata_struct& slice) {
  DebugLogScope trace("DARIVEZE: CORVU_READ_VECTOR_SLICE");
  std::uint32_t vector = 0;
  if (!slice_vector(slice.register_number, vector)) return false;
  const std::uint32_t cus = current_core_settings().corvu_num_cu;
  std::uint16_t elements[kVectorSliceElements] = {};
  if (all_cached(vector)) {
    for (std::uint32_t c = 0; c < cus; ++c)
      elements[c] = static_cast<std::uint16_t>(vector_entry(first_entry(vector) + c).value);
  } else if (!read_slice_from_core(vector, elements)) {
    return false;
  }
  for (std::uint32_t c = 0; c < cus; ++c) slice.elements[c] = elements[c];
  return true;
}

bool CORVU_WRITE_VECTOR_SLICE(const t_slicedata_struct& slice) {
  DebugLogScope trace("DARIVEZE: CORVU_WRITE_VECTOR_SLICE");
  std::uint32_t vector = 0;
  if (!slice_vector(slice.register_number, vector)) return false;
  const std::uint32_t cus = current_core_settings().corvu_num_cu;
  if (all_cached(vector)) {
    for (std::uint32_t c = 0; c < cus; ++c)
      store_dirty(vector_entry(first_entry(vector) + c), slice.elements[c]);
    return true;
  }
  for (std::uint32_t c = 0; c < cus; ++c) {
    write_scalar(1, slice.elements[c]);
    command(element_write_command(vector, c));
  }
  flush_queue(kDecodeAll);
  for (std::uint32_t c = 0; c < cus; ++c)
    store_clean(vector_entry(first_entry(vector) + c), slice.elements[c]);
  return true;
}

}  // namespace kv::arm
