// Block writes read back, downloads in pieces, the stored image, the memory
// card, the link test and the wait for idle, against the emulated programmer.
#include <gtest/gtest.h>

#include <numeric>

#include "kv/prog/link/sap_block_transfers.h"
#include "kv/testing/fake_clock.h"
#include "kv/time_base.h"
#include "sap_line_fixture.h"

namespace kvtest {
namespace {

using namespace kv::prog;

// The values wrap from 255 to 0. Pieces are 228 bytes long, so neighbouring pieces start with
// different values (0, 228, 200 for a start at 0), and a swapped or repeated piece shows up in a
// comparison.
Bytes counting(std::size_t n, std::uint8_t from = 0) {
  Bytes bytes(n);
  std::iota(bytes.begin(), bytes.end(), from);
  return bytes;
}

class SapBlockTransfersTest : public SapLineTest {
 protected:
  std::vector<kvemu::sap::DownloadPiece> pieces() { return model.command_set().pieces(); }
  // A change to this copy has no effect until it is passed to set_config().
  kvemu::sap::CommandSetConfig config;
};

TEST_P(SapBlockTransfersTest, BlockWritesAreReadBackAndCompared) {
  const Bytes data = counting(200, 7);
  // Four bytes are offered although the write answers with two, so the remaining 0xEE prove that
  // nothing is written past the answer.
  Bytes reply(4, 0xEE);
  EXPECT_TRUE(sap_write_block_strict(0x300, data, reply, true));
  EXPECT_EQ(model.flash(0x300, 200), data);
  EXPECT_EQ(reply, (Bytes{0, 0, 0xEE, 0xEE})) << "the two reply bytes of the write";
  const std::vector<Bytes> wire = received();
  ASSERT_EQ(wire.size(), 2u);
  // The header is 8 bytes: packet type, command, four address bytes and two length bytes, high
  // byte first. The read-back that follows repeats address and length under its own command.
  EXPECT_EQ(Bytes(wire[0].begin(), wire[0].begin() + 8), (Bytes{1, ':', 0, 0, 3, 0, 0, 200}));
  EXPECT_EQ(wire[1], (Bytes{1, ';', 0, 0, 3, 0, 0, 200}));

  // With a non-zero second reply byte the strict form reports failure, while the plain form still
  // succeeds and the data is in the flash.
  config.write_second_byte = 1;
  model.command_set().set_config(config);
  EXPECT_FALSE(sap_write_block_strict(0x300, data, {}, true));
  EXPECT_TRUE(sap_write_block(0x400, data, {}, true)) << "the plain form looks at the first byte only";
  EXPECT_EQ(model.flash(0x400, 200), data);
  EXPECT_FALSE(sap_write_block(0x1FFFF, data, {}, false)) << "beyond the programmer's memory";
}

TEST_P(SapBlockTransfersTest, ProgramPiecesStopAtTheFirstRefusal) {
  const Bytes data = counting(500);
  EXPECT_TRUE(sap_program_pieces(0x1000, data));
  EXPECT_EQ(model.flash(0x1000, 500), data);
  std::vector<std::size_t> sizes;
  // Taking off the 8 header bytes leaves the data of each piece: 228 + 228 + 44 = 500. Three
  // requests in all means that this routine does not read its pieces back.
  for (const Bytes& request : received()) sizes.push_back(request.size() - 8);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{228, 228, 44}));
  model.clear_requests();
  // The first piece ends at 0x1FFE3 and is accepted. The second would run to 0x200C7 and is
  // refused, and the 44 bytes that remain are not sent.
  EXPECT_FALSE(sap_program_pieces(0x1FF00, data)) << "the second piece lies beyond the memory";
  EXPECT_EQ(model.requests().size(), 2u);
}

TEST_P(SapBlockTransfersTest, AHundredKibDownloadArrivesInPiecesInOrder) {
  const Bytes image = counting(100 * 1024, 3);
  EXPECT_EQ(sap_download_at(0x00400000, image), 1);
  Bytes arrived;
  std::uint32_t next = 0x00400000;
  // Each piece must start where the one before ended, so a gap, an overlap or a wrong order stops
  // the test at the first bad piece.
  for (const auto& piece : pieces()) {
    ASSERT_EQ(piece.code, 0x21);
    ASSERT_EQ(piece.address, next);
    ASSERT_LE(piece.bytes.size(), kSapPieceBytes);
    arrived.insert(arrived.end(), piece.bytes.begin(), piece.bytes.end());
    next += static_cast<std::uint32_t>(piece.bytes.size());
  }
  EXPECT_EQ(arrived, image);
  // Rounded up: 102400 bytes make 449 full pieces and a last one of 28 bytes, 450 in all.
  EXPECT_EQ(pieces().size(), (image.size() + 227) / 228);
}

TEST_P(SapBlockTransfersTest, EachDownloadHasItsCodesAndTargets) {
  // The pauses run on a fake clock, so they take no real time and can be measured. It is declared
  // before the ScopedClock and therefore outlives its use.
  kv::testing::FakeClock clock(1'000'000);
  kv::ScopedClock use(clock);
  struct Case {
    const char* routine;
    std::function<std::uint8_t(const Bytes&)> download;
    std::uint8_t piece_code;
    std::uint32_t base;
    std::int64_t paused_us;
  };
  const Case cases[] = {
      {"sized", [](const Bytes& b) { return sap_download_sized_image(b); }, 0x09, kSizedImageArea, 0},
      {"given area", [](const Bytes& b) { return sap_download_to_given_area(b); }, 0x0D, 0x20000000, 0},
      {"fixed", [](const Bytes& b) { return sap_download_fixed_area(b); }, 0x0F, kFixedImageArea, 3000},
      {"to address", [](const Bytes& b) { return sap_download_to_address(0x1234, b); }, 0x10, 0x1234, 3000},
  };
  // Two whole pieces and one of a single byte; the sized form wants 240 bytes at least.
  const Bytes image = counting(457);
  // The model keeps the pieces of earlier cases, so each case looks only at the three behind this
  // index.
  std::size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    const std::int64_t slept = clock.slept();
    EXPECT_EQ(c.download(image), 1);
    const auto all = pieces();
    ASSERT_EQ(all.size(), seen + 3);
    EXPECT_EQ(all[seen].code, c.piece_code);
    EXPECT_EQ(all[seen].address, c.base);
    EXPECT_EQ(all[seen].bytes, Bytes(image.begin(), image.begin() + 228));
    EXPECT_EQ(all[seen + 1].address, c.base + 228);
    EXPECT_EQ(all[seen + 2].address, c.base + 456);
    // The last piece is byte 456 of the image, and 456 wraps to 200.
    EXPECT_EQ(all[seen + 2].bytes, Bytes{200});
    // The two slower forms pause for 3000 in total over three pieces; the other two do not pause.
    EXPECT_EQ(clock.slept() - slept, c.paused_us);
    seen = all.size();
  }
  EXPECT_EQ(model.command_set().announced_size(), 457u);

  model.clear_requests();
  // 239 is one byte below the minimum of the sized form. Like an empty image, it is refused before
  // anything goes out on the line.
  EXPECT_EQ(sap_download_sized_image(counting(239)), 0) << "shorter than a packet";
  EXPECT_EQ(sap_download_at(0, {}), 0);
  EXPECT_TRUE(model.requests().empty());
  config.given_area_base = 0;
  model.command_set().set_config(config);
  EXPECT_EQ(sap_download_to_given_area(image), 0);
  // This form first announces the size, 457 or 0x01C9, and gets the base address in return. A base
  // of 0 ends the download there.
  EXPECT_EQ(received(), (std::vector<Bytes>{{2, 0x0C, 0, 0, 1, 0xC9}})) << "no piece without a base";
}

TEST_P(SapBlockTransfersTest, ADownloadStopsAtTheFirstRefusedPiece) {
  // The refused address is the start of the third piece. Nine pieces would be needed for 2000
  // bytes; two are stored, the third is sent and refused, and the other six stay unsent.
  config.refuse_piece_at = 0x8000 + 2 * 228;
  model.command_set().set_config(config);
  EXPECT_EQ(sap_download_at(0x8000, counting(2000)), 0);
  EXPECT_EQ(pieces().size(), 2u);
  EXPECT_EQ(model.requests().size(), 3u) << "nothing after the refused piece";
}

TEST_P(SapBlockTransfersTest, TheStoredImageIsReadBlockByBlockAfterItsMarker) {
  const Bytes image = counting(1100, 9);
  model.command_set().store_image(image, std::string(kStoredImageMarker));
  Bytes out{0xAA};
  ASSERT_TRUE(sap_read_stored_image(out));
  // The stored form begins with a four-byte block count, high byte first, then the marker and the
  // image. The 0xAA in front shows that the routine appends to what the caller already has.
  Bytes expected{0xAA, 0, 0, 0, 3};
  expected.insert(expected.end(), kStoredImageMarker.begin(), kStoredImageMarker.end());
  expected.insert(expected.end(), image.begin(), image.end());
  // Whole blocks of 512 are read, so the rest of the third block comes back as 0xFF.
  expected.resize(1 + 3 * 512, 0xFF);
  EXPECT_EQ(out, expected);
  std::vector<std::uint32_t> addresses;
  for (const Bytes& request : received())
    addresses.push_back(request[2] << 24 | request[3] << 16 | request[4] << 8 | request[5]);
  EXPECT_EQ(addresses, (std::vector<std::uint32_t>{0, 0, 512, 1024}))
      << "block 0 read for the check, then again";

  model.command_set().store_image(image, "SOMETHING ELSE!!");
  Bytes untouched{0xAA};
  EXPECT_FALSE(sap_read_stored_image(untouched));
  // The marker is checked before anything is appended, so a failed read leaves the caller's bytes
  // as they were.
  EXPECT_EQ(untouched, Bytes{0xAA});
}

TEST_P(SapBlockTransfersTest, TheCardInformationIsDecodedFieldByField) {
  TCompactFlashInfo info{};
  EXPECT_EQ(sap_read_card_info(info), 1);
  EXPECT_EQ(info.status, 1);
  // The identification has a fixed width of 80 characters; the 13 of the name are followed by
  // blanks.
  EXPECT_EQ(std::string(info.identification.view()), "EMU CARD 512M" + std::string(80 - 13, ' '));
  EXPECT_EQ(info.value_82, 0x00100000u);
  EXPECT_EQ(info.value_86, 0x0200);
  config.card_status = 0;
  model.command_set().set_config(config);
  TCompactFlashInfo none{};
  // A value the card does not report, so it can only survive if the failed call leaves the field
  // alone.
  none.value_82 = 5;
  EXPECT_EQ(sap_read_card_info(none), 0);
  EXPECT_EQ(none.value_82, 5u) << "a card that did not answer fills nothing";
}

TEST_P(SapBlockTransfersTest, TheLinkTestStopsAtTheFirstDifference) {
  // The fault is in the last of the 1400 bytes, so it is found only if the echo is compared to its
  // end.
  config.echo_fault_at = 1399;
  model.command_set().set_config(config);
  sap_link_test();
  // The routine returns nothing; the number of echoes tells the outcome, 1 here against 1000 on a
  // good link.
  EXPECT_EQ(model.command_set().link_echoes(), 1);
  const std::vector<Bytes> wire = received();
  ASSERT_EQ(wire.size(), 1u);
  ASSERT_EQ(wire[0].size(), 2u + 1400);
  EXPECT_EQ(wire[0][1], 0x1B);
  // Each byte equals the low byte of its position in the packet: the first is 2, and the 255th
  // wraps to 0.
  for (std::size_t i = 1; i <= 1400; ++i) ASSERT_EQ(wire[0][1 + i], static_cast<std::uint8_t>(1 + i)) << i;
}

TEST_P(SapBlockTransfersTest, StartAndWaitPollsUntilTheProgrammerIsIdle) {
  kv::testing::FakeClock clock(1'000'000);
  kv::ScopedClock use(clock);
  EXPECT_EQ(sap_start_and_wait(), 0);
  // One start command, then four status polls; with four waits of 100'000 each, the time slept
  // matches one wait per poll.
  EXPECT_EQ(received(), (std::vector<Bytes>{{2, 0x25}, {2, 0x26}, {2, 0x26}, {2, 0x26}, {2, 0x26}}));
  EXPECT_EQ(clock.slept(), 4 * 100'000);
}

INSTANTIATE_TEST_SUITE_P(Lines, SapBlockTransfersTest, ::testing::Values(Line::ethernet, Line::serial),
                         line_name);

// A thousand echoes of 1400 bytes: on loopback, where they are quick.
TEST(SapLinkTest, AGoodLinkPassesAllThousandEchoes) {
  // There is no fixture here, so the shared state of the units is reset by hand before and after,
  // or an earlier test's open port or settings would carry over.
  kv::reset_all_units();
  kvemu::sap::ProgrammerModel model;
  kvemu::sap::UdpProgrammer udp(model);
  ASSERT_EQ(open_ethernet_programmer("127.0.0.1", udp.port()), 0);
  sap_link_test();
  EXPECT_EQ(model.command_set().link_echoes(), 1000);
  // The port is closed while the emulated programmer still exists, as udp and model are destroyed
  // only when the test ends.
  kv::sap::close_sap_port();
  kv::reset_all_units();
}

}  // namespace
}  // namespace kvtest
