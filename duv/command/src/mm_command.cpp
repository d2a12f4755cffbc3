// MM, MEM and their .B, .W, .L forms: address [value ...]. With the address
// alone inside a macro file the values come from the file's next lines, one
// line a round: "." ends, "=" stays at the address, "^" goes back one item,
// a line without values skips one.
#include <string>
#include <vector>

#include "kv/command/argument.h"
#include "kv/command/command_parser.h"
#include "kv/command/macro_files.h"
#include "kv/command/memory_commands.h"
#include "kv/engine/memory_cache.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "memory_display.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMessageInvalidValue = 1;
constexpr std::uint32_t kMessageMemoryWhileRunning = 15;
constexpr std::string_view kTerminators = ".=^";

std::uint32_t item_size(std::int32_t command) {
  switch (command) {
    case kModifyWords:
      return 2;
    case kModifyLongs:
      return 4;
    default:
      return 1;
  }
}

class MemoryModification {
 public:
  MemoryModification(std::uint32_t address, std::uint32_t size) : address_(address), size_(size) {}

  std::uint32_t address() const { return address_; }
  void move(std::int64_t items) {
    address_ = static_cast<std::uint32_t>(address_ + static_cast<std::uint32_t>(items * size_)) &
               highest_target_address();
  }

  // ">address=contents>" and the line read, as the user would have typed it.
  void show_round(std::string_view line) const {
    write_status_text(">" + address_text(address_) + "=");
    std::string contents;
    for (std::uint32_t i = 0; i < size_; ++i)
      contents += format_memory_byte(engine::getmem_prim((address_ + i) & highest_target_address())).str();
    write_status_text(contents);
    write_status_text(">");
    write_status_line("\x01" + std::string(line));
  }

  // Writes the values of words[first...]; TRUE when a word was a terminator alone.
  bool write_values(std::vector<std::string> words, std::size_t first) {
    bool terminator_alone = false;
    bool valid = true;
    for (std::size_t k = first; valid && k < words.size(); ++k) {
      cut_at_terminator(words, k, terminator_alone);
      valid = write_value(words[k]);
      move(1);
    }
    return terminator_alone;
  }

 private:
  // A terminator inside a longer word ends the values after that word.
  static void cut_at_terminator(std::vector<std::string>& words, std::size_t k, bool& terminator_alone) {
    for (std::size_t j = k; j < words.size(); ++j) {
      std::string& w = words[j];
      if (w.find_first_of(kTerminators) == std::string::npos) continue;
      if (w.size() > 1) {
        for (char& c : w)
          if (kTerminators.find(c) != std::string_view::npos) c = ' ';
      }
      if (j + 1 < words.size()) {
        words.resize(j + 1);
        status_blank_line();
        write_status_line("Parameters ignored after terminator");
      }
      if (w.size() == 1 && words.size() > 1) terminator_alone = true;
    }
  }

  // FALSE when the word is no value, which ends the line's values.
  bool write_value(const std::string& word_text) {
    evaluate_argument_text(word_text);
    if (argument_error()) {
      if (word_text != ".") engine::show_message(kMessageInvalidValue);
      return false;
    }
    const std::uint32_t value = argument_value();
    if (size_ == 1 && value <= 0xFF)
      engine::cached_write_byte(address_, static_cast<std::uint8_t>(value));
    else if (size_ == 2 && value <= 0xFFFF)
      engine::cached_write_word(address_, static_cast<std::uint16_t>(value));
    else if (size_ == 4)
      engine::cached_write_long(address_, value);
    else
      engine::show_message(kMessageInvalidValue);
    return true;
  }

  std::uint32_t address_;
  std::uint32_t size_;
};

std::vector<std::string> parsed_words() {
  std::vector<std::string> words;
  for (std::int32_t n = 1; n <= word_count(); ++n) words.emplace_back(word(n));
  return words;
}

bool contains(std::string_view line, char c) { return line.find(c) != std::string_view::npos; }

// The rounds of the interactive mode, until ".", or the end of the macro file it runs in.
void modify_from_macro_lines(MemoryModification& modification) {
  const std::int32_t level = macro_level();
  for (;;) {
    const std::string line = read_macro_line();
    parse_command(line, line);
    modification.show_round(line);
    const bool terminator_alone = modification.write_values(parsed_words(), 0);
    set_argument_error(false);
    if (macro_level() < level || !gui_status().macro_running()) return;
    if (word_count() == 0) modification.move(1);
    const std::int64_t also_alone = terminator_alone ? 1 : 0;
    if (contains(line, '='))
      modification.move(-1 - also_alone);
    else if (contains(line, '^'))
      modification.move(-2 - also_alone);
    else if (contains(line, '.'))
      return;
  }
}

}  // namespace

void mm_command(std::int32_t command) {
  if (engine::run_in_progress()) return engine::show_message(kMessageMemoryWhileRunning);
  const std::uint32_t size = item_size(command);
  if (argument_error()) return engine::show_message(kMessageInvalidValue);
  limit_argument_to_address(highest_target_address());
  MemoryModification modification(argument_value(), size);
  const bool in_macro = gui_status().macro_running();
  if (word_count() < 3 && !in_macro)
    return write_status_line("Error : Please specify parameters. Syntax is  MM  ADDRESS  VALUE");
  if (in_macro && word_count() == 2) {
    modify_from_macro_lines(modification);
  } else {
    modification.write_values(parsed_words(), 2);
    set_argument_error(false);
  }
  engine::request_refresh();
}

}  // namespace kv::command
