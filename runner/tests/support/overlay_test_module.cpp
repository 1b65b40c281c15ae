// A module for the desktop program in place of the user-interface module,
// for the overlay's tests. Its three engines ("main", "overlay",
// "tour_card") answer every call the program makes on their channels with
// success and record it, with its arguments, as one JSON line in
// $OVERLAY_TEST_RECORD: {"engine", "channel", "method", "arguments"}.
// The main engine plays the calls of $OVERLAY_TEST_SCRIPT, a file of JSON
// lines {"engine", "method", "arguments"} ("channel" optional: the
// engine's own by default, com.lumora/native_overlay_host for "main",
// com.lumora/overlay_actions and com.lumora/tour_card_actions for the
// others), one after the other, each after the previous one's answer
// (unless the line has "await": false), as the lines appear (the test
// appends them when it is ready); each answer is recorded as {"engine",
// "channel", "answered": method, "result"}.
// The overlay engine also records its window as {"engine", "window"}.
// Without the variables the engines only answer.
//
// The overlay engine draws its content box inside a transparent margin of
// 20 pixels, the tour card engine its window in a plain colour, so that
// they show on screenshots.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <map>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include "runner/tests/integration/probe_codec.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/plugins/plugin_names.h"
#include "uiruntime/plugins/screen_info/screen_info.h"

namespace {

using runner::testing::probe::fromJson;
using runner::testing::probe::resultToJson;
using runner::testing::probe::toJson;

void record(const QJsonObject& line) {
  const QString path = qEnvironmentVariable("OVERLAY_TEST_RECORD");
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::Append)) return;
  file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n");
}

// One engine's channels: the control channel it is called on and the
// actions channel it calls; the main engine's are one.
class EngineSide : public QObject {
 public:
  EngineSide(uiruntime::Engine& engine, QString name, const std::vector<std::string>& received,
             std::string calls_on)
      : name_(std::move(name)), messenger_(engine.messenger()), default_channel_(calls_on) {
    for (const std::string& channel : received) open(channel);
    open(calls_on);
  }

  uiruntime::MethodChannel& channel(const std::string& name) {
    const auto found = channels_.find(name);
    if (found != channels_.end()) return *found->second;
    return open(name);
  }
  const std::string& defaultChannel() const { return default_channel_; }
  const QString& name() const { return name_; }

 private:
  uiruntime::MethodChannel& open(const std::string& channel_name) {
    auto channel = std::make_unique<uiruntime::MethodChannel>(messenger_, uiruntime::MessengerSide::Engine,
                                                              channel_name);
    channel->setMethodCallHandler([this, channel_name](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
      record(QJsonObject{{"engine", name_},
                         {"channel", QString::fromStdString(channel_name)},
                         {"method", QString::fromStdString(call.method)},
                         {"arguments", toJson(call.arguments)}});
      reply.send(uiruntime::MethodResult::success());
    });
    uiruntime::MethodChannel& out = *channel;
    channels_[channel_name] = std::move(channel);
    return out;
  }

  QString name_;
  uiruntime::Messenger& messenger_;
  std::string default_channel_;
  std::map<std::string, std::unique_ptr<uiruntime::MethodChannel>> channels_;
};

// The engines of this module that run now; each entry goes with its engine.
std::map<QString, QPointer<EngineSide>>& sides() {
  static std::map<QString, QPointer<EngineSide>> all;
  return all;
}

EngineSide* install(uiruntime::Engine& engine, const QString& name, const std::vector<std::string>& received,
                    std::string calls_on) {
  auto side = std::make_unique<EngineSide>(engine, name, received, std::move(calls_on));
  EngineSide* out = side.get();
  sides()[name] = out;
  engine.setObjectGraph(std::move(side));
  return out;
}

uiruntime::Engine*& main_engine() {
  static uiruntime::Engine* engine = nullptr;
  return engine;
}

// Plays the script's lines as they appear; a line {"plugin": "screenInfo"}
// records the main engine's screen-info plug-in's monitors as {"engine",
// "screenInfo": [{"name", "workArea": [left, top, right, bottom]}]}.
class ScriptPlayer : public QObject {
 public:
  explicit ScriptPlayer(QObject* parent) : QObject(parent), path_(qEnvironmentVariable("OVERLAY_TEST_SCRIPT")) {
    if (path_.isEmpty()) return;
    poll_.setInterval(20);
    QObject::connect(&poll_, &QTimer::timeout, this, [this] { readNew(); });
    poll_.start();
  }

 private:
  void readNew() {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return;
    file.seek(read_);
    const QByteArray more = file.readAll();
    const qsizetype end = more.lastIndexOf('\n');
    if (end < 0) return;
    read_ += end + 1;
    for (const QByteArray& line : more.left(end).split('\n')) {
      if (!line.trimmed().isEmpty()) queue_.push_back(QJsonDocument::fromJson(line).object());
    }
    if (!playing_) play();
  }

  QCoro::Task<> play() {
    playing_ = true;
    while (!queue_.empty()) {
      const QJsonObject step = queue_.front();
      queue_.erase(queue_.begin());
      const QString engine = step["engine"].toString("main");
      if (step["plugin"] == "screenInfo") {
        recordScreenInfo();
        continue;
      }
      EngineSide* side = sides()[engine].data();
      if (side == nullptr) {
        record(QJsonObject{{"engine", engine}, {"answered", step["method"]}, {"missing", true}});
        continue;
      }
      const std::string channel_name =
          step.contains("channel") ? step["channel"].toString().toStdString() : side->defaultChannel();
      if (step["await"] == false) {
        // Sent at once; the task runs on by itself and records the answer
        // when it comes.
        invokeAndRecord(*side, engine, channel_name, step);
        continue;
      }
      co_await invokeAndRecord(*side, engine, channel_name, step);
    }
    playing_ = false;
  }

  static QCoro::Task<> invokeAndRecord(EngineSide& side, QString engine, std::string channel_name, QJsonObject step) {
    const std::optional<uiruntime::MethodResult> answer = co_await side.channel(channel_name).invoke(
        step["method"].toString().toStdString(), fromJson(step["arguments"]));
    QJsonObject line{{"engine", engine}, {"channel", QString::fromStdString(channel_name)},
                     {"answered", step["method"]}};
    if (answer) line["result"] = resultToJson(*answer);
    record(line);
  }


  // The main engine's screen-info plug-in, as the module reads it.
  static void recordScreenInfo() {
    auto info = main_engine() == nullptr
                    ? nullptr
                    : main_engine()->plugins().find<uiruntime::ScreenInfo>(uiruntime::plugin_names::kScreenInfo);
    QJsonArray monitors;
    if (info) {
      for (const uiruntime::Monitor& monitor : info->monitors()) {
        const uiruntime::ScreenRect& w = monitor.work_area;
        monitors.append(QJsonObject{{"name", monitor.name}, {"workArea", QJsonArray{w.left, w.top, w.right, w.bottom}}});
      }
    }
    record(QJsonObject{{"engine", "main"}, {"screenInfo", monitors}});
  }

  QString path_;
  QTimer poll_;
  qint64 read_ = 0;
  std::vector<QJsonObject> queue_;
  bool playing_ = false;
};

constexpr const char* kMainChannel = "com.lumora/native_overlay_host";

}  // namespace

extern "C" __attribute__((visibility("default"))) void app_main(uiruntime::Engine* engine) {
  main_engine() = engine;
  EngineSide* side = install(*engine, "main", {"com.lumora/screen_info"}, kMainChannel);
  new ScriptPlayer(side);
}

extern "C" __attribute__((visibility("default"))) void app_overlay_main(uiruntime::Engine* engine) {
  install(*engine, "overlay", {"com.lumora/overlay_control"}, "com.lumora/overlay_actions");
  if (QQuickWindow* window = engine->window()) {
    // The test finds the window by it.
    record(QJsonObject{{"engine", "overlay"}, {"window", QString::number(window->winId())}});
  }
  // Beside the record, a screen: the content box drawn inside a
  // transparent margin, and the engine's first frame.
  const QString path = qEnvironmentVariable("OVERLAY_TEST_RECORD");
  if (path.isEmpty()) return;
  QFile screen(QFileInfo(path).dir().filePath("overlay_screen.qml"));
  if (!screen.open(QIODevice::WriteOnly)) return;
  screen.write("import QtQuick\nItem {\n  Rectangle { anchors.fill: parent; anchors.margins: 20; radius: 12;"
               " color: \"#2878c8\" }\n}\n");
  screen.close();
  QString error;
  if (engine->showScreen(QUrl::fromLocalFile(screen.fileName()), &error) == nullptr) {
    record(QJsonObject{{"engine", "overlay"}, {"screenError", error}});
  }
}

extern "C" __attribute__((visibility("default"))) void app_tour_card_main(uiruntime::Engine* engine) {
  install(*engine, "tour_card", {"com.lumora/tour_card_control"}, "com.lumora/tour_card_actions");
  if (QQuickWindow* window = engine->window()) window->setColor(QColor(200, 120, 40));
}
