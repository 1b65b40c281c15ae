#pragma once
// For the program's start-up code only: installs and removes the sinks that
// every logger writes to. Pulls in spdlog.
#include <memory>

#include <spdlog/sinks/sink.h>

namespace base::log {

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);
void clear_sinks();

}  // namespace base::log
