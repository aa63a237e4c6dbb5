/*
 * Returns VORN_VERSION as a string view, without copying the text.
 */
#include "app/app_version.h"

namespace vorn {

std::string_view app_version() { return VORN_VERSION; }

}  // namespace vorn
