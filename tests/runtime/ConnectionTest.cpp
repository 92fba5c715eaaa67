// The connection core: sequence numbers, time-outs and resets through the tick, failed
// connections, subscriptions and their events.
#include "protocol/connection/Connection.h"

#include <memory>
#include <vector>

#include "protocol/packet/ZebOutputStream.h"
#include "protocol/packet/ZebPacket.h"

#include "RequestHelpers.h"
#include "RuntimeFixture.h"

namespace {

using namespace runtime_test;
using zebplus::detail::Connection;
using zebplus::detail::LibraryLock;
using zebplus::detail::ZebPacket;

class ConnectionCore : public RuntimeTest {
 protected:
  // Returns the connection the runtime already has for this URL, or adds a new one that the
  // runtime then owns. It takes the library lock itself, and some callers hold that lock already,
  // so it relies on the same thread being able to take it again.
  Connection* make(const std::string& url) {
    std::lock_guard<LibraryLock> hold(rt().lock());
    if (Connection* c = rt().findConnection(url)) return c;
    return rt().addConnection(std::make_unique<Connection>(url));
  }
};

TEST_F(ConnectionCore, PendingRequestExpiresWithResponseTimeoutOnTheTick) {
  Connection* c = make("zebp://10.9.9.1");
  Outcome o;
  {
    std::lock_guard<LibraryLock> hold(rt().lock());
    c->submit(makeRequest(0x12340C30, c->allocateSequence(0x12340C30), 1000, &o));
    EXPECT_EQ(1, c->queuedCount());  // no link: it waits in the queue
  }
  tick();  // 1000 -> 400
  tick();  // 400 -> -200
  EXPECT_EQ(0, o.count);
  tick();  // time had run out before this tick
  ASSERT_EQ(1, o.count);
  EXPECT_EQ(0x101, o.errorCode);
  EXPECT_EQ(0xFF, o.action);
  EXPECT_EQ(0x12340C30u, o.command);
  EXPECT_EQ("zebp://10.9.9.1", o.source);
  std::lock_guard<LibraryLock> hold(rt().lock());
  EXPECT_EQ(0, c->queuedCount());
}

TEST_F(ConnectionCore, FragmentsOfAnExpiredRequestLeaveTheQueueWithIt) {
  Connection* c = make("zebp://10.9.9.6");
  Outcome big, next;
  // 2 * 65504 + 10 = 131018 bytes, ten more than two fragments of 0xFFE0 bytes hold, which makes a
  // third one necessary.
  std::vector<unsigned char> payload(2 * 0xFFE0 + 10, 0x5A);
  {
    std::lock_guard<LibraryLock> hold(rt().lock());
    zebplus::ZebOutputStream out;
    out.write(payload.data(), static_cast<int>(payload.size()));
    c->request(1000, 0x12340C30, 0, 1, &out, &onOutcome, &big, nullptr);
    c->submit(makeRequest(0x12340C30, c->allocateSequence(0x12340C30), 5000, &next));
    EXPECT_EQ(4, c->queuedCount());  // three fragments, then the next request
  }
  // Each tick takes off 600, so the third one finds the 1000 of the big request used up, while the
  // 5000 of the next request still has plenty left.
  for (int i = 0; i < 3; ++i) tick();
  ASSERT_EQ(1, big.count);  // one completion for the request, none for its fragments
  EXPECT_EQ(0x101, big.errorCode);
  EXPECT_EQ(0, next.count);
  std::lock_guard<LibraryLock> hold(rt().lock());
  EXPECT_EQ(1, c->queuedCount());
}

TEST_F(ConnectionCore, CloseResetsPendingRequestsAtTheNextTick) {
  Connection* c = make("zebp://10.9.9.2");
  Outcome o;
  {
    std::lock_guard<LibraryLock> hold(rt().lock());
    c->submit(makeRequest(0x12340C30, c->allocateSequence(0x12340C30), 60000, &o));
    // The state is set by hand because there is no server; close then has a registered connection
    // to take down.
    c->setState(Connection::kRegistered);
    c->close(Connection::kEventClosed, "Client disconnect");
    EXPECT_EQ(Connection::kIdle, c->state());
  }
  // With a time-out of 60000, a completion after a single tick can only come from the close, hence
  // 0x107 and not the time-out code 0x101.
  tick();
  ASSERT_EQ(1, o.count);
  EXPECT_EQ(0x107, o.errorCode);
}

TEST_F(ConnectionCore, FailedConnectionFailsRequestsAtOnce) {
  Outcome o;
  std::lock_guard<LibraryLock> hold(rt().lock());
  Connection& local = rt().localConnection();
  EXPECT_EQ(Connection::kFailed, local.state());
  EXPECT_EQ(&local, rt().findConnection("127.1.1.1"));
  local.submit(makeRequest(0x12340C30, 1, 5000, &o));
  ASSERT_EQ(1, o.count);  // delivered before submit returned
  EXPECT_EQ(0x104, o.errorCode);
}

TEST_F(ConnectionCore, SequenceStartsAtOneAndSkipsNumbersInUse) {
  Connection* c = make("zebp://10.9.9.3");
  std::lock_guard<LibraryLock> hold(rt().lock());
  EXPECT_EQ(1, c->allocateSequence(0x0A000C30));
  // Puts sequence 2 among the requests waiting for a reply without allocating it, so the counter
  // runs into it next.
  c->addSent(makeRequest(0x0A000C30, 2, 5000, nullptr));
  EXPECT_EQ(3, c->allocateSequence(0x0A000C30));  // 2 is still waiting for its reply
  Connection* other = make("zebp://10.9.9.4");
  // Each connection counts for itself, so a new one starts at 1 again.
  EXPECT_EQ(1, other->allocateSequence(0x0A000C30));
  // The counter runs on across commands: after 3, these 252 calls use up 4 to 255.
  for (int i = 0; i < 252; ++i) c->allocateSequence(0x0B000C30);
  EXPECT_EQ(0, c->allocateSequence(0x0B000C30));  // 256 wraps to 0
}

TEST_F(ConnectionCore, SubscriptionsChooseWhoHearsAnEvent) {
  Connection* c = make("zebp://10.9.9.5");
  Outcome all, filtered;
  std::lock_guard<LibraryLock> hold(rt().lock());
  // A null list with length 0 subscribes to everything, which shows as the single device code
  // 0xFFFF.
  c->registerMessageCallback(&onOutcome, &all, nullptr, 0);
  EXPECT_EQ(std::vector<std::uint16_t>{0xFFFF}, c->deviceCodes());
  EXPECT_EQ(1, c->handles());  // subscribers keep the connection
  // Only the first code matches an event posted below, so this subscriber hears one of the two.
  const unsigned long codes[] = {0x00110020, 0x12340000, 0x12340001};
  c->subscribeMessageCallback(&onOutcome, &filtered, codes, 3);
  c->postEvent(Connection::kEventClosed);
  c->postEvent(Connection::kEventConnectFailed);
  EXPECT_EQ(2, all.count);
  EXPECT_EQ(1, filtered.count);
  EXPECT_EQ(0x00110020u, filtered.command);
  EXPECT_EQ(2, filtered.action);

  c->unsubscribeMessageCallback(&all);
  // A device code is the upper half of a command: 0x00110020 gives 0x0011, and the two 0x1234
  // commands give one entry. 0xFF03 is present although no listed code asks for it.
  EXPECT_EQ((std::vector<std::uint16_t>{0xFF03, 0x0011, 0x1234}), c->deviceCodes());
  c->unsubscribeMessageCallback(&filtered);
  EXPECT_FALSE(c->hasSubscriptions());
  EXPECT_EQ(0, c->handles());
  c->postEvent(Connection::kEventClosed);
  EXPECT_EQ(2, all.count);
}

TEST_F(ConnectionCore, UnregisteringDropsRepliesOfTheContext) {
  Connection* c = make("zebp://10.9.9.6");
  Outcome gone, kept;
  {
    std::lock_guard<LibraryLock> hold(rt().lock());
    c->submit(makeRequest(0x12340C30, c->allocateSequence(0x12340C30), 1, &gone));
    c->submit(makeRequest(0x12340C30, c->allocateSequence(0x12340C30), 1, &kept));
  }
  // Both requests share the callback function, so the context pointer is what picks out the one to
  // drop.
  zebplus::System::unregisterCallback(&onOutcome, &gone);
  // A time-out of 1 is used up by the first tick, and the second one delivers the failure to the
  // context that is left.
  tick();
  tick();
  EXPECT_EQ(0, gone.count);
  EXPECT_EQ(1, kept.count);
}

// A device message as it arrives: 16-byte header with `action`, then a 4-byte payload.
ZebPacket* message(std::uint32_t command, unsigned char action, int sequence) {
  unsigned char d[20] = {};
  // The command goes out highest byte first: 0x12340020 becomes 12 34 00 20.
  for (int i = 0; i < 4; ++i) d[i] = static_cast<unsigned char>(command >> (24 - 8 * i));
  d[4] = action;
  d[5] = static_cast<unsigned char>(sequence);
  d[15] = 4;
  return ZebPacket::fromDatagram(d, sizeof d);
}

TEST_F(ConnectionCore, MessagesReachSubscribersWhateverTheFlagsOfTheirActionByte) {
  Connection* c = make("zebp://10.9.9.7");
  Outcome heard;
  std::lock_guard<LibraryLock> hold(rt().lock());
  c->registerMessageCallback(&onOutcome, &heard, nullptr, 0);
  c->receive(message(0x12340020, 0x02, 1));
  c->receive(message(0x12350020, 0x42, 2));  // carries a value table
  c->receive(message(0x12360020, 0x01, 3));  // a reply nobody waits for: not a message
  EXPECT_EQ(2, heard.count);
  EXPECT_EQ(0x12350020u, heard.command);
  // The second message came with 0x42; the subscriber sees 2, with the 0x40 flag taken off.
  EXPECT_EQ(2, heard.action);
  c->unsubscribeMessageCallback(&heard);
}

// A connection that records when it is asked to connect again.
class Reconnecting : public Connection {
 public:
  using Connection::Connection;
  int starts = 0;
  // Only counts the call and moves to kConnecting, so the test sees a reconnect begin without
  // opening a link.
  void startConnecting() override {
    ++starts;
    setState(kConnecting);
  }
};

// A subscriber that disconnects on the close event and sends a request at once.
struct Disconnector {
  Connection* connection = nullptr;
  Outcome request;
  int closedEvents = 0;
  static void onEvent(void* ctx, const zebplus::ZebHeader& h, zebplus::ZebInputStream&) {
    auto* self = static_cast<Disconnector*>(ctx);
    if (h.command != Connection::kEventClosed) return;
    if (++self->closedEvents > 3) return;  // keeps a re-entering close from overflowing the stack
    // The event arrives while the test's own close call still holds this lock, so taking it here
    // again needs a lock the same thread may re-enter.
    std::lock_guard<LibraryLock> hold(zebplus::detail::Runtime::instance().lock());
    self->connection->close(Connection::kEventClosed,
                            "Client disconnect");  // ZebClient::disconnect
    Connection* c = self->connection;
    // Submitting on the connection just closed is what must start it connecting again.
    c->submit(makeRequest(0x12340C30, c->allocateSequence(0x12340C30), 60000, &self->request));
  }
};

TEST_F(ConnectionCore, SubscriberDisconnectingOnTheCloseEventHearsItOnceAndItsRequestReconnects) {
  Reconnecting* c;
  Disconnector subscriber;
  {
    std::lock_guard<LibraryLock> hold(rt().lock());
    c = static_cast<Reconnecting*>(
        rt().addConnection(std::make_unique<Reconnecting>("zebp://10.9.9.8")));
    subscriber.connection = c;
    c->registerMessageCallback(&Disconnector::onEvent, &subscriber, nullptr, 0);
    c->setState(Connection::kRegistered);
    // The event runs inside this call: the subscriber closes again, which must not raise a second
    // event, then submits. When the outer close resumes it must leave the new kConnecting state
    // and the queued request alone.
    c->close(Connection::kEventClosed, "Server disconnect");
    EXPECT_EQ(1, subscriber.closedEvents);
    EXPECT_EQ(1, c->starts);
    EXPECT_EQ(Connection::kConnecting, c->state());
    EXPECT_EQ(1, c->queuedCount());
  }
  tick();
  EXPECT_EQ(0, subscriber.request.count);  // waiting for the new link, not reset with 0x107
  // The request is still queued and points at an Outcome on this stack frame, so its callback is
  // withdrawn before the frame ends.
  zebplus::System::unregisterCallback(&onOutcome, &subscriber.request);
  std::lock_guard<LibraryLock> hold(rt().lock());
  c->unsubscribeMessageCallback(&subscriber);
  c->setState(Connection::kIdle);  // no link is made here: leave it as found
}

}  // namespace
