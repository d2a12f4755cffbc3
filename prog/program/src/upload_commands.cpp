/*
 * Copies a range of user addresses from the target into an S-record file. upload_range walks the
 * range byte by byte and RecordFile gathers neighbouring bytes into records, starting a new one
 * after addresses outside the module. Bytes in inaccessible blocks are not read but written as
 * zero, which keeps the records continuous. A refused overwrite, a file error or a key press ends
 * the upload through a halt.
 */
#include <filesystem>
#include <fstream>
#include <vector>

#include "kv/kvdialogs.h"
#include "kv/prog/algo/flash_block_lists.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/program/program_pipeline.h"
#include "kv/prog/program/read_back_commands.h"
#include "kv/prog/program/srecord_writer.h"
#include "kv/prog/status_output.h"
#include "read_back_scope.h"

namespace kv::prog::program {
namespace {

using algo::loaded_algorithm;

bool in_inaccessible_block(std::uint32_t user_address) {
  // Blocks are stored relative to the module base, both ends included: with base 0x8000 a block
  // ending at 0x1FF reaches 0x81FF. The 64-bit sums keep a block near the top of the address space
  // from wrapping.
  const std::uint32_t base = loaded_algorithm().module.base_address;
  for (const algo::FlashBlock& block : algo::inaccessible_blocks())
    if (user_address >= std::uint64_t{block.start} + base && user_address <= std::uint64_t{block.end} + base)
      return true;
  return false;
}

// Without a host to ask the answer is yes, so unattended uploads overwrite
// as they always did; a user at the host may keep the file.
bool overwrite_allowed(const std::string& file_name) {
  std::error_code error;
  if (!std::filesystem::exists(file_name, error)) return true;
  return hostlink::KVMessageDlg(true, "File " + file_name + " already exists, overwrite file ",
                                hostlink::mtConfirmation, {hostlink::mbYes, hostlink::mbNo},
                                0) == hostlink::mrYes;
}

// address_ belongs to the first byte waiting in data_. Destroying the object writes nothing, so
// the owner must call write() for the last bytes, and the stream must outlive it.
class RecordFile {
 public:
  RecordFile(std::ofstream& file, std::uint32_t address) : file_(file), address_(address) {}

  void append(std::uint8_t byte) {
    data_.push_back(byte);
    if (data_.size() == kMaxRecordBytes) write();
  }
  // The next byte starts a record of its own at `address`.
  void restart_at(std::uint32_t address) {
    write();
    address_ = address;
  }
  void write() {
    if (data_.empty()) return;
    file_ << srecord_line(address_, data_) << '\n';
    // Flushed at each record, so that a full disk shows here and not unnoticed at closing.
    file_.flush();
    if (!file_) {
      file_.close();
      write_status_text(with_bell("File write error during upload."));
      internal_prog_halt(kUploadWriteFailed);
    }
    address_ += static_cast<std::uint32_t>(data_.size());
    data_.clear();
  }

 private:
  std::ofstream& file_;
  std::uint32_t address_;
  std::vector<std::uint8_t> data_;
};

}  // namespace

void upload_range(std::uint32_t low, std::uint32_t high, const std::string& file_name) {
  const algo::module_record& m = loaded_algorithm().module;
  ReadBackScope buffering;
  // Asked before the file is opened, since opening it with trunc already empties it.
  if (!overwrite_allowed(file_name)) {
    write_status_text("Upload canceled by user.");
    internal_prog_halt(kUploadCanceled);
  }
  std::ofstream file;
  if (!file_name.empty() && !std::filesystem::is_directory(file_name))
    file.open(file_name, std::ios::out | std::ios::trunc);
  if (!file.is_open()) stop("Unable to open file " + file_name + " for uploading.", kUploadOpenFailed);
  write_status_text("Uploading to " + file_name + " .");
  RecordFile records(file, low);
  // Tested at the bottom, so high is included and may be 0xFFFFFFFF. low must not be above high.
  for (std::uint32_t a = low;; ++a) {
    if (in_module(a)) {
      records.append(in_inaccessible_block(a)
                         ? 0
                         : static_cast<std::uint8_t>(algo::getmem_prim(algo::module_address(m, a))));
    } else {
      // In a longer gap nothing is waiting after the first address, so the later ones just move
      // the start of the next record.
      records.restart_at(a + 1);
    }
    if (key_pressed()) {
      // Records written so far stay in the file.
      file.close();
      write_status_text("Upload canceled by user.");
      internal_prog_halt(kUploadCanceled);
    }
    if (a == high) break;
  }
  records.write();
  file.close();
  algo::module_read_steps().after_read();
  write_status_text("Uploaded.");
}

}  // namespace kv::prog::program
