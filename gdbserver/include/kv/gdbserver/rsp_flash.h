// The vFlash packets: GDB's load becomes one download of the session
// library. vFlashErase opens it, each vFlashWrite queues its bytes there and
// vFlashDone ends it, which erases and programs the target. In multiload
// mode one download stays open across several loads.
#pragma once

#include <string>
#include <string_view>

namespace kv::gdbserver {

// "vFlashErase:addr,length": opens the download (the range is the
// programming library's to decide); "OK". In multiload mode "OK" alone.
std::string flash_erase_packet(std::string_view payload);
// "vFlashWrite:addr:data" (already un-escaped): "OK" or "E08".
std::string flash_write_packet(std::string_view payload);
// "vFlashDone": programs what was queued; "OK", or "E03" and the session ends.
// In multiload mode "OK" alone.
std::string flash_done_packet(std::string_view payload);

// A programming run failed: the session ended for it, and the program exits
// with kExitProgrammingFailed.
bool flash_programming_failed();

// "startmultiload": opens the download that the following loads go into.
bool start_multiload();
// "endmultiload": programs it and puts the program counter back.
bool end_multiload();

}  // namespace kv::gdbserver
