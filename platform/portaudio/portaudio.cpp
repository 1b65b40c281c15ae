/*
 * Puts the code into what() through the base class, while message() keeps the bare words for
 * callers that wrap them.
 */
#include "platform/portaudio/portaudio.h"

#include <fmt/format.h>

namespace platform::portaudio {

std::string error_text(std::string_view message, int code) { return fmt::format("{} [PaErrorCode {}]", message, code); }

PortAudioError::PortAudioError(std::string_view message, int code)
    : std::runtime_error(error_text(message, code)), code_(code), message_(message) {}

}  // namespace platform::portaudio
