// The driver-kit entries this library calls beyond the shared ones. Each
// forwards to the kit while it is loaded; without the kit, or without the
// entry, it calls nothing and gives the fixed answer noted.
#pragma once

#include <cstdint>

#include "kv/prog/link/wdapi_calls.h"

namespace kv::prog {

// Nonzero, unlike the 0 that the event, transfer, thread and mutex calls give without the kit, so
// a driver start that never reached the kit can be told from one that answered 0.
inline constexpr std::uint32_t kKitInitWithoutKit = 0x1234BEEF;
// Also nonzero, so a stream call that did nothing does not look like one that answered 0.
inline constexpr std::uint32_t kKitStreamWithoutKit = 0x2000000A;

// Null without the kit; "" from a kit that lacks the entry.
const char* wd_driver_name(const char* name);
// The handler travels as void*, so the compiler can't check its signature. A 0 also comes back
// when nothing was registered, so set the handle beforehand and test it afterwards.
std::uint32_t wd_event_register(WD_HANDLE* event, WD_HANDLE device, void* handler, void* context);  // 0
std::uint32_t wd_event_unregister(WD_HANDLE event);                                                 // 0
void wd_event_free(WD_HANDLE event);
std::uint32_t wd_event_dup(WD_HANDLE event);  // 0
// The match table is a bare pointer, so match_count must not exceed the entries it really holds.
std::uint32_t wdu_init(WD_HANDLE* driver, const WDU_MATCH_TABLE* matches, std::uint32_t match_count,
                       const WDU_EVENT_TABLE* events, std::uint32_t options);  // kKitInitWithoutKit
// A 0 does not prove that the info pointer was filled in; start it as null and test it before use.
std::uint32_t wdu_get_device_info(WD_HANDLE device, WDU_DEVICE_INFO** info);   // 0
// One buffer parameter serves both directions, so it is not const even for a write. Because 0 is
// also the answer without the kit, preset the moved count and check it too.
std::uint32_t wdu_transfer(WD_HANDLE device, std::uint32_t pipe, std::uint32_t read, std::uint32_t options,
                           void* buffer, std::uint32_t size, std::uint32_t* moved, const std::uint8_t* setup,
                           std::uint32_t timeout_ms);  // 0
std::uint32_t wdu_transfer_default_pipe(WD_HANDLE device, std::uint32_t read, std::uint32_t options,
                                        void* buffer, std::uint32_t size, std::uint32_t* moved,
                                        const std::uint8_t* setup,
                                        std::uint32_t timeout_ms);                     // 0
// The context must stay alive for as long as the body uses it. Without the kit the body never
// runs, although the answer is 0.
std::uint32_t wd_thread_start(WD_HANDLE* thread, void (*body)(void*), void* context);  // 0
std::uint32_t wd_os_event_create(WD_HANDLE* event);                                    // 0
// This time-out is in seconds while the transfers take milliseconds: 5000 here would mean over 83
// minutes. Without the kit it returns at once.
std::uint32_t wd_os_event_wait(WD_HANDLE event, std::uint32_t timeout_s);              // 0
std::uint32_t wd_os_event_signal(WD_HANDLE event);                                     // 0
std::uint32_t wd_os_mutex_create(WD_HANDLE* mutex);                                    // 0
std::uint32_t wd_os_mutex_close(WD_HANDLE mutex);                                      // 0
// Without the kit the 0 comes back with no lock taken.
std::uint32_t wd_os_mutex_lock(WD_HANDLE mutex);                                       // 0
std::uint32_t wd_os_mutex_unlock(WD_HANDLE mutex);                                     // 0

// The stream calls answer kKitStreamWithoutKit and set an out count to 0.
std::uint32_t wdu_stream_open(WD_HANDLE device, std::uint32_t pipe, std::uint32_t buffer_size,
                              std::uint32_t rx_size, std::uint32_t blocking, std::uint32_t options,
                              std::uint32_t rx_timeout_ms, WD_HANDLE* stream);
std::uint32_t wdu_stream_close(WD_HANDLE stream);
std::uint32_t wdu_stream_flush(WD_HANDLE stream);
std::uint32_t wdu_stream_start(WD_HANDLE stream);
std::uint32_t wdu_stream_stop(WD_HANDLE stream);
std::uint32_t wdu_stream_read(WD_HANDLE stream, void* buffer, std::uint32_t size, std::uint32_t* moved);
std::uint32_t wdu_stream_write(WD_HANDLE stream, void* buffer, std::uint32_t size, std::uint32_t* moved);
std::uint32_t wdu_stream_get_status(WD_HANDLE stream, std::uint32_t* running, std::uint32_t* last_error,
                                    std::uint32_t* bytes_in_buffer);

}  // namespace kv::prog
