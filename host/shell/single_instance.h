// One running host per data folder: the first start holds a lock in the
// data folder and listens on a socket beside it; a later start finds the
// lock taken, asks the first to show its window, and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace vorn::shell {

class SingleInstance {
 public:
  struct Claim {
    bool handed_over = false;  // a first start was told to show itself: end
    std::unique_ptr<SingleInstance> guard;
  };

  // The first start gets a guard that calls `on_second_start` (on a thread of
  // its own) whenever another start of the same user hands over; a later
  // start gets handed_over once the first one was told. Without a usable
  // data folder, or when the first start does not answer, a start runs on
  // its own.
  static Claim claim(const std::filesystem::path& data_dir, std::function<void()> on_second_start);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  struct Listener;
  explicit SingleInstance(std::unique_ptr<Listener> listener);

  std::unique_ptr<Listener> listener_;
};

}  // namespace vorn::shell
