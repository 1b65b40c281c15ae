#pragma once
// A request to one of the proxy's language-model endpoints: the JSON body
// POSTed with the app's authenticated client, the reply's body handed back
// for the endpoint's own reader.
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace app {

class HttpClient;

// The reply's body; none when it came back empty. A status that is not a
// success, a transport failure or the client's time-out throws HttpError.
QCoro::Task<std::optional<std::string>> postModelRequest(HttpClient& client, std::string path, std::string body);

}  // namespace app
