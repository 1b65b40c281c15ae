#pragma once
// The program's sockets to the engine, each keeping the text frames the app
// sent on it and those the engine sent back, so that a test sees what the
// app asked and what the engine answered.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/engine_link/link_socket.h"
#include "base/json.h"

namespace app::test {

class WatchedLinkSockets final : public LinkSocketFactory {
 public:
  std::unique_ptr<LinkSocket> create() override { return std::make_unique<Watched>(real_.create(), frames_); }
  // The frames of one type sent so far, parsed.
  std::vector<base::Json> sentOfType(const std::string& type) const { return ofType(frames_->sent, type); }
  // The frames of one type received so far, parsed.
  std::vector<base::Json> receivedOfType(const std::string& type) const { return ofType(frames_->received, type); }

 private:
  struct Frames {
    std::vector<std::string> sent;
    std::vector<std::string> received;
  };
  static std::vector<base::Json> ofType(const std::vector<std::string>& frames, const std::string& type) {
    std::vector<base::Json> out;
    for (const std::string& frame : frames) {
      base::Json message = base::Json::parse(frame, nullptr, false);
      if (message.is_object() && message.value("type", "") == type) out.push_back(std::move(message));
    }
    return out;
  }

  class Watched final : public LinkSocket {
   public:
    Watched(std::unique_ptr<LinkSocket> real, std::shared_ptr<Frames> frames)
        : real_(std::move(real)), frames_(std::move(frames)) {}
    void setEvents(LinkSocketEvents events) override {
      events.text = [frames = frames_, text = std::move(events.text)](const std::string& utf8) {
        frames->received.push_back(utf8);
        if (text) text(utf8);
      };
      real_->setEvents(std::move(events));
    }
    void open(int port, const std::optional<base::Secret>& token) override { real_->open(port, token); }
    std::optional<std::string> sendText(const std::string& utf8) override {
      std::optional<std::string> error = real_->sendText(utf8);
      if (!error) frames_->sent.push_back(utf8);
      return error;
    }
    std::optional<std::string> sendBinary(const QByteArray& bytes) override { return real_->sendBinary(bytes); }
    std::optional<std::string> ping(const std::string& payload) override { return real_->ping(payload); }
    void close() override { real_->close(); }
    void abort() override { real_->abort(); }

   private:
    std::unique_ptr<LinkSocket> real_;
    std::shared_ptr<Frames> frames_;
  };

  QtLinkSocketFactory real_;
  std::shared_ptr<Frames> frames_ = std::make_shared<Frames>();
};

}  // namespace app::test
