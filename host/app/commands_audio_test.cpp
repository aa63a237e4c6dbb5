// The audio commands' answers as the page reads them, keys in their
// documented order (the capabilities are fixed by the platform, so no audio
// server is needed here).
#include <gtest/gtest.h>

#include "app/testing/bridge_harness.h"

namespace vorn {
namespace {

TEST(AudioCommands, CapabilitiesComeInTheirDocumentedOrder) {
  const testing::BridgeHarness bridge;
  const auto answer = bridge.client().invoke("audio_capabilities", "{}");
  EXPECT_EQ(answer.status, 200U);
  EXPECT_EQ(answer.body, R"({"systemLoopback":true,"processLoopback":true,"rawMicMode":false})");
}

}  // namespace
}  // namespace vorn
