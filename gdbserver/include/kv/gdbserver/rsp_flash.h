// The vFlash packets: GDB's load becomes one download of the session
// library. vFlashErase opens it, each vFlashWrite queues its bytes there and
// vFlashDone ends it, which erases and programs the target. In multiload
// mode one download stays open across several loads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kv/gdbserver/connection_flags.h"

namespace kv::gdbserver {

// "vFlashErase:addr,length": opens the download (the range is the
// programming library's to decide) and records it as the client's; "OK", or
// "E03" when the range is not hex. In multiload mode "OK" alone.
std::string flash_erase_packet(ConnectionFlags& flags, std::string_view payload);
// "vFlashWrite:addr:data" (already un-escaped): "OK" or "E08".
std::string flash_write_packet(std::string_view payload);
// "vFlashDone": programs what was queued; "OK", or "E03" and the session ends.
// Without an open download "E03" alone. In multiload mode "OK" alone.
std::string flash_done_packet(std::string_view payload);

// The client that opened `download` (its serial, 0 for none) has gone: a
// download of its still open is dropped unprogrammed, so that the session
// library serves the next client's reads again.
void abandon_download_of_gone_client(std::uint32_t download);
// A programming run failed: the session ended for it, and the program exits
// with kExitProgrammingFailed.
bool flash_programming_failed();

// "startmultiload": opens the download that the following loads go into.
bool start_multiload();
// "endmultiload": programs it and puts the program counter back.
bool end_multiload();

}  // namespace kv::gdbserver
