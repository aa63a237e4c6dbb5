// Runs work on the GTK thread from any other thread and waits for its answer.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include <glib.h>

namespace vorn::shell {

template <typename T>
struct MainThreadCall {
  std::function<T()> work;
  std::promise<T> answer;
};

template <typename T>
gboolean run_main_thread_call(gpointer data) {
  auto* call = static_cast<MainThreadCall<T>*>(data);
  if constexpr (std::is_void_v<T>) {
    call->work();
    call->answer.set_value();
  } else {
    call->answer.set_value(call->work());
  }
  return G_SOURCE_REMOVE;
}

// nullopt when the GTK thread did not answer within `limit` (its loop ended).
template <typename T>
std::optional<T> on_main_thread(std::function<T()> work, std::chrono::milliseconds limit) {
  auto* call = new MainThreadCall<T>{std::move(work), {}};
  auto answer = call->answer.get_future();
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_main_thread_call<T>, call,
                             [](gpointer data) { delete static_cast<MainThreadCall<T>*>(data); });
  if (answer.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

}  // namespace vorn::shell
