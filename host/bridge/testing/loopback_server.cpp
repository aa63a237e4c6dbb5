/*
 * Runs a bridge server over stub assets and commands, with its io_context served by two threads
 * that live as long as the object.
 */
#include "bridge/testing/loopback_server.h"

namespace vorn::bridge::testing {

namespace {

class NoAssets : public AssetSource {
 public:
  std::optional<Asset> find(std::string_view) const override { return std::nullopt; }
};

class NullCommand : public PreparedInvoke {
 public:
  std::uint64_t body_limit() const override { return kMaxJsonBody; }
  InvokeResponse too_large() const override { return text_response(413, "request body too large"); }
  void run(std::string, InvokeDone done) override { done(json_response("null")); }
};

class NullCommands : public InvokeHandler {
 public:
  Admission admit(InvokeHead) override { return std::make_unique<NullCommand>(); }
};

}  // namespace

LoopbackServer::LoopbackServer()
    : work_(boost::asio::make_work_guard(io_)),
      assets_(std::make_unique<NoAssets>()),
      commands_(std::make_unique<NullCommands>()) {
  server_ = std::move(start_server(io_, {*assets_, files_, *commands_, sockets_}).value());
  // Started once the server exists; work_ keeps run() from returning while there is nothing to do.
  for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
}

LoopbackServer::~LoopbackServer() {
  server_->stop();
  work_.reset();
  io_.stop();
  // Destroying a jthread joins it, so no thread is still in run() when the members are destroyed.
  threads_.clear();
}

}  // namespace vorn::bridge::testing
