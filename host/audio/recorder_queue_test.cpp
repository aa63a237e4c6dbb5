/*
 * Exercises the bounded recorder queue through its two ends, using capacities of 1 to 4 so that
 * full and empty states are reached with a few messages. The first two tests run on one thread and
 * check refusal, order and draining after a close. The last two put a blocking call on a second
 * thread and release it from the other end, by a pop, a close or the receiver leaving. Their
 * results do not depend on whether that call had already begun to wait.
 */
#include "audio/recorder_queue.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace vorn::audio {
namespace {

RecorderMessage message(std::int16_t value, std::uint64_t dropped = 0) {
  return {{value}, dropped};
}

TEST(RecorderQueue, TryPushNeverWaitsAndSaysWhy) {
  auto [sender, receiver] = make_recorder_queue(2);
  auto first = message(1);
  auto second = message(2);
  auto third = message(3, 320);
  EXPECT_EQ(sender.try_push(first), PushOutcome::ok);
  EXPECT_EQ(sender.try_push(second), PushOutcome::ok);
  EXPECT_EQ(sender.try_push(third), PushOutcome::full);
  EXPECT_EQ(third.samples, std::vector<std::int16_t>{3})
      << "a refused message stays with the caller";
  // Popping frees one of the two slots, so the same third message, still intact after its refusal,
  // now fits.
  EXPECT_EQ(receiver.pop()->samples, std::vector<std::int16_t>{1});
  EXPECT_EQ(sender.try_push(third), PushOutcome::ok);
  { auto gone = std::move(receiver); }
  // Destroying the moved-to receiver above ran leave(), which discarded the messages still queued.
  // Both kinds of push test for that before they look at capacity, so the blocking one returns
  // too.
  auto fourth = message(4);
  EXPECT_EQ(sender.try_push(fourth), PushOutcome::receiver_gone);
  EXPECT_EQ(sender.push(message(5)), PushOutcome::receiver_gone);
}

TEST(RecorderQueue, ReceiverDrainsInOrderAfterClose) {
  auto [sender, receiver] = make_recorder_queue(4);
  // Three messages fit into four slots, so the blocking push returns although nobody is reading
  // yet.
  for (std::int16_t i = 0; i < 3; ++i) EXPECT_EQ(sender.push(message(i, i)), PushOutcome::ok);
  sender.close();
  for (std::int16_t i = 0; i < 3; ++i) {
    const auto got = receiver.pop();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->samples.front(), i);
    EXPECT_EQ(got->dropped, static_cast<std::uint64_t>(i));
  }
  EXPECT_FALSE(receiver.pop().has_value());
}

TEST(RecorderQueue, WaitingPushAndPopWakeEachOther) {
  auto [sender, receiver] = make_recorder_queue(1);
  ASSERT_EQ(sender.push(message(1)), PushOutcome::ok);
  // The queue is full: this push can only finish once the receiver takes one.
  auto pushed = std::async(std::launch::async, [&] { return sender.push(message(2)); });
  EXPECT_EQ(receiver.pop()->samples.front(), 1);
  // Waiting here guarantees that message 2 is queued before the next stage starts popping and
  // closing.
  EXPECT_EQ(pushed.get(), PushOutcome::ok);
  // An empty queue: this pop can only finish once the sender closes.
  auto popped = std::async(std::launch::async, [&] {
    std::vector<std::int16_t> seen;
    while (auto m = receiver.pop()) seen.push_back(m->samples.front());
    return seen;
  });
  sender.close();
  EXPECT_EQ(popped.get(), std::vector<std::int16_t>{2});
}

TEST(RecorderQueue, AReceiverThatLeavesReleasesAWaitingSender) {
  auto [sender, receiver] = make_recorder_queue(1);
  ASSERT_EQ(sender.push(message(1)), PushOutcome::ok);
  auto pushed = std::async(std::launch::async, [&] { return sender.push(message(2)); });
  { auto gone = std::move(receiver); }
  // The refusal comes from the receiver's flag: leave() also empties the queue, but the freed slot
  // must not make this push succeed.
  EXPECT_EQ(pushed.get(), PushOutcome::receiver_gone);
}

}  // namespace
}  // namespace vorn::audio
