#include "app/tests/qml/overlay_screen_fixture.h"

#include <QQmlEngine>
#include <QVariantList>

#include <string>
#include <vector>

#include "app/overlay/tour/tour_card_model.h"
#include "app/store/enums/enum_table.h"
#include "app/overlay/view/overlay_control_handler.h"
#include "app/overlay/view/overlay_screen_model.h"
#include "app/overlay/view/overlay_state_service.h"
#include "app/tests/core/fakes/fake_scheduler.h"

namespace {

uiruntime::ChannelValue toChannel(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
      return value.toBool();
    case QMetaType::Int:
      return static_cast<std::int32_t>(value.toInt());
    case QMetaType::LongLong:
      return static_cast<std::int64_t>(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      return value.toDouble();
    case QMetaType::QString:
      return value.toString().toStdString();
    case QMetaType::QVariantList: {
      uiruntime::ChannelList list;
      for (const QVariant& entry : value.toList()) list.push_back(toChannel(entry));
      return list;
    }
    case QMetaType::QVariantMap: {
      uiruntime::ChannelMap map;
      const QVariantMap source = value.toMap();
      for (auto it = source.begin(); it != source.end(); ++it) map.set(it.key().toStdString(), toChannel(it.value()));
      return map;
    }
    default:
      break;
  }
  return nullptr;
}

}  // namespace

struct OverlayScreenFixture::World {
  app::test::FakeScheduler scheduler;
  app::OverlayStateService state{scheduler, [this] { return scheduler.now(); }};
  app::OverlayControlHandler handler{state, {}};
  QStringList requests;
  QStringList log;
  bool failing = false;
  app::OverlayScreenModel model{{.state = state,
                                 .log = [this](const std::string& line) { log << QString::fromStdString(line); },
                                 .random = [] { return 0.5; }}};
  app::TourCardWindowModel tourCard{{.actions = [this](std::string method, uiruntime::ChannelValue arguments)
                                         -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
                                       requests << QString::fromStdString(method + " " + uiruntime::describe(arguments));
                                       co_return uiruntime::MethodResult::success();
                                     },
                                     .warn = [this](const std::string& line) { log << QString::fromStdString(line); }}};
  app::TourCardControlHandler tourCardHandler{tourCard, {}};

  World() {
    state.setActions([this](std::string method, uiruntime::ChannelValue arguments)
                         -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
      requests << QString::fromStdString(method + " " + uiruntime::describe(arguments));
      if (failing) co_return uiruntime::MethodResult::error("refused", "the test refuses it");
      co_return uiruntime::MethodResult::success();
    });
  }
};

OverlayScreenFixture::OverlayScreenFixture() = default;
OverlayScreenFixture::~OverlayScreenFixture() = default;

QObject* OverlayScreenFixture::newScreen() {
  world_.reset();
  world_ = std::make_unique<World>();
  QQmlEngine::setObjectOwnership(&world_->model, QQmlEngine::CppOwnership);
  return &world_->model;
}

void OverlayScreenFixture::call(const QString& method, const QVariantMap& arguments) {
  world_->handler.handle(uiruntime::MethodCall{method.toStdString(), toChannel(QVariant(arguments))});
}

void OverlayScreenFixture::advance(int ms) { world_->scheduler.advance(std::chrono::milliseconds(ms)); }

QObject* OverlayScreenFixture::newTourCard() {
  world_.reset();
  world_ = std::make_unique<World>();
  QQmlEngine::setObjectOwnership(&world_->tourCard, QQmlEngine::CppOwnership);
  return &world_->tourCard;
}

void OverlayScreenFixture::placePad(const QString& anchor, double dx, double dy) {
  world_->model.setPadPlacement(app::OverlayPlacement(app::OverlayPlacementFields{
      .anchor = app::memberByName<app::OverlayAnchor>(anchor.toStdString()).value_or(app::OverlayAnchor::top),
      .dx = dx,
      .dy = dy}));
}

void OverlayScreenFixture::setTourCard(const QVariantMap& card) {
  auto handled = world_->tourCardHandler.handle(uiruntime::MethodCall{"setTourCard", toChannel(QVariant(card))});
  static_cast<void>(handled);
}

QStringList OverlayScreenFixture::requests() const { return world_ ? world_->requests : QStringList(); }

void OverlayScreenFixture::failRequests(bool fail) { world_->failing = fail; }

QStringList OverlayScreenFixture::logLines() const { return world_ ? world_->log : QStringList(); }

QVariantMap OverlayScreenFixture::insets() const {
  const app::OverlayContentInsets& insets = world_->state.contentInsets();
  return {{QStringLiteral("left"), insets->left},
          {QStringLiteral("top"), insets->top},
          {QStringLiteral("right"), insets->right},
          {QStringLiteral("bottom"), insets->bottom}};
}
