// In-process loads: every unit reset, a fake host whose output the test
// reads, a temporary folder for the input files, and the current core's
// database read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "record_writer.h"

namespace kv::load::testing {

// Address to byte, as the object records of the current core hold them.
using Image = std::map<std::uint32_t, std::uint8_t>;

// The image from its lowest to its highest address, holes as 0, as a binary
// image of the same data holds it.
Bytes flattened(const Image& image);

class LoadFixture : public ::testing::Test {
 protected:
  LoadFixture() { sandbox.host.install(); }

  std::string write(std::string_view name, std::string_view text) const {
    return files.write_file(name, text);
  }
  std::string write(std::string_view name, const Bytes& bytes) const;

  // Host output lines without their class character and line end.
  std::vector<std::string> output() const;
  bool output_has(std::string_view text) const;
  std::string output_text() const;

  static Image object_image();
  // The object records as (address, length) blocks, in their order.
  static std::vector<std::pair<std::uint32_t, std::size_t>> object_blocks();
  static Image image_of(std::uint32_t address, const Bytes& bytes);

  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir files;
};

}  // namespace kv::load::testing
