/*
 * Turns named key combinations into grabs on the X root window and reports presses by name.
 * X11Hotkeys::set() drops the old grabs, parses each text, finds its keycode and hands it to
 * Grabs::grab(). Key events then reach Grabs::filter() through GDK, which looks them up in the
 * same list and calls on_hotkey. Both sides rely on `grabs` holding just the combinations the
 * server granted.
 */
#include "shell/x11_hotkeys.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "shell/accelerator.h"

namespace vorn::shell {

namespace {

constexpr std::array<std::string_view, 3> kHotkeyNames = {"toggle", "floating", "mark"};

// A grab must also hold while Caps Lock or Num Lock (Mod2 on nearly every
// keyboard map) is on, so each combination is grabbed with those too.
constexpr std::array<unsigned, 4> kLockVariants = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// Taken out of an event's state before the comparison, so that one Grab entry matches all four of
// its lock variants.
constexpr unsigned kIgnoredModifiers = LockMask | Mod2Mask;

struct Grab {
  int keycode;
  unsigned modifiers;
  std::string name;
};

unsigned modifiers_of(const Accelerator& accelerator) {
  return (accelerator.ctrl ? ControlMask : 0U) | (accelerator.alt ? Mod1Mask : 0U) |
         (accelerator.shift ? ShiftMask : 0U);
}

}  // namespace

struct X11Hotkeys::Grabs {
  GdkDisplay* gdk_display = nullptr;
  Display* display = nullptr;
  Window root = 0;
  std::function<void(const std::string&)> on_hotkey;
  std::vector<Grab> grabs;

  void release_all() {
    for (const Grab& grab : grabs) {
      for (const unsigned lock : kLockVariants) {
        XUngrabKey(display, grab.keycode, grab.modifiers | lock, root);
      }
    }
    grabs.clear();
    XSync(display, False);
  }

  // False when the server refused (another client holds the combination).
  bool grab(const Grab& wanted) {
    // A refused grab comes back as an X error, which the trap catches instead of GDK's default
    // handling.
    gdk_x11_display_error_trap_push(gdk_display);
    for (const unsigned lock : kLockVariants) {
      XGrabKey(display, wanted.keycode, wanted.modifiers | lock, root, False, GrabModeAsync,
               GrabModeAsync);
    }
    // Errors arrive later than the requests, so the server must have answered before the trap is
    // popped.
    XSync(display, False);
    if (gdk_x11_display_error_trap_pop(gdk_display) != 0) {
      // Some of the four variants may have been granted, so all are released; a combination is
      // held completely or not at all.
      gdk_x11_display_error_trap_push(gdk_display);
      for (const unsigned lock : kLockVariants) {
        XUngrabKey(display, wanted.keycode, wanted.modifiers | lock, root);
      }
      XSync(display, False);
      gdk_x11_display_error_trap_pop_ignored(gdk_display);
      return false;
    }
    grabs.push_back(wanted);
    return true;
  }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type != KeyPress) return GDK_FILTER_CONTINUE;
    auto* self = static_cast<Grabs*>(data);
    const unsigned state = event->xkey.state & ~kIgnoredModifiers;
    for (const Grab& grab : self->grabs) {
      // Modifiers must match exactly: with Num Lock on, Ctrl+Shift plus the key still matches, but
      // an added Alt does not. The first match wins.
      if (grab.keycode == static_cast<int>(event->xkey.keycode) && grab.modifiers == state) {
        self->on_hotkey(grab.name);
        return GDK_FILTER_REMOVE;
      }
    }
    return GDK_FILTER_CONTINUE;
  }
};

std::unique_ptr<X11Hotkeys> X11Hotkeys::create(std::function<void(const std::string&)> on_hotkey) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) return nullptr;
  auto grabs = std::make_unique<Grabs>();
  grabs->gdk_display = gdk_display;
  grabs->display = GDK_DISPLAY_XDISPLAY(gdk_display);
  grabs->root = DefaultRootWindow(grabs->display);
  grabs->on_hotkey = std::move(on_hotkey);
  // The filter keeps a plain pointer to the Grabs, which stays valid when the unique_ptr moves
  // into the object below.
  gdk_window_add_filter(gdk_get_default_root_window(), Grabs::filter, grabs.get());
  return std::unique_ptr<X11Hotkeys>(new X11Hotkeys(std::move(grabs)));
}

X11Hotkeys::X11Hotkeys(std::unique_ptr<Grabs> grabs) : grabs_(std::move(grabs)) {}

X11Hotkeys::~X11Hotkeys() {
  grabs_->release_all();
  // Must name the same function and data as create() did, and must come before the Grabs is freed.
  gdk_window_remove_filter(gdk_get_default_root_window(), Grabs::filter, grabs_.get());
}

// An unknown name is skipped and not reported. A failure does not undo the grabs made before it,
// and an empty map just releases everything.
std::vector<std::string> X11Hotkeys::set(const HotkeyMap& map) {
  grabs_->release_all();
  std::vector<std::string> failed;
  for (const auto& [name, text] : map) {
    if (std::ranges::find(kHotkeyNames, name) == kHotkeyNames.end()) continue;
    const auto accelerator = parse_accelerator(text);
    if (!accelerator) {
      failed.push_back(name);
      continue;
    }
    const KeySym keysym = XStringToKeysym(accelerator->keysym.c_str());
    // XKeysymToKeycode gives 0 for a symbol that no key on the current map produces, so both
    // lookups fail as keycode 0.
    const int keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(grabs_->display, keysym);
    if (keycode == 0 || !grabs_->grab({keycode, modifiers_of(*accelerator), name})) {
      failed.push_back(name);
    }
  }
  return failed;
}

}  // namespace vorn::shell
