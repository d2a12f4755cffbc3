// The debug-text trace: a diagnostic text log of the object-file readers and
// the record store, indented by routine depth (five blanks a level). Items
// are collected in memory and written to the file when the trace is flushed
// or the library exits; the file then closes and the trace is off. Only
// debugtext_open switches it on. Callers test debugtext_on() before they
// build a text.
//
// The DEBUGINT trace is a second trace of the same kind without routine
// depth; each of its items starts with "[" + the item's number since the
// open in eight hex digits + "]    ".
#pragma once

#include <string_view>

namespace kv::dbinfo {

bool debugtext_on();
// Flushes a trace that is on, then starts anew with the file created (or
// emptied). False, and the trace stays off, when the file cannot be created.
bool debugtext_open(std::string_view file_name);
// One open piece: the depth's indentation, then the text, no line end. Every
// piece carries the indentation of its own.
void debugtext_add_line(std::string_view text);
// The text and CR LF.
void debugtext_writeln(std::string_view text);
// The name as a line, then one level deeper.
void debugtext_enter(std::string_view routine_name);
// One level up; at depth 0 the line "DEBUGTEXT : error in keeping routine depth".
void debugtext_leave();
// Writes the items, closes the file, switches the trace off.
void debugtext_flush();

bool debugtext2_on();
bool debugtext2_open(std::string_view file_name);
void debugtext2_add_line(std::string_view text);
void debugtext2_writeln(std::string_view text);
void debugtext2_flush();

// What the library does at exit (it also runs by itself then): "Done." into
// both traces, then both are flushed.
void finish_debug_texts();

// Brackets a routine of the trace: enters at construction when the trace is
// on, leaves at the end.
class DebugTextRoutine {
 public:
  explicit DebugTextRoutine(std::string_view routine_name);
  ~DebugTextRoutine();
  DebugTextRoutine(const DebugTextRoutine&) = delete;
  DebugTextRoutine& operator=(const DebugTextRoutine&) = delete;

 private:
  bool entered_;
};

}  // namespace kv::dbinfo
