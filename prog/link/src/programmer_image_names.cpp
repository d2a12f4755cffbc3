/*
 * Maps a programmer model number to four image names: a kernel, the same ens pattern twice, and an
 * en2 pattern. Models 0 and 1 have names of their own, 4 to 254 carry their number, 255 gives a
 * fixed bad name, and other values, negative ones included, give none.
 */
#include "kv/prog/link/programmer_image_names.h"

#include <string>

namespace kv::prog {
namespace {

constexpr std::int32_t kFirstNumberedModel = 4;
constexpr std::int32_t kBadProgrammerModel = 255;

probe::ProgrammerImageBaseNames names(const std::string& kernel, const std::string& stem) {
  const ShortStr<30> current(stem + "ens.???");
  return {ShortStr<30>(kernel), current, current, ShortStr<30>(stem + "en2.???")};
}

}  // namespace

std::optional<probe::ProgrammerImageBaseNames> programmer_image_names_for_model(std::int32_t model) {
  if (model == 0) return names("qorkernelen2", "halberdpro");
  if (model == 1) return names("vimkernelen2", "halberdmax");
  if (model == kBadProgrammerModel) {
    const ShortStr<30> bad("xxxbadxxx");
    return probe::ProgrammerImageBaseNames{bad, bad, bad, bad};
  }
  if (model >= kFirstNumberedModel && model < kBadProgrammerModel)
    return names("zadkernelen2", "halberdsap" + std::to_string(model));
  return std::nullopt;
}

}  // namespace kv::prog
