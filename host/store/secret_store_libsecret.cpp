// The Secret Service (gnome-keyring, KWallet, KeePassXC) through libsecret.
#include <gio/gio.h>
#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/signal_stack.h"
#include "store/glib_handles.h"
#include "store/secret_store.h"

namespace vorn {

namespace {

constexpr const char* kSecretsBusName = "org.freedesktop.secrets";

struct HashTableDeleter {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueDeleter {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemListDeleter {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableDeleter>;
using ItemListPtr = std::unique_ptr<GList, ItemListDeleter>;
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

// Matching on the schema name too keeps other programs' items with the same
// attribute names out of reach.
const SecretSchema* credential_schema() {
  static const SecretSchema schema = {
      "org.vorn.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
  };
  return &schema;
}

HashTablePtr attributes_of(const CredentialName& name) {
  HashTablePtr attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(name.service.c_str()));
  g_hash_table_insert(attributes.get(), g_strdup("target"), g_strdup(name.target.c_str()));
  return attributes;
}

// Cancels the call in progress unless it ends within the time bound: a
// Secret Service that stopped answering, or an unlock prompt nobody answers,
// would otherwise hold the thread for good.
class Deadline {
 public:
  Deadline(GCancellable* cancellable, std::chrono::milliseconds timeout)
      : watchdog_([cancellable, timeout](const std::stop_token& stop) {
          use_signal_stack();
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock lock(mutex);
          if (!wake.wait_for(lock, stop, timeout, [] { return false; })) {
            if (!stop.stop_requested()) g_cancellable_cancel(cancellable);
          }
        }) {}

 private:
  std::jthread watchdog_;
};

// Errors that mean the keyring could not be used at all, as opposed to
// a refusal of this one request.
bool means_unavailable(const GError* error) {
  if (error->domain == G_IO_ERROR) return true;  // connection, cancellation (time bound)
  if (error->domain == SECRET_ERROR) {
    return error->code == SECRET_ERROR_IS_LOCKED || error->code == SECRET_ERROR_NO_SUCH_OBJECT;
  }
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_IO_ERROR:
    case G_DBUS_ERROR_BAD_ADDRESS:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_NO_NETWORK:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_AUTH_FAILED:
    case G_DBUS_ERROR_UNKNOWN_METHOD:
    case G_DBUS_ERROR_UNKNOWN_OBJECT:
    case G_DBUS_ERROR_UNKNOWN_INTERFACE:
      return true;
    default:
      // Activation failures of the service.
      return error->code >= G_DBUS_ERROR_SPAWN_EXEC_FAILED &&
             error->code <= G_DBUS_ERROR_SPAWN_NO_MEMORY;
  }
}

const GError* error_in(glib::ErrorSlot& slot) { return *slot.out(); }

KeyringFailure failure_of(glib::ErrorSlot& slot) {
  const GError* error = error_in(slot);
  return error != nullptr && means_unavailable(error) ? KeyringFailure::unavailable
                                                      : KeyringFailure::failed;
}

bool lists_secrets_service(GVariant* names) {
  const gsize count = g_variant_n_children(names);
  for (gsize i = 0; i < count; ++i) {
    const glib::VariantPtr name(g_variant_get_child_value(names, i));
    if (g_strcmp0(g_variant_get_string(name.get(), nullptr), kSecretsBusName) == 0) return true;
  }
  return false;
}

// Whether the session bus is there and someone serves, or can be started to
// serve, the Secret Service; answers quickly where libsecret would first try
// to open a session.
bool service_reachable(GCancellable* cancellable) {
  glib::ErrorSlot error;
  const glib::ObjectPtr<GDBusConnection> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, error.out()));
  if (!bus) return false;
  const auto ask = [&](const char* method, const GVariantType* reply_type,
                       GVariant* parameters) -> glib::VariantPtr {
    glib::ErrorSlot call_error;
    return glib::VariantPtr(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        parameters, reply_type, G_DBUS_CALL_FLAGS_NONE, -1, cancellable, call_error.out()));
  };
  const glib::VariantPtr owned =
      ask("NameHasOwner", G_VARIANT_TYPE("(b)"), g_variant_new("(s)", kSecretsBusName));
  if (!owned) return false;
  gboolean has_owner = FALSE;
  g_variant_get(owned.get(), "(b)", &has_owner);
  if (has_owner) return true;
  const glib::VariantPtr activatable = ask("ListActivatableNames", G_VARIANT_TYPE("(as)"), nullptr);
  if (!activatable) return false;
  const glib::VariantPtr names(g_variant_get_child_value(activatable.get(), 0));
  return lists_secrets_service(names.get());
}

// The items filed under `name`, unlocked. An item that stays locked (the
// user dismissed the unlock prompt, or no prompt can be shown) is reported as
// unavailable rather than passed off as absent.
std::expected<ItemListPtr, KeyringFailure> find_items(const CredentialName& name,
                                                      SecretSearchFlags flags,
                                                      GCancellable* cancellable) {
  glib::ErrorSlot error;
  ItemListPtr items(secret_service_search_sync(
      nullptr, credential_schema(), attributes_of(name).get(),
      static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_UNLOCK), cancellable, error.out()));
  if (error_in(error) != nullptr) return std::unexpected(failure_of(error));
  for (GList* item = items.get(); item != nullptr; item = item->next) {
    if (secret_item_get_locked(SECRET_ITEM(item->data))) {
      return std::unexpected(KeyringFailure::unavailable);
    }
  }
  return items;
}

class LibsecretBackend final : public SecretBackend {
 public:
  explicit LibsecretBackend(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  std::expected<std::optional<std::string>, KeyringFailure> read(
      const CredentialName& name) override {
    const Call call(*this);
    if (!call.reachable()) return std::unexpected(KeyringFailure::unavailable);
    const auto items = VORN_TRY(find_items(name, SECRET_SEARCH_LOAD_SECRETS, call.cancellable()));
    if (!items) return std::nullopt;
    const SecretValuePtr value(secret_item_get_secret(SECRET_ITEM(items->data)));
    if (!value) return std::unexpected(KeyringFailure::unavailable);
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::string(bytes, length);
  }

  std::expected<void, KeyringFailure> write(const CredentialName& name,
                                            std::string_view value) override {
    const Call call(*this);
    if (!call.reachable()) return std::unexpected(KeyringFailure::unavailable);
    const SecretValuePtr secret(
        secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    glib::ErrorSlot error;
    const gboolean stored = secret_password_storev_binary_sync(
        credential_schema(), attributes_of(name).get(), SECRET_COLLECTION_DEFAULT,
        name.target.c_str(), secret.get(), call.cancellable(), error.out());
    if (!stored) return std::unexpected(failure_of(error));
    return {};
  }

  std::expected<void, KeyringFailure> erase(const CredentialName& name) override {
    const Call call(*this);
    if (!call.reachable()) return std::unexpected(KeyringFailure::unavailable);
    const auto items = VORN_TRY(find_items(name, SECRET_SEARCH_ALL, call.cancellable()));
    for (GList* item = items.get(); item != nullptr; item = item->next) {
      glib::ErrorSlot error;
      if (!secret_item_delete_sync(SECRET_ITEM(item->data), call.cancellable(), error.out())) {
        return std::unexpected(failure_of(error));
      }
    }
    return {};
  }

 private:
  // One keyring call at a time, each under its own time bound. Secrets are
  // asked for rarely, and serial calls keep libsecret's shared service
  // object out of concurrent first-time setup.
  class Call {
   public:
    explicit Call(LibsecretBackend& backend)
        : lock_(backend.mutex_),
          cancellable_(g_cancellable_new()),
          deadline_(cancellable_.get(), backend.timeout_) {}

    GCancellable* cancellable() const { return cancellable_.get(); }
    bool reachable() const { return service_reachable(cancellable_.get()); }

   private:
    std::lock_guard<std::mutex> lock_;
    glib::ObjectPtr<GCancellable> cancellable_;
    Deadline deadline_;  // stopped before the cancellable is released
  };

  std::mutex mutex_;
  std::chrono::milliseconds timeout_;
};

}  // namespace

std::unique_ptr<SecretBackend> make_system_secret_backend(std::chrono::milliseconds timeout) {
  return std::make_unique<LibsecretBackend>(timeout);
}

}  // namespace vorn
