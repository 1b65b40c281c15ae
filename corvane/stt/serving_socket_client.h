#pragma once
// The provider socket client that streams for a session client right now,
// looked through the recognition wrappers: a failover client's active
// child, a press facade's serving client (the reused socket's once the
// press took one over), a port's own provider client. Requests that ride
// the live socket (spellcheck of finals) go to it.
#include "corvane/stt/base_stt_client.h"
#include "corvane/stt/stt_client.h"

namespace corvane {

// Null for a client that streams over no provider socket.
BaseSttClient* serving_socket_client(SttClient& client);

}  // namespace corvane
