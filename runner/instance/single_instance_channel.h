#pragma once
// The channel "com.ovelin/single_instance" on the main engine: the module
// says "markQuitting" when its quit sequence begins, so that a start made
// from then on waits for this instance to end instead of activating a window
// that is about to go.
#include <memory>

#include "uiruntime/channel/method_channel.h"

namespace runner {

class SingleInstance;

inline constexpr const char* kSingleInstanceChannel = "com.ovelin/single_instance";

// "markQuitting" (no arguments): SignalQuitting, then success with null.
// Any other method: not implemented.
uiruntime::MethodResult HandleSingleInstanceCall(const uiruntime::MethodCall& call, SingleInstance& instance);

// Creates the channel on the host side of `messenger` with the handler
// above; the caller keeps it (a new one replaces the earlier).
std::unique_ptr<uiruntime::MethodChannel> RegisterSingleInstanceChannel(uiruntime::Messenger& messenger,
                                                                        SingleInstance& instance);

}  // namespace runner
