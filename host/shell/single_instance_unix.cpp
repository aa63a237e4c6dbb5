/*
 * Decides by a file lock which start is first, and uses a Unix socket only to pass on the show
 * request. The start that gets the lock in claim() binds the socket and runs Listener::serve() on
 * a thread; one that is refused the lock runs tell_first() instead. That client writes kShow and
 * waits for one byte, which the listener sends after its callback has returned. The destructor
 * wakes the thread through a pipe and joins it before the descriptors close.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>

#include "core/signal_stack.h"
#include "core/unique_fd.h"
#include "shell/single_instance.h"

namespace vorn::shell {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kShow = "show\n";
constexpr int kConnectAttempts = 50;  // the first start may still be binding

fs::path lock_path(const fs::path& dir) { return dir / "instance.lock"; }
fs::path socket_path(const fs::path& dir) { return dir / "instance.sock"; }

std::optional<sockaddr_un> address_of(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for its ending NUL, which the + 1 below copies along; a longer path
  // gives nullopt instead of a truncated address.
  if (path.native().size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

// Only a process of the same user may hand over.
bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Retries only the connection, up to 50 times with a pause of 100 ms, so about 5 seconds in all.
// Once connected, the exchange is tried once and its result is final.
bool tell_first(const sockaddr_un& address) {
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.valid() &&
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      char answer = 0;
      return ::write(fd.get(), kShow.data(), kShow.size()) == static_cast<ssize_t>(kShow.size()) &&
             ::read(fd.get(), &answer, 1) == 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

struct SingleInstance::Listener {
  UniqueFd lock;
  UniqueFd socket;
  UniqueFd wake;  // written to end the accept loop
  UniqueFd wake_reader;
  std::function<void()> on_second_start;
  std::thread thread;

  void serve() {
    use_signal_stack();
    while (true) {
      std::array<pollfd, 2> watched = {{{socket.get(), POLLIN, 0}, {wake_reader.get(), POLLIN, 0}}};
      // After a signal both revents are still the 0 set above, so the loop goes round again;
      // another error ends the thread.
      if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;
      // Checked before the socket, so that shutdown wins over a waiting client.
      if (watched[1].revents != 0) return;
      if ((watched[0].revents & POLLIN) == 0) continue;
      const UniqueFd peer(::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!peer.valid() || !same_user(peer.get())) continue;
      char request[8] = {};
      if (::read(peer.get(), request, sizeof request) <= 0) continue;
      if (std::string_view(request).starts_with("show")) {
        on_second_start();
        (void)::write(peer.get(), "k", 1);
      }
    }
  }
};

SingleInstance::Claim SingleInstance::claim(const fs::path& data_dir,
                                            std::function<void()> on_second_start) {
  const auto address = address_of(socket_path(data_dir));
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  auto listener = std::make_unique<Listener>();
  // Close-on-exec keeps a child program from inheriting the descriptor, which would hold the lock
  // after this process ended.
  listener->lock = UniqueFd(
      ::open(lock_path(data_dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!listener->lock.valid() || !address) return {};
  if (::flock(listener->lock.get(), LOCK_EX | LOCK_NB) != 0) {
    // Another start holds the lock for as long as it lives: hand over.
    return {.handed_over = tell_first(*address), .guard = nullptr};
  }
  // A socket left by a start that crashed is ours to replace.
  ::unlink(address->sun_path);
  listener->socket = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener->socket.valid() ||
      ::bind(listener->socket.get(), reinterpret_cast<const sockaddr*>(&*address),
             sizeof *address) != 0 ||
      ::listen(listener->socket.get(), 4) != 0) {
    return {};
  }
  std::array<int, 2> pipe_ends{};
  if (::pipe2(pipe_ends.data(), O_CLOEXEC) != 0) return {};
  listener->wake_reader = UniqueFd(pipe_ends[0]);
  listener->wake = UniqueFd(pipe_ends[1]);
  // The callback and the descriptors must be in place before the thread starts, since serve()
  // reads them without a mutex. The raw pointer stays valid because moving the unique_ptr does not
  // move the Listener.
  listener->on_second_start = std::move(on_second_start);
  Listener* raw = listener.get();
  listener->thread = std::thread([raw] { raw->serve(); });
  return {.handed_over = false,
          .guard = std::unique_ptr<SingleInstance>(new SingleInstance(std::move(listener)))};
}

SingleInstance::SingleInstance(std::unique_ptr<Listener> listener)
    : listener_(std::move(listener)) {}

// Must not run on the listener's own thread, which it joins; a callback in progress is waited for.
SingleInstance::~SingleInstance() {
  (void)::write(listener_->wake.get(), "x", 1);
  if (listener_->thread.joinable()) listener_->thread.join();
}

}  // namespace vorn::shell
