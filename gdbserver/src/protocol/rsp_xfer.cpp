/*
 * Sends long documents, the target description and the memory map, to the debugger piece by piece.
 * Each request names an offset and a length in hex; window_reply cuts that part out, escapes it
 * and marks whether more follows. No position is kept between requests, so the client drives the
 * transfer by raising the offset.
 */
#include "kv/gdbserver/rsp_xfer.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>

#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/rsp_packet.h"
#include "kv/gdbserver/target_descriptions.h"
#include "kv/gdbserver/target_settings.h"

namespace kv::gdbserver {
namespace {

constexpr std::string_view kFeaturesPrefix = "qXfer:features:read:";
constexpr std::string_view kMemoryMapPrefix = "qXfer:memory-map:read::";
constexpr std::string_view kNoDocument = "E01";

struct Window {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

std::optional<Window> parse_window(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> offset = parse_hex_number(text.substr(0, comma));
  const std::optional<std::uint64_t> length = parse_hex_number(text.substr(comma + 1));
  if (!offset || !length) return std::nullopt;
  return Window{*offset, *length};
}

// A first letter 'm' means more follows and 'l' means this is the last part. With 5000 bytes,
// "0,1000" sends 4096 as 'm', and "1000,1000" sends the other 904 as 'l'. A malformed window ends
// the transfer with an empty 'l'.
std::string window_reply(std::string_view document, std::string_view request, std::string_view what) {
  const std::optional<Window> window = parse_window(request);
  if (!window) return "l";
  // An offset at or past the end gives an empty last part; substr would throw for one past the
  // end.
  const std::string_view rest = window->offset < document.size() ? document.substr(window->offset) : "";
  const std::string_view part = rest.substr(0, std::min<std::uint64_t>(window->length, rest.size()));
  const std::uint64_t sent = std::min<std::uint64_t>(window->offset, document.size()) + part.size();
  write_message(MessageLevel::command, "Sending target " + std::string(what) + " definition (" +
                                           std::to_string(sent) + "/" + std::to_string(document.size()) +
                                           " Bytes)");
  // The length counts document bytes before escaping, so the reply can be longer than asked, and
  // the client's next offset still fits the document.
  return (rest.size() > window->length ? "m" : "l") + escape_binary(part);
}

std::optional<std::string> file_text(const std::string& path) {
  // Binary mode keeps the bytes as stored, so offsets and sizes match the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Cores count from 1 and the tables from 0; with no valid core the first entry is used.
std::size_t core_index() {
  const std::int32_t core = current_core();
  return core < 1 ? 0 : static_cast<std::size_t>(core - 1);
}

}  // namespace

std::string document_window(std::string_view document, std::string_view offset_and_length) {
  return window_reply(document, offset_and_length, "register");
}

std::string read_target_description(std::string_view payload) {
  std::string_view request = payload.substr(std::min(payload.size(), kFeaturesPrefix.size()));
  // The name between the prefix and this colon is skipped: the current core alone selects the
  // text.
  const std::size_t colon = request.find(':');
  if (colon == std::string_view::npos) return "l";
  request.remove_prefix(colon + 1);
  const std::vector<std::string>& texts = target_description_texts();
  if (core_index() >= texts.size()) {
    write_message(MessageLevel::error, "No target description for core " + std::to_string(core_index() + 1));
    return std::string(kNoDocument);
  }
  return window_reply(texts[core_index()], request, "register");
}

std::string read_memory_map(std::string_view payload) {
  const std::string_view request = payload.substr(std::min(payload.size(), kMemoryMapPrefix.size()));
  const std::string& path = target_settings().memory_map_files[core_index()];
  // The file is read again for each window, so a change during a transfer would mix two contents.
  const std::optional<std::string> document = file_text(path);
  if (!document) {
    write_message(MessageLevel::error, "Memory map file " + path + " cannot be read");
    return std::string(kNoDocument);
  }
  return window_reply(*document, request, "memory");
}

}  // namespace kv::gdbserver
