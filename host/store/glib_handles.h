// RAII handles for the GLib/GIO objects the store's platform files use.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace vorn::glib {

struct FreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
struct ObjectDeleter {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct VariantDeleter {
  void operator()(GVariant* p) const { g_variant_unref(p); }
};

using CharPtr = std::unique_ptr<gchar, FreeDeleter>;
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectDeleter>;
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

// Receives a GError out-parameter and frees it.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() {
    if (error_ != nullptr) g_error_free(error_);
  }

  GError** out() { return &error_; }
  const char* message() const { return error_ != nullptr ? error_->message : "unknown error"; }

 private:
  GError* error_ = nullptr;
};

}  // namespace vorn::glib
