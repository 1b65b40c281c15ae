#pragma once
// A private X server (Xvfb) for one test: it picks a free display number
// itself and reports it once it accepts connections; the server is ended
// with the object.
#include <string>
#include <sys/types.h>

namespace uiruntime::test {

class XvfbServer {
 public:
  // Throws std::runtime_error when the server does not come up within the
  // deadline.
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N"
  const std::string& display_name() const { return display_name_; }

 private:
  pid_t pid_ = -1;
  std::string display_name_;
};

}  // namespace uiruntime::test
