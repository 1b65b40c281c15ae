#pragma once
// One streamed reply as its consumer sees it: pieces of text, then either
// its end or one failure. Listening starts it; cancelling stops it, after
// which nothing more is delivered.
#include <functional>
#include <string>

#include "app/store/records/text.h"

namespace app {

class ReplyStream {
 public:
  struct Listener {
    std::function<void(const Text&)> piece;
    std::function<void(const std::string&)> failed;
    std::function<void()> ended;
  };

  virtual ~ReplyStream() = default;
  virtual void listen(Listener listener) = 0;
  virtual void cancel() = 0;
};

}  // namespace app
