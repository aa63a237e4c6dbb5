/*
 * Turns a capture source into a running record stream, and lists what can be captured. Opening
 * goes one way: connect, let choose() find the source name and format for the kind, build a
 * pipeline for that format, then start the stream on the same connection. A step that fails passes
 * its error up, and what was opened before it is released by its owner. The two list functions use
 * short-lived connections of their own, apart from a running capture.
 */
#include "audio/pulse_device.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace vorn::audio {

namespace {

// Carries the format the server reports for the device, so pipeline and stream are set up with the
// same rate and channel count. The sink input is set for process capture alone.
struct DeviceChoice {
  std::string source;
  std::uint32_t rate = 0;
  std::uint8_t channels = 0;
  std::optional<std::uint32_t> sink_input;
  std::string sink;  // loopback only
};

AudioResult<DeviceChoice> microphone(PulseConnection& connection,
                                     const std::optional<std::string>& device_id) {
  std::string name;
  if (device_id) {
    name = *device_id;
  } else {
    auto server = connection.server_info();
    if (!server) return std::unexpected(server.error());
    name = server->default_source;
  }
  // The default is looked up by name as well, since the server info used here holds no format. A
  // chosen device that is missing is an error; there is no fallback to the default.
  auto source = connection.source_by_name(name);
  if (!source) return std::unexpected(source.error());
  return DeviceChoice{source->name, source->rate, source->channels, std::nullopt, {}};
}

AudioResult<DeviceChoice> monitor_of(const PulseDevice& sink) {
  if (sink.monitor_source.empty()) {
    return audio_fail(AudioErrorKind::device, "output device has no monitor: " + sink.name);
  }
  // The sink's own name goes along so that the default-output watch can later compare it.
  return DeviceChoice{sink.monitor_source, sink.rate, sink.channels, std::nullopt, sink.name};
}

AudioResult<DeviceChoice> system_loopback(PulseConnection& connection,
                                          const std::optional<std::string>& device_id) {
  std::string name;
  if (device_id) {
    name = *device_id;
  } else {
    auto sink = default_sink_name(connection);
    if (!sink) return std::unexpected(sink.error());
    name = *sink;
  }
  auto sink = connection.sink_by_name(name);
  if (!sink) return std::unexpected(sink.error());
  return monitor_of(*sink);
}

AudioResult<DeviceChoice> process_loopback(PulseConnection& connection, std::uint32_t pid) {
  auto inputs = connection.sink_inputs();
  if (!inputs) return std::unexpected(inputs.error());
  // Takes the first stream the server lists for this process. Streams without a process id never
  // match, because an empty optional differs from one that holds a value. A paused stream does
  // match.
  const auto playing = std::ranges::find(*inputs, std::optional(pid), &PulseSinkInput::process_id);
  if (playing == inputs->end()) {
    return audio_fail(AudioErrorKind::device,
                      "process " + std::to_string(pid) + " plays no audio stream");
  }
  auto sink = connection.sink_by_index(playing->sink);
  if (!sink) return std::unexpected(sink.error());
  auto choice = monitor_of(*sink);
  // The monitor alone carries everything the sink plays; the stream's index narrows it to this
  // program.
  if (choice) choice->sink_input = playing->index;
  return choice;
}

AudioResult<DeviceChoice> choose(PulseConnection& connection, const CaptureSource& source,
                                 const std::optional<std::string>& device_id) {
  switch (source.kind) {
    case SourceKind::mic:
      return microphone(connection, device_id);
    case SourceKind::system:
      return system_loopback(connection, device_id);
    case SourceKind::process:
      return process_loopback(connection, source.process_id);
  }
  // Reached for a kind without a case above. The device id plays no part for a process, whose sink
  // follows from its stream.
  return audio_fail(AudioErrorKind::unsupported, "source not implemented yet");
}

}  // namespace

AudioResult<std::string> default_sink_name(PulseConnection& connection) {
  auto server = connection.server_info();
  if (!server) return std::unexpected(server.error());
  if (server->default_sink.empty()) {
    return audio_fail(AudioErrorKind::device, "no output device available");
  }
  return server->default_sink;
}

AudioResult<OpenedDevice> open_pulse_device(const CaptureSource& source,
                                            const std::optional<std::string>& device_id,
                                            bool watch_default) {
  auto connected = PulseConnection::connect();
  if (!connected) return std::unexpected(connected.error());
  // Moved to the heap before the stream is opened, because the stream keeps the address it is
  // given here.
  auto connection = std::make_unique<PulseConnection>(std::move(*connected));
  auto choice = choose(*connection, source, device_id);
  if (!choice) return std::unexpected(choice.error());
  auto pipeline = Pipeline::create(choice->rate, choice->channels);
  if (!pipeline) return std::unexpected(pipeline.error());
  auto stream = PulseRecordStream::open(
      *connection, {choice->source, choice->rate, choice->channels, choice->sink_input});
  if (!stream) return std::unexpected(stream.error());

  // Read once the stream is ready, so the time spent connecting, possibly seconds, is not counted.
  // The watch and the timeline start from the same moment.
  const auto now = std::chrono::steady_clock::now();
  OpenedDevice device{std::move(connection), std::move(*stream), std::move(*pipeline), choice->rate,
                      choice->channels};
  if (watch_default) {
    // Names the sink really opened. For a microphone this name would be empty, so the watch must
    // stay off there.
    device.watched_sink = choice->sink;
    device.last_check = now;
  }
  if (source.kind != SourceKind::mic) device.timeline.emplace(now);
  return device;
}

AudioResult<std::vector<DeviceEntry>> list_pulse_devices(SourceKind kind) {
  // A program is chosen by its process id, not from a device list.
  if (kind == SourceKind::process) {
    return audio_fail(AudioErrorKind::unsupported, "process sources have no device list");
  }
  auto connection = PulseConnection::connect();
  if (!connection) return std::unexpected(connection.error());
  auto server = connection->server_info();
  if (!server) return std::unexpected(server.error());
  const bool mic = kind == SourceKind::mic;
  auto devices = mic ? connection->sources() : connection->sinks();
  if (!devices) return std::unexpected(devices.error());
  // Refers into the server answer, which lives until the return. If the default source is itself a
  // monitor, it is skipped below and no entry is marked as the default.
  const std::string& default_name = mic ? server->default_source : server->default_sink;
  std::vector<DeviceEntry> entries;
  for (const PulseDevice& device : *devices) {
    // A sink's monitor is loopback, not a microphone.
    if (device.is_monitor) continue;
    entries.push_back({device.name, device.description, device.name == default_name});
  }
  return entries;
}

AudioResult<std::vector<ProgramEntry>> list_pulse_programs() {
  auto connection = PulseConnection::connect();
  if (!connection) return std::unexpected(connection.error());
  auto inputs = connection->sink_inputs();
  if (!inputs) return std::unexpected(inputs.error());
  const auto own = static_cast<std::uint32_t>(getpid());
  std::vector<ProgramEntry> programs;
  for (const PulseSinkInput& input : *inputs) {
    // Without a process id a stream cannot be asked for as "process:<pid>".
    if (input.corked || !input.process_id || *input.process_id == own) continue;
    // The first playing stream of a process supplies name and icon. Streams of processes 500, 500
    // and 700 give two entries; the second stream of 500 is passed over.
    if (std::ranges::find(programs, *input.process_id, &ProgramEntry::process_id) !=
        programs.end()) {
      continue;
    }
    // A stream without any name is still offered, under its process id as text.
    std::string name =
        input.application.empty() ? std::to_string(*input.process_id) : input.application;
    programs.push_back({*input.process_id, std::move(name), input.icon});
  }
  return programs;
}

}  // namespace vorn::audio
