// Where the update tests cut an image's record text short, as a broken
// download or copy would: inside the first data record, at record
// boundaries, at 10, 50 and 90 % of the lines, inside the termination
// record, and before the last line feed, where nothing is lost.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "image_writer.h"

namespace probetest {

struct ImageCut {
  std::string name;
  std::size_t kept;  // bytes of the record text kept
  bool loses_nothing;
};

std::vector<ImageCut> image_cuts(const std::string& text);
// The stored image of `text`, then the file cut after the header and `kept` bytes.
bool write_cut_image(const std::string& path, const std::string& text, std::size_t kept, kvimage::Mode mode);

}  // namespace probetest
