/*
 * Opens a PulseAudio context on a private main loop and turns the library's callback queries into
 * blocking calls. A query hands the library a callback and a pointer to a local on its own stack,
 * then await() runs the loop until the answer is in, the time is up or the connection is lost.
 * Callbacks run inside iterate(), on the calling thread, so the answers need no lock. Failures
 * come back as device errors.
 */
#include "audio/pulse_connection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>

#include <charconv>
#include <cstring>
#include <utility>

namespace vorn::audio {

namespace {

using Clock = std::chrono::steady_clock;

// A local server answers in milliseconds; a hung one must not hang capture.
constexpr auto kConnectTimeout = std::chrono::seconds(3);
constexpr auto kQueryTimeout = std::chrono::seconds(2);
// Limits how late a deadline is noticed: an unanswered query of 2 s ends after about 2.05 s at
// most. Traffic ends a step sooner.
constexpr auto kPollStep = std::chrono::milliseconds(50);

// The library hands out null for a missing text, and building a std::string from null is
// undefined.
std::string text_or_empty(const char* text) { return text != nullptr ? std::string(text) : ""; }

// The whole text has to be a number that fits: "1234" gives 1234, while "12a", an empty text and
// "4294967296" give nothing.
std::optional<std::uint32_t> process_id_of(const pa_proplist* properties) {
  const char* text = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID);
  if (text == nullptr) return std::nullopt;
  std::uint32_t pid = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, ec] = std::from_chars(text, end, pid);
  if (ec != std::errc{} || stop != end) return std::nullopt;
  return pid;
}

std::string property(const pa_proplist* properties, const char* key) {
  return text_or_empty(pa_proplist_gets(properties, key));
}

PulseSinkInput sink_input_of(const pa_sink_input_info& info) {
  std::string application = property(info.proplist, PA_PROP_APPLICATION_NAME);
  // An empty name counts as missing, so the binary's name steps in; if that is absent too, the
  // field stays empty.
  if (application.empty())
    application = property(info.proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
  std::string icon = property(info.proplist, PA_PROP_APPLICATION_ICON_NAME);
  if (icon.empty()) icon = property(info.proplist, PA_PROP_MEDIA_ICON_NAME);
  return {info.index,      info.sink,       process_id_of(info.proplist), std::move(application),
          std::move(icon), info.corked != 0};
}

PulseDevice device_of(const pa_sink_info& info) {
  return {info.index,
          text_or_empty(info.name),
          text_or_empty(info.description),
          info.sample_spec.rate,
          info.sample_spec.channels,
          text_or_empty(info.monitor_source_name),
          false};
}

// An ordinary source carries PA_INVALID_INDEX as its monitored sink; another value there marks it
// as a monitor.
PulseDevice device_of(const pa_source_info& info) {
  return {info.index,
          text_or_empty(info.name),
          text_or_empty(info.description),
          info.sample_spec.rate,
          info.sample_spec.channels,
          {},
          info.monitor_of_sink != PA_INVALID_INDEX};
}

// Collects the entries of a list query; `eol` > 0 ends it, < 0 is a failure.
template <typename Info>
struct ListAnswer {
  std::vector<PulseDevice> devices;
  bool failed = false;

  static void on_entry(pa_context*, const Info* info, int eol, void* self) {
    auto& answer = *static_cast<ListAnswer*>(self);
    // The operation ends as done even when the server answers with an error, so the failure is
    // kept here and has to be checked besides await()'s result.
    if (eol < 0) answer.failed = true;
    if (eol == 0 && info != nullptr) answer.devices.push_back(device_of(*info));
  }
};

AudioError device_error(std::string detail) {
  return AudioError{AudioErrorKind::device, std::move(detail)};
}

}  // namespace

void PulseConnection::LoopDeleter::operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }

void PulseConnection::ContextDeleter::operator()(pa_context* context) const {
  pa_context_disconnect(context);
  pa_context_unref(context);
}

PulseConnection::PulseConnection(std::unique_ptr<pa_mainloop, LoopDeleter> loop,
                                 std::unique_ptr<pa_context, ContextDeleter> context)
    : loop_(std::move(loop)), context_(std::move(context)) {}

PulseConnection::PulseConnection(PulseConnection&&) noexcept = default;
PulseConnection& PulseConnection::operator=(PulseConnection&&) noexcept = default;
// Members go in reverse order of declaration: the context first, then the loop whose API it was
// created on. Swapping the two fields would free the loop under a live context.
PulseConnection::~PulseConnection() = default;

AudioResult<PulseConnection> PulseConnection::connect() {
  std::unique_ptr<pa_mainloop, LoopDeleter> loop(pa_mainloop_new());
  if (!loop) return std::unexpected(device_error("cannot create the PulseAudio main loop"));
  std::unique_ptr<pa_context, ContextDeleter> context(
      pa_context_new(pa_mainloop_get_api(loop.get()), "vorn"));
  if (!context) return std::unexpected(device_error("cannot create a PulseAudio context"));
  PulseConnection connection(std::move(loop), std::move(context));
  pa_context* raw = connection.context();
  // With NOAUTOSPAWN a missing server is an error; none is started.
  if (pa_context_connect(raw, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return std::unexpected(device_error(connection.last_error()));
  }
  const auto deadline = Clock::now() + kConnectTimeout;
  while (true) {
    const pa_context_state_t state = pa_context_get_state(raw);
    // Ready is tested before the deadline, so a connection completed during the last step still
    // counts.
    if (state == PA_CONTEXT_READY) return connection;
    if (!PA_CONTEXT_IS_GOOD(state)) return std::unexpected(device_error(connection.last_error()));
    if (Clock::now() >= deadline) {
      return std::unexpected(device_error("PulseAudio server did not answer in time"));
    }
    connection.iterate(kPollStep);
  }
}

// Prepare, poll and dispatch have to run in this order. The loop takes microseconds as an int, so
// 50 ms becomes 50000; a negative value would wait without limit. A failed step just returns, and
// the waiting loops here end through their own state and deadline checks.
void PulseConnection::iterate(std::chrono::milliseconds timeout) {
  pa_mainloop* loop = loop_.get();
  const auto timeout_us = std::chrono::duration_cast<std::chrono::microseconds>(timeout);
  if (pa_mainloop_prepare(loop, static_cast<int>(timeout_us.count())) < 0) return;
  if (pa_mainloop_poll(loop) < 0) return;
  pa_mainloop_dispatch(loop);
}

std::string PulseConnection::last_error() const {
  return pa_strerror(pa_context_errno(context_.get()));
}

bool PulseConnection::alive() const {
  return pa_context_get_state(context_.get()) == PA_CONTEXT_READY;
}

// Takes over the operation and releases it. Null means the request could not be issued. The state
// is read again after the loop, so an answer from the last step counts. Done means the server
// replied, not that it granted the request.
bool PulseConnection::await(pa_operation* operation) {
  if (operation == nullptr) return false;
  const auto deadline = Clock::now() + kQueryTimeout;
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && alive() &&
         Clock::now() < deadline) {
    iterate(kPollStep);
  }
  const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
  // After a cancel the callback is no longer called. Without it a late answer would write through
  // a pointer to the query's local, which is gone by then.
  if (!done) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  return done;
}

AudioResult<PulseServerInfo> PulseConnection::server_info() {
  std::optional<PulseServerInfo> answer;
  auto on_info = [](pa_context*, const pa_server_info* info, void* self) {
    if (info == nullptr) return;
    *static_cast<std::optional<PulseServerInfo>*>(self) = PulseServerInfo{
        text_or_empty(info->default_sink_name), text_or_empty(info->default_source_name)};
  };
  // The answer is looked at after await() has run: a server that refused leaves it empty although
  // the operation is done.
  if (!await(pa_context_get_server_info(context(), on_info, &answer)) || !answer) {
    return std::unexpected(device_error(last_error()));
  }
  return *answer;
}

AudioResult<std::vector<PulseDevice>> PulseConnection::sinks() {
  ListAnswer<pa_sink_info> answer;
  // Entries received before a failure or time-out are discarded, so the caller gets the full list
  // or an error. A list without entries is a success.
  if (!await(
          pa_context_get_sink_info_list(context(), &ListAnswer<pa_sink_info>::on_entry, &answer)) ||
      answer.failed) {
    return std::unexpected(device_error(last_error()));
  }
  return std::move(answer.devices);
}

AudioResult<std::vector<PulseDevice>> PulseConnection::sources() {
  ListAnswer<pa_source_info> answer;
  if (!await(pa_context_get_source_info_list(context(), &ListAnswer<pa_source_info>::on_entry,
                                             &answer)) ||
      answer.failed) {
    return std::unexpected(device_error(last_error()));
  }
  return std::move(answer.devices);
}

namespace {

AudioResult<PulseDevice> single(bool answered, ListAnswer<pa_sink_info>& answer,
                                std::string missing) {
  // An unknown device leaves the list empty, so the failed flag is not needed here; a time-out
  // gets the same text.
  if (!answered || answer.devices.empty()) return std::unexpected(device_error(std::move(missing)));
  return std::move(answer.devices.front());
}

}  // namespace

AudioResult<PulseDevice> PulseConnection::sink_by_name(std::string_view name) {
  ListAnswer<pa_sink_info> answer;
  // A string_view need not end in a zero byte, so the C call gets a copy.
  const std::string key(name);
  const bool answered = await(pa_context_get_sink_info_by_name(
      context(), key.c_str(), &ListAnswer<pa_sink_info>::on_entry, &answer));
  return single(answered, answer, "no output device named " + key);
}

AudioResult<PulseDevice> PulseConnection::sink_by_index(std::uint32_t index) {
  ListAnswer<pa_sink_info> answer;
  const bool answered = await(pa_context_get_sink_info_by_index(
      context(), index, &ListAnswer<pa_sink_info>::on_entry, &answer));
  return single(answered, answer, "no output device with index " + std::to_string(index));
}

AudioResult<PulseDevice> PulseConnection::source_by_name(std::string_view name) {
  ListAnswer<pa_source_info> answer;
  const std::string key(name);
  const bool answered = await(pa_context_get_source_info_by_name(
      context(), key.c_str(), &ListAnswer<pa_source_info>::on_entry, &answer));
  if (!answered || answer.devices.empty()) {
    return std::unexpected(device_error("no input device named " + key));
  }
  return std::move(answer.devices.front());
}

AudioResult<std::vector<PulseSinkInput>> PulseConnection::sink_inputs() {
  struct Answer {
    std::vector<PulseSinkInput> inputs;
    bool failed = false;
  } answer;
  auto on_entry = [](pa_context*, const pa_sink_input_info* info, int eol, void* self) {
    auto& collected = *static_cast<Answer*>(self);
    if (eol < 0) collected.failed = true;
    if (eol != 0 || info == nullptr) return;
    // Paused streams and ones without a process id are kept, so leaving them out is up to the
    // caller.
    collected.inputs.push_back(sink_input_of(*info));
  };
  if (!await(pa_context_get_sink_input_info_list(context(), on_entry, &answer)) || answer.failed) {
    return std::unexpected(device_error(last_error()));
  }
  return std::move(answer.inputs);
}

}  // namespace vorn::audio
