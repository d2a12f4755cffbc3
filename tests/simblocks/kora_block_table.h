// The arithmetic blocks as the block set defines them: each block's name,
// its widths, the data types of its input ports and of Out1, and the
// kora.h form its wrapper computes in each width.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sftest {

// A port value as the bytes of its data type.
using PortBytes = std::vector<unsigned char>;

// A kora.h form over port bytes, with its C signature's port types.
struct KoraForm {
  std::function<PortBytes(const std::vector<PortBytes>& operands)> apply;
  std::vector<int> operand_types;
  int result_type;
};

struct KoraBlock {
  std::string name;
  std::vector<int> widths;
  std::vector<int> inputs;  // In1, In2, ...
  int output;
  KoraForm form_w64;
  KoraForm form_w32;
  const KoraForm& form(int width) const { return width == 32 ? form_w32 : form_w64; }
};

const std::vector<KoraBlock>& kora_blocks();

}  // namespace sftest
