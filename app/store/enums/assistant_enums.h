/*
 * Declares the states and choices of the assistant chat and, for five of the nine enums, the texts
 * that stand for their values on the wire. The enums without such a table have no wire text
 * defined here.
 */
#pragma once
// The assistant chat.
#include "app/store/enums/enum_table.h"

namespace app {

APP_ENUM(ChatState, complete, composing, empty, loading, networkError, sending, serviceError, streaming)
APP_ENUM(SSEConnectionState, completed, connected, connecting, disconnected, error, idle)
APP_ENUM(ChatStatus, active, creating, deleted, temporary)
APP_ENUM(MessageStatus, complete, delivered, failed, generating, pending, retrying, streaming)
APP_ENUM(ToolStateStatus, done, error, loading)
APP_ENUM(AssistantMessageRole, user, assistant)
APP_ENUM(AssistantSupportedModel, claude, openai)
APP_ENUM(AssistantProduct, dareduziv)
APP_ENUM(AssistantPopupView, activeChat, history, newChat)

APP_ENUM_WIRE(ChatStatus, lower, active, {"temporary", temporary}, {"creating", creating}, {"deleted", deleted},
              {"active", active});
// "complete" has no pair of its own and appears only as the argument before the pairs.
APP_ENUM_WIRE(MessageStatus, lower, complete, {"pending", pending}, {"delivered", delivered},
              {"generating", generating}, {"streaming", streaming}, {"failed", failed}, {"retrying", retrying});
// "loading" likewise has no text in this list.
APP_ENUM_WIRE(ToolStateStatus, none, loading, {"done", done}, {"error", error});
// The texts are upper case, matching the "upper" argument.
APP_ENUM_WIRE(AssistantMessageRole, upper, assistant, {"USER", user}, {"ASSISTANT", assistant});
APP_ENUM_WIRE(AssistantSupportedModel, upper, claude, {"CLAUDE", claude}, {"OPENAI", openai});

}  // namespace app
