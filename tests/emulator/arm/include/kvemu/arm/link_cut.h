// A link that goes away: after a number of transfers more (shift entries or
// block-command elements) the target stops answering. The command it stops
// in gets a reply cut short there, or none at all; every later command of
// the target gets none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kvemu::arm {

class LinkCut {
 public:
  enum class How : std::uint8_t { short_reply, no_reply };

  void after(std::size_t transfers, How how) {
    transfers_left_ = transfers;
    how_ = how;
  }
  // One transfer more; FALSE once the link is cut.
  bool answered() {
    if (cut_) return false;
    if (!transfers_left_) return true;
    if (*transfers_left_ == 0) {
      cut_ = true;
      return false;
    }
    --*transfers_left_;
    return true;
  }
  bool cut() const { return cut_; }
  // The link is back and stays.
  void mend() {
    transfers_left_.reset();
    cut_ = false;
  }
  // The reply of the command the link went away in.
  std::optional<std::vector<std::uint8_t>> reply(std::vector<std::uint8_t> partial) const {
    if (how_ == How::no_reply) return std::nullopt;
    return partial;
  }

 private:
  std::optional<std::size_t> transfers_left_;
  How how_ = How::no_reply;
  bool cut_ = false;
};

}  // namespace kvemu::arm
