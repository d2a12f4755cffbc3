// Forwarding to the kit entries that the shared binding keeps but never calls.
#include "kv/prog/link/kit_forwarders.h"

#include "kit_entries.h"

namespace kv::prog {
namespace {

using transport::kit_detail::state;

// The shared table binds these entries by name only; their shape is ours.
template <typename Fn, typename Entry>
Fn* bound_entry(const Entry& entry) {
  // Null stands for both a library that is not loaded and an entry it does not have.
  if (!state().loaded || !entry.bound()) return nullptr;
  // The compiler cannot check this cast. Fn has to match the library's own signature and calling
  // convention, or the arguments arrive garbled.
  return reinterpret_cast<Fn*>(reinterpret_cast<void*>(entry.get()));
}

// Fn cannot be deduced and is named at each call. Answer follows from the fallback value, so
// passing 0u makes the result unsigned.
template <typename Fn, typename Entry, typename Answer, typename... Args>
Answer forward(const Entry& entry, Answer without_kit, Args... args) {
  Fn* call = bound_entry<Fn>(entry);
  return call != nullptr ? static_cast<Answer>(call(args...)) : without_kit;
}

// Serves the stream entries whose only argument is the stream handle.
template <typename Entry>
std::uint32_t forward_stream(const Entry& entry, WD_HANDLE stream) {
  return forward<WDU_StreamHandle_Fn>(entry, kKitStreamWithoutKit, stream);
}

// Does not go through forward because it must also zero the moved count when the kit is absent.
// With the kit present, moved is passed on as given, null included.
template <typename Entry>
std::uint32_t forward_stream_transfer(const Entry& entry, WD_HANDLE stream, void* buffer, std::uint32_t size,
                                      std::uint32_t* moved) {
  if (WDU_StreamReadWrite_Fn* call = bound_entry<WDU_StreamReadWrite_Fn>(entry))
    return call(stream, buffer, size, moved);
  if (moved != nullptr) *moved = 0;
  return kKitStreamWithoutKit;
}

}  // namespace

// The two fallbacks differ: null without the library, an empty text when only this entry is
// absent. A caller has to be ready for null.
const char* wd_driver_name(const char* name) {
  if (!state().loaded) return nullptr;
  if (!state().entries.DriverName.bound()) return "";
  return state().entries.DriverName(name);
}

// Without the kit this answers 0 and leaves *event unwritten, so the caller should initialise it
// before the call.
std::uint32_t wd_event_register(WD_HANDLE* event, WD_HANDLE device, void* handler, void* context) {
  return forward<WD_EventRegister_Fn>(state().entries.EventRegister, 0u, event, device, handler, context);
}
std::uint32_t wd_event_unregister(WD_HANDLE event) {
  return forward<WD_EventHandle_Fn>(state().entries.EventUnregister, 0u, event);
}
void wd_event_free(WD_HANDLE event) {
  // There is no answer to fall back on, so forward does not fit; without the entry the call does
  // nothing.
  if (WD_EventFree_Fn* call = bound_entry<WD_EventFree_Fn>(state().entries.EventFree)) call(event);
}
std::uint32_t wd_event_dup(WD_HANDLE event) {
  return forward<WD_EventHandle_Fn>(state().entries.EventDup, 0u, event);
}

// Its fallback is a status of its own and not the 0 of the calls around it; start_usb_driver
// checks and reports what comes back here.
std::uint32_t wdu_init(WD_HANDLE* driver, const WDU_MATCH_TABLE* matches, std::uint32_t match_count,
                       const WDU_EVENT_TABLE* events, std::uint32_t options) {
  return forward<WDU_Init_Fn>(state().entries.Init, kKitInitWithoutKit, driver, matches, match_count, events,
                              "", options);
}
// *info is written by the kit alone, so it keeps its old value when the entry is absent.
std::uint32_t wdu_get_device_info(WD_HANDLE device, WDU_DEVICE_INFO** info) {
  return forward<WDU_GetDeviceInfo_Fn>(state().entries.GetDeviceInfo, 0u, device, info);
}
// Without the kit *moved is not touched and the answer is 0. Set the count to 0 beforehand, as it
// is the count that then shows that nothing was transferred.
std::uint32_t wdu_transfer(WD_HANDLE device, std::uint32_t pipe, std::uint32_t read, std::uint32_t options,
                           void* buffer, std::uint32_t size, std::uint32_t* moved, const std::uint8_t* setup,
                           std::uint32_t timeout_ms) {
  return forward<WDU_Transfer_Fn>(state().entries.Transfer, 0u, device, pipe, read, options, buffer, size,
                                  moved, setup, timeout_ms);
}
std::uint32_t wdu_transfer_default_pipe(WD_HANDLE device, std::uint32_t read, std::uint32_t options,
                                        void* buffer, std::uint32_t size, std::uint32_t* moved,
                                        const std::uint8_t* setup, std::uint32_t timeout_ms) {
  // The same arguments as wdu_transfer less the pipe number. Args are deduced one by one, so their
  // order must be kept in step with the Fn type.
  return forward<WDU_TransferDefaultPipe_Fn>(state().entries.TransferDefaultPipe, 0u, device, read, options,
                                             buffer, size, moved, setup, timeout_ms);
}
// Without the kit the body is never run and *thread is not written.
std::uint32_t wd_thread_start(WD_HANDLE* thread, void (*body)(void*), void* context) {
  return forward<WD_ThreadStart_Fn>(state().entries.ThreadStart, 0u, thread, body, context);
}
std::uint32_t wd_os_event_create(WD_HANDLE* event) {
  return forward<WD_OsCreate_Fn>(state().entries.OsEventCreate, 0u, event);
}
// The timeout is handed on unconverted and is in seconds, unlike the milliseconds of the
// transfers.
std::uint32_t wd_os_event_wait(WD_HANDLE event, std::uint32_t timeout_s) {
  return forward<WD_OsEventWait_Fn>(state().entries.OsEventWait, 0u, event, timeout_s);
}
std::uint32_t wd_os_event_signal(WD_HANDLE event) {
  return forward<WD_OsHandle_Fn>(state().entries.OsEventSignal, 0u, event);
}
// *mutex is filled by the kit, so without it the caller's variable stays as it was.
std::uint32_t wd_os_mutex_create(WD_HANDLE* mutex) {
  return forward<WD_OsCreate_Fn>(state().entries.OsMutexCreate, 0u, mutex);
}
std::uint32_t wd_os_mutex_close(WD_HANDLE mutex) {
  return forward<WD_OsHandle_Fn>(state().entries.OsMutexClose, 0u, mutex);
}
// Without the kit no lock is taken and the answer is 0, so the mutex protects data only while the
// library is loaded.
std::uint32_t wd_os_mutex_lock(WD_HANDLE mutex) {
  return forward<WD_OsHandle_Fn>(state().entries.OsMutexLock, 0u, mutex);
}
std::uint32_t wd_os_mutex_unlock(WD_HANDLE mutex) {
  return forward<WD_OsHandle_Fn>(state().entries.OsMutexUnlock, 0u, mutex);
}

// Without the kit the answer is kKitStreamWithoutKit, as for the other stream calls, and *stream
// is not written.
std::uint32_t wdu_stream_open(WD_HANDLE device, std::uint32_t pipe, std::uint32_t buffer_size,
                              std::uint32_t rx_size, std::uint32_t blocking, std::uint32_t options,
                              std::uint32_t rx_timeout_ms, WD_HANDLE* stream) {
  return forward<WDU_StreamOpen_Fn>(state().entries.StreamOpen, kKitStreamWithoutKit, device, pipe,
                                    buffer_size, rx_size, blocking, options, rx_timeout_ms, stream);
}
std::uint32_t wdu_stream_close(WD_HANDLE stream) {
  return forward_stream(state().entries.StreamClose, stream);
}
std::uint32_t wdu_stream_flush(WD_HANDLE stream) {
  return forward_stream(state().entries.StreamFlush, stream);
}
std::uint32_t wdu_stream_start(WD_HANDLE stream) {
  return forward_stream(state().entries.StreamStart, stream);
}
std::uint32_t wdu_stream_stop(WD_HANDLE stream) { return forward_stream(state().entries.StreamStop, stream); }
std::uint32_t wdu_stream_read(WD_HANDLE stream, void* buffer, std::uint32_t size, std::uint32_t* moved) {
  return forward_stream_transfer(state().entries.StreamRead, stream, buffer, size, moved);
}
std::uint32_t wdu_stream_write(WD_HANDLE stream, void* buffer, std::uint32_t size, std::uint32_t* moved) {
  return forward_stream_transfer(state().entries.StreamWrite, stream, buffer, size, moved);
}
// Without the kit only the byte count is zeroed; running and last_error keep what the caller put
// there, so look at the returned status first.
std::uint32_t wdu_stream_get_status(WD_HANDLE stream, std::uint32_t* running, std::uint32_t* last_error,
                                    std::uint32_t* bytes_in_buffer) {
  if (auto* call = bound_entry<WDU_StreamGetStatus_Fn>(state().entries.StreamGetStatus))
    return call(stream, running, last_error, bytes_in_buffer);
  if (bytes_in_buffer != nullptr) *bytes_in_buffer = 0;
  return kKitStreamWithoutKit;
}

}  // namespace kv::prog
