// Joining fragments on receipt: what a connection hands on for each incoming packet.
#include <gtest/gtest.h>

#include "protocol/log/Logger.h"
#include "protocol/packet/FragmentJoiner.h"
#include "protocol/packet/PacketSplitter.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebOutputStream.h"
#include "tests/log/LogTestSupport.h"
#include "tests/packet/PacketTestSupport.h"

using namespace zebplus;
using detail::FragmentJoiner;
using detail::ZebPacket;
using packettest::Bytes;

namespace {

// Builds one packet as if it had just been received. The action byte is 0x81 while more fragments
// follow and 0x01 for the last or only one, so bit 0x80 alone tells the joiner whether to keep
// waiting.
ZebPacket* fragment(unsigned long command, const Bytes& payload, bool more) {
  return packettest::receive(packettest::frame(more ? 0x81 : 0x01, payload, {}, command));
}

}  // namespace

TEST(Fragments, SplitPacketsJoinBackToThePayload) {
  const long live = ZebPacket::liveBlocks();
  Bytes data(0xFFE0 * 2 + 100);
  // Mixing in the higher bits keeps the pattern from repeating every 256 bytes: offset 0 holds
  // 0x00, but offset 0xFFE0 holds 0xE0 ^ 0xFF = 0x1F. Fragments joined in the wrong order would
  // therefore show up in the comparison below.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i ^ (i >> 8));
  ZebOutputStream out(data.data(), static_cast<int>(data.size()));
  ZebPacket* chain = detail::PacketSplitter::build(out, ZebHeader(0x00AB0030, 1, 4, 0, 0, 0));

  FragmentJoiner joiner;
  ZebPacket* delivered = nullptr;
  while (chain) {
    // The link and the wire bytes have to be taken out before release(), after which the block may
    // no longer be read.
    ZebPacket* next = chain->next;
    // Re-frame as received: the transport sees TPKT, header and payload only.
    Bytes frame(chain->wire(), chain->wire() + chain->tpktLength());
    ZebPacket::release(chain);
    // Checked before each accept(), so only the last fragment of the chain may produce a packet.
    EXPECT_EQ(delivered, nullptr);
    delivered = joiner.accept(packettest::receive(frame));
    chain = next;
  }
  ASSERT_NE(delivered, nullptr);
  EXPECT_FALSE(joiner.pending());
  EXPECT_EQ(Bytes(delivered->payload(), delivered->payload() + delivered->payloadLength), data);
  const ZebHeader h = ZebHeader::fromPacket(*delivered);
  EXPECT_EQ(h.command, 0x00AB0030ul);
  EXPECT_EQ(h.action, 1);
  EXPECT_EQ(h.sequence, 4);
  EXPECT_EQ(h.errorCode, 0);
  EXPECT_EQ(delivered->actionByte(), 1);  // flag 0x80 cleared
  ZebPacket::release(delivered);
  EXPECT_EQ(ZebPacket::liveBlocks(), live);
}

TEST(Fragments, UnfragmentedPacketsPassStraightThrough) {
  FragmentJoiner joiner;
  ZebPacket* p = fragment(1, {1, 2}, false);
  // The same pointer comes back, not a copy, and the caller still has to release it.
  EXPECT_EQ(joiner.accept(p), p);
  ZebPacket::release(p);
}

TEST(Fragments, ForeignCommandWordGivesExtensionMismatch) {
  FragmentJoiner joiner;
  EXPECT_EQ(joiner.accept(fragment(0x00010030, {1, 2, 3}, true)), nullptr);
  EXPECT_EQ(joiner.accept(fragment(0x00010030, {4}, true)), nullptr);
  // The warning goes to the general log and, for a program that asks (lanvo-cli), to standard
  // error; standard output carries the program's results (JSON) and gets nothing.
  logtest::ScratchDir dir;
  // This logger outlives the test, so the echo and the directory set here are undone below;
  // otherwise later tests would go on writing to them.
  detail::Logger& log = detail::Logger::process();
  log.setDirectory(dir.str().c_str());
  log.setWarningEcho("lanvo-cli");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The capture has to be running already, because the warning is written during this call.
  ZebPacket* got = joiner.accept(fragment(0x00020030, {9, 9}, false));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "lanvo-cli: extensions-mismatch\n");
  log.setWarningEcho("");
  log.setDirectory(nullptr);  // closes the files
  std::string general;
  for (const auto& f : std::filesystem::recursive_directory_iterator(dir.path()))
    if (f.path().filename() == "127.1.1.1.log") general = logtest::readFile(f.path());
  EXPECT_NE(general.find("recv extensions-mismatch\n"), std::string::npos) << general;
  ASSERT_NE(got, nullptr);
  const ZebHeader h = ZebHeader::fromPacket(*got);
  EXPECT_EQ(h.command, 0x00020030ul);  // the new packet carries the error
  EXPECT_EQ(h.action, 0xFF);
  EXPECT_EQ(h.errorCode, 0x106);
  ZebPacket::release(got);
  EXPECT_FALSE(joiner.pending());

  // The next fragmented payload starts afresh.
  EXPECT_EQ(joiner.accept(fragment(7, {1}, true)), nullptr);
  ZebPacket* joined = joiner.accept(fragment(7, {2}, false));
  ASSERT_NE(joined, nullptr);
  // Exactly {1, 2} shows that neither the four bytes abandoned earlier nor the {9, 9} of the
  // mismatching packet leaked into the new payload.
  EXPECT_EQ(Bytes(joined->payload(), joined->payload() + joined->payloadLength), (Bytes{1, 2}));
  ZebPacket::release(joined);
}

TEST(Fragments, EndlessFragmentsStayBounded) {
  const long live = ZebPacket::liveBlocks();
  FragmentJoiner joiner;
  const Bytes chunk(0xFFE0, 0x5A);
  // The division rounds down, so one chunk more than the quotient already exceeds kMaxJoined; the
  // second extra one arrives when the limit has been passed.
  const int needed = FragmentJoiner::kMaxJoined / 0xFFE0 + 2;
  // Even past the limit accept() returns null: the error is held back until the fragment without
  // the 0x80 flag arrives.
  for (int i = 0; i < needed; ++i) EXPECT_EQ(joiner.accept(fragment(3, chunk, true)), nullptr);
  // At most one block may stay alive however many chunks came in, so the joiner must not queue the
  // packets it is given.
  EXPECT_LE(ZebPacket::liveBlocks(), live + 1);
  ZebPacket* last = joiner.accept(fragment(3, {1}, false));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->errorCode(), 0x106);
  ZebPacket::release(last);
  EXPECT_EQ(ZebPacket::liveBlocks(), live);

  // Dropping a partial packet on close frees it.
  joiner.accept(fragment(3, {1}, true));
  joiner.reset();
  EXPECT_EQ(ZebPacket::liveBlocks(), live);
}
