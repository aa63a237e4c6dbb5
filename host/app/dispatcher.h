// Turns bridge invokes into command calls: finds the command (then a shell
// facility) by exact name, checks its arguments or raw headers, runs the body
// in its mode, and encodes what it answers. Nothing thrown by a body gets
// past here.
#pragma once

#include <span>
#include <string_view>
#include <unordered_map>

#include <boost/asio/thread_pool.hpp>

#include "app/command.h"
#include "bridge/invoke.h"
#include "bridge/socket_hub.h"

namespace vorn {

class Dispatcher : public bridge::InvokeHandler {
 public:
  Dispatcher(std::vector<CommandSpec> commands, std::vector<CommandSpec> shell_facilities,
             bridge::SocketHub& sockets, boost::asio::thread_pool& blocking_pool);

  bridge::Admission admit(bridge::InvokeHead head) override;

  bool has_command(std::string_view name) const { return commands_.contains(name); }

 private:
  const CommandSpec* find(std::string_view name) const;

  struct NameHash : std::hash<std::string_view> {
    using is_transparent = void;
  };
  std::unordered_map<std::string_view, CommandSpec, NameHash, std::equal_to<>> commands_;
  std::unordered_map<std::string_view, CommandSpec, NameHash, std::equal_to<>> shell_facilities_;
  bridge::SocketHub& sockets_;
  boost::asio::thread_pool& pool_;
};

// Runs a body behind the exception filter and encodes its outcome.
bridge::InvokeResponse run_filtered(const CommandSpec& spec, const CommandContext& context);

}  // namespace vorn
