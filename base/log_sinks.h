#pragma once
// For the program's start-up code only: installs and removes the sinks that
// every logger writes to. Pulls in spdlog.
#include <memory>
#include <string_view>

#include <spdlog/sinks/sink.h>

#include "base/log.h"

namespace base::log {

// Conversions between our levels and spdlog's, for sinks and formatters.
spdlog::level::level_enum to_spdlog_level(Level level);
Level from_spdlog_level(spdlog::level::level_enum level);

// The template of the record a sink is being handed on this thread; empty
// when the record was written without one.
std::string_view record_template();

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);
void clear_sinks();

}  // namespace base::log
