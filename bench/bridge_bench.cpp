// Command bridge round trips, each reported as a ratio against the same
// server answering its static page in the same run. The page goes through the
// same connection handling (accept, parse, host check, answer) but skips the
// token check and dispatch, so the ratio is what a command adds over HTTP on
// loopback, and stays comparable between machines and loads.
//
// Both kinds are measured in the same benchmark, alternating, so that a
// neighbour process or a frequency change affects both alike. The Time column
// is the echo's mean (manual time); the counters are medians per call, and the
// ratio is of medians, because on a small machine shared with compilers one
// descheduled call outweighs thousands of others in a mean.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "app/testing/bridge_harness.h"
#include "bench_clients.h"
#include "bench_timing.h"

namespace {

using vorn::bench::ConnectionPool;
using vorn::bench::Expected;
using vorn::bench::KeepAliveClient;
using vorn::bench::Request;

// One bridge for the whole run: starting it is not what is measured.
vorn::testing::BridgeHarness& bridge() {
  static vorn::testing::BridgeHarness harness;
  return harness;
}

const Expected kPage{200, "<!doctype html><title>vorn</title>"};
const Expected kEcho{200, "1"};

Request echo_request() {
  return vorn::bench::invoke_request(bridge().port(), bridge().token(), "test_echo",
                                     R"({"value":1})");
}

using vorn::bench::median;
using vorn::bench::seconds;

// Samples are seconds per iteration of `calls_per_iteration` calls each.
void report(benchmark::State& state, std::vector<double> page_s, std::vector<double> echo_s,
            double calls_per_iteration) {
  const double page = median(std::move(page_s));
  const double echo = median(std::move(echo_s));
  state.counters["page_us"] = page * 1e6 / calls_per_iteration;
  state.counters["echo_us"] = echo * 1e6 / calls_per_iteration;
  state.counters["ratio_vs_page"] = echo / page;
}

// Catches the echo count drifting from what was sent: a benchmark that
// silently answered from somewhere else would produce a flattering ratio.
bool echo_count_matches(benchmark::State& state, int before, long long sent) {
  if (bridge().echo_calls() - before == sent) return true;
  state.SkipWithError("test_echo was not called once per request");
  return false;
}

// Times one page round and one echo round per iteration, alternating which
// goes first so that neither always follows the other, then checks the echo
// count and reports. A round is `calls_per_round` calls.
template <class PageRound, class EchoRound>
void measure_alternating(benchmark::State& state, PageRound&& page_round, EchoRound&& echo_round,
                         int calls_per_round) {
  const int echoes_before = bridge().echo_calls();
  std::vector<double> page_s;
  std::vector<double> echo_s;
  page_s.reserve(static_cast<std::size_t>(state.max_iterations));
  echo_s.reserve(static_cast<std::size_t>(state.max_iterations));
  bool page_first = true;
  for (auto _ : state) {
    if (page_first) page_s.push_back(seconds(page_round));
    const double echo_time = seconds(echo_round);
    if (!page_first) page_s.push_back(seconds(page_round));
    page_first = !page_first;
    echo_s.push_back(echo_time);
    state.SetIterationTime(echo_time);
  }
  const auto sent = static_cast<long long>(state.iterations()) * calls_per_round;
  if (!echo_count_matches(state, echoes_before, sent)) return;
  report(state, std::move(page_s), std::move(echo_s), calls_per_round);
}

// One client, one kept-alive connection, one request at a time: the latency
// of a single call when nothing else is going on.
void BM_KeepAlive(benchmark::State& state) {
  try {
    KeepAliveClient client(bridge().port());
    const Request page = vorn::bench::page_request(bridge().port());
    const Request echo = echo_request();
    // The first requests pay for allocations and cold caches on both ends.
    for (int i = 0; i < 200; ++i) {
      client.round_trip(page, kPage);
      client.round_trip(echo, kEcho);
    }
    measure_alternating(
        state, [&] { client.round_trip(page, kPage); }, [&] { client.round_trip(echo, kEcho); }, 1);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_KeepAlive)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);

// 1,000 round trips issued at once from one asynchronous client, waited for
// together; per call is the burst's wall time over 1,000.
//
// Connections are opened before timing and kept alive across bursts: a TCP
// handshake costs the same for page and echo and would pull the ratio towards
// 1, and 1,000 fresh connections per burst would pile up TIME_WAIT sockets.
// Two shapes are run (the argument is the connection count):
//   50 connections x 20 requests: close to how a browser page uses a bounded
//     set of kept-alive connections, while still keeping far more requests
//     in flight than the server has threads;
//   1,000 connections x 1 request: all 1,000 requests truly outstanding at
//     once, which also keeps 1,000 sessions open on the server.
constexpr int kBurstCalls = 1000;

void BM_Concurrent1000(benchmark::State& state) {
  try {
    const auto connections = static_cast<std::size_t>(state.range(0));
    const std::size_t per_connection = kBurstCalls / connections;
    ConnectionPool pool(bridge().port(), connections);
    const Request page = vorn::bench::page_request(bridge().port());
    const Request echo = echo_request();
    pool.burst(page, per_connection, kPage);
    pool.burst(echo, per_connection, kEcho);
    measure_alternating(
        state, [&] { pool.burst(page, per_connection, kPage); },
        [&] { pool.burst(echo, per_connection, kEcho); }, kBurstCalls);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_Concurrent1000)
    ->ArgName("conns")
    ->Arg(50)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
