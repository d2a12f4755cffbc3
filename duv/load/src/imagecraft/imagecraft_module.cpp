// Format module 4: finding the file, its two header lines, and the read of
// the debug information with its failures.
#include <new>
#include <string>

#include "file_checks.h"
#include "imagecraft_reader.h"
#include "kv/dbinfo/per_core.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/load/imagecraft_module.h"
#include "kv/unit_state.h"
#include "module_guard.h"
#include "text_file.h"

namespace kv::load {
namespace {

using imagecraft::Line;

// Recognises an ImageCraft debug file, opens it and hands its lines to the two-pass reader,
// turning each failure caught here into a load error code with a text. One shared state holds the
// file name, the loaded text, the open flag and the error detail. Opening picks the file and
// checks the header and version lines; the later debug read goes by the file name found then. The
// block entry reports length 0, since this module delivers debug information and no object bytes.
constexpr std::string_view kHeader = "IMAGECRAFT DEBUG FORMAT";
constexpr std::string_view kVersion = "VERSION 1.1";

// The name outlives a close: the debug read can load the file again by it, and error texts can
// still quote it.
struct ImageCraftState {
  std::string file_name;
  detail::TextFile file;
  bool open = false;
  // Which line could not be read and why, for the error text.
  std::string error_detail;
};

ImageCraftState& state() {
  static UnitState<ImageCraftState> s;
  return *s;
}

// The code has to be stored first, because the report picks its text by reading that code back. A
// detail the text needs must be in the state before this call.
void fail(std::uint8_t code) {
  dbinfo::set_load_error_code(code);
  report_imagecraft_error();
}

// Drops the text but keeps the file name and the error detail, so an error can still be reported
// after the close.
void close_file() {
  ImageCraftState& s = state();
  s.file.clear();
  s.open = false;
}

// The next line that is not empty once trimmed, or empty at the end.
std::string next_text_line(detail::TextFile& file) {
  std::string_view line;
  while (file.next_line(line)) {
    std::string text = trim_string(line);
    if (!text.empty()) return text;
  }
  return {};
}

// Finds and opens the file and checks its first line; false with the error set.
bool find_and_check_header() {
  ImageCraftState& s = state();
  dbinfo::set_load_error_code(0);
  s.error_detail.clear();
  s.open = false;
  s.file_name = std::string(dbinfo::get_load_file_name().view());
  if (!detail::usable_load_file_name(s.file_name)) {
    // A name that is not usable as given gets one more try with the extension dbg. The changed
    // name stays in the state, so the "does not exist" text quotes the last name tried.
    s.file_name = std::string(force_extension(s.file_name, "dbg").view());
    if (!detail::usable_load_file_name(s.file_name)) {
      fail(kImageCraftNoFile);
      return false;
    }
  }
  if (!s.file.load(s.file_name)) {
    fail(kImageCraftNoFile);
    return false;
  }
  // Blank lines ahead of the header are accepted. A file without text gives an empty string here
  // and fails as unexpected text too.
  if (next_text_line(s.file) != kHeader) {
    fail(kImageCraftUnexpectedText);
    close_file();
    return false;
  }
  s.open = true;
  return true;
}

// The outcome is left in the error code. Only the header counts here, not the version, and on
// success the file stays loaded and open.
void test_file() { find_and_check_header(); }

void open_file() {
  ImageCraftState& s = state();
  if (!find_and_check_header()) {
    // Only a wrong header is also written as a status line; for a file that cannot be loaded the
    // code and text are set and nothing more.
    if (dbinfo::get_load_error_code() == kImageCraftUnexpectedText)
      write_status_line(dbinfo::get_load_error_text().view());
    return;
  }
  // The header check left the file just behind the header, so the next line with text must be the
  // version.
  if (next_text_line(s.file) != kVersion) {
    fail(kImageCraftNotVersion11);
    close_file();
  }
}

// Words of a trimmed line, split at runs of blanks.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  for (std::size_t at = text.find_first_not_of(' '); at != std::string_view::npos;
       at = text.find_first_not_of(' ', at)) {
    // The last word has no blank after it, so the end is held to the text's length. "FUNC main
    // 1F" gives "FUNC", "main" and "1F"; a tab does not split words.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

void read_debug_information() {
  ImageCraftState& s = state();
  dbinfo::set_load_error_code(0);
  s.error_detail.clear();
  // After a close the file is loaded again under the remembered name, without a second check of
  // header and version.
  if (!s.open) {
    if (!s.file.load(s.file_name)) {
      fail(kImageCraftNoFile);
      return;
    }
    s.open = true;
  }
  // Opening has already used up lines. The header and version lines now reach the passes as well,
  // which ignore them because their first words are no keywords there.
  s.file.rewind();
  // The reader lives for this one read, so type indexes start again at the first index each time.
  imagecraft::Reader reader;
  reader.debug_file_name = s.file_name;
  std::string_view raw;
  while (s.file.next_line(raw)) {
    const std::string text = trim_string(raw);
    if (!text.empty()) reader.lines.push_back(Line{s.file.line_number(), words_of(text)});
  }
  try {
    imagecraft::run_passes(reader);
  } catch (const imagecraft::FileRefused&) {
    close_file();
    fail(kImageCraftFileRefused);
  } catch (const imagecraft::LineFault& fault) {
    s.error_detail = "line " + std::to_string(fault.line_number) + " of " + s.file_name + ": " + fault.reason;
    fail(kImageCraftBadLine);
  }
}

}  // namespace

void test_imagecraft_file() { detail::run_module_routine(&test_file, kImageCraftUnknownError); }
void set_imagecraft_format_name() { dbinfo::set_load_format_name("ImageCraft(v1.1)"); }

// Works from the stored code and state alone, so it serves both as the last step of a failure and
// as the table's own error entry.
void report_imagecraft_error() {
  const ImageCraftState& s = state();
  std::string text;
  switch (dbinfo::get_load_error_code()) {
    case kImageCraftNoFile:
      text = "ERROR - Load file " + s.file_name + " does not exist.";
      break;
    case kImageCraftUnexpectedText:
      text = "ERROR - Unexpected text at line 1.";
      break;
    case kImageCraftNotVersion11:
      text = "ERROR - File is not ImageCraft debug file version 1.1.";
      break;
    case kImageCraftBadLine:
      text = "ERROR - Bad " + s.error_detail + ".";
      break;
    case kImageCraftUnknownError:
      text = "ERROR - An unknown error occurred while reading " + s.file_name + ".";
      break;
    default:
      text = "ERROR - Unknown";
      break;
  }
  dbinfo::set_load_error_text(text);
}

void read_imagecraft_object_block() {
  dbinfo::set_load_error_code(0);
  dbinfo::set_object_block_length(0);
}

void open_imagecraft_file() { detail::run_module_routine(&open_file, kImageCraftUnknownError); }

void close_imagecraft_file() { detail::run_module_close(&close_file); }

void read_imagecraft_debug_information() {
  detail::run_module_routine(&read_debug_information, kImageCraftUnknownError);
}

ShortStr255 describe_imagecraft_module() { return "ImageCraft(v1.1) | *.dbg"; }

// Designated initialisers must keep the order in which FormatModule declares its members.
FormatModule imagecraft_module() {
  return {.name = &set_imagecraft_format_name,
          .open = &open_imagecraft_file,
          .next_object_block = &read_imagecraft_object_block,
          .read_debug_information = &read_imagecraft_debug_information,
          .close = &close_imagecraft_file,
          .error_text = &report_imagecraft_error,
          .description = &describe_imagecraft_module,
          .recognise = &test_imagecraft_file};
}

}  // namespace kv::load
