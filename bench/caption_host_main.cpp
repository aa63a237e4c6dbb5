// The real host with the real page, plus a script that streams captions into
// the page's captions store, for the caption view's cost in
// caption_view_bench.ts. The script loads the lecture the benchmark wrote
// (VORN_BENCH_LECTURE, a JSON array of caption lines) and then sends
// VORN_BENCH_RATE updates a second, as with translation on: partials with
// their live translation, commits, and the translations of committed lines. It logs
// "bench.feed lines=<n> updates=<n>" every second.
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/embedded_assets.h"
#include "app/run.h"
#include "core/log.h"
#include "core/whole_file.h"

namespace {

// A classic script before the page's module runs first: it asks for the
// page's test hooks while the token is still in the address.
constexpr std::string_view kFeedTag = R"(<script src="/bench-feed.js"></script>)";

// Reads the token from the hash, then polls every 50 ms until the page's hooks exist, fetches the
// lecture and rate, and starts the feed. Each tick first delivers the translations that are due,
// then either shows one more word or commits the finished sentence. At rate 5, a ten-word sentence
// takes ten partial ticks and one commit tick, 2.2 s, and its translation follows on the first
// tick at least 1000 ms after the commit. Lines whose translation is null are displayed but not
// replayed, and the sentences repeat from the start when they run out.
constexpr std::string_view kFeed = R"(
(() => {
  const query = new URLSearchParams(location.search);
  if (query.has('window')) return;
  const token = new URLSearchParams(location.hash.slice(1)).get('t');
  if (!query.has('testHooks')) history.replaceState(null, '', '/?testHooks' + location.hash);
  const call = (command, args) => fetch('/invoke/' + command, {
    method: 'POST',
    headers: { 'x-vorn-token': token, 'content-type': 'application/json' },
    body: JSON.stringify(args),
  });
  const log = (message) => call('log_write', { level: 'info', message });

  const feed = (hooks, lecture, rate) => {
    hooks.captions.setState({ lines: lecture });
    hooks.captions.getState().setLiveTranslationExpected(true);
    hooks.session.setState({ state: 'live' });
    const captions = () => hooks.captions.getState();
    const sentences = lecture.filter((line) => line.translation !== null);
    let updates = 0;
    let sentence = 0;
    let words = 0;
    const pending = [];
    setInterval(() => {
      updates += 1;
      const now = Date.now();
      const { source, translation } = sentences[sentence % sentences.length];
      const spoken = source.split(' ');
      while (pending.length > 0 && pending[0].at <= now) {
        const done = pending.shift();
        captions().setTranslation(done.id, done.text);
      }
      if (words < spoken.length) {
        words += 1;
        const text = spoken.slice(0, words).join(' ');
        captions().setLive(text, now);
        const shown = Math.round((translation.length * words) / spoken.length);
        captions().setLiveTranslation(text, translation.slice(0, shown));
        return;
      }
      const id = 'bench-' + sentence;
      captions().commit({ id, startMs: now, wallMs: now, source, translation: null,
                          expectTranslation: true, paragraphStart: sentence % 7 === 0,
                          speaker: String(1 + (sentence % 3)) });
      pending.push({ id, text: translation, at: now + 1000 });
      sentence += 1;
      words = 0;
    }, 1000 / rate);
    setInterval(() => log('bench.feed lines=' + captions().lines.length + ' updates=' + updates), 1000);
  };

  const waiting = setInterval(() => {
    if (window.vornLive === undefined) return;
    clearInterval(waiting);
    Promise.all([fetch('/bench-lecture.json').then((answer) => answer.json()),
                 fetch('/bench-rate').then((answer) => answer.json())])
      .then(([lecture, rate]) => feed(window.vornLive, lecture, rate))
      .catch((error) => log('bench.feed_failed ' + error));
  }, 50);
})();
)";

// 64 MiB, or 67,108,864 bytes.
constexpr std::uintmax_t kLectureLimit = 64U << 20U;

// Lays the feed's script and data over the embedded page. The strings are filled in the
// constructor and not changed afterwards, so the pointers that find() hands out into them hold for
// as long as this object lives.
class FeedingPage final : public vorn::bridge::AssetSource {
 public:
  FeedingPage(std::string lecture, std::string rate)
      : lecture_(std::move(lecture)), rate_(std::move(rate)) {
    const auto index = page_.find("/index.html");
    // On either early return index_ stays empty, and find() then answers "/" with zero bytes.
    if (!index) return;
    const std::string_view html(reinterpret_cast<const char*>(index->bytes.data()),
                                index->bytes.size());
    // The tag goes in front of the first script, whatever its kind: <head><script type="module">
    // becomes <head>, the feed's tag, then the module. Everything before and after is kept byte
    // for byte.
    const auto head = html.find("<script");
    if (head == std::string_view::npos) return;
    index_ =
        std::string(html.substr(0, head)) + std::string(kFeedTag) + std::string(html.substr(head));
  }

  // The paths handled here are compared exactly and come before the embedded assets, so they win
  // over an asset of the same name.
  std::optional<vorn::bridge::Asset> find(std::string_view path) const override {
    if (path == "/" || path == "/index.html") return asset(index_, "text/html; charset=utf-8");
    if (path == "/bench-feed.js") return asset(kFeed, "text/javascript; charset=utf-8");
    if (path == "/bench-lecture.json") return asset(lecture_, "application/json");
    // Plain decimal digits are valid JSON, so the script's json() call yields a number.
    if (path == "/bench-rate") return asset(rate_, "application/json");
    return page_.find(path);
  }

 private:
  // Passes on a pointer and a length without copying the text here, so callers give it only
  // members or constants, not temporaries.
  static vorn::bridge::Asset asset(std::string_view text, std::string_view type) {
    return {{reinterpret_cast<const unsigned char*>(text.data()), text.size()}, type};
  }

  vorn::EmbeddedAssets page_;
  std::string index_;
  std::string lecture_;
  std::string rate_;
};

// Updates a second, 1 to 100.
std::optional<int> feed_rate(const char* text) {
  // getenv returns null for a variable that is not set.
  if (text == nullptr) return std::nullopt;
  const std::string_view digits(text);
  int rate = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), rate);
  // The whole text has to be a number: "20" gives 20, while "20x" leaves a character over and "",
  // "+20" and " 20" do not parse. The range keeps the script's interval of 1000 / rate between
  // 1000 ms and 10 ms, and rules out a division by zero.
  if (error != std::errc{} || end != digits.data() + digits.size() || rate < 1 || rate > 100) {
    return std::nullopt;
  }
  return rate;
}

}  // namespace

// Settings are checked before the host starts, and a bad one ends the process with exit code 2.
int main(int argc, char** argv) {
  const char* lecture_path = std::getenv("VORN_BENCH_LECTURE");
  const auto rate = feed_rate(std::getenv("VORN_BENCH_RATE"));
  if (lecture_path == nullptr || !rate) {
    vorn::log_error(
        "bench.feed_failed VORN_BENCH_LECTURE and VORN_BENCH_RATE (1 to 100) must be set");
    return 2;
  }
  // The text is not parsed here. Malformed JSON shows up only in the page, where the script's
  // catch logs bench.feed_failed.
  auto lecture = vorn::read_file_if_readable(lecture_path, kLectureLimit);
  if (!lecture) {
    vorn::log_error("bench.feed_failed cannot read the lecture");
    return 2;
  }
  // The host gets only a pointer to this object, which therefore stays in main's scope until run()
  // has returned.
  const FeedingPage page(std::move(*lecture), std::to_string(*rate));
  return vorn::run(argc, argv, {.assets = &page});
}
