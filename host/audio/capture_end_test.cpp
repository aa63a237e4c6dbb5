// How a capture that cannot go on reaches the error sink, with and without a
// stop asked for at the same moment.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "audio/pulse_capture_thread.h"

namespace vorn::audio {
namespace {

struct Ending {
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::string> reported;
  CaptureRequest request() {
    return {{SourceKind::system},
            std::nullopt,
            nullptr,
            [this](const AudioError& error) { reported.push_back(error.text()); },
            stop};
  }
};

TEST(CaptureEnd, ACaptureErrorReachesTheSinkEvenWhileStopping) {
  for (const bool stopping : {false, true}) {
    Ending ending;
    ending.stop->store(stopping);
    end_with_capture_error(ending.request(), AudioError{AudioErrorKind::device, "gone"});
    EXPECT_TRUE(ending.stop->load());
    EXPECT_EQ(ending.reported.size(), 1U) << "stopping " << stopping;
  }
}

TEST(CaptureEnd, GivingUpOnTheOutputIsReportedOnlyWithoutAStop) {
  for (const bool stopping : {false, true}) {
    Ending ending;
    ending.stop->store(stopping);
    end_without_output(ending.request());
    EXPECT_TRUE(ending.stop->load());
    EXPECT_EQ(ending.reported.size(), stopping ? 0U : 1U) << "stopping " << stopping;
  }
}

}  // namespace
}  // namespace vorn::audio
