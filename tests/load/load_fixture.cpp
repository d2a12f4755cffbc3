/*
 * Moves test data in both directions: raw bytes go to a file in the temporary folder, and host
 * output and object records come back in a form that tests can compare. The database readers walk
 * the record list from its head and change nothing, so a test can call them repeatedly after a
 * load.
 */
#include "load_fixture.h"

#include <fstream>

#include "kv/dbinfo/per_core.h"

namespace kv::load::testing {

std::string LoadFixture::write(std::string_view name, const Bytes& bytes) const {
  const std::string path = files.file(name);
  // Binary mode keeps a byte 0x0A from being expanded to two bytes on Windows.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<std::string> LoadFixture::output() const {
  std::vector<std::string> result;
  for (std::string line : sandbox.host.output()) {
    // The class character goes first; line ends and zero bytes are then taken off the back. An
    // empty line stays in the result as an empty string.
    if (!line.empty()) line.erase(0, 1);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\0')) line.pop_back();
    result.push_back(line);
  }
  return result;
}

bool LoadFixture::output_has(std::string_view text) const {
  for (const std::string& line : output())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

std::string LoadFixture::output_text() const {
  std::string text;
  for (const std::string& line : output()) text += line + "\n";
  return text;
}

Image LoadFixture::object_image() {
  Image image;
  // Where records overlap, the later one wins in the map; object_blocks() still shows them apart.
  for (const dbinfo::binary_object_record* r = dbinfo::first_object_record(); r != nullptr; r = r->next)
    for (std::size_t i = 0; i < r->data.size(); ++i)
      image[r->address + static_cast<std::uint32_t>(i)] = r->data[i];
  return image;
}

std::vector<std::pair<std::uint32_t, std::size_t>> LoadFixture::object_blocks() {
  std::vector<std::pair<std::uint32_t, std::size_t>> blocks;
  for (const dbinfo::binary_object_record* r = dbinfo::first_object_record(); r != nullptr; r = r->next)
    blocks.emplace_back(r->address, r->data.size());
  return blocks;
}

Image LoadFixture::image_of(std::uint32_t address, const Bytes& bytes) {
  Image image;
  for (std::size_t i = 0; i < bytes.size(); ++i) image[address + static_cast<std::uint32_t>(i)] = bytes[i];
  return image;
}

Bytes flattened(const Image& image) {
  Bytes bytes;
  // An empty map has no first or last element to read below.
  if (image.empty()) return bytes;
  const std::uint32_t first = image.begin()->first;
  // Both ends count: bytes at 0x10 and 0x13 give 4 bytes, the middle two 0.
  bytes.assign(image.rbegin()->first - first + 1, 0);
  for (const auto& [address, value] : image) bytes[address - first] = value;
  return bytes;
}

}  // namespace kv::load::testing
