/*
 * Pins down which secret ids are accepted, how a scope is chosen and named, and what SecretStore
 * passes on to its backend. The store tests hand it a FakeBackend that writes into a log owned by
 * the test, so a test can see both the answer and the keyring calls behind it. Ids and sizes are
 * expected to be checked before the backend is called, and the fresh scope is expected to leave it
 * alone entirely. Each log is declared before the store that uses it and so outlives it.
 */
#include "store/secret_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

// Success becomes a text that matches no error code, so one comparison catches both a wrong code
// and an unexpected success, and error() is not called on a result that holds a value.
template <typename T>
std::string error_text(const Result<T>& result) {
  return result ? "(no error)" : result.error().text();
}

TEST(SecretId, FollowsTheIdRule) {
  // 64 characters is the longest part accepted on either side of the second colon; the cases below
  // add one more "a" to each side in turn and expect a refusal.
  const std::string part64(64, 'a');
  // The last case needs its explicit length of 16: built from a plain literal, the string would
  // stop at the NUL and become "vorn:llm:open", which fits the rule.
  const std::pair<std::string, bool> cases[] = {
      {"vorn:llm:openai", true},
      {"vorn:asr:soniox", true},
      {"vorn:translate:openai-compatible", true},
      {"vorn:official:token", true},
      {"vorn:official:install", true},
      {"vorn:a.b_c-1:0", true},
      {"vorn:" + part64 + ":" + part64, true},
      {"vorn:" + part64 + "a:x", false},
      {"vorn:x:" + part64 + "a", false},
      {"vorn:llm:OpenAI", false},
      {"vorn:LLM:openai", false},
      {"vorn:llm", false},
      {"vorn:llm:", false},
      {"vorn::openai", false},
      {"vorn:a:b:c", false},
      {"vorn:", false},
      {"vorn", false},
      {"", false},
      {"Vorn:llm:openai", false},
      {"vorn-beta:llm:openai", false},
      {"xvorn:llm:openai", false},
      {" vorn:llm:openai", false},
      {"vorn:llm:openai ", false},
      {"vorn:llm:open ai", false},
      {"vorn:llm:open/ai", false},
      {"vorn:llm:open\\ai", false},
      {"vorn:llm:openai\n", false},
      {"vorn:llm:é", false},
      {std::string("vorn:llm:open\0ai", 16), false},
  };
  for (const auto& [id, valid] : cases) EXPECT_EQ(is_valid_secret_id(id), valid) << id;
}

TEST(CredentialScope, IsChosenByTheVariable) {
  // A null pointer stands for an unset variable. Matching is exact, including case and trailing
  // blanks, and a value that is not recognised falls back to the normal scope rather than to an
  // error.
  const std::pair<const char*, CredentialScope> cases[] = {
      {nullptr, CredentialScope::normal}, {"", CredentialScope::normal},
      {"beta", CredentialScope::beta},    {"fresh", CredentialScope::fresh},
      {"Beta", CredentialScope::normal},  {"beta ", CredentialScope::normal},
      {"FRESH", CredentialScope::normal}, {"normal", CredentialScope::normal},
  };
  for (const auto& [value, scope] : cases) {
    EXPECT_EQ(credential_scope_from(value), scope) << (value ? value : "(unset)");
  }
}

TEST(CredentialScope, NamesTheTargetAndService) {
  EXPECT_EQ(credential_name("vorn:llm:openai", CredentialScope::normal),
            (CredentialName{"vorn", "vorn:llm:openai"}));
  // Outside the normal scope the prefix changes in both the service and the target, while the
  // caller still passes the plain "vorn:" id.
  EXPECT_EQ(credential_name("vorn:official:token", CredentialScope::beta),
            (CredentialName{"vorn-beta", "vorn-beta:official:token"}));
}

// Records what reaches the keyring and answers as told.
class FakeBackend final : public SecretBackend {
 public:
  // Kept apart from the backend because the store takes ownership of the backend through a
  // unique_ptr; the test can still set the failure and read the calls here.
  struct Log {
    std::vector<std::string> calls;  // "read <service> <target>" and so on
    // While set, read, write and erase all return this failure, but only after the call has been
    // recorded.
    std::optional<KeyringFailure> failure;
  };

  explicit FakeBackend(Log& log) : log_(log) {}

  // Without a failure each name reads as present with the same text, so this backend cannot show a
  // missing secret.
  std::expected<std::optional<std::string>, KeyringFailure> read(
      const CredentialName& name) override {
    note("read", name);
    if (log_.failure) return std::unexpected(*log_.failure);
    return std::optional<std::string>("stored");
  }
  // The value is dropped, so the log shows that a write arrived and under which name, not what was
  // written.
  std::expected<void, KeyringFailure> write(const CredentialName& name,
                                            std::string_view /*value*/) override {
    note("write", name);
    if (log_.failure) return std::unexpected(*log_.failure);
    return {};
  }
  std::expected<void, KeyringFailure> erase(const CredentialName& name) override {
    note("erase", name);
    if (log_.failure) return std::unexpected(*log_.failure);
    return {};
  }

 private:
  void note(const char* what, const CredentialName& name) {
    log_.calls.push_back(std::string(what) + " " + name.service + " " + name.target);
  }
  // A reference, so the log must live at least as long as the store that owns this backend.
  Log& log_;
};

// Runs in all three scopes, since the id check must come first even where no keyring is involved.
// The empty log at the end covers the twelve calls made for each scope.
TEST(SecretStore, InvalidIdsNeverReachTheKeyring) {
  const CredentialScope scopes[] = {CredentialScope::normal, CredentialScope::beta,
                                    CredentialScope::fresh};
  for (const CredentialScope scope : scopes) {
    FakeBackend::Log log;
    SecretStore store(scope, std::make_unique<FakeBackend>(log));
    for (const char* id : {"vorn:llm", "vorn:llm:OpenAI", "", "vorn:../x:y"}) {
      EXPECT_EQ(error_text(store.get(id)), "secrets.invalid_id") << id;
      EXPECT_EQ(error_text(store.set(id, "v")), "secrets.invalid_id") << id;
      EXPECT_EQ(error_text(store.del(id)), "secrets.invalid_id") << id;
    }
    EXPECT_TRUE(log.calls.empty());
  }
}

// The caller uses the same id in both scopes; only the names seen by the backend differ. The exact
// log also shows that each store call leads to one backend call, in the order made.
TEST(SecretStore, FilesEachScopeUnderItsOwnNames) {
  const std::pair<CredentialScope, std::string> cases[] = {
      {CredentialScope::normal, "vorn vorn:asr:soniox"},
      {CredentialScope::beta, "vorn-beta vorn-beta:asr:soniox"},
  };
  for (const auto& [scope, name] : cases) {
    FakeBackend::Log log;
    SecretStore store(scope, std::make_unique<FakeBackend>(log));
    const auto got = store.get("vorn:asr:soniox");
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_TRUE(got->has_value());
    EXPECT_TRUE(store.set("vorn:asr:soniox", "v").has_value());
    EXPECT_TRUE(store.del("vorn:asr:soniox").has_value());
    const std::vector<std::string> expected = {"read " + name, "write " + name, "erase " + name};
    EXPECT_EQ(log.calls, expected);
  }
}

TEST(SecretStore, MapsKeyringFailuresToTheirCodes) {
  struct Case {
    std::optional<KeyringFailure> failure;
    // False gives the store a null backend. It must then answer "secrets.unavailable" to all three
    // calls instead of dereferencing the pointer.
    bool backend;
    const char* get;
    const char* set;
    const char* del;
  };
  // An unavailable keyring has one code whatever the operation, while a plain failure is reported
  // under a code of its own for get, set and del.
  const Case cases[] = {
      {KeyringFailure::unavailable, true, "secrets.unavailable", "secrets.unavailable",
       "secrets.unavailable"},
      {KeyringFailure::failed, true, "secrets.read_failed", "secrets.write_failed",
       "secrets.delete_failed"},
      {std::nullopt, false, "secrets.unavailable", "secrets.unavailable", "secrets.unavailable"},
  };
  for (const Case& c : cases) {
    FakeBackend::Log log;
    log.failure = c.failure;
    SecretStore store(CredentialScope::normal,
                      c.backend ? std::make_unique<FakeBackend>(log) : nullptr);
    EXPECT_EQ(error_text(store.get("vorn:llm:openai")), c.get);
    EXPECT_EQ(error_text(store.set("vorn:llm:openai", "v")), c.set);
    EXPECT_EQ(error_text(store.del("vorn:llm:openai")), c.del);
  }
}

// The limit is inclusive: exactly kMaxSecretValueBytes is stored and one byte more is refused with
// the ordinary write code.
TEST(SecretStore, RefusesOversizedValues) {
  FakeBackend::Log log;
  SecretStore store(CredentialScope::normal, std::make_unique<FakeBackend>(log));
  EXPECT_TRUE(store.set("vorn:llm:openai", std::string(kMaxSecretValueBytes, 'k')).has_value());
  EXPECT_EQ(error_text(store.set("vorn:llm:openai", std::string(kMaxSecretValueBytes + 1, 'k'))),
            "secrets.write_failed");
  // Only the first set was logged, so the oversized value was refused before it reached the
  // backend.
  EXPECT_EQ(log.calls.size(), 1U);
}

TEST(SecretStore, FreshScopeKeepsSecretsInThisStoreOnly) {
  FakeBackend::Log log;
  {
    SecretStore store(CredentialScope::fresh, std::make_unique<FakeBackend>(log));
    const auto absent = store.get("vorn:llm:openai");
    // The outer layer tells whether the call worked, the inner one whether a secret exists; an
    // absent secret is a success holding nullopt.
    ASSERT_TRUE(absent.has_value());
    EXPECT_FALSE(absent->has_value());
    // Deleting a secret that was never set succeeds as well.
    EXPECT_TRUE(store.del("vorn:llm:openai").has_value());

    ASSERT_TRUE(store.set("vorn:llm:openai", "first").has_value());
    // Replaces "first". The length of 7 keeps the NUL and the three bytes after it, which must
    // come back from get unchanged.
    ASSERT_TRUE(store.set("vorn:llm:openai", std::string("sec\0ond", 7)).has_value());
    ASSERT_TRUE(store.set("vorn:llm:other", "").has_value());
    const auto got = store.get("vorn:llm:openai");
    ASSERT_TRUE(got.has_value() && got->has_value());
    EXPECT_TRUE(**got == std::string("sec\0ond", 7));
    // An empty value counts as stored and must stay distinct from an absent one.
    const auto empty = store.get("vorn:llm:other");
    ASSERT_TRUE(empty.has_value() && empty->has_value());
    EXPECT_TRUE((*empty)->empty());

    ASSERT_TRUE(store.del("vorn:llm:openai").has_value());
    // Deletion removes just the named id; the other secret is still there.
    EXPECT_FALSE(store.get("vorn:llm:openai")->has_value());
    EXPECT_TRUE(store.get("vorn:llm:other")->has_value());
  }
  // The next run starts empty.
  SecretStore next_run(CredentialScope::fresh, nullptr);
  // A null backend does not make this scope unavailable, unlike the normal scope, because nothing
  // here is asked of the keyring.
  EXPECT_FALSE(next_run.get("vorn:llm:other")->has_value());
  EXPECT_TRUE(log.calls.empty());
}

}  // namespace
}  // namespace vorn
