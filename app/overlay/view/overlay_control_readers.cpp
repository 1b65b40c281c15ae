#include "app/overlay/view/overlay_control_readers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "app/overlay/overlay_placement.h"
#include "app/overlay/scratchpad_appearance.h"
#include "app/overlay/view/pill_models.h"
#include "app/store/enums/enum_table.h"
#include "base/failure.h"

#ifndef APP_OVERLAY_FILE_LOGGING
#define APP_OVERLAY_FILE_LOGGING 0
#endif

namespace app {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::WindowEffect;

namespace {

std::optional<double> numberOf(const ChannelValue* value) { return channelNumber(value); }

std::optional<std::string> textOf(const ChannelValue& arguments, std::string_view key) {
  const ChannelMap* map = arguments.map();
  const ChannelValue* value = map == nullptr ? nullptr : map->find(key);
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return *value->string();
}

bool flagOf(const ChannelValue& arguments, std::string_view key) {
  const ChannelMap* map = arguments.map();
  const ChannelValue* value = map == nullptr ? nullptr : map->find(key);
  return value != nullptr && value->get<bool>() != nullptr && *value->get<bool>();
}

struct OverlayLogFile {
  std::mutex lock;
  QString path;
};

OverlayLogFile& logFile() {
  static OverlayLogFile file;
  return file;
}

QString localNow() { return QDateTime::currentDateTime().toString(Qt::ISODateWithMs); }

}  // namespace

WindowEffect readOverlayEffect(std::optional<std::string_view> raw) {
  if (!raw || raw->empty()) return WindowEffect::transparent;
  return uiruntime::parse_window_effect(*raw).value_or(WindowEffect::aero);
}

QColor overlayEffectBackground(WindowEffect effect) {
  switch (effect) {
    case WindowEffect::solid:
      return QColor(16, 16, 16, 255);
    case WindowEffect::aero:
    case WindowEffect::acrylic:
      return QColor(0, 0, 0, 1);
    default:
      return QColor(0, 0, 0, 0);
  }
}

void applyOverlayWindowEffect(uiruntime::WindowEffects& effects, const std::optional<std::string>& raw) {
  try {
    effects.initialize();
    const WindowEffect effect = readOverlayEffect(raw);
    overlayLog("[OverlayBootstrap] Window effect: " + std::string(uiruntime::wire_value(effect)) +
               " (raw=" + raw.value_or("") + ")");
    effects.set_effect(effect, overlayEffectBackground(effect));
    overlayLog("[OverlayBootstrap] Window effect set");
  } catch (...) {
    overlayLog("[OverlayBootstrap] Window effect init failed: " + base::failure_message(std::current_exception()));
    // An exception carries no stack of its own here: the line says so by
    // staying empty, as the error hooks' lines do without one.
    overlayLog("[OverlayBootstrap] Stack: ");
  }
}

void overlayLog(std::string_view text) {
  const QByteArray line = (localNow() + " ").toUtf8() + QByteArray(text.data(), static_cast<qsizetype>(text.size())) + "\n";
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
  std::fflush(stdout);
  OverlayLogFile& file = logFile();
  const std::lock_guard<std::mutex> held(file.lock);
  if (file.path.isEmpty()) return;
  QFile out(file.path);
  if (out.open(QIODevice::Append)) out.write(line);
}

void openOverlayLogFile(const std::filesystem::path& folder) {
  if (!APP_OVERLAY_FILE_LOGGING || folder.empty()) return;
  const QString dir = QString::fromStdString(folder.string());
  if (!QDir().mkpath(dir)) return;
  QString stamp = localNow();
  stamp.replace(':', '-');
  if (const qsizetype dot = stamp.indexOf('.'); dot >= 0) stamp.truncate(dot);
  const QString path = QDir(dir).filePath("overlay_" + stamp + ".log");
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  out.write(("=== Overlay log started at " + localNow() + " ===\n").toUtf8());
  OverlayLogFile& file = logFile();
  const std::lock_guard<std::mutex> held(file.lock);
  file.path = path;
}

LearnNoticeArgs readLearnNotice(const ChannelValue& arguments) {
  LearnNoticeArgs read;
  read.message = textOf(arguments, "message");
  const ChannelMap* map = arguments.map();
  if (const std::optional<double> duration = numberOf(map == nullptr ? nullptr : map->find("durationMs"));
      duration && std::isfinite(*duration)) {
    const double limited = std::clamp(std::trunc(*duration), 0.0, static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    read.durationMs = static_cast<std::int64_t>(limited);
  }
  return read;
}

std::optional<std::string> readRateNudge(const ChannelValue& arguments) {
  std::optional<std::string> id = textOf(arguments, "sessionId");
  if (id && id->empty()) id.reset();
  return id;
}

std::optional<RateNudgePhaseArgs> readRateNudgePhase(const ChannelValue& arguments) {
  const std::optional<std::string> name = textOf(arguments, "phase");
  if (!name) return std::nullopt;
  const std::optional<RateNudgePhase> phase = memberByName<RateNudgePhase>(*name);
  if (!phase) return std::nullopt;
  return RateNudgePhaseArgs{.phase = *phase, .sessionId = readRateNudge(arguments)};
}

std::optional<OverlayOutageNotice> readOutage(const ChannelValue& arguments) {
  const std::optional<std::string> message = textOf(arguments, "message");
  if (!message || message->empty()) return std::nullopt;
  return OverlayOutageNotice({.message = toText(*message),
                              .isSevere = flagOf(arguments, "isSevere"),
                              .hasStatusPage = flagOf(arguments, "hasStatusPage")});
}

ScratchpadAppearance readAppearance(const ChannelValue& arguments) {
  const std::optional<std::string> name = textOf(arguments, "appearance");
  return scratchpadAppearanceFromName(name ? std::optional<std::string_view>(*name) : std::nullopt);
}

double readAmplitudeArgument(const ChannelValue& arguments) {
  const ChannelMap* map = arguments.map();
  const std::optional<double> value = numberOf(map == nullptr ? nullptr : map->find("amplitude"));
  return readAmplitude(value.value_or(0.0));
}

}  // namespace app
