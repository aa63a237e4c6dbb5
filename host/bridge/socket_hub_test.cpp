/*
 * Drives the hub and its channels against recording sockets and inspects the frames they kept. The
 * tests cover the numbering shared by JSON and binary messages, its order under concurrent
 * posting, and what happens once a socket is removed or destroyed.
 */
#include "bridge/socket_hub.h"
#include "bridge/testing/recording_socket.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vorn::bridge {
namespace {

using testing::RecordingSocket;

std::uint32_t u32_at(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  // Goes from the highest byte down, so 07 00 00 00 reads as 7; the cast prevents sign extension
  // of bytes above 0x7f.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

TEST(SocketHubTest, ChannelNumbersJsonAndBinaryMessagesInOneSequence) {
  SocketHub hub;
  auto socket = std::make_shared<RecordingSocket>();
  const std::string id = hub.add(socket);
  const auto channel = hub.channel(id, 7);
  ASSERT_NE(channel, nullptr);

  const std::uint8_t pcm[4] = {1, 2, 3, 4};
  EXPECT_TRUE(channel->post({{"level", 0.5}}));
  EXPECT_TRUE(channel->post_binary(pcm));

  const auto frames = socket->frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_FALSE(frames[0].first);
  EXPECT_EQ(
      nlohmann::json::parse(frames[0].second),
      nlohmann::json({{"type", "channel"}, {"id", 7}, {"seq", 0}, {"message", {{"level", 0.5}}}}));
  EXPECT_TRUE(frames[1].first);
  // Eight header bytes plus the four of `pcm`.
  ASSERT_EQ(frames[1].second.size(), 12u);
  EXPECT_EQ(u32_at(frames[1].second, 0), 7u);
  // The JSON message took 0, so the binary one carries 1.
  EXPECT_EQ(u32_at(frames[1].second, 4), 1u);
  EXPECT_EQ(frames[1].second.substr(8), std::string("\x01\x02\x03\x04", 4));
}

TEST(SocketHubTest, ConcurrentPostersKeepSequenceNumbersDenseAndOrdered) {
  SocketHub hub;
  auto socket = std::make_shared<RecordingSocket>();
  const auto channel = hub.channel(hub.add(socket), 1);
  std::vector<std::jthread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&] {
      // An empty payload leaves just the header, which is all this test reads.
      for (int i = 0; i < 250; ++i) channel->post_binary({});
    });
  }
  // Destroying a jthread joins it, so all 4 × 250 posts are done before the frames are read.
  posters.clear();
  const auto frames = socket->frames();
  ASSERT_EQ(frames.size(), 1000u);
  // A gap, a duplicate or two swapped frames would each break the match between position and
  // number.
  for (std::uint32_t i = 0; i < frames.size(); ++i) EXPECT_EQ(u32_at(frames[i].second, 4), i);
}

TEST(SocketHubTest, ClosedOrUnknownSocketsGetNoChannelAndNoEvents) {
  SocketHub hub;
  auto kept = std::make_shared<RecordingSocket>();
  auto gone = std::make_shared<RecordingSocket>();
  hub.add(kept);
  const std::string gone_id = hub.add(gone);
  // Taken while the socket is still registered, so the channel outlasts the removal.
  const auto orphan = hub.channel(gone_id, 1);
  hub.remove(gone_id);

  EXPECT_EQ(hub.channel(gone_id, 1), nullptr);
  EXPECT_EQ(hub.channel("s999", 1), nullptr);
  // Removal alone does not stop a channel, which holds its own weak reference; destroying the
  // socket makes the post fail.
  gone.reset();
  EXPECT_FALSE(orphan->post("late"));

  hub.emit("vorn:main-visible", true);
  const auto frames = kept->frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(frames[0].second),
            nlohmann::json({{"type", "event"}, {"name", "vorn:main-visible"}, {"payload", true}}));
}

}  // namespace
}  // namespace vorn::bridge
