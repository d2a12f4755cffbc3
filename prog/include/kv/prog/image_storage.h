// Where the image bytes that the host hands over go: the image store and its
// byte stream. The library's own store keeps nothing until the image storage
// is built and says so in the debug log when the image is closed.
#pragma once

#include <cstdint>

#include "kv/prog/seam.h"

namespace kv::prog {

class ImageStorage {
 public:
  virtual ~ImageStorage() = default;
  virtual void clear() = 0;
  virtual void add_byte(std::uint32_t address, std::uint8_t value) = 0;
  virtual void close() = 0;
};

ImageStorage& image_storage();
// nullptr: the library's own again. Returns the previous one (nullptr for the library's own).
ImageStorage* set_image_storage(ImageStorage* storage);

using ScopedImageStorage = ScopedSeam<ImageStorage, set_image_storage>;

}  // namespace kv::prog
