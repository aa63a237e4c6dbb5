/*
 * Checks the queue's order, its bound and the two ways to wake a waiting pop(). The first two
 * tests run on one thread with a job ready before each pop(), as their stop source is never
 * triggered and an empty queue would block them for good.
 */
#include "recognition/decoder_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace vorn::recognition {
namespace {

std::vector<std::int16_t> samples(std::size_t count, std::int16_t value) {
  return std::vector<std::int16_t>(count, value);
}

TEST(DecoderQueue, MergesAdjacentAudioAndKeepsOrder) {
  DecoderQueue queue(1000);
  ASSERT_TRUE(queue.push_audio(samples(2, 1)));
  ASSERT_TRUE(queue.push_audio(samples(3, 2)));
  queue.push(FinalizeJob{});
  ASSERT_TRUE(queue.push_audio(samples(1, 3)));
  queue.push(EndJob{});
  std::stop_source never;
  const auto first = queue.pop(never.get_token());
  EXPECT_EQ(std::get<AudioJob>(*first).samples, (std::vector<std::int16_t>{1, 1, 2, 2, 2}));
  EXPECT_TRUE(std::holds_alternative<FinalizeJob>(*queue.pop(never.get_token())));
  EXPECT_EQ(std::get<AudioJob>(*queue.pop(never.get_token())).samples.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<EndJob>(*queue.pop(never.get_token())));
}

TEST(DecoderQueue, RefusesAudioPastTheBoundUntilTheDecoderCatchesUp) {
  DecoderQueue queue(10);
  EXPECT_TRUE(queue.push_audio(samples(8, 0)));
  // 8 + 3 = 11 passes the bound of 10; the refused block leaves the count at 8.
  EXPECT_FALSE(queue.push_audio(samples(3, 0)));
  std::stop_source never;
  ASSERT_TRUE(queue.pop(never.get_token()));
  EXPECT_TRUE(queue.push_audio(samples(10, 0)));
}

TEST(DecoderQueue, AbandonAndStopWakeAWaitingDecoder) {
  DecoderQueue abandoned(10);
  std::stop_source never;
  // Abandoning before or during the wait gives the same result, because the wait checks the flag
  // first.
  std::jthread waiter([&] { EXPECT_FALSE(abandoned.pop(never.get_token())); });
  abandoned.abandon();
  waiter.join();
  EXPECT_TRUE(abandoned.push_audio(samples(4, 0)));  // accepted and dropped
  EXPECT_FALSE(abandoned.pop(never.get_token()));

  DecoderQueue stopped(10);
  std::stop_source stop;
  std::jthread stopped_waiter([&] { EXPECT_FALSE(stopped.pop(stop.get_token())); });
  // The jthread joins at the end of the scope, before the stop source and queue it refers to are
  // destroyed.
  stop.request_stop();
}

}  // namespace
}  // namespace vorn::recognition
