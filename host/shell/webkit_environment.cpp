#include "shell/webkit_environment.h"

#include <cstdlib>

namespace vorn::shell {

void default_webkit_environment() {
  // Without overwriting: a value of the user's, even an empty one, stays.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace vorn::shell
