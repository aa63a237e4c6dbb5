#pragma once

namespace vorn {

// The whole life of the host process; returns its exit code.
int run(int argc, char** argv);

}  // namespace vorn
