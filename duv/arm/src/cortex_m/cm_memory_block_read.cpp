// Block reads of a Cortex-M core: a misaligned head and tail as single
// reads, the words between as auto-incrementing DRW streams (or probe block
// reads), one per auto-increment page. A piece whose fast read fails is read
// again access by access, so the error flags name the bytes that failed.
#include <algorithm>
#include <array>
#include <string>

#include "../drw_stream.h"
#include "cm_memory_internal.h"
#include "cm_state.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"

namespace kv::arm {

using cm_detail::core_ap;

namespace {

// Reads still waiting for their decode before a flush is forced.
constexpr std::size_t kMaxPendingReads = 127;
// Probe read pieces keep each reply at 1024 bytes: every element comes back as 4 bytes.
constexpr std::uint32_t kProbeReadElements = 256;

bool read_arguments_valid(std::uint32_t count, std::uint32_t size, const std::uint8_t* bytes) {
  if (size != 1 && size != 2 && size != 4) {
    debug_log("ERROR - Invalid Read Type!");
    return false;
  }
  return cm_detail::block_arguments_valid(count, bytes);
}

// Where the bytes of one access go: the caller's buffer and, when given, its error flags.
class ByteSink {
 public:
  ByteSink(std::uint8_t* bytes, std::uint8_t* error_flags, std::uint32_t count)
      : bytes_(bytes), error_flags_(error_flags), count_(count) {}

  std::uint32_t stored() const { return stored_; }
  std::uint32_t room() const { return count_ - stored_; }

  // Stores up to `n` bytes of `value`, least significant first, all with the same verdict.
  void store(std::uint32_t value, std::uint32_t n, bool failed) {
    if (n == 4 && count_ - stored_ >= 4) {
      std::uint8_t* out = bytes_ + stored_;
      out[0] = static_cast<std::uint8_t>(value);
      out[1] = static_cast<std::uint8_t>(value >> 8);
      out[2] = static_cast<std::uint8_t>(value >> 16);
      out[3] = static_cast<std::uint8_t>(value >> 24);
      if (error_flags_ != nullptr)
        std::fill_n(error_flags_ + stored_, 4, static_cast<std::uint8_t>(failed ? 1 : 0));
      stored_ += 4;
      return;
    }
    for (std::uint32_t i = 0; i < n && stored_ < count_; ++i, ++stored_, value >>= 8) {
      bytes_[stored_] = static_cast<std::uint8_t>(value);
      if (error_flags_ != nullptr) error_flags_[stored_] = failed ? 1 : 0;
    }
  }
  void skip(std::uint32_t n) { stored_ += n; }

 private:
  std::uint8_t* bytes_;
  std::uint8_t* error_flags_;
  std::uint32_t count_;
  std::uint32_t stored_ = 0;
};

void mark_all(std::uint8_t* error_flags, std::uint32_t count, bool failed) {
  if (error_flags == nullptr) return;
  for (std::uint32_t i = 0; i < count; ++i) error_flags[i] = failed ? 1 : 0;
}

std::uint32_t element_lane_value(std::uint32_t value, std::uint32_t x) { return value >> (8u * (x & 3u)); }

bool read_through_probe(std::uint32_t address, std::uint32_t count, std::uint32_t size, std::uint8_t* bytes,
                        std::uint8_t* error_flags) {
  const std::uint32_t previous_csw = set_ap_csw_access_size(size, true);
  {
    const auto group = cm_detail::memory_access();
    write_ap_register(core_ap(), kApTar, address);
    cm_detail::queue_drw_read();
  }
  flush_queue(kDecodeAll);
  bool linked = !last_flush_failed();
  const std::uint32_t piece = kProbeReadElements * size;
  std::uint32_t done = 0;
  for (; linked && count - done > piece; done += piece)
    linked = CM_TETHRA_READ_BLOCK(address + done, piece, size, bytes + done);
  if (linked) linked = CM_TETHRA_READ_BLOCK(address + done, count - done, size, bytes + done);
  const std::int32_t check = queue_sticky_error_check();
  write_ap_csw(previous_csw);
  set_memory_error_flag(false);
  flush_queue(kDecodeNone);
  decode_queue_results(check);
  const bool failed = !linked || memory_error_flag();
  mark_all(error_flags, count, failed);
  return !failed;
}

struct PendingRead {
  std::int32_t read;
  std::int32_t check;  // careful only
  std::uint32_t address;
};

bool read_through_queue(std::uint32_t address, std::uint32_t count, std::uint32_t size, std::uint8_t* bytes,
                        std::uint8_t* error_flags, bool careful) {
  const std::uint32_t previous_csw = set_ap_csw_access_size(size, !careful);
  ByteSink sink(bytes, error_flags, count);
  // Each DRW read returns the one before it: a first read starts the stream.
  if (!careful) {
    const auto group = cm_detail::memory_access();
    write_ap_register(core_ap(), kApTar, address);
    cm_detail::queue_drw_read();
  }
  const auto group = arm_detail::ReplayGroup::stream();
  arm_detail::DrwStream stream(core_ap(), !careful, size);
  // A careful element writes its own TAR, so a replay starts with it.
  arm_detail::ReplaySetup careful_element = arm_detail::operation_setup(core_ap());
  std::array<PendingRead, kMaxPendingReads> pending;
  std::size_t pending_count = 0;
  std::int32_t final_check = 0;
  bool any_failed = false;
  for (std::uint32_t offset = 0; offset < count; offset += size) {
    const std::uint32_t x = address + offset;
    const bool last = count - offset <= size;
    PendingRead p{0, 0, x};
    if (careful) {
      arm_detail::mark_replay_point(careful_element);
      write_ap_register(core_ap(), kApTar, x);
      cm_detail::queue_drw_read();
      p.read = cm_detail::queue_drw_read();
      p.check = queue_sticky_error_check();
    } else {
      // The last element comes from the read buffer: another DRW read would
      // touch the memory after the block, which may fault or have side effects.
      p.read = last ? stream.last_read(x) : stream.read(x);
    }
    pending[pending_count++] = p;
    if (!last && pending_count < kMaxPendingReads && !stream.nearly_full()) continue;
    if (!careful && last) final_check = queue_sticky_error_check();
    flush_queue(kDecodeNone);
    for (std::size_t k = 0; k < pending_count; ++k) {
      const PendingRead& r = pending[k];
      bool failed = false;
      const std::uint32_t value = arm_detail::DrwStream::result(r.read, failed);
      if (careful) {
        set_memory_error_flag(false);
        decode_queue_results(r.check);
        failed = failed || memory_error_flag();
      }
      any_failed = any_failed || failed;
      sink.store(element_lane_value(value, r.address), size, failed);
    }
    pending_count = 0;
  }
  if (!careful) {
    // Every element's own verdict counts too: a refused read or a lost link fails the piece.
    set_memory_error_flag(false);
    decode_queue_results(final_check);
    any_failed = any_failed || memory_error_flag();
    mark_all(error_flags, count, any_failed);
  }
  write_ap_csw(previous_csw);
  set_memory_error_flag(any_failed);
  return !any_failed;
}

// The bytes of a misaligned start, from the word (or halfword) around it;
// TRUE when the read failed.
bool read_head(std::uint32_t address, ByteSink& sink) {
  const std::uint32_t a = address & ~3u;
  const std::uint32_t k = address & 3u;
  if (k == 0) return false;
  std::uint32_t value = 0;
  if (k == 1)
    value = CM_read_data_long(a) >> 8;
  else if (k == 2)
    value = CM_read_data_word(a + 2);
  else
    value = CM_read_data_byte(a + 3);
  const std::uint32_t n = 4 - k;
  const bool failed = memory_error_flag();
  sink.store(value, n, failed);
  return failed;
}

// The 1 to 3 bytes after the last whole word; TRUE when the read failed.
bool read_tail(std::uint32_t address, ByteSink& sink) {
  set_memory_error_flag(false);
  const std::uint32_t n = sink.room();
  std::uint32_t value = 0;
  if (n == 1)
    value = CM_read_data_byte(address);
  else if (n == 2)
    value = CM_read_data_word(address);
  else
    value = CM_read_data_long(address & ~3u);
  const bool failed = memory_error_flag();
  sink.store(value, n, failed);
  return failed;
}

void log_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes,
               const std::uint8_t* error_flags, bool result) {
  if (!debug_log_active()) return;
  debug_log(std::string("Result = ") + (result ? "TRUE" : "FALSE"));
  debug_log("Reading Data Byte block @" + std::string(hex_long(address)) + " = " +
            format_hex_byte_list(bytes, count, false));
  if (error_flags != nullptr) debug_log("Error Bytes = " + format_hex_byte_list(error_flags, count, false));
}

}  // namespace

bool CM_get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t size, std::uint8_t* bytes,
                       std::uint8_t* error_flags) {
  // The trace keeps the name the routine's log lines have always carried.
  const cm_detail::LazyTraceScope scope([&] {
    return cm_detail::routine_trace("CM_get_data_block_internal", {{address, 8}, {count, 8}});
  });
  if (!read_arguments_valid(count, size, bytes)) return false;
  set_memory_error_flag(false);
  ByteSink sink(bytes, error_flags, count);
  if (count == size) {
    std::uint32_t value = 0;
    if (size == 1)
      value = CM_read_data_byte(address);
    else if (size == 2)
      value = CM_read_data_word(address);
    else
      value = CM_read_data_long(address);
    sink.store(value, size, memory_error_flag());
    return !memory_error_flag();
  }
  // A failed head or tail fails the block just as a failed piece does.
  bool failed = read_head(address, sink);
  while (sink.room() > 3) {
    const std::uint32_t at = address + sink.stored();
    const std::uint32_t piece = cm_detail::block_piece_length(at, sink.room());
    std::uint8_t* piece_flags = error_flags == nullptr ? nullptr : error_flags + sink.stored();
    if (!CM_GET_DATA_BLOCK_ALIGNED(at, piece, size, bytes + sink.stored(), piece_flags, false)) {
      failed = true;
      CM_GET_DATA_BLOCK_ALIGNED(at, piece, size, bytes + sink.stored(), piece_flags, true);
    }
    sink.skip(piece);
  }
  if (sink.room() != 0 && read_tail(address + sink.stored(), sink)) failed = true;
  set_memory_error_flag(failed);
  const bool result = !failed;
  log_block(address, count, bytes, error_flags, result);
  return result;
}

bool CM_GET_DATA_BLOCK_ALIGNED(std::uint32_t address, std::uint32_t count, std::uint32_t size,
                               std::uint8_t* bytes, std::uint8_t* error_flags, bool careful) {
  const cm_detail::LazyTraceScope scope([&] {
    return "DARIVEZE : CM_GET_DATA_BLOCK_ALIGNED($" + std::string(hex_long(address)) + ",NUM_BYTES = $" +
           std::string(hex_long(count)) + ",ERRORCHECK = " + (careful ? "TRUE" : "FALSE") + ")";
  });
  if (!read_arguments_valid(count, size, bytes)) return false;
  const bool whole_words = ((address | count) & 3u) == 0;
  if (CM_use_probe_block_commands() && !careful && whole_words)
    return read_through_probe(address, count, size, bytes, error_flags);
  return read_through_queue(address, count, size, bytes, error_flags, careful);
}

}  // namespace kv::arm
