// The shared controls: an insertion into a focused 20,000-character
// TextArea through the in-app text editor (target: p99 under 2 ms), a batch
// of 20 Backspace presses there through the in-app key presses (target:
// p99 under 20 ms), and the select field's filter over 1,000 options per
// keystroke (target: under 1 ms).
#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>
#include <benchmark/benchmark.h>

#include "app/injection/datasources/in_app_text_datasource.h"
#include "app/injection/in_app_text_editor.h"
#include "app/shell/controls/app_dropdown_model.h"
#include "bench/support/latency_samples.h"

namespace {

// A clinical note's shape: words, and a paragraph every few hundred
// characters.
QString noteText(int length) {
  const QString words = QStringLiteral("patient reports mild pain in the left knee after exercise ");
  QString out;
  while (out.size() < length) {
    out += words;
    if (out.size() % 400 < words.size()) out += u'\n';
  }
  return out.left(length);
}

// A focused 20,000-character TextArea in a shown window.
struct LargeTextArea {
  bool load() {
    component.setData(
        "import QtQuick\nimport QtQuick.Controls\nTextArea { width: 600; height: 400; wrapMode: TextEdit.Wrap }",
        QUrl(QStringLiteral("qrc:/bench_area.qml")));
    area.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!area) return false;
    window.resize(600, 400);
    area->setParentItem(window.contentItem());
    area->setProperty("text", noteText(20000));
    window.show();
    area->forceActiveFocus();
    QCoreApplication::processEvents();
    return true;
  }

  QQmlEngine engine;
  QQmlComponent component{&engine};
  QQuickWindow window;
  std::unique_ptr<QQuickItem> area;
};

void BM_BackspaceBatchInLargeTextArea(benchmark::State& state) {
  LargeTextArea rig;
  if (!rig.load()) {
    state.SkipWithError("the text area did not load");
    return;
  }
  const QString note = noteText(20000);
  app::InAppTextDatasource editor(std::make_shared<app::InAppTextEditor>([&rig] { return &rig.window; }));
  corvane::bench::LatencySamples ms(corvane::bench::LatencyUnit::millis);
  for (auto _ : state) {
    state.PauseTiming();
    rig.area->setProperty("text", note);
    rig.area->setProperty("cursorPosition", 10000);
    // The text set afresh is laid out before the presses, as a field the
    // user types in is.
    QCoreApplication::processEvents();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    // Backspace awaits nothing: the batch has ended when the call returns.
    QCoro::Task<bool> batch = editor.simulateKeyPressBatch(8, 20, false, false);
    ms.add_since(start);
    if (!batch.isReady() || rig.area->property("text").toString().size() != note.size() - 20) {
      state.SkipWithError("the batch did not delete 20 characters");
    }
  }
  ms.report(state);
}
BENCHMARK(BM_BackspaceBatchInLargeTextArea)->Iterations(200);

void BM_InsertIntoLargeTextArea(benchmark::State& state) {
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport QtQuick.Controls\nTextArea { width: 600; height: 400; wrapMode: TextEdit.Wrap }",
                    QUrl(QStringLiteral("qrc:/bench_area.qml")));
  std::unique_ptr<QQuickItem> area(qobject_cast<QQuickItem*>(component.create()));
  if (!area) {
    state.SkipWithError("the text area did not load");
    return;
  }
  QQuickWindow window;
  window.resize(600, 400);
  area->setParentItem(window.contentItem());
  area->setProperty("text", noteText(20000));
  window.show();
  area->forceActiveFocus();
  QCoreApplication::processEvents();
  area->setProperty("cursorPosition", 10000);
  app::InAppTextEditor editor([&window] { return &window; });
  corvane::bench::LatencySamples ms(corvane::bench::LatencyUnit::millis);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool applied = editor.insertIntoInAppField(QStringLiteral("word "));
    ms.add_since(start);
    if (!applied) state.SkipWithError("the insertion was not applied");
  }
  ms.report(state);
}
BENCHMARK(BM_InsertIntoLargeTextArea)->Iterations(500);


void BM_DropdownRefilterPerKeystroke(benchmark::State& state) {
  QVariantList items;
  for (int i = 0; i < 1000; ++i) {
    items.append(QVariantMap{{QStringLiteral("value"), i},
                             {QStringLiteral("label"), QStringLiteral("Button action number %1").arg(i)}});
  }
  app::AppDropdownModel model;
  model.setItems(items);
  model.setValue(500);
  // Typing a query one character at a time, then clearing it.
  const QString typed = QStringLiteral("action number 99");
  int at = 0;
  corvane::bench::LatencySamples ms(corvane::bench::LatencyUnit::millis);
  for (auto _ : state) {
    at = at % (static_cast<int>(typed.size()) + 1);
    const QString text = typed.left(at++);
    const auto start = std::chrono::steady_clock::now();
    model.setSearchText(text);
    ms.add_since(start);
    benchmark::DoNotOptimize(model.highlightedIndex());
  }
  ms.report(state);
}
BENCHMARK(BM_DropdownRefilterPerKeystroke)->Iterations(2000);

}  // namespace
