/*
 * Checks secret ids, maps them to keyring names and carries out get, set and delete for one
 * credential scope. Each operation validates the id first, then either uses the in-memory map
 * under its mutex or calls the backend, and turns backend failures into error codes. The scope is
 * fixed at construction, so a store never switches between the two paths. The shared store takes
 * its scope from the environment on first use.
 */
#include "store/secret_store.h"

#include <cstdlib>
#include <utility>

namespace vorn {

using namespace secret_error;

namespace {

constexpr std::string_view kIdPrefix = "vorn:";
constexpr std::string_view kBetaPrefix = "vorn-beta:";
constexpr std::size_t kMaxIdPartChars = 64;
// Long enough for a person to answer the keyring's unlock prompt, short
// enough that a Secret Service that stopped answering frees its thread.
constexpr std::chrono::seconds kKeyringTimeout{25};

bool is_id_part(std::string_view part) {
  if (part.empty() || part.size() > kMaxIdPartChars) return false;
  for (const char c : part) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

// An unusable keyring gets the same code in every operation; other failures take the code of the
// operation that called.
Error keyring_error(KeyringFailure failure, std::string_view failed_code) {
  return Error(std::string(failure == KeyringFailure::unavailable ? kUnavailable : failed_code));
}

}  // namespace

bool is_valid_secret_id(std::string_view id) {
  if (!id.starts_with(kIdPrefix)) return false;
  const std::string_view rest = id.substr(kIdPrefix.size());
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  // Splitting at the first colon leaves later ones in the second part, where they are not allowed:
  // "vorn:a:b:c" is refused because of "b:c".
  return is_id_part(rest.substr(0, colon)) && is_id_part(rest.substr(colon + 1));
}

CredentialScope credential_scope_from(const char* variable_value) {
  if (variable_value == nullptr) return CredentialScope::normal;
  const std::string_view value(variable_value);
  if (value == "beta") return CredentialScope::beta;
  if (value == "fresh") return CredentialScope::fresh;
  return CredentialScope::normal;
}

CredentialName credential_name(std::string_view id, CredentialScope scope) {
  if (scope == CredentialScope::beta) {
    // The id must already be valid, since substr throws when the text is shorter than the prefix.
    // "vorn:llm:openai" becomes "vorn-beta:llm:openai".
    return {"vorn-beta", std::string(kBetaPrefix) + std::string(id.substr(kIdPrefix.size()))};
  }
  return {"vorn", std::string(id)};
}

SecretStore::SecretStore(CredentialScope scope, std::unique_ptr<SecretBackend> backend)
    : scope_(scope), backend_(std::move(backend)) {}

Result<std::optional<std::string>> SecretStore::get(std::string_view id) {
  if (!is_valid_secret_id(id)) return fail(kInvalidId);
  if (scope_ == CredentialScope::fresh) {
    const std::lock_guard lock(memory_mutex_);
    // The map's transparent comparator lets a string_view be looked up without building a string.
    const auto found = memory_.find(id);
    if (found == memory_.end()) return std::nullopt;
    // Returned as a copy, so the caller's value outlives the lock.
    return found->second;
  }
  if (!backend_) return fail(kUnavailable);
  auto value = backend_->read(credential_name(id, scope_));
  if (!value) return std::unexpected(keyring_error(value.error(), kReadFailed));
  return std::move(*value);
}

Result<void> SecretStore::set(std::string_view id, std::string_view value) {
  if (!is_valid_secret_id(id)) return fail(kInvalidId);
  // Checked before the scope, so the in-memory store refuses the same sizes as the keyring.
  // Exactly 64 KiB is still accepted.
  if (value.size() > kMaxSecretValueBytes) return fail(kWriteFailed);
  if (scope_ == CredentialScope::fresh) {
    const std::lock_guard lock(memory_mutex_);
    memory_.insert_or_assign(std::string(id), std::string(value));
    return {};
  }
  if (!backend_) return fail(kUnavailable);
  auto written = backend_->write(credential_name(id, scope_), value);
  if (!written) return std::unexpected(keyring_error(written.error(), kWriteFailed));
  return {};
}

Result<void> SecretStore::del(std::string_view id) {
  if (!is_valid_secret_id(id)) return fail(kInvalidId);
  if (scope_ == CredentialScope::fresh) {
    const std::lock_guard lock(memory_mutex_);
    // A missing id is no error, matching the backend's rule for erase.
    if (const auto found = memory_.find(id); found != memory_.end()) memory_.erase(found);
    return {};
  }
  if (!backend_) return fail(kUnavailable);
  auto erased = backend_->erase(credential_name(id, scope_));
  if (!erased) return std::unexpected(keyring_error(erased.error(), kDeleteFailed));
  return {};
}

SecretStore& process_secret_store() {
  // Built on first use, so the scope is the environment's at the first secret
  // command, and a fresh-scope process never connects to the keyring.
  static SecretStore store = [] {
    const CredentialScope scope =
        credential_scope_from(std::getenv(std::string(kCredentialScopeVariable).c_str()));
    std::unique_ptr<SecretBackend> backend;
    if (scope != CredentialScope::fresh) backend = make_system_secret_backend(kKeyringTimeout);
    // The mutex makes SecretStore immovable, so it has to be returned as a temporary that is built
    // directly in the static variable.
    return SecretStore(scope, std::move(backend));
  }();
  return store;
}

}  // namespace vorn
