// A module for the desktop program in place of the user-interface module:
// its main entry opens the module's end of "com.ovelin/ui_automation" and
// of "com.ovelin/uia_probe" and connects to the test's local socket
// ($AUTOMATION_PROBE_SOCKET). Each line the test sends, {"id", "method",
// "arguments"}, becomes one call on the automation channel ("channel":
// "uia_probe": on the probe channel); each answer goes back as {"id", "answered", "result"} ("answered"
// false: the call got no answer). Calls the program sends to the module
// arrive as {"event": method, "arguments"}.
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <memory>

#include <qcoro/qcorotask.h>

#include "runner/tests/integration/probe_codec.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/engine/entry_point.h"

namespace {

using runner::testing::probe::fromJson;
using runner::testing::probe::resultToJson;
using runner::testing::probe::toJson;

struct Probe {
  explicit Probe(uiruntime::Engine& engine)
      : channel(engine.messenger(), uiruntime::MessengerSide::Engine, "com.ovelin/ui_automation"),
        probe_channel(engine.messenger(), uiruntime::MessengerSide::Engine, "com.ovelin/uia_probe") {}
  uiruntime::MethodChannel channel;
  uiruntime::MethodChannel probe_channel;
  QLocalSocket socket;
  QByteArray pending;
};

void send(Probe& probe, const QJsonObject& message) {
  probe.socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + "\n");
  probe.socket.flush();
}

QCoro::Task<> run(Probe* probe, QJsonObject request) {
  const QJsonValue id = request["id"];
  const uiruntime::MethodChannel& channel =
      request["channel"].toString() == "uia_probe" ? probe->probe_channel : probe->channel;
  const std::optional<uiruntime::MethodResult> answer =
      co_await channel.invoke(request["method"].toString().toStdString(), fromJson(request["arguments"]));
  QJsonObject reply{{"id", id}, {"answered", answer.has_value()}};
  if (answer) reply["result"] = resultToJson(*answer);
  send(*probe, reply);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void app_main(uiruntime::Engine* engine) {
  // Lives as long as the program: the engine and its channels go at exit.
  static std::unique_ptr<Probe> probe;
  probe = std::make_unique<Probe>(*engine);
  Probe* self = probe.get();
  const auto forward = [self](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
    send(*self, QJsonObject{{"event", QString::fromStdString(call.method)}, {"arguments", toJson(call.arguments)}});
    reply.send(uiruntime::MethodResult::success());
  };
  self->channel.setMethodCallHandler(forward);
  self->probe_channel.setMethodCallHandler(forward);
  QObject::connect(&self->socket, &QLocalSocket::readyRead, [self] {
    self->pending += self->socket.readAll();
    for (qsizetype end = self->pending.indexOf('\n'); end >= 0; end = self->pending.indexOf('\n')) {
      const QJsonObject request = QJsonDocument::fromJson(self->pending.left(end)).object();
      self->pending.remove(0, end + 1);
      run(self, request);
    }
  });
  self->socket.connectToServer(qEnvironmentVariable("AUTOMATION_PROBE_SOCKET"));
}
