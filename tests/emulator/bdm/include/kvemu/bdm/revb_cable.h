// The parallel rev. B background-debug cable at the three registers of a PC
// parallel port (offset 0 data, 1 status, 2 control), as the PC reads and
// writes them, with a BdmTarget on its background-debug line.
//
// The cable watches the control register. A change of bit 0 is a strobe:
// with bit 1 high (control 7 and 6) it takes the data register as the next
// byte of a command and echoes the strobe on status bit 3 (bit 3 = NOT bit 0);
// with bit 1 low (5 and 4) the byte is the command's last, the cable carries
// the command out and only then echoes. Bit 1 rising again ends the command
// (bit 3 falls); the next rise of bit 0 brings the cable back to rest.
//
// A command's reply goes back as 16-bit words, bytes paired high first (a
// lone byte in the high half). From rest the cable shows the first nibble of
// a word on status bits 7..4 with bit 3 high; each fall and rise of bit 0
// moves on by one nibble, bit 3 low for a byte's second nibble. The four
// lines carry the byte's bits in the cable's wiring order (first 7, 5, 0, 3,
// then 6, 4, 1, 2), and the PC reads status line 7 inverted, as its port does.
//
// A command that starts with the escape byte 7 is the cable's own: 7, 4
// makes the next command a block of bytes written with WRITE_NEXT, 7, 5,
// count high, low reads count bytes with READ_NEXT (the PC sets HX to the
// address before the block); any other goes to the probe firmware given with
// attach_probe (the speed, SYNC and supply commands), or gets no reply.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "kvemu/bdm/bdm_probe.h"
#include "kvemu/bdm/bdm_target.h"

namespace kvemu::bdm {

class RevBCable {
 public:
  explicit RevBCable(BdmTarget& target) : target_(target) {}
  void attach_probe(BdmProbe& probe) { probe_ = &probe; }

  std::uint8_t read(std::uint8_t offset);
  void write(std::uint8_t offset, std::uint8_t value);

  // Faults: from now on the cable reacts to nothing and its lines keep their
  // state; the echo of the next command comes only after this many status
  // reads; the end of a command leaves the echo up.
  void set_stuck(bool stuck) { stuck_ = stuck; }
  void delay_next_echo(std::uint64_t status_reads) { echo_delay_ = status_reads; }
  void hold_echo_at_command_end(bool hold) { hold_echo_ = hold; }

  std::uint64_t status_reads() const { return status_reads_; }
  // The bytes of each command the cable received, whether the target took it or not.
  const std::vector<std::vector<std::uint8_t>>& commands() const { return commands_; }
  std::uint8_t control() const { return control_; }
  std::size_t pending_reply_words() const { return reply_words_.size(); }

  // The lines 7..4 that carry `byte` (as the cable drives them, before the
  // PC's inversion): the first and the second nibble.
  static std::uint8_t first_nibble(std::uint8_t byte);
  static std::uint8_t second_nibble(std::uint8_t byte);

 private:
  enum class Phase { rest, carrying_out, command_done, replying };
  void control_written(std::uint8_t value);
  void take_byte(bool last);
  void carry_out_command();
  void echo_command();
  void end_command();
  std::optional<std::vector<std::uint8_t>> carry_out(const std::vector<std::uint8_t>& command);
  std::optional<std::vector<std::uint8_t>> cable_command(const std::vector<std::uint8_t>& command);
  std::optional<std::vector<std::uint8_t>> write_block(const std::vector<std::uint8_t>& bytes);
  void show_nibble();
  void next_nibble();

  BdmTarget& target_;
  BdmProbe* probe_ = nullptr;
  bool block_follows_ = false;
  Phase phase_ = Phase::rest;
  std::uint8_t data_ = 0;
  std::uint8_t control_ = 7;
  bool handshake_ = false;
  std::uint8_t lines_ = 0;  // status lines 7..4 as driven
  std::vector<std::uint8_t> command_;
  std::vector<std::vector<std::uint8_t>> commands_;
  std::deque<std::uint16_t> reply_words_;
  int nibble_ = 0;  // 0..3 of the word at the front
  bool stuck_ = false;
  bool hold_echo_ = false;
  std::uint64_t echo_delay_ = 0;
  std::uint64_t echo_due_ = 0;
  std::uint64_t status_reads_ = 0;
};

}  // namespace kvemu::bdm
