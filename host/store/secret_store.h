// Provider keys and the gateway token: kept in the system keyring (or, in the
// "fresh" credential scope, in process memory only) and never in a file or a
// log line. The keyring sits behind SecretBackend so this file stays portable.
#pragma once

#include <chrono>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn {

namespace secret_error {
inline constexpr std::string_view kInvalidId = "secrets.invalid_id";
inline constexpr std::string_view kUnavailable = "secrets.unavailable";
inline constexpr std::string_view kReadFailed = "secrets.read_failed";
inline constexpr std::string_view kWriteFailed = "secrets.write_failed";
inline constexpr std::string_view kDeleteFailed = "secrets.delete_failed";
}  // namespace secret_error

// "vorn:<part>:<part>", each part 1 to 64 characters from a-z, 0-9, "-", "."
// and "_".
bool is_valid_secret_id(std::string_view id);

// A value the keyring is asked to hold at most; larger values are refused as
// a write failure. Keys and tokens are far smaller.
inline constexpr std::size_t kMaxSecretValueBytes = std::size_t{64} * 1024;

inline constexpr std::string_view kCredentialScopeVariable = "VORN_CREDENTIAL_SCOPE";

enum class CredentialScope {
  normal,
  beta,   // kept apart from the normal scope's credentials
  fresh,  // nothing reaches the keyring; secrets end with the process
};

// "beta" and "fresh" name their scopes; unset (nullptr) or anything else is
// normal.
CredentialScope credential_scope_from(const char* variable_value);

// Where a secret is filed in the keyring.
struct CredentialName {
  std::string service;  // "vorn", or "vorn-beta"
  std::string target;   // the id, with "vorn:" turned into "vorn-beta:" in beta

  bool operator==(const CredentialName&) const = default;
};

// For the normal and beta scopes; `id` must be valid.
CredentialName credential_name(std::string_view id, CredentialScope scope);

enum class KeyringFailure {
  unavailable,  // no keyring to talk to, it did not answer in time, or it stayed locked
  failed,       // the keyring answered with an error
};

// The system keyring. Implementations must be safe to call from any thread
// and must return within their time bound.
class SecretBackend {
 public:
  SecretBackend() = default;
  SecretBackend(const SecretBackend&) = delete;
  SecretBackend& operator=(const SecretBackend&) = delete;
  virtual ~SecretBackend() = default;

  // nullopt when nothing is stored under the name.
  virtual std::expected<std::optional<std::string>, KeyringFailure> read(
      const CredentialName& name) = 0;
  // Replaces what is stored under the name.
  virtual std::expected<void, KeyringFailure> write(const CredentialName& name,
                                                    std::string_view value) = 0;
  // Nothing stored counts as success.
  virtual std::expected<void, KeyringFailure> erase(const CredentialName& name) = 0;
};

// The platform's keyring; every call gives up after `timeout`, including time
// spent waiting on an unlock prompt.
std::unique_ptr<SecretBackend> make_system_secret_backend(std::chrono::milliseconds timeout);

// The secret commands' bodies: id check, scope and error codes around a
// backend.
class SecretStore {
 public:
  // `backend` may be null; it is never used in the fresh scope.
  SecretStore(CredentialScope scope, std::unique_ptr<SecretBackend> backend);

  // "secrets.invalid_id", "secrets.unavailable", "secrets.read_failed".
  Result<std::optional<std::string>> get(std::string_view id);
  // "secrets.invalid_id", "secrets.unavailable", "secrets.write_failed".
  Result<void> set(std::string_view id, std::string_view value);
  // "secrets.invalid_id", "secrets.unavailable", "secrets.delete_failed".
  Result<void> del(std::string_view id);

  CredentialScope scope() const { return scope_; }

 private:
  CredentialScope scope_;
  std::unique_ptr<SecretBackend> backend_;
  std::mutex memory_mutex_;
  std::map<std::string, std::string, std::less<>> memory_;  // the fresh scope's secrets
};

// The process's store. The scope is read from VORN_CREDENTIAL_SCOPE once, on
// the first call.
SecretStore& process_secret_store();

}  // namespace vorn
