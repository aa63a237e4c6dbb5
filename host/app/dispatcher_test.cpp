// The bridge end to end inside one process: real HTTP and WebSocket on
// loopback, the real command table, and a few test-only commands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "app/testing/bridge_harness.h"

namespace vorn {
namespace {

using bridge::testing::HttpRequest;
using testing::BridgeHarness;

// The four invoke cases and the page case are all refused before dispatch, which the echo counter
// proves: it stays at 0 until the one well-formed call at the end raises it to 1.
TEST(BridgeTest, RefusesRequestsWithoutTokenOrFromForeignHostsBeforeAnyCommandRuns) {
  BridgeHarness bridge;
  const auto client = bridge.client();
  const std::string echo = "/invoke/test_echo";
  const std::string json = R"({"value":1})";
  const std::string wrong_token(64, '0');
  struct Case {
    std::string what;
    HttpRequest request;
    unsigned status;
  };
  // `send` passes only the headers listed here, so the first case really goes out without a token.
  // The two foreign cases with a valid token show that the token alone is not enough. A missing or
  // wrong token answers 401, a foreign host or origin 403.
  const Case cases[] = {
      {"no token", {.target = echo, .body = json}, 401},
      {"wrong token",
       {.target = echo, .body = json, .headers = {{"x-vorn-token", wrong_token}}},
       401},
      {"foreign host",
       {.target = echo,
        .body = json,
        .headers = {{"x-vorn-token", bridge.token()}, {"host", "evil.example"}}},
       403},
      {"foreign origin",
       {.target = echo,
        .body = json,
        .headers = {{"x-vorn-token", bridge.token()}, {"origin", "http://evil.example"}}},
       403},
      {"page from a foreign origin",
       {.method = "GET", .target = "/", .headers = {{"origin", "http://evil.example"}}},
       403},
  };
  // The CORS header must be absent from refusals too, since with it a browser could let a page
  // from another origin read the answer.
  for (const auto& c : cases) {
    const auto answer = client.send(c.request);
    EXPECT_EQ(answer.status, c.status) << c.what;
    EXPECT_FALSE(answer.headers.contains("access-control-allow-origin")) << c.what;
  }
  // Read before the permitted call below; a later check could not tell a refused request that ran
  // from the allowed one.
  EXPECT_EQ(bridge.echo_calls(), 0);

  // The page loads without a token, so the 403 for the same target above comes from the foreign
  // origin. `frame-ancestors 'none'` keeps other pages from putting this one in a frame.
  const auto page = client.send({.method = "GET", .target = "/"});
  EXPECT_EQ(page.status, 200u);
  EXPECT_TRUE(page.headers.at("content-security-policy").find("frame-ancestors 'none'") !=
              std::string::npos);
  // `invoke` supplies the token itself. `test_echo` answers its `value` argument encoded as JSON,
  // so `{"value":1}` comes back as `1`.
  const auto allowed = client.invoke("test_echo", json);
  EXPECT_EQ(allowed.status, 200u);
  EXPECT_EQ(allowed.body, "1");
  EXPECT_FALSE(allowed.headers.contains("access-control-allow-origin"));
  EXPECT_EQ(bridge.echo_calls(), 1);
}

TEST(BridgeTest, WebSocketNeedsTheToken) {
  BridgeHarness bridge;
  // The constructor connects, so a refused handshake shows up as an exception. The second line,
  // which differs only in the token, shows that the token caused the first failure.
  EXPECT_ANY_THROW(bridge::testing::SocketClient(bridge.port(), std::string(64, '0')));
  EXPECT_NO_THROW(bridge::testing::SocketClient(bridge.port(), bridge.token()));
}

TEST(BridgeTest, UnknownNamesAreRefusedByExactCaseSensitiveMatch) {
  BridgeHarness bridge;
  const auto client = bridge.client();
  // `Dispatcher::find` compares whole strings, so a change of case is a different name. The `%20`
  // comes back undecoded in the message, which shows that the name is looked up as it was sent. An
  // empty name is looked up like the others and leaves nothing between the backquotes.
  for (const std::string_view name : {"nope", "Vault_Prepare", "vault_prepare%20", ""}) {
    const auto answer = client.invoke(name);
    EXPECT_EQ(answer.status, 404u) << name;
    EXPECT_EQ(answer.body, "unknown command `" + std::string(name) + "`");
  }
}

TEST(BridgeTest, MissingOrMistypedArgumentsNeverReachTheBody) {
  BridgeHarness bridge;
  const auto client = bridge.client();
  struct Case {
    std::string_view command;
    std::string_view args;
    std::string_view message;
  };
  // A null for a required key counts as missing, not as a wrong type. The `s404` case passes the
  // shape check and is refused later, in `resolve_channels`, because no such socket is open. The
  // last two cases name no argument: an array is valid JSON but not an object, and text that does
  // not parse becomes a null value, which fails the same check.
  const Case cases[] = {
      {"vault_prepare", "{}",
       "invalid args `path` for command `vault_prepare`: missing required key path"},
      {"vault_prepare", R"({"path":null})",
       "invalid args `path` for command `vault_prepare`: missing required key path"},
      {"vault_prepare", R"({"path":5})",
       "invalid args `path` for command `vault_prepare`: expected a string"},
      {"lecture_prune_audio", R"({"vault":"/v","days":-1,"exclude":[]})",
       "invalid args `days` for command `lecture_prune_audio`: expected a non-negative integer"},
      {"lecture_prune_audio", R"({"vault":"/v","days":1.5,"exclude":[]})",
       "invalid args `days` for command `lecture_prune_audio`: expected a non-negative integer"},
      {"crash_ack", R"({"names":["a",1]})",
       "invalid args `names` for command `crash_ack`: expected an array of strings"},
      {"lecture_write",
       R"({"vault":"/v","dir":"a/b","file":"notes.md","content":"x","expect":{"content":1}})",
       "invalid args `expect` for command `lecture_write`: expected null or an object with a "
       "string `content`"},
      {"hotkeys_set", R"({"map":[["toggle"]]})",
       "invalid args `map` for command `hotkeys_set`: expected an array of [string, string] pairs"},
      {"test_channel", R"({"out":{"socket":"s404","id":1},"count":1})",
       "invalid args `out` for command `test_channel`: no open window socket `s404`"},
      {"vault_prepare", "[1,2]",
       "invalid args for command `vault_prepare`: expected a JSON object"},
      {"vault_prepare", "{not json",
       "invalid args for command `vault_prepare`: expected a JSON object"},
  };
  // The whole message is compared because it names the argument and the command, so a check that
  // failed on the wrong key would show up here.
  for (const auto& c : cases) {
    const auto answer = client.invoke(c.command, c.args);
    EXPECT_EQ(answer.status, 400u) << c.args;
    EXPECT_EQ(answer.body, c.message);
  }
  // Optional arguments may be left out or null, and an integral double is an integer.
  EXPECT_EQ(client.invoke("ear_stop", "{}").body, "ear.not_implemented");
  // `ear.not_implemented` is the body's own answer, so seeing it means the arguments got through
  // the check.
  EXPECT_EQ(client.invoke("ear_stop", R"({"epoch":3.0})").body, "ear.not_implemented");
  // A null `expect` passes the shell and reaches the body, which judges the vault.
  EXPECT_FALSE(
      client
          .invoke("lecture_write",
                  R"({"vault":"/v","dir":"a/b","file":"notes.md","content":"x","expect":null})")
          .body.starts_with("invalid args"));
}

TEST(BridgeTest, EveryCommandAnswersWithoutCrashingTheHost) {
  BridgeHarness bridge;
  const auto client = bridge.client();
  // The names come from the table itself, so a newly added command is covered without a change
  // here, and a 404 for one of them would mean the lookup is broken.
  for (const auto& name : bridge.command_names()) {
    if (name == "test_rendezvous") continue;  // waits for a partner by design
    // The first set leaves required keys out and the second gives several common keys the wrong
    // type. Commands that need no arguments run their body with both.
    for (const std::string_view args : {"{}", R"({"vault":7,"dir":[],"id":{},"path":true})"}) {
      const auto answer = client.invoke(name, args);
      EXPECT_NE(answer.status, 0u) << name;
      EXPECT_NE(answer.status, 404u) << name;
      EXPECT_FALSE(answer.body.empty()) << name;
    }
  }
  // Asked last, after every command in the loop has been tried, to show that the host still
  // answers. A string comes back with its JSON quotes.
  EXPECT_EQ(client.invoke("test_echo", R"({"value":"alive"})").body, R"("alive")");
}

TEST(BridgeTest, ABodyThatThrowsAnswersItsTaskFailedCodeAndTheHostCarriesOn) {
  BridgeHarness bridge;
  const auto client = bridge.client();
  // `run_filtered` catches the exception and answers the `task_failed_code` of the command's spec.
  // Two commands with different codes show that the code is taken from the spec and is not one
  // fixed text; the exception's own message goes to the failure record, not to the page.
  EXPECT_EQ(client.invoke("test_throw").body, "io.task_failed");
  EXPECT_EQ(client.invoke("test_throw_write").body, "lecture.write_failed");
  EXPECT_EQ(client.invoke("test_echo", R"({"value":[1,2]})").body, "[1,2]");
}

TEST(BridgeTest, TwoBlockingCommandsRunAtTheSameTime) {
  BridgeHarness bridge;
  const auto client = bridge.client();
  // Each call waits inside the body until the other has arrived, so running them one after the
  // other would never finish. `std::launch::async` is needed for the same reason: a deferred first
  // call would start only in `first.get()` and wait there for a partner that had not been started.
  auto first = std::async(std::launch::async, [&] { return client.invoke("test_rendezvous"); });
  auto second = std::async(std::launch::async, [&] { return client.invoke("test_rendezvous"); });
  EXPECT_EQ(first.get().body, "true");
  EXPECT_EQ(second.get().body, "true");
}

TEST(BridgeTest, BytesResultsTravelRaw) {
  BridgeHarness bridge;
  const auto answer = bridge.client().invoke("test_bytes");
  EXPECT_EQ(answer.headers.at("content-type"), "application/octet-stream");
  // The length is given because the first byte is zero; without it the expected string would end
  // there and be empty.
  EXPECT_EQ(answer.body, std::string("\0\1\2", 3));
}

TEST(BridgeTest, RawBodyHeadersAndSizeLimitsAreCheckedBeforeTheBody) {
  BridgeHarness bridge;
  const auto client = bridge.client();
  // Values are percent-encoded UTF-8. Each case made by `with` or `without` copies this set and
  // changes one header, so the answer can be traced to that header.
  const std::map<std::string, std::string> good = {{"x-vorn-vault", "%2Fhome%2Fu%2Fvault"},
                                                   {"x-vorn-folder", "%E8%AF%BE"},
                                                   {"x-vorn-name", "a.pdf"}};
  auto with = [&](std::string name, std::string value) {
    auto headers = good;
    headers[name] = std::move(value);
    return headers;
  };
  auto without = [&](const std::string& name) {
    auto headers = good;
    headers.erase(name);
    return headers;
  };
  struct Case {
    std::string what;
    std::string command;
    std::string body;
    std::map<std::string, std::string> headers;
    std::string answer;
  };
  // The limit counts bytes and is inclusive: 20,971,520 bytes reach the body, and one more is
  // answered with the command's `too_large_code`.
  const std::string twenty_mib(20 * 1024 * 1024, 'x');
  // A `not_implemented` answer comes from the body, so it marks the cases that passed all checks.
  // `%FF%FE` is well-formed escaping but decodes to bytes that are not UTF-8, `%E8%A` ends in the
  // middle of an escape, and the raw bytes are valid UTF-8 but were not escaped. For `ear_play` an
  // unreadable volume does not refuse the call.
  const Case cases[] = {
      {"headers decode, the body runs", "knowledge_import", "pdf", good,
       "knowledge.not_implemented"},
      {"exactly the limit", "knowledge_import", twenty_mib, good, "knowledge.not_implemented"},
      {"one byte over the limit", "knowledge_import", twenty_mib + "x", good, "lecture.too_large"},
      {"missing name", "knowledge_import", "pdf", without("x-vorn-name"), "lecture.bad_path"},
      {"name not UTF-8", "knowledge_import", "pdf", with("x-vorn-name", "%FF%FE"),
       "lecture.bad_path"},
      {"broken escape", "knowledge_import", "pdf", with("x-vorn-folder", "%E8%A"),
       "lecture.bad_path"},
      {"raw non-ASCII", "knowledge_import", "pdf", with("x-vorn-name", "\xE8\xAF\xBE"),
       "lecture.bad_path"},
      {"stage header too long",
       "media_stage",
       "x",
       {{"x-vorn-id", "a"}, {"x-vorn-name", std::string(12001, 'n')}, {"x-vorn-offset", "0"}},
       "media.bad_chunk"},
      {"stage chunk over 16 MiB",
       "media_stage",
       std::string(16 * 1024 * 1024 + 1, 'x'),
       {{"x-vorn-id", "a"}, {"x-vorn-name", "a.mp4"}, {"x-vorn-offset", "0"}},
       "media.too_large"},
      {"cache key not printable",
       "ear_cache_put",
       "abcd",
       {{"x-ear-key", "caf\xC3\xA9"}},
       "ear.cache_key"},
      {"bad playback headers fall back to defaults",
       "ear_play",
       "abcd",
       {{"x-ear-volume", "\xC3\xA9"}},
       "ear.not_implemented"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client.invoke_raw(c.command, c.body, c.headers).body, c.answer) << c.what;
  }
  // A JSON body is not raw bytes, but its headers are judged first.
  EXPECT_EQ(client.invoke("knowledge_import", "{}").body, "lecture.bad_path");
  // No key is sent at all, yet the answer is the code for a wrong kind of body. A missing
  // `x-ear-key` therefore gets past `decode_raw_headers`, and the media type check answers
  // instead.
  EXPECT_EQ(client.invoke("ear_cache_put", "{}").body, "ear.cache_size");
  // Built with `send` because it needs its own headers next to the JSON media type, so the token
  // has to be added by hand. Both the key and the body kind are wrong here, and the key must be
  // the one reported.
  const auto bad_key_json = client.send({.target = "/invoke/ear_cache_put",
                                         .body = "{}",
                                         .headers = {{"x-vorn-token", client.token()},
                                                     {"content-type", "application/json"},
                                                     {"x-ear-key", "caf\xC3\xA9"}}});
  EXPECT_EQ(bad_key_json.body, "ear.cache_key");
}

TEST(BridgeTest, ChannelMessagesArriveInOrderAndEventsReachEverySocket) {
  BridgeHarness bridge;
  bridge::testing::SocketClient page(bridge.port(), bridge.token());
  bridge::testing::SocketClient other_window(bridge.port(), bridge.token());
  // The channel is named by the id of an open socket and a number chosen by the page, here 9.
  // Messages carry that number so the page can tell its channels apart.
  const nlohmann::json args = {{"out", {{"socket", page.socket_id()}, {"id", 9}}}, {"count", 40}};
  ASSERT_EQ(bridge.client().invoke("test_channel", args.dump()).body, "null");

  // Even messages are binary and odd ones are text, so one loop checks that the order holds across
  // both kinds. In a binary frame byte 0 holds the channel number, byte 4 the sequence number and
  // byte 8 the start of the payload; comparing single bytes is enough because all values stay
  // below 40.
  for (std::uint32_t seq = 0; seq < 40; ++seq) {
    const auto frame = page.read();
    ASSERT_EQ(frame.binary, seq % 2 == 0) << seq;
    if (frame.binary) {
      ASSERT_EQ(frame.data.size(), 10u);
      EXPECT_EQ(static_cast<unsigned char>(frame.data[0]), 9);
      EXPECT_EQ(static_cast<unsigned char>(frame.data[4]), seq);
      EXPECT_EQ(static_cast<unsigned char>(frame.data[8]), seq);
    } else {
      const auto message = nlohmann::json::parse(frame.data);
      EXPECT_EQ(message.at("seq"), seq);
      EXPECT_EQ(message.at("message").at("n"), seq);
    }
  }
  // The event follows the 40 channel messages on the same socket. For the other window it is the
  // first frame read, which shows that channel messages went only to the socket named in the call.
  const auto event = nlohmann::json::parse(page.read().data);
  EXPECT_EQ(event.at("name"), "vorn:test");
  EXPECT_EQ(nlohmann::json::parse(other_window.read().data), event);
}

TEST(BridgeTest, WindowCommandsAndRelayedEventsInHeadlessMode) {
  BridgeHarness bridge;
  const auto client = bridge.client();
  // Connected before the first command, so that the event sent by `main_show` has a socket to
  // arrive on.
  bridge::testing::SocketClient page(bridge.port(), bridge.token());

  EXPECT_EQ(client.invoke("main_show").body, "null");
  EXPECT_EQ(nlohmann::json::parse(page.read().data),
            nlohmann::json({{"type", "event"}, {"name", "vorn:main-visible"}, {"payload", true}}));
  // No tray, so the window is never hidden.
  EXPECT_EQ(client.invoke("main_hide").body, "false");

  // Only some event names may be relayed for a page; this one is refused by name, whatever its
  // payload.
  EXPECT_EQ(client.invoke("shell_emit", R"({"event":"vorn:quit-request","payload":"tray"})").body,
            "shell.event_not_allowed");
  EXPECT_EQ(client.invoke("shell_emit", R"({"event":"vorn:float:state","payload":{"a":1}})").body,
            "null");
  // The next frame after `main-visible` is this one, so neither the hide nor the refused event
  // above sent anything to the page.
  EXPECT_EQ(nlohmann::json::parse(page.read().data).at("name"), "vorn:float:state");
  EXPECT_EQ(client.invoke("shell_pick_folder", "{}").body, "shell.unavailable");
  EXPECT_EQ(client.invoke("devmon_dir").body, "devmon.release");
}

TEST(BridgeTest, RegisteredFilesAreServedByCapabilityWithRangesAndNothingElseIs) {
  BridgeHarness bridge;
  // The process id keeps test processes that run at the same time from sharing one file.
  const auto file = std::filesystem::temp_directory_path() /
                    ("vorn-capability-" + std::to_string(::getpid()) + ".wav");
  {
    // The inner scope closes the stream, so all 14 bytes are on disk before the file is served.
    std::ofstream out(file, std::ios::binary);
    out << "RIFF0123456789";
  }
  const std::string address = bridge.files().add(file);
  // Adding the same file again must give the same address, not a second one.
  EXPECT_EQ(bridge.files().add(file), address);
  const auto client = bridge.client();

  const auto whole = client.send({.method = "GET", .target = address});
  EXPECT_EQ(whole.status, 200u);
  EXPECT_EQ(whole.body, "RIFF0123456789");
  EXPECT_EQ(whole.headers.at("content-type"), "audio/wav");

  // Both ends of a range are inclusive: bytes 0 to 3 are `RIFF`, so 4 to 7 are `0123`, out of 14
  // in total. A range that starts at 99 lies past the end and gets 416 rather than an empty body.
  const auto part =
      client.send({.method = "GET", .target = address, .headers = {{"range", "bytes=4-7"}}});
  EXPECT_EQ(part.status, 206u);
  EXPECT_EQ(part.body, "0123");
  EXPECT_EQ(part.headers.at("content-range"), "bytes 4-7/14");
  EXPECT_EQ(
      client.send({.method = "GET", .target = address, .headers = {{"range", "bytes=99-"}}}).status,
      416u);

  // Guessing is no use: another capability, or the bare prefix, finds nothing.
  std::string forged = address;
  // Flips one bit in the first character after the prefix, leaving an address of the right length
  // that was never handed out.
  forged[std::string_view("/files/").size()] ^= 1;
  EXPECT_EQ(client.send({.method = "GET", .target = forged}).status, 404u);
  EXPECT_EQ(client.send({.method = "GET", .target = "/files/"}).status, 404u);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace vorn
