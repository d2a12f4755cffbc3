/*
 * Collects two independent text traces in memory and writes each to its file only when it is
 * flushed. Opening a trace turns it on, and flushing writes its items, closes the file and turns
 * it off again, so later text is dropped until the next open. The first trace indents by routine
 * depth, which DebugTextRoutine keeps in step with the scopes; the second numbers its pieces
 * instead.
 */
#include "kv/dbinfo/debug_text.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "debug_text_exit.h"
#include "kv/kstring.h"
#include "kv/unit_state.h"

namespace kv::dbinfo {
namespace {

constexpr std::size_t kBlanksPerLevel = 5;
constexpr std::string_view kLineEnd = "\r\n";

struct TextTrace {
  bool on = false;
  std::uint16_t depth = 0;
  // The file writer has begun a line.
  bool partial = false;
  // Pieces wait here until the flush; nothing reaches the file before that.
  std::vector<std::string> items;
  std::ofstream file;
  std::uint32_t items_since_open = 0;
};

struct DebugTextState {
  TextTrace text;
  TextTrace debugint;
};

DebugTextState& state() {
  static UnitState<DebugTextState> s;
  detail::install_debug_text_exit();
  return *s;
}

std::string indentation(const TextTrace& trace) { return std::string(trace.depth * kBlanksPerLevel, ' '); }

// Ends the trace as well as writing it: the file is closed and the trace is off afterwards. For a
// trace that is already off, it only empties the list.
void flush_trace(TextTrace& trace) {
  for (const std::string& item : trace.items) {
    if (!trace.on) break;
    if (!trace.partial) {
      trace.file << indentation(trace);
      trace.partial = true;
    }
    trace.file << item;
  }
  trace.items.clear();
  trace.items.shrink_to_fit();
  if (trace.on) trace.file.close();
  trace.on = false;
}

// A trace that is on is flushed first.
bool open_trace(TextTrace& trace, std::string_view file_name) {
  trace.partial = false;
  if (trace.on) flush_trace(trace);
  trace.file.open(std::string(file_name), std::ios::binary | std::ios::trunc);
  // A file that can't be opened leaves the trace off, so the adding routines then do nothing.
  trace.on = trace.file.is_open();
  trace.depth = 0;
  trace.items_since_open = 0;
  return trace.on;
}

void add_item(TextTrace& trace, std::string item) {
  if (trace.on) trace.items.push_back(std::move(item));
}

std::string with_line_end(std::string_view text) { return std::string(text).append(kLineEnd); }

void add_debugint_piece(std::string_view text) {
  TextTrace& trace = state().debugint;
  if (!trace.on) return;
  ++trace.items_since_open;
  // Numbering starts again at 1 with each open, as the counter is raised before it is used.
  add_item(trace, "[" + hex_long(trace.items_since_open) + "]    " + std::string(text));
}

}  // namespace

bool debugtext_on() { return state().text.on; }

bool debugtext_open(std::string_view file_name) { return open_trace(state().text, file_name); }

void debugtext_add_line(std::string_view text) {
  TextTrace& trace = state().text;
  // The depth is read now, not at the flush, so the text keeps the nesting it was added at: depth
  // 2 gives 10 blanks.
  add_item(trace, indentation(trace) + std::string(text));
}

void debugtext_writeln(std::string_view text) {
  debugtext_add_line(with_line_end(text));
  state().text.partial = false;
}

// The name is written at the caller's depth, and only what follows is indented one level further.
void debugtext_enter(std::string_view routine_name) {
  TextTrace& trace = state().text;
  if (!trace.on) return;
  debugtext_writeln(routine_name);
  ++trace.depth;
}

void debugtext_leave() {
  TextTrace& trace = state().text;
  if (!trace.on) return;
  // The depth is unsigned, so a leave without its enter is reported in the trace instead of
  // wrapping the depth round.
  if (trace.depth > 0) {
    --trace.depth;
  } else {
    debugtext_writeln("DEBUGTEXT : error in keeping routine depth");
  }
}

void debugtext_flush() { flush_trace(state().text); }

bool debugtext2_on() { return state().debugint.on; }

bool debugtext2_open(std::string_view file_name) { return open_trace(state().debugint, file_name); }

void debugtext2_add_line(std::string_view text) { add_debugint_piece(text); }

void debugtext2_writeln(std::string_view text) {
  add_debugint_piece(with_line_end(text));
  state().debugint.partial = false;
}

void debugtext2_flush() { flush_trace(state().debugint); }

void finish_debug_texts() {
  debugtext_writeln("Done.");
  debugtext_flush();
  debugtext2_writeln("Done.");
  debugtext2_flush();
}

// Remembers whether the enter was made. A trace opened while the routine runs then gets no leave
// without an enter.
DebugTextRoutine::DebugTextRoutine(std::string_view routine_name) : entered_(debugtext_on()) {
  if (entered_) debugtext_enter(routine_name);
}

DebugTextRoutine::~DebugTextRoutine() {
  if (entered_) debugtext_leave();
}

}  // namespace kv::dbinfo
