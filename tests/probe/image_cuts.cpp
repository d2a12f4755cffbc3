/*
 * Lists places at which an S-record text can be cut short, and writes an image file that ends at
 * such a place. Offsets count bytes of the text, so the writer adds the size of the image header
 * before it truncates. The text needs its final line feed and enough lines for the cuts to differ.
 */
#include "image_cuts.h"

#include <unistd.h>

#include "kv/probe/image_file_format.h"

namespace probetest {

std::vector<ImageCut> image_cuts(const std::string& text) {
  std::vector<std::size_t> line_ends;  // one past each line feed
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    line_ends.push_back(at + 1);
  const std::size_t first_data = text.find("\nS", 0) + 1;
  // The end of the last line but one is where the last line starts.
  const std::size_t termination = line_ends.size() >= 2 ? line_ends[line_ends.size() - 2] : 0;
  // With 200 lines, 50 % is index 100, so 101 lines are kept.
  auto at_share = [&](std::size_t percent) { return line_ends[line_ends.size() * percent / 100]; };
  return {
      {"inside the first data record", first_data + 9, false},
      {"after the first data record", line_ends[1], false},
      {"the line before the termination record without its last digit", termination - 2, false},
      {"at 10 % of the lines", at_share(10), false},
      {"at 50 % of the lines", at_share(50), false},
      {"at 90 % of the lines", at_share(90), false},
      {"before the termination record", termination, false},
      {"inside the termination record", termination + 5, false},
      {"the termination record without its checksum", text.size() - 3, false},
      {"only the last line feed", text.size() - 1, true},
  };
}

bool write_cut_image(const std::string& path, const std::string& text, std::size_t kept, kvimage::Mode mode) {
  return kvimage::write_image(path, text, mode) &&
         truncate(path.c_str(), static_cast<off_t>(kv::probe::kImageHeaderSize + kept)) == 0;
}

}  // namespace probetest
