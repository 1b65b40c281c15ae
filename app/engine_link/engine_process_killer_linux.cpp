/*
 * Finds and kills engine processes by reading /proc and sending SIGKILL. A port lookup runs in two
 * steps: the rows of /proc/net/tcp give the inodes of the sockets listening on the port, then the
 * fd links of the running processes show who holds one of them. The holder's executable is
 * compared with the known engine paths; a match is killed, anything else is reported back. Killing
 * a tree needs no lookup, as the signal goes straight to the process group.
 */
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/engine_link/engine_process_killer.h"

namespace app {

namespace {

// The socket inodes of /proc/net/tcp rows listening on 127.0.0.1:<port>
// and owned by `uid`.
std::set<std::string> listeningInodes(int port, uid_t uid) {
  std::set<std::string> inodes;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  char local[64];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  while (std::getline(table, line)) {
    std::istringstream row(line);
    std::string slot, localAddress, remoteAddress, state, queues, timer, retransmits, owner, timeout, inode;
    row >> slot >> localAddress >> remoteAddress >> state >> queues >> timer >> retransmits >> owner >> timeout >>
        inode;
    // State 0A is TCP listen, so connections on the same port are skipped.
    if (localAddress != local || state != "0A") continue;
    if (owner != std::to_string(uid)) continue;
    inodes.insert(inode);
  }
  return inodes;
}

std::vector<pid_t> processesHolding(const std::set<std::string>& inodes) {
  std::vector<pid_t> pids;
  if (inodes.empty()) return pids;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Names such as "self" or "net" parse to 0 and drop out, and so does the app's own process.
    if (pid <= 0 || *end != '\0' || pid == getpid()) continue;
    const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
    DIR* fds = opendir(fdDir.c_str());
    if (!fds) continue;
    bool holds = false;
    while (dirent* fd = readdir(fds)) {
      char target[128];
      const std::string link = fdDir + "/" + fd->d_name;
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      const std::string text(target);
      // "socket:[12345]" has 14 characters: 14 - 9 = 5 of them from index 8 are the inode, 12345.
      if (text.rfind("socket:[", 0) == 0 && inodes.count(text.substr(8, text.size() - 9))) {
        holds = true;
        break;
      }
    }
    closedir(fds);
    if (holds) pids.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return pids;
}

}  // namespace

Outcome<Unit> EngineProcessKiller::killTree(long pid) {
  // With pid 0 the kill below would hit the app's own process group.
  if (pid <= 0) return makeFailure<EngineProcessFailure>("Failed to kill process tree " + std::to_string(pid));
  if (::kill(-static_cast<pid_t>(pid), SIGKILL) == 0 || errno == ESRCH) return Unit{};
  return makeFailure<EngineProcessFailure>("Failed to kill process tree " + std::to_string(pid) + ": " +
                                           std::strerror(errno));
}

std::filesystem::path processExecutable(long pid) {
  std::error_code ec;
  std::filesystem::path target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec) return {};
  std::string text = target.string();
  constexpr std::string_view kDeleted = " (deleted)";
  if (text.ends_with(kDeleted)) text.resize(text.size() - kDeleted.size());
  return text;
}

Outcome<PortListeners> EngineProcessKiller::killEnginesListeningOn(int port,
                                                                   const std::vector<std::filesystem::path>& engines) {
  std::vector<std::filesystem::path> known;
  for (const std::filesystem::path& engine : engines) {
    std::error_code ec;
    // Links in /proc are already resolved, so the known paths must be too; weakly_canonical also
    // accepts a file that no longer exists.
    if (!engine.empty()) known.push_back(std::filesystem::weakly_canonical(engine, ec));
  }
  PortListeners listeners;
  for (pid_t pid : processesHolding(listeningInodes(port, getuid()))) {
    const std::filesystem::path executable = processExecutable(pid);
    // A path that failed to resolve is empty in `known`; without the first test an unreadable
    // executable would match it.
    const bool engine =
        !executable.empty() && std::find(known.begin(), known.end(), executable) != known.end();
    if (!engine) {
      listeners.leftAlone.push_back("pid " + std::to_string(pid) + " (" +
                                    (executable.empty() ? std::string("unknown executable") : executable.string()) +
                                    ")");
      continue;
    }
    if (::kill(pid, SIGKILL) == 0) {
      ++listeners.killed;
    } else if (errno != ESRCH) {
      // A process that ended since the scan (ESRCH) is neither counted nor a failure.
      return makeFailure<EngineProcessFailure>("Failed to kill the engine on port " + std::to_string(port) + ": " +
                                               std::strerror(errno));
    }
  }
  return listeners;
}

}  // namespace app
