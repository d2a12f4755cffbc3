// Putting object data into the target: the block buffer, the download of the
// current core's object records, and the direct S-record load and verify.
// Contiguous bytes are collected into blocks of at most 4096 and each block
// goes to the target with one back-end block write (arm_put_data_byte_block)
// or, when verifying, is read back with one block read and compared.
//
// A written block is read back and compared too: a block that the target
// refused (the back end's memory error) or did not take (flash ignores bus
// writes) is reported with its address and ends the load as failed.
#pragma once

#include <cstdint>
#include <string_view>

#include "kv/short_str.h"

namespace kv::load {

inline constexpr std::uint32_t kObjectBlockBytes = 4096;

// Library start: the block is empty and starts nowhere.
void init_object_buffer();
// Appends a byte at the current address, flushing first when the address
// does not continue the block and after the block's 4096th byte. Nothing
// happens once the load error is set.
void put_object_byte(std::uint8_t byte);
void set_object_current_address(std::uint32_t address);
// Writes (or verifies) the collected block and empties it.
void flush_object_block();

void set_object_verify_mode(bool verify);
bool object_verify_mode();
// Set by a failed write, a failed verify, a bad record or a missing file.
bool object_load_error();

enum class DownloadOutcome : std::uint8_t { done, aborted, failed };
// The current core's object records into the target, with the progress text
// and "Done.", "Aborted." (the abort key stays pending) or "Download failed.".
DownloadOutcome download_object_data();

// The S-record file of the direct load; with the ask-for-file flag set the
// host would be asked for one instead (this library has no dialog).
void set_srecord_file_name(std::string_view name);
ShortStr255 srecord_file_name();
void set_ask_for_file(bool ask);
bool ask_for_file();
// Loads (verify mode off) or verifies the S-record file, line by line.
void load_srecord_file();

// The file the last successful load read, for the command language.
ShortStr255 last_loaded_file_name();
void set_last_loaded_file_name(std::string_view name);

}  // namespace kv::load
