#pragma once
// A loopback HTTP server for the updater's tests: serves objects by path
// (a "Range: bytes=N-" asks for 206), 404 for others, until destroyed.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "updater/pipe/updater_socket.h"

namespace ovelin::updater::testing {

class HttpTestServer {
 public:
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // "http://127.0.0.1:PORT"
  std::string Origin() const;
  void Put(const std::string& path, std::string body);
  // The next `count` requests of `path` get `status` with an empty body.
  void Fail(const std::string& path, int status, int count);
  // Requests of `path` get the head and half the body, then nothing more
  // until the server goes.
  void Stall(const std::string& path);
  std::vector<std::string> RequestedPaths() const;

 private:
  void Serve();
  void Answer(int fd);

  posix::UniqueFd listener_;
  posix::StopEvent stop_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> objects_;
  std::map<std::string, std::pair<int, int>> failures_;
  std::set<std::string> stalled_;
  std::vector<std::string> requested_;
  std::thread thread_;
};

}  // namespace ovelin::updater::testing
