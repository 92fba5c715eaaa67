// The packet block: pool, datagram form, client id, and the synchronous hand-over.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "protocol/packet/Exception.h"
#include "protocol/packet/ResponseWait.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebOutputStream.h"
#include "tests/packet/PacketTestSupport.h"

using namespace zebplus;
using detail::StreamAccess;
using detail::ZebPacket;
using packettest::Bytes;

// Takes ZebPacket blocks through the pool, the wire form and the datagram form, then tests how
// ZebInputStream waits for a reply. Blocks come from allocate or from a stream's extractPacket and
// go back through release, while liveBlocks counts those still out. For the waits, startWaiting
// ties a stream to a request, a wait or read calls block on the installed ResponseWait, and the
// fake one delivers a prepared reply. A stream destroyed while waiting goes through cancel
// instead. The installed object is global, so the fixture removes it after each test.
TEST(PacketPool, SmallBlocksAreRecycledUpToAHundred) {
  const long live = ZebPacket::liveBlocks();
  std::vector<ZebPacket*> blocks;
  for (int i = 0; i < 150; ++i) blocks.push_back(ZebPacket::allocate(i % 3 == 0 ? 0 : 128));
  EXPECT_EQ(ZebPacket::liveBlocks(), live + 150);
  for (ZebPacket* p : blocks) {
    EXPECT_EQ(p->allocated, 128);
    ZebPacket::release(p);
  }
  EXPECT_EQ(ZebPacket::liveBlocks(), live);
  // 150 releases fill the pool to its limit whatever it held before, so the count does not depend
  // on earlier tests. The other blocks are freed.
  EXPECT_EQ(ZebPacket::freeBlocks(), 100);

  ZebPacket* reused = ZebPacket::allocate(5);
  EXPECT_EQ(ZebPacket::freeBlocks(), 99);
  // A recycled block must look new: a stale length would expose old bytes, and a stale link would
  // tie it to another chain.
  EXPECT_EQ(reused->payloadLength, 0);
  EXPECT_EQ(reused->next, nullptr);
  ZebPacket* big = ZebPacket::allocate(129);
  EXPECT_EQ(big->allocated, 129);
  ZebPacket::release(big);
  EXPECT_EQ(ZebPacket::freeBlocks(), 99);  // odd sizes go back to the heap
  ZebPacket::release(reused);
}

TEST(PacketPool, ThreadsShareThePool) {
  const long live = ZebPacket::liveBlocks();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        ZebOutputStream out;
        out.writeHostId("worker");
        // extractPacket passes ownership to the caller, so the stream's destructor does not
        // release the block a second time.
        ZebPacket::release(out.extractPacket());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(ZebPacket::liveBlocks(), live);
}

TEST(PacketBlock, WireBytesSitRightBeforeThePayload) {
  ZebOutputStream out;
  out.writeULong(0x01020304);
  unsigned char* wire = out.getZebPacket(ZebHeader(0x11223344, 5));
  // The 20 bytes are 4 of TPKT and 16 of header. They share one block with the payload, so the
  // whole frame can be sent from a single pointer.
  EXPECT_EQ(wire + 20, out.getPayload());
  EXPECT_EQ(wire[20], 1);

  ZebPacket* p = out.extractPacket();
  p->orClientId(0x0102);
  // The client id follows 4 bytes of TPKT, 4 of command, the action and the sequence, hence offset
  // 10, high byte first.
  EXPECT_EQ(p->wire()[10], 0x01);
  EXPECT_EQ(p->wire()[11], 0x02);
  ZebPacket* copy = p->clone();
  EXPECT_EQ(Bytes(copy->wire(), copy->wire() + 24), Bytes(p->wire(), p->wire() + 24));
  ZebPacket::release(p);
  ZebPacket::release(copy);
}

TEST(PacketBlock, DatagramFormIsHeaderAndPayload) {
  ZebOutputStream out;
  out.writeUShort(0xCAFE);
  out.getZebPacket(ZebHeader(0x00320031, 0, 7, 0, 0x01020304, 9));
  const ZebPacket* sent = out.getPacket();
  ASSERT_EQ(sent->datagramLength(), 18);
  const Bytes datagram(sent->datagram(), sent->datagram() + sent->datagramLength());
  // In order: command, action, sequence 7, client id still 0, session id, number 9, payload length
  // 2, then the payload. The 4 TPKT bytes are left out, which gives 16 + 2 = 18.
  EXPECT_EQ(datagram,
            (Bytes{0x00, 0x32, 0x00, 0x31, 0, 7, 0, 0, 1, 2, 3, 4, 0, 9, 0, 2, 0xCA, 0xFE}));

  Bytes withFlag = datagram;
  withFlag[4] = 0x41;
  withFlag.insert(withFlag.end(), {0, 0, 0, 8});  // a host id that looks into a table
  ZebPacket* got = ZebPacket::fromDatagram(withFlag.data(), static_cast<int>(withFlag.size()));
  ASSERT_NE(got, nullptr);
  // A datagram has no separate table: all 22 - 16 = 6 bytes after the header count as payload,
  // even with flag 0x40 set.
  EXPECT_EQ(got->payloadLength, 6);
  EXPECT_EQ(got->valueTableLength(), 0);
  ZebInputStream in;
  StreamAccess::adopt(in, got);
  EXPECT_EQ(in.readUShort(), 0xCAFE);
  char s[8];
  // The flag turns the bytes 0, 0, 0, 8 into a table offset, and with a table of length 0 no
  // offset is valid.
  EXPECT_THROW(in.readHostId(s, sizeof s), BadParameterException*);
  EXPECT_EQ(ZebPacket::fromDatagram(withFlag.data(), 15), nullptr);
}

namespace {

// Plays the runtime's worker: hands a prepared reply to the waiting stream.
class FakeRuntime : public detail::ResponseWait {
 public:
  void block(ZebInputStream& s) override {
    ++blocked;
    // The exchange empties reply, so a packet is handed over once and then belongs to the stream.
    if (reply) StreamAccess::deliver(s, std::exchange(reply, nullptr));
  }
  void cancel(ZebInputStream& s) noexcept override {
    ++cancelled;
    StreamAccess::stopWaiting(s);
  }
  ZebPacket* reply = nullptr;
  int blocked = 0;
  int cancelled = 0;
};

struct WaitTest : ::testing::Test {
  void SetUp() override { detail::ResponseWait::install(&runtime); }
  // The installed pointer refers to a member of this fixture and must not outlive it.
  void TearDown() override { detail::ResponseWait::install(nullptr); }
  FakeRuntime runtime;
  ZebPacket* request = ZebPacket::allocate(0);
  // The request is released only with the fixture, after the streams local to the test body are
  // gone, because they refer to it without a copy.
  ~WaitTest() override { ZebPacket::release(request); }
};

}  // namespace

TEST_F(WaitTest, SynchronousWaitRaisesTheReplysError) {
  // Action 1 is a normal reply. Action 3 is an error with its code in the payload: 0x40 is raised
  // as itself, while 0xF0, which has no class, and an empty payload end as UnknownError.
  struct Case {
    Bytes frame;
    int thrown;  // 0: returns normally
  } cases[] = {
      {packettest::frame(1, {0, 1}), 0},
      {packettest::frame(3, {0x40}), 0x40},
      {packettest::frame(3, {0xF0, 0x12}), 0xFF},  // not widened here: UnknownError
      {packettest::frame(3, {0xF0}), 0xFF},
      {packettest::frame(3, {}), 0xFF},
      {packettest::frame(3, {0x20}, {0, 0, 0, 8, 1, 0, 0, 0}), 0x20},  // error with table flag
  };
  for (const Case& c : cases) {
    ZebInputStream response;
    StreamAccess::startWaiting(response, request);
    runtime.reply = packettest::receive(c.frame);
    if (c.thrown == 0) {
      EXPECT_NO_THROW(response.wait());
      EXPECT_EQ(response.readUShort(), 1);
    } else {
      try {
        response.wait();
        ADD_FAILURE() << "no exception for " << c.thrown;
      } catch (Exception* e) {
        EXPECT_EQ(e->getCode(), c.thrown);
      }
    }
    // The stream stops waiting whether wait returned or threw, so a later read does not block
    // again.
    EXPECT_EQ(StreamAccess::waitState(response), 0);
  }

  // A local time-out raises ResponseTimeout, also from a reader that finds the reply pending.
  ZebInputStream response;
  StreamAccess::startWaiting(response, request);
  ZebPacket* timeout = ZebPacket::allocate(0);
  timeout->makeLocalError(ResponseTimeout);
  runtime.reply = timeout;
  EXPECT_THROW(response.readOctet(), ResponseTimeoutException*);
  EXPECT_EQ(response.readOctet(), 0x01);  // the error packet stays readable
}

TEST_F(WaitTest, DestroyingAWaitingStreamUnlinksIt) {
  {
    ZebInputStream response;
    StreamAccess::startWaiting(response, request);
    EXPECT_EQ(StreamAccess::request(response), request);
  }
  // Leaving the inner scope destroyed the stream. Without the cancel call a runtime would keep a
  // pointer to a dead object.
  EXPECT_EQ(runtime.cancelled, 1);
  ZebInputStream idle;
  idle.wait();  // nothing pending: no block
  EXPECT_EQ(runtime.blocked, 0);
}

TEST(Wait, WithoutARuntimeAWaitCannotBlock) {
  ZebPacket* request = ZebPacket::allocate(0);
  ZebInputStream response;
  StreamAccess::startWaiting(response, request);
  EXPECT_THROW(response.wait(), WouldBlockException*);
  // The link is undone before the release so that the stream does not refer to a freed request.
  StreamAccess::stopWaiting(response);
  ZebPacket::release(request);
}
