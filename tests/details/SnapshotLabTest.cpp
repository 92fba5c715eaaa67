// The snapshot request as the main window and lanvo-cli send it, against zebsim: the reply's
// picture, and a context that is unregistered while its request is outstanding (the window closing)
// never hears of the request again, neither by reply nor by time-out. Run under AddressSanitizer
// this also shows that nothing touches the freed context.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/runtime/System.h"
#include "source/src/devices/DeviceCommands.h"
#include "source/src/devices/MacAddress.h"

namespace {

const lanvo::MacAddress kAnswers = lanvo::MacAddress::fromText("02-4c-56-00-02-01");
const lanvo::MacAddress kDeaf = lanvo::MacAddress::fromText("02-4c-56-00-02-02");

// What a request's owner keeps; freed right after it unregisters.
struct Owner {
  std::atomic<int> calls{0};
  std::atomic<int> bytes{-1};
  std::atomic<unsigned> action{0};
  std::atomic<int> imageBytes{-1};  // the JPEG image the reply holds, as the window reads it
};
std::atomic<int> allCalls{0};

void onReply(void* context, const zebplus::ZebHeader& header, zebplus::ZebInputStream& payload) {
  ++allCalls;
  auto* owner = static_cast<Owner*>(context);
  owner->action = header.action;
  const int length = payload.available();
  owner->bytes = length;
  owner->imageBytes = static_cast<int>(
      lanvo::snapshotImage({payload.skip(length), static_cast<std::size_t>(length)}).size());
  ++owner->calls;
}

void requestSnapshot(const lanvo::MacAddress& mac, Owner* owner, int timeoutMs = 5000) {
  lanvo::requestSnapshot(mac, timeoutMs, &onReply, owner);
}

bool waitFor(const std::atomic<int>& value, int wanted, int ms) {
  for (int waited = 0; waited < ms && value.load() < wanted; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return value.load() >= wanted;
}

TEST(SnapshotLab, ReplyCarriesTwelveBytesAndAPicture) {
  Owner owner;
  requestSnapshot(kAnswers, &owner);
  ASSERT_TRUE(waitFor(owner.calls, 1, 3000));
  EXPECT_EQ(owner.action, 1u);
  EXPECT_GT(owner.bytes.load(), 12 + 100) << "12 bytes, then a JPEG";
  EXPECT_EQ(owner.imageBytes.load(), owner.bytes.load() - 12);
  zebplus::System::unregisterCallback(&onReply, &owner);
}

TEST(SnapshotLab, UnregisteredOwnerHearsNothingMore) {
  // Outstanding until its time-out: the deaf device never answers.
  auto waiting = std::make_unique<Owner>();
  requestSnapshot(kDeaf, waiting.get(), 1500);
  // Its answer is on the way: the other device answers at once.
  auto answered = std::make_unique<Owner>();
  requestSnapshot(kAnswers, answered.get());
  zebplus::System::unregisterCallback(&onReply, waiting.get());
  zebplus::System::unregisterCallback(&onReply, answered.get());
  // The answer may have come in before; from now on nothing may come.
  const int before = allCalls.load();
  EXPECT_EQ(waiting->calls.load(), 0);
  waiting.reset();
  answered.reset();

  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  EXPECT_EQ(allCalls.load(), before);

  // The channel still works for an owner that stays.
  Owner later;
  requestSnapshot(kAnswers, &later);
  EXPECT_TRUE(waitFor(later.calls, 1, 3000));
  Owner timedOut;
  requestSnapshot(kDeaf, &timedOut, 1000);
  ASSERT_TRUE(waitFor(timedOut.calls, 1, 4000));
  EXPECT_LE(timedOut.bytes.load(), 12) << "a time-out carries no picture";
  EXPECT_EQ(timedOut.imageBytes.load(), 0);
  zebplus::System::unregisterCallback(&onReply, &later);
  zebplus::System::unregisterCallback(&onReply, &timedOut);
}

class Terminator : public testing::Environment {
 public:
  void TearDown() override { zebplus::System::terminate(); }
};
const testing::Environment* const terminator = testing::AddGlobalTestEnvironment(new Terminator);

}  // namespace
