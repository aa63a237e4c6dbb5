#pragma once

#include <vector>

#include "app/command.h"
#include "bridge/asset_source.h"

namespace vorn {

// What test hosts add to the real one: commands of their own, and a page of
// their own in place of the built web interface.
struct HostExtras {
  std::vector<CommandSpec> commands;
  const bridge::AssetSource* assets = nullptr;
};

// The whole life of the host process; returns its exit code.
int run(int argc, char** argv, HostExtras extras = {});

}  // namespace vorn
