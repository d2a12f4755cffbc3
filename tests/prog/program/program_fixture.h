// A classic module over a memory target (flash_memory_target.h) for the
// program and erase commands: its layout, an image, and command lines run
// through the engine's handlers with the code they end with.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "flash_memory_target.h"
#include "kv/command_exception.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/command_language.h"
#include "kv/prog/command_table.h"
#include "kv/prog/object_image.h"
#include "kv/prog/program/program_commands.h"
#include "kv/prog/program/program_pipeline.h"
#include "kv/prog/session_state.h"
#include "kv/testing/shared_sandbox.h"

namespace prog_program_test {

using namespace kv::prog;
using namespace kv::prog::algo;
using kv::prog::program::programming_state;

// Sets up a module in the engine's global state, with routine numbers that the memory target
// carries out, and runs single command lines on it. A test calls configure, then add for its bytes
// and load_image to close the image, then run, and finally looks at the target and the printed
// lines. Configure discards the image and the target's contents, so it has to come before add.
constexpr std::uint32_t kBuffer = 0x20004000;

struct Layout {
  std::uint32_t base = 0x10000;
  std::uint32_t module_start = 0x0;
  std::uint32_t size = 0x4000;
  std::uint32_t buffer_size = 0x400;
  // Otherwise the block size less one: 0xFF means blocks of 0x100 bytes.
  std::int32_t block_mask = -1;  // none
  std::uint32_t boundary_mask = 0;
};

class ProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox.host.install();
    for (std::uint16_t command : {kPM, kPR, kPB, kPW, kBM, kBR, kEB, kEW, kEM, kEN, kER, kEO})
      set_command_active(command, true);
    configure(Layout{});
  }
  // The clean-up sits in the destructor, so it runs even when a derived TearDown does not call the
  // base one, and while the sandbox and the target still exist.
  ~ProgramFixture() override {
    object_image().reset();
    set_object_data_present(false);
    loaded_algorithm() = LoadedAlgorithm{};
    set_page_read_rules(PageReadRules{});
    programming_state() = program::ProgrammingState{};
    restore_default_commands();
  }

  void configure(const Layout& layout) {
    LoadedAlgorithm& a = loaded_algorithm();
    // Starts from an empty algorithm so that no option, such as a preserved range, survives from
    // an earlier layout.
    a = LoadedAlgorithm{};
    module_record& m = a.module;
    m.base_address = layout.base;
    m.module_start = layout.module_start;
    m.module_size = layout.size;
    m.buffer_address = kBuffer;
    m.buffer_size = layout.buffer_size;
    // Entry numbers count from 1, the table from 0.
    m.routine_table[kProgramBytesEntry - 1] = FlashMemoryTarget::kProgramRoutine;
    for (std::uint32_t entry : {kEraseModuleEntry, kEraseBytesEntry})
      m.routine_table[entry - 1] = FlashMemoryTarget::kEraseRoutine;
    m.routine_table[kBlankByteEntry - 1] = FlashMemoryTarget::kBlankCheckRoutine;
    // The mask applies to the whole module with an inclusive end: start 0 and size 0x4000 give 0
    // to 0x3FFF.
    if (layout.block_mask >= 0)
      a.options.blocking_masks.push_back(
          {layout.block_mask, layout.module_start, layout.module_start + layout.size - 1});
    // The option holds the complement, so 0x7FF is stored as 0xFFFFF800. The flag tells a given
    // mask from none.
    a.options.boundary_mask = ~layout.boundary_mask;
    a.options.boundary_mask_given = layout.boundary_mask != 0;
    PageReadRules rules;
    rules.module_start = layout.module_start;
    rules.module_size = layout.size;
    set_page_read_rules(rules);
    object_image().reset();
    image.clear();
    target.clear();
  }

  // Records the byte twice: in the engine's image for the command and in the map as the expected
  // value.
  void add(std::uint32_t user_address, std::uint8_t value) {
    object_image().add_byte(user_address, value);
    image[user_address] = value;
  }
  // PM stops with 5 when the data-present flag is not set, so a test that programs an image needs
  // this call.
  void load_image() {
    object_image().close();
    set_object_data_present(true);
  }

  // A command line as the parser sees it; the code it ended with (0 when it ran through).
  std::int32_t run(const std::string& line) {
    set_command_line_buffer(line);
    // The code outlasts a command, so without this a successful line could return the previous
    // failure.
    set_programming_error_code(0);
    clear_abort_requests();
    // A command that stops early throws, from parsing or from its handler. The exception is
    // dropped here because the code is read from the engine below.
    try {
      parse_command_line();
      program::program_command_handlers().run(current_command());
    } catch (const kv::CommandException&) {
    }
    return programming_error_code();
  }

  std::uint32_t module_address(std::uint32_t user) const {
    // Unsigned arithmetic wraps below the base: with base 0x10000 and module start 0, user address
    // 0xFFFF becomes 0xFFFFFFFF.
    return user - loaded_algorithm().module.base_address + loaded_algorithm().module.module_start;
  }

  // Searches everything printed since the output was last cleared, including earlier commands of
  // the test.
  bool shown(const std::string& text) const {
    for (const std::string& line : sandbox.host.output())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  kv::testing::SharedSandbox sandbox;
  FlashMemoryTarget target;
  // Declared after the target it refers to, so it is destroyed first.
  ScopedAlgorithmTarget use{target};
  std::map<std::uint32_t, std::uint8_t> image;
};

}  // namespace prog_program_test
