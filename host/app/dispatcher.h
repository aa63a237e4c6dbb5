// Turns bridge invokes into command calls: finds the command (then a shell
// facility) by exact name, checks its arguments or raw headers, runs the body
// in its mode, and encodes what it answers. Nothing thrown by a body gets
// past here.
#pragma once

#include <string_view>
#include <unordered_map>

#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include "app/command.h"
#include "app/services.h"
#include "bridge/invoke.h"

namespace vorn {

class Dispatcher : public bridge::InvokeHandler {
 public:
  Dispatcher(std::vector<CommandSpec> commands, std::vector<CommandSpec> shell_facilities,
             const Services& services, boost::asio::thread_pool& blocking_pool);

  bridge::Admission admit(bridge::InvokeHead head) override;

 private:
  const CommandSpec* find(std::string_view name) const;

  struct NameHash : std::hash<std::string_view> {
    using is_transparent = void;
  };
  std::unordered_map<std::string_view, CommandSpec, NameHash, std::equal_to<>> commands_;
  std::unordered_map<std::string_view, CommandSpec, NameHash, std::equal_to<>> shell_facilities_;
  const Services& services_;
  boost::asio::thread_pool& pool_;
  boost::asio::strand<boost::asio::thread_pool::executor_type> serial_;
};

}  // namespace vorn
