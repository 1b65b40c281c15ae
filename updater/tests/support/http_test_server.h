#pragma once
// A loopback HTTP listener for the updater's tests over the development
// proxy's release storage (devproxy/release_storage.h), which answers every
// request: objects by path, Range, and the faults scripted per path. It
// serves until destroyed.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devproxy/release_storage.h"
#include "updater/pipe/updater_socket.h"

namespace ovelin::updater::testing {

class HttpTestServer {
 public:
  // The storage's buckets are the build's.
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // "http://127.0.0.1:PORT"
  std::string Origin() const;
  corvane::tools::ReleaseStorage& storage() { return storage_; }
  void Put(const std::string& path, std::string body) { storage_.put(path, std::move(body)); }
  // The next `count` requests of `path` get `status`.
  void Fail(const std::string& path, int status, int count);
  // Requests of `path` get the head and half the body, then nothing more.
  void Stall(const std::string& path);

 private:
  void Serve();
  void Answer(int fd);

  corvane::tools::ReleaseStorage storage_;
  posix::UniqueFd listener_;
  posix::StopEvent stop_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace ovelin::updater::testing
