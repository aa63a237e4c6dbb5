// The secret store against a real Secret Service. Tests that store secrets
// run only inside tools/with_keyring.sh (which sets VORN_TEST_KEYRING), so
// they never touch a real user's keyring; the tests of an absent or silent
// service bring their own private buses.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "store/secret_store.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;

constexpr auto kTestTimeout = 500ms;

bool inside_test_keyring() { return std::getenv("VORN_TEST_KEYRING") != nullptr; }

// A macro and not a function, because GTEST_SKIP returns from the function it stands in. It has to
// come before the first keyring access of a test.
#define REQUIRE_TEST_KEYRING()                                            \
  if (!inside_test_keyring()) {                                           \
    GTEST_SKIP() << "needs the private keyring of tools/with_keyring.sh"; \
  }

template <typename T>
std::string error_text(const Result<T>& result) {
  // Turns success into "ok", so a failed comparison prints the error code and a child process can
  // put the result in its report.
  return result ? "ok" : result.error().text();
}

// The store cannot be moved because of its mutex; returning a temporary builds it in the caller's
// variable. Five seconds bounds each call while leaving a working keyring ample time.
SecretStore keyring_store(CredentialScope scope) {
  return SecretStore(scope, make_system_secret_backend(5s));
}

// Reads back without ever printing the value, so a failure shows no secret.
::testing::AssertionResult holds(SecretStore& store, const std::string& id,
                                 const std::optional<std::string>& expected) {
  const auto got = store.get(id);
  if (!got) return ::testing::AssertionFailure() << id << ": " << got.error().text();
  // An absent secret and an empty one are different answers, so presence is compared before the
  // contents.
  if (got->has_value() != expected.has_value()) {
    return ::testing::AssertionFailure() << id << (got->has_value() ? " is set" : " is absent");
  }
  // Both sides are known to agree on presence here, so a set `expected` means the inner optional
  // can be dereferenced too.
  if (expected && **got != *expected) {
    return ::testing::AssertionFailure() << id << " holds another value";
  }
  return ::testing::AssertionSuccess();
}

TEST(Keyring, StoresReadsAndDeletesValuesExactly) {
  REQUIRE_TEST_KEYRING();
  SecretStore store = keyring_store(CredentialScope::normal);
  // The values probe what a text-based path could damage: an empty string, multi-byte characters,
  // an embedded NUL and the largest size the store accepts. The explicit length of 20 keeps the
  // bytes after the NUL, which the literal alone would lose.
  const std::pair<const char*, std::string> cases[] = {
      {"vorn:llm:openai", "sk-test-0123456789abcdef"},
      {"vorn:asr:soniox", ""},
      {"vorn:translate:openai-compatible", "密钥 🔑 clé"},
      {"vorn:official:token", std::string("with\0nul\nand newline", 20)},
      {"vorn:official:install", std::string(kMaxSecretValueBytes, 'k')},
  };
  for (const auto& [id, value] : cases) {
    SCOPED_TRACE(id);
    // Clears what an earlier, interrupted run may have left, so the absence check below starts
    // from a known state.
    ASSERT_TRUE(store.del(id).has_value());
    EXPECT_TRUE(holds(store, id, std::nullopt));
    ASSERT_EQ(error_text(store.set(id, value)), "ok");
    EXPECT_TRUE(holds(store, id, value));
  }
  // Deletion is a second pass, so all five secrets are stored side by side before the first one
  // goes.
  for (const auto& [id, value] : cases) {
    ASSERT_EQ(error_text(store.del(id)), "ok");
    EXPECT_TRUE(holds(store, id, std::nullopt));
    // Deleting what is gone still succeeds.
    EXPECT_EQ(error_text(store.del(id)), "ok");
  }
}

TEST(Keyring, ASecondSetReplacesTheFirst) {
  REQUIRE_TEST_KEYRING();
  SecretStore store = keyring_store(CredentialScope::normal);
  // Both writes use the same id; the second must take the place of the first instead of adding an
  // item that a read might return.
  ASSERT_TRUE(store.set("vorn:llm:replace", "first").has_value());
  ASSERT_TRUE(store.set("vorn:llm:replace", "second").has_value());
  EXPECT_TRUE(holds(store, "vorn:llm:replace", "second"));
  // A new store sees the same keyring.
  SecretStore again = keyring_store(CredentialScope::normal);
  EXPECT_TRUE(holds(again, "vorn:llm:replace", "second"));
  ASSERT_TRUE(store.del("vorn:llm:replace").has_value());
}

TEST(Keyring, NormalAndBetaScopesAreApart) {
  REQUIRE_TEST_KEYRING();
  SecretStore normal = keyring_store(CredentialScope::normal);
  SecretStore beta = keyring_store(CredentialScope::beta);
  // The same id goes into both stores with different values, so a shared entry would show up as
  // one overwriting the other.
  ASSERT_TRUE(normal.set("vorn:llm:scoped", "normal value").has_value());
  ASSERT_TRUE(beta.set("vorn:llm:scoped", "beta value").has_value());
  EXPECT_TRUE(holds(normal, "vorn:llm:scoped", "normal value"));
  EXPECT_TRUE(holds(beta, "vorn:llm:scoped", "beta value"));

  // Filed under the beta target and service, and nowhere else.
  const auto backend = make_system_secret_backend(5s);
  // Goes to the backend directly, because the store would apply its own name mapping and hide
  // where the item was filed.
  const auto beta_item = backend->read({"vorn-beta", "vorn-beta:llm:scoped"});
  ASSERT_TRUE(beta_item.has_value());
  EXPECT_TRUE(beta_item->has_value() && **beta_item == "beta value");
  // The right target under the wrong service must find nothing, which shows that both attributes
  // take part in the match.
  const auto mixed = backend->read({"vorn", "vorn-beta:llm:scoped"});
  ASSERT_TRUE(mixed.has_value());
  EXPECT_FALSE(mixed->has_value());

  // Deleting in one scope must leave the other's value in place, so the normal value is read again
  // before its own deletion.
  ASSERT_TRUE(beta.del("vorn:llm:scoped").has_value());
  EXPECT_TRUE(holds(normal, "vorn:llm:scoped", "normal value"));
  ASSERT_TRUE(normal.del("vorn:llm:scoped").has_value());
}

// Six threads share one store and so one backend, whose calls take turns on its mutex. Each thread
// works on its own id, so it must read back exactly what it wrote last, whatever the others do.
TEST(Keyring, ServesSeveralThreadsAtOnce) {
  REQUIRE_TEST_KEYRING();
  SecretStore store = keyring_store(CredentialScope::normal);
  constexpr int kThreads = 6;
  constexpr int kRounds = 4;
  // One slot per thread, sized before the threads start, so no two threads write to the same
  // element and no lock is needed.
  std::vector<std::string> failures(kThreads);
  {
    // Leaving this block joins the threads, so the failures are complete before they are read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&store, &failures, t] {
        const std::string id = "vorn:thread:t" + std::to_string(t);
        for (int round = 0; round < kRounds; ++round) {
          // The value names both thread and round, so a stale value from an earlier round is
          // noticed as well as another thread's.
          const std::string value = "value " + std::to_string(t) + "/" + std::to_string(round);
          if (!store.set(id, value)) failures[t] = "set failed";
          if (!holds(store, id, value)) failures[t] = "read back another value";
        }
        if (!store.del(id)) failures[t] = "delete failed";
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

// The scope comes from VORN_CREDENTIAL_SCOPE of the process. Each run is a
// death-test child: a fresh process, as the scope is read once.
[[noreturn]] void exit_reporting(const std::string& report) {
  // Death tests match what the child writes to stderr, so the report has to go there and not to
  // stdout.
  std::fprintf(stderr, "report: %s\n", report.c_str());
  std::fflush(stderr);
  // Ends the child at once with status 0, running no destructors or exit handlers. Anything the
  // child must clean up has to be done before this call.
  std::_Exit(0);
}

// The variable must be set before `body` first calls process_secret_store, because the scope is
// fixed from then on.
void run_with_scope(const char* scope, const std::function<std::string()>& body) {
  ::setenv("VORN_CREDENTIAL_SCOPE", scope, 1);
  exit_reporting(body());
}

TEST(KeyringProcess, FreshScopeNeverReachesTheKeyringAndEndsWithTheProcess) {
  REQUIRE_TEST_KEYRING();
  // In this style GoogleTest starts the test program again for each death test, and the child runs
  // this test from its beginning up to that statement. The shared store is therefore built afresh
  // in each child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto keyring = make_system_secret_backend(5s);
  // Removes any leftover under the normal name, so an item found at the end could only come from
  // the runs below.
  ASSERT_TRUE(keyring->erase({"vorn", "vorn:llm:fresh"}).has_value());

  EXPECT_EXIT(run_with_scope("fresh",
                             [] {
                               SecretStore& store = process_secret_store();
                               // Set and read happen in the same process, so "kept" shows that the
                               // in-memory map works.
                               const auto set = store.set("vorn:llm:fresh", "in memory");
                               const bool kept = holds(store, "vorn:llm:fresh", "in memory");
                               return error_text(set) + (kept ? " kept" : " lost");
                             }),
              ::testing::ExitedWithCode(0), "report: ok kept");
  // The next run starts empty, and nothing reached the keyring.
  EXPECT_EXIT(run_with_scope("fresh",
                             [] {
                               // Uses the same id as the run before. "absent" rather than an error
                               // code shows that the lookup worked and found nothing.
                               const auto got = process_secret_store().get("vorn:llm:fresh");
                               return got ? (got->has_value() ? "present" : "absent")
                                          : got.error().text();
                             }),
              ::testing::ExitedWithCode(0), "report: absent");
  // Looks in the real keyring from the parent, under the name the normal scope would have used.
  const auto item = keyring->read({"vorn", "vorn:llm:fresh"});
  ASSERT_TRUE(item.has_value());
  EXPECT_FALSE(item->has_value());
}

TEST(KeyringProcess, BetaScopeFilesUnderTheBetaTarget) {
  REQUIRE_TEST_KEYRING();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      run_with_scope(
          "beta",
          [] { return error_text(process_secret_store().set("vorn:official:token", "beta")); }),
      ::testing::ExitedWithCode(0), "report: ok");
  const auto keyring = make_system_secret_backend(5s);
  // The child has already exited, so finding the value here shows that it went through the keyring
  // and not process memory.
  const auto item = keyring->read({"vorn-beta", "vorn-beta:official:token"});
  ASSERT_TRUE(item.has_value());
  EXPECT_TRUE(item->has_value() && **item == "beta");
  // Removes the item again, as the keyring outlives this test.
  ASSERT_TRUE(keyring->erase({"vorn-beta", "vorn-beta:official:token"}).has_value());
}

// Every command on a keyring that cannot be used, with the time it took.
std::string try_every_command() {
  // Uses the short time bound, so an unanswered call ends quickly. The ids are valid and the value
  // is small, so the store's own checks cannot be what refuses them.
  SecretStore store(CredentialScope::normal, make_system_secret_backend(kTestTimeout));
  // Started after the store is built, so only the three commands are timed.
  const auto start = std::chrono::steady_clock::now();
  std::string report = "get=" + error_text(store.get("vorn:llm:openai"));
  report += " set=" + error_text(store.set("vorn:llm:openai", "v"));
  report += " del=" + error_text(store.del("vorn:llm:openai"));
  const auto spent = std::chrono::steady_clock::now() - start;
  // The D-Bus call timeout is 25 s; far less shows the time bound cut in.
  report += spent < 10s ? " bounded" : " slow";
  return report;
}

// GoogleTest searches the child's stderr for this as a regular expression. Because it begins with
// "report: get=", any text put between the two, such as "not stored ", makes the match fail.
constexpr const char* kAllUnavailable =
    "report: get=secrets.unavailable set=secrets.unavailable del=secrets.unavailable bounded";

// A private bus with no Secret Service on it, started in the child.
GTestDBus* start_private_bus() {
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  // Starting the bus also points DBUS_SESSION_BUS_ADDRESS of this process at it, so it has to
  // happen before anything connects to the session bus.
  g_test_dbus_up(bus);
  return bus;
}

TEST(KeyringUnavailable, NoSessionBus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The address names a socket that does not exist, so connecting fails and each command reports
  // the keyring as unavailable without waiting for the time bound.
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorn-test-bus", 1);
        exit_reporting(try_every_command());
      },
      ::testing::ExitedWithCode(0), kAllUnavailable);
}

// The bus answers here, but the service name has no owner and is not among the names it can start.
// The backend learns this from two questions to the bus and never gets as far as a search.
TEST(KeyringUnavailable, BusWithoutASecretService) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        start_private_bus();
        exit_reporting(try_every_command());
      },
      ::testing::ExitedWithCode(0), kAllUnavailable);
}

// Drops every method call, so the name's owner never answers.
GDBusMessage* swallow_calls(GDBusConnection* /*connection*/, GDBusMessage* message,
                            gboolean incoming, gpointer /*data*/) {
  // The filter also sees outgoing messages and replies. Those must pass, or the owner could not
  // request its name or receive the answer.
  if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
    // A filter owns the message it is given, so dropping one means releasing it and returning
    // null.
    g_object_unref(message);
    return nullptr;
  }
  return message;
}

// Claims the Secret Service's name on `bus` and never answers a call to it.
void start_silent_service(GTestDBus* bus) {
  GError* error = nullptr;
  // A connection of its own, not the shared session bus connection, so the filter swallows only
  // calls sent to this owner and not the traffic of the store under test.
  GDBusConnection* owner = g_dbus_connection_new_for_address_sync(
      g_test_dbus_get_bus_address(bus),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (owner == nullptr) exit_reporting(std::string("no owner connection: ") + error->message);
  // Installed before the name is requested, so there is no moment at which the name is owned and a
  // call could still be answered.
  g_dbus_connection_add_filter(owner, swallow_calls, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      owner, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.secrets", 0U), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) exit_reporting(std::string("name not taken: ") + error->message);
  // Only the reply is released. The connection stays open because the bus takes the name back when
  // its owner disconnects.
  g_variant_unref(reply);
}

// The name has an owner, so the reachability check succeeds and the commands go on to calls that
// get no reply. Only the time bound ends them, and the cancellation is then reported as
// unavailable.
TEST(KeyringUnavailable, ServiceThatNeverAnswers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        start_silent_service(start_private_bus());
        exit_reporting(try_every_command());
      },
      ::testing::ExitedWithCode(0), kAllUnavailable);
}

// A gnome-keyring of its own on the child's private bus, its files in `home`,
// so locking it disturbs no other test. Returns once the login collection is
// served unlocked.
GPid start_own_keyring(const std::filesystem::path& home) {
  // A copy of the environment, so the changes below reach the daemon but not this process. The
  // setters may return a new array, hence the reassignment each time.
  gchar** env = g_get_environ();
  for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
    env = g_environ_setenv(env, variable, home.c_str(), TRUE);
  }
  // With no display to open, the daemon cannot put an unlock dialog on the screen of whoever runs
  // the tests.
  env = g_environ_unsetenv(env, "DISPLAY");
  env = g_environ_unsetenv(env, "WAYLAND_DISPLAY");
  // "--unlock" makes the daemon read the password from its standard input, and "--foreground"
  // keeps it in the spawned process, so the returned pid is the one to signal later.
  const char* argv[] = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets",
                        nullptr};
  GPid pid = 0;
  int input = -1;
  GError* error = nullptr;
  // Only standard input gets a pipe. G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status to the
  // caller, which must wait for the pid itself.
  const gboolean started = g_spawn_async_with_pipes(
      nullptr, const_cast<gchar**>(argv), env,
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                               G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
      nullptr, nullptr, &pid, &input, nullptr, nullptr, &error);
  g_strfreev(env);
  if (!started) exit_reporting(std::string("no keyring daemon: ") + error->message);
  const std::string password = "own-keyring";
  // The password is followed by closing the pipe, which gives the daemon the end of input it reads
  // up to.
  if (::write(input, password.data(), password.size()) < 0) exit_reporting("password not sent");
  ::close(input);
  // The daemon may still be starting at this point, so the caller polls login_unlocked before
  // storing anything.
  return pid;
}

GVariant* call_secrets(GDBusConnection* bus, const char* path, const char* interface,
                       const char* method, GVariant* parameters) {
  // Without auto-start a call fails when nobody owns the name, instead of launching another
  // service. Each call waits at most two seconds, and any failure comes back as null; otherwise
  // the caller owns the reply.
  return g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, interface, method,
                                     parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000,
                                     nullptr, nullptr);
}

constexpr const char* kLogin = "/org/freedesktop/secrets/collection/login";

bool login_unlocked(GDBusConnection* bus) {
  GVariant* reply =
      call_secrets(bus, kLogin, "org.freedesktop.DBus.Properties", "Get",
                   g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"));
  // No reply counts as not unlocked, so the function can be polled while the daemon is not yet on
  // the bus.
  if (reply == nullptr) return false;
  GVariant* boxed = nullptr;
  // The property arrives wrapped in a variant. Unpacking with "v" hands over a new reference, so
  // both the inner value and the reply are released below.
  g_variant_get(reply, "(v)", &boxed);
  const bool unlocked = !g_variant_get_boolean(boxed);
  g_variant_unref(boxed);
  g_variant_unref(reply);
  return unlocked;
}

void lock_login(GDBusConnection* bus) {
  // The "^ao" format reads a null-terminated array of strings, so the trailing nullptr is
  // required.
  const char* paths[] = {kLogin, nullptr};
  GVariant* reply = call_secrets(bus, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                 "Lock", g_variant_new("(^ao)", paths));
  // Ending the child here keeps a keyring that never got locked from being mistaken for a failure
  // of the store.
  if (reply == nullptr) exit_reporting("could not lock");
  g_variant_unref(reply);
}

// Stores an item while the keyring is open, locks it, then tries every command on that same id.
// The read therefore meets an item that exists but stays locked, which must come back as
// unavailable and not as absent. The daemon is stopped and waited for before its folder is
// removed, so it cannot write there afterwards.
TEST(KeyringUnavailable, LockedKeyringThatStaysLocked) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        start_private_bus();
        // Under the temporary folder, but not removed: the child ends with
        // _Exit, so the folder is named apart and cleared by the child itself.
        const auto home = std::filesystem::temp_directory_path() /
                          ("vorn-locked-keyring-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
        const GPid daemon = start_own_keyring(home);
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        for (int tries = 0; tries < 100 && !login_unlocked(bus); ++tries) {
          // A hundred tries with 100 ms between them give the daemon at least ten seconds to come
          // up; the loop ends as soon as the collection is unlocked.
          std::this_thread::sleep_for(100ms);
        }
        const auto backend = make_system_secret_backend(5s);
        const bool stored = backend->write({"vorn", "vorn:llm:openai"}, "locked away").has_value();
        lock_login(bus);
        // No display and no prompter on this bus: the unlock prompt fails.
        std::string report = (stored ? "" : "not stored ") + try_every_command();
        ::kill(daemon, SIGTERM);
        ::waitpid(daemon, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        exit_reporting(report);
      },
      ::testing::ExitedWithCode(0), kAllUnavailable);
}

}  // namespace
}  // namespace vorn
