// The desktop run's readings: where a field's text parts from the expected
// one, the program's log lines and commits, gtk_field's change log, the
// commit-to-field times and percentiles the measurement reports, and the
// overlay's level meter read from the screen with the watch's verdict.
#include "runner/tests/support/desktop_run_report.h"
#include "runner/tests/support/qml_warnings.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace runner::testing {
namespace {

struct DifferenceRow {
  const char* name;
  std::string expected;
  std::string actual;
  // Pieces the message must hold; none: the texts are equal.
  std::vector<std::string> holds;
};

void PrintTo(const DifferenceRow& row, std::ostream* out) { *out << row.name; }

class TextDifferenceTest : public ::testing::TestWithParam<DifferenceRow> {};

TEST_P(TextDifferenceTest, NamesWhereTheTextsPart) {
  const DifferenceRow& row = GetParam();
  const std::string message = textDifference(row.expected, row.actual);
  if (row.holds.empty()) {
    EXPECT_EQ(message, "");
    return;
  }
  for (const std::string& piece : row.holds) EXPECT_NE(message.find(piece), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TextDifferenceTest,
    ::testing::Values(
        DifferenceRow{"Equal", "Heart rate 72.", "Heart rate 72.", {}},
        DifferenceRow{"RevisedDoseOnTheSecondLine",
                      "Heart rate 72.\nContinue lisinopril 20 mg daily.",
                      "Heart rate 72.\nContinue lisinopril 10 mg daily.",
                      {"character 35 (line 2)", "expected: \" lisinopril 20 mg", "field:    \" lisinopril 10 mg"}},
        DifferenceRow{"FieldStopsShort", "recheck in 2 weeks.", "recheck in 2 weeks",
                      {"character 18", "(ends here)"}},
        DifferenceRow{"LineBreaksShownEscaped", "a\nb", "a b", {"\"a\\nb\"", "\"a b\""}}),
    [](const ::testing::TestParamInfo<DifferenceRow>& info) { return std::string(info.param.name); });

TEST(DesktopRunWordsTest, WordsAreLowerCasedRunsOfLettersAndDigits) {
  EXPECT_EQ(wordsOf("Heart rate 72, BP 130/80.\nRecheck"),
            (std::vector<std::string>{"heart", "rate", "72", "bp", "130", "80", "recheck"}));
  EXPECT_EQ(wordsOf(" .,\n"), std::vector<std::string>{});
}

const std::string kLog =
    "\U0001F535 INFO    23:59:54.643 [Corvane]\n   COMMIT k_1: \u203913 chars\u203a (13 chars, boundary=max_age)\n\n"
    "[UIAutomation] Method called: insertText\n"
    "\U0001F535 INFO    23:59:54.644 [Dareduziv]\n   Processing commit k_1: \u203913 chars\u203a (boundary=max_age)\n"
    "\u26AA DEBUG   23:59:58.116 [Corvane]\n   COMMIT k_2: \u203910 chars\u203a (10 chars, boundary=hard_pause)\n"
    // A header whose message line is missing is no record.
    "\U0001F7E1 WARNING 23:59:58.150 [Lost]\n"
    "\U0001F535 INFO    23:59:58.200 [TextInjectionOrchestrator]\n   Turn 1 disqualified from reconcile: commit k_2 "
    "executed action command(s) [moveCaretNextLine]\n"
    "\U0001F534 ERROR   00:00:02.581 [Corvane]\n   COMMIT k_3: \u203917 chars\u203a (17 chars, boundary=comma)\n"
    "   \u274C Error: a failure\n"
    // Not a commit line: no count after the shape.
    "\U0001F535 INFO    00:00:03.000 [Corvane]\n   COMMIT k_4: \u20393 chars\u203a\n";

// The runs fail on the QML faults the program logs, as the program writes
// them, and on nothing else of its log.
TEST(DesktopRunLogTest, FindsTheQmlBindingLoopsAndUnknownPropertiesInTheOutput) {
  const std::string output =
      "\xF0\x9F\x94\xB4 ERROR   09:12:01.100 [OverlayBootstrap]\n"
      "   Unhandled Skein error: qrc:/qt/qml/Ovelin/App/TourCardPlacement.qml:70:5: QML Binding: Binding loop "
      "detected for property \"when\"\n"
      "   Unhandled Skein error: qrc:/qt/qml/Ovelin/App/TourCardPlacement.qml:70:5: QML Binding: Property "
      "'maxHeight' does not exist on TourModalCard.\n"
      "qrc:/qt/qml/Ovelin/App/Card.qml:12:9: Cannot assign to non-existent property \"radiuss\"\n"
      "\xF0\x9F\x94\xB5 INFO    09:12:01.200 [Tour]\n"
      "   Binding the tour's card to its anchor\n"
      "   The file does not exist\n";
  const std::vector<std::string> found = runner::testing::qmlFaultLines(output);
  ASSERT_EQ(found.size(), 3u) << runner::testing::qmlFaultReport(found);
  EXPECT_NE(found[0].find("Binding loop detected"), std::string::npos);
  EXPECT_NE(found[1].find("'maxHeight' does not exist on TourModalCard"), std::string::npos);
  EXPECT_NE(found[2].find("non-existent property"), std::string::npos);
  EXPECT_TRUE(runner::testing::qmlFaultLines("   The file does not exist\n").empty());
}

TEST(DesktopRunLogTest, ReadsTheStampedRecordsAndTheirCommits) {
  setenv("TZ", "UTC", 1), tzset();
  // The program started at 2026-12-28 23:59:50: the last record is past
  // midnight, on the next day.
  const long long started = 1798502390LL * 1000000LL;
  const std::vector<ProgramLogLine> lines = programLogLines(kLog, started);
  ASSERT_EQ(lines.size(), 6U);
  EXPECT_EQ(lines[0].tag, "Corvane");
  EXPECT_EQ(lines[0].at_us - started, 4643000);
  EXPECT_EQ(lines[2].at_us - lines[0].at_us, 3473000);
  EXPECT_EQ(lines[3].tag, "TextInjectionOrchestrator");
  EXPECT_EQ(lines[4].at_us - lines[0].at_us, 7938000);

  const std::vector<ReceivedCommit> commits = receivedCommits(lines);
  ASSERT_EQ(commits.size(), 3U);
  EXPECT_EQ(commits[0].id, "k_1");
  EXPECT_EQ(commits[0].chars, 13);
  EXPECT_EQ(commits[1].id, "k_2");
  EXPECT_EQ(commits[1].chars, 10);
  EXPECT_EQ(commits[2].id, "k_3");
  EXPECT_EQ(commits[2].at_us - lines[0].at_us, 7938000);
  EXPECT_EQ(commits[2].chars, 17);
  EXPECT_EQ(actionCommitIds(lines), std::vector<std::string>{"k_2"});
}

TEST(DesktopRunLogTest, WhatWasTypedComesFromTheLastFirstInjectEvent) {
  EXPECT_EQ(typedPipelineText({}), std::nullopt);
  const std::vector<std::string> events = {
      R"({"action": "START", "payload": {}})",
      R"({"action": "FIRST_INJECT", "payload": {"pipeline_text": "Heart rate 72.", "reconciled": false}})",
      "not JSON",
      R"({"action": "FIRST_INJECT", "payload": {"pipeline_text": 7}})",
      R"({"action": "FIRST_INJECT", "payload": {"pipeline_text": "Next line here", "reconciled": true}})",
      R"({"action": "END", "payload": {"dictated_text": "Next line here."}})",
  };
  EXPECT_EQ(typedPipelineText(events), std::optional<std::string>("Next line here"));
  EXPECT_EQ(typedPipelineText({events[0], events[5]}), std::nullopt);
}

std::string changeLine(long long at, const char* part, const std::string& text) {
  return std::to_string(at) + " " + part + " " + QByteArray::fromStdString(text).toBase64().toStdString() + "\n";
}

TEST(DesktopRunFieldTest, EachCommitLandsAtTheFirstChangeThatGrewTheFieldByIt) {
  const std::string log = changeLine(900, "view", "") + changeLine(950, "entry", "ignored") +
                          changeLine(1200, "view", "Heart") + changeLine(1500, "view", "Heart rate 72") +
                          changeLine(2500, "view", "Heart rate 72.") + changeLine(4000, "view", "Heart rate 72. 37\u00b0C") +
                          changeLine(5000, "view", "Heart rate 72. 37\u00b0C") + "not a change\n";
  const std::vector<FieldChange> changes = viewChanges(log);
  ASSERT_EQ(changes.size(), 6U);
  EXPECT_EQ(changes[2].text, "Heart rate 72");

  const std::vector<ReceivedCommit> commits = {
      {1000, "k_1", 13},  // "Heart" is not all of it yet
      {2000, "k_2", 1},
      {3000, "k_3", 5},   // " 37\u00b0C": five characters, whatever the bytes
      {4500, "k_4", 9},   // an action's words: the field never grows by them
      {4600, "k_5", 0},
  };
  EXPECT_EQ(commitToFieldMicros(commits, changes), (std::vector<double>{500, 500, 1000}));
  // The blank that joins a commit to the text before may be dropped: one
  // character short still counts.
  EXPECT_EQ(commitToFieldMicros({{3000, "k_3", 6}}, changes), (std::vector<double>{1000}));
  EXPECT_EQ(commitToFieldMicros({{3000, "k_3", 7}}, changes), (std::vector<double>{}));
}

TEST(DesktopRunFigureTest, PercentilesAreReadAsTheBenchmarksReadThem) {
  std::vector<double> values;
  for (int i = 100; i >= 1; --i) values.push_back(i);
  EXPECT_EQ(percentile(values, 50), 51.0);
  EXPECT_EQ(percentile(values, 99), 100.0);
  EXPECT_EQ(percentile({7.0, 3.0}, 100), 7.0);
  EXPECT_EQ(percentile({}, 99), std::nullopt);
}

// A passage's steps: texts with their selections in characters, a byte
// count would put a selection after "é" one too far.
TEST(DesktopRunStepsTest, StepsAreTextsWithTheirSelectionsInCharacters) {
  std::string error;
  const std::optional<std::vector<FieldStep>> steps = fieldSteps(
      "# typed, then selected\n"
      "\"One. Two three.\"\n"
      "\n"
      "  \"One. \u00abTwo three.\u00bb\"  \n"
      "\"\u00e9 \u00abx\u00bb\"\n"
      "\"a\u00ab\u00bb\\nb \\\"q\\\" \\\\\"\n",
      &error);
  ASSERT_TRUE(steps) << error;
  EXPECT_EQ(*steps, (std::vector<FieldStep>{{"One. Two three.", std::nullopt},
                                            {"One. Two three.", std::make_pair(5, 15)},
                                            {"\u00e9 x", std::make_pair(2, 3)},
                                            {"a\nb \"q\" \\", std::make_pair(1, 1)}}));
  for (const FieldStep& step : *steps) {
    const std::string shown = shownState(step.text, step.selection);
    EXPECT_EQ(fieldSteps(shown, &error), std::vector<FieldStep>{step}) << shown;
  }
}

TEST(DesktopRunStepsTest, AMalformedLineIsRefusedByItsNumber) {
  for (const char* line : {"One.", "\"a\"b\"", "\"tab\\t\"", "\"\u00aba\"", "\"a\u00bb \u00abb\"",
                           "\"\u00aba\u00bb \u00abb\u00bb\"", "\"unended\\\""}) {
    std::string error;
    EXPECT_EQ(fieldSteps(std::string("\"fine\"\n# note\n") + line + "\n", &error), std::nullopt) << line;
    EXPECT_TRUE(error.starts_with("line 3: ")) << line << ": " << error;
  }
}

TEST(DesktopRunStepsTest, AStepChecksTheSelectionOnlyWhenItNamesOne) {
  const FieldStep typed{"One. ", std::nullopt};
  const FieldStep selected{"One. Two", std::make_pair(5, 8)};
  EXPECT_TRUE(fieldReached(typed, "One. ", std::make_pair(5, 5)));
  EXPECT_TRUE(fieldReached(typed, "One. ", std::nullopt));
  EXPECT_FALSE(fieldReached(typed, "One.", std::make_pair(4, 4)));
  EXPECT_TRUE(fieldReached(selected, "One. Two", std::make_pair(5, 8)));
  EXPECT_FALSE(fieldReached(selected, "One. Two", std::make_pair(8, 8)));
  EXPECT_FALSE(fieldReached(selected, "One. Two", std::nullopt));
}

// A screen with the recording pill drawn as the overlay draws it: the icon,
// eleven bars of the given heights 8 px apart and the stop square, white on
// the primary colour; or, for the idle pill, white with dark contents.
QImage screenWithPill(const std::vector<double>& bars, bool recording = true, double spacing = 8.0) {
  QImage screen(640, 400, QImage::Format_RGB32);
  screen.fill(QColor("#F0F0F0"));
  QPainter painter(&screen);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF pill(230, 348, 180, 36);
  painter.setBrush(recording ? QColor("#1132EE") : QColor("#FFFFFF"));
  painter.drawRoundedRect(pill, 12, 12);
  const QColor ink = recording ? QColor("#FFFFFF") : QColor("#1132EE");
  painter.setBrush(ink);
  painter.drawRect(QRectF(pill.x() + 20, pill.center().y() - 7, 8, 14));
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const QRectF bar(pill.x() + 40 + 1.5 + static_cast<double>(i) * spacing, pill.center().y() - bars[i] / 2, 5,
                     bars[i]);
    painter.drawRoundedRect(bar, 2.5, 2.5);
  }
  painter.drawRoundedRect(QRectF(pill.x() + 140, pill.center().y() - 10, 20, 20), 4, 4);
  return screen;
}

TEST(DesktopRunOverlayTest, ReadsTheMetersBarsFromTheScreen) {
  const std::vector<double> resting(11, 3.6);
  const std::vector<double> speaking{4.0, 6.0, 8.5, 11.0, 14.0, 18.0, 15.0, 12.0, 9.0, 7.2, 5.0};
  for (const auto& bars : {resting, speaking}) {
    std::pair<int, int> at;
    const std::optional<std::vector<double>> read = pillMeterBars(screenWithPill(bars), &at);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 11U);
    for (std::size_t i = 0; i < bars.size(); ++i) EXPECT_NEAR((*read)[i], bars[i], 0.6) << "bar " << i;
    // The middle bar spans 311.5 to 316.5 around the pill's middle row, 366.
    EXPECT_NEAR(at.first, 314, 2);
    EXPECT_NEAR(at.second, 366, 3);
  }
  // The idle pill, bars spaced otherwise, fewer bars, or no pill at all.
  EXPECT_EQ(pillMeterBars(screenWithPill(speaking, false)), std::nullopt);
  EXPECT_EQ(pillMeterBars(screenWithPill(speaking, true, 12.0)), std::nullopt);
  EXPECT_EQ(pillMeterBars(screenWithPill(std::vector<double>(10, 9.0))), std::nullopt);
  QImage empty(640, 400, QImage::Format_RGB32);
  empty.fill(QColor("#1132EE"));
  EXPECT_EQ(pillMeterBars(empty), std::nullopt);
}

TEST(DesktopRunOverlayTest, TheWatchPassesOnMovingBarsWithTheFocusKeptAndNoneAfterTheStop) {
  const std::vector<double> low(11, 3.6);
  const std::vector<double> a{4, 6, 8, 11, 14, 18, 15, 12, 9, 7, 5};
  const std::vector<double> b{3, 5, 7, 9, 10, 12, 11, 9, 8, 6, 4};
  const OverlayLook none{std::nullopt, true};
  struct Row {
    const char* name;
    std::vector<OverlayLook> speech;
    std::vector<OverlayLook> after;
    // What the verdict names; empty: it passes.
    std::string names;
  };
  const Row rows[] = {
      {"passes", {{low, true}, {a, true}, {b, true}, {a, true}, {low, true}}, {none, none}, ""},
      {"focus lost once", {{a, true}, {b, false}, {a, true}, {b, true}}, {none}, "lost the focus"},
      {"two tall looks", {{low, true}, {a, true}, {b, true}, {low, true}, none}, {none}, "only 2 of 5"},
      {"one profile", {{a, true}, {a, true}, {a, true}}, {none}, "one profile"},
      {"bars after the stop", {{a, true}, {b, true}, {a, true}}, {none, {low, true}}, "still showed in 1 of 2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string verdict = overlayWatchVerdict(row.speech, row.after, 7.2);
    if (row.names.empty()) {
      EXPECT_EQ(verdict, "");
    } else {
      EXPECT_NE(verdict.find(row.names), std::string::npos) << verdict;
    }
  }
}

// A white page with a box of one colour behind letters of another, as the
// history's search marks a word.
QImage pageWithBox(const QColor& box, const QColor& letters, int width = 80) {
  QImage page(400, 200, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter painter(&page);
  painter.fillRect(QRect(100, 60, width, 18), box);
  QFont font;
  font.setPixelSize(14);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(letters);
  painter.drawText(QRect(100, 60, width, 18), Qt::AlignCenter, "lisinopril");
  return page;
}

TEST(DesktopRunHistoryTest, FindsTheMarkedWordByItsTintAndLetters) {
  const QColor accent("#1132EE");
  const QColor tint(222, 226, 253);
  const std::optional<MarkedBox> marked = markedWord(pageWithBox(tint, accent));
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->x, 100);
  EXPECT_EQ(marked->y, 60);
  EXPECT_EQ(marked->width, 80);
  EXPECT_EQ(marked->height, 18);
  // A chip's paler container colour, the tint behind plain letters, a box
  // too narrow for a word or as squat as the tinted circle behind an icon,
  // or no box at all: no mark.
  EXPECT_FALSE(markedWord(pageWithBox(QColor("#E7EAFD"), accent)));
  EXPECT_FALSE(markedWord(pageWithBox(tint, QColor("#1F1F1F"))));
  EXPECT_FALSE(markedWord(pageWithBox(tint, accent, 20)));
  EXPECT_FALSE(markedWord(pageWithBox(tint, accent, 40)));
  EXPECT_FALSE(markedWord(pageWithBox(Qt::white, Qt::white)));
  EXPECT_FALSE(markedWord(QImage()));
}

// A light screen with, at (x, y), a disc or a ring of the outage colour
// `across` pixels wide, as the renderer draws them (smoothed edges).
QImage screenWith(int across, bool ring, int x = 200, int y = 40) {
  QImage image(400, 120, QImage::Format_RGB32);
  image.fill(QColor("#F4F4F4"));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  if (ring) {
    painter.setPen(QPen(QColor("#BB1411"), 2));
    painter.setBrush(Qt::white);
  } else {
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor("#BB1411"));
  }
  painter.drawEllipse(QRect(x, y, across, across));
  return image;
}

TEST(DesktopRunPictureTest, TheBadgeIsAFilledDiscOfItsSizeNotARingOrABanner) {
  const QColor outage("#BB1411");
  struct Row {
    int across;
    bool ring;
    bool badge;
  };
  for (const Row& row : {Row{16, false, true}, Row{16, true, false}, Row{40, false, false}, Row{6, false, false}}) {
    EXPECT_EQ(showsDisc(screenWith(row.across, row.ring), outage, 9, 16), row.badge)
        << row.across << (row.ring ? " ring" : " disc");
  }
  // A banner's strip of the colour is no badge, and counts by its pixels.
  QImage strip(400, 120, QImage::Format_RGB32);
  strip.fill(Qt::white);
  QPainter(&strip).fillRect(QRect(0, 0, 400, 42), outage);
  EXPECT_FALSE(showsDisc(strip, outage, 9, 16));
  EXPECT_EQ(pixelsNear(strip, QRect(0, 0, 200, 60), outage), 200 * 42);
  EXPECT_EQ(pixelsNear(strip, QRect(0, 50, 400, 70), outage), 0);
  EXPECT_FALSE(showsDisc(QImage(), outage, 9, 16));
}

// The open pad's header as the overlay draws it: the card's edge, the
// filled "Transfer text" button with its white caption, the outlined
// "Delete text" and the icon buttons up to the close at the row's end.
TEST(DesktopRunPictureTest, ThePadsButtonsAreFoundFromItsFilledTransferButtonAndTheCardsEdge) {
  const QColor primary("#1132EE");
  const QColor edge("#2670FF");
  const auto pad = [&](int buttonHeight, bool withEdge) {
    QImage image(900, 400, QImage::Format_RGB32);
    image.fill(QColor("#101010"));
    QPainter painter(&image);
    painter.fillRect(QRect(100, 100, 600, 220), Qt::white);
    if (withEdge) painter.fillRect(QRect(699, 100, 1, 220), edge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primary);
    painter.drawRoundedRect(QRect(360, 116, 100, buttonHeight), buttonHeight / 2, buttonHeight / 2);
    painter.setPen(Qt::white);
    painter.drawText(QRect(360, 116, 100, buttonHeight), Qt::AlignCenter, "Transfer text");
    painter.setPen(QPen(QColor("#E3E6EF"), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRect(468, 116, 90, buttonHeight), buttonHeight / 2, buttonHeight / 2);
    return image;
  };
  const auto close = [](const QPoint& a, const QPoint& b) {
    return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1;
  };
  const std::optional<PadButtons> found = padButtons(pad(28, true), primary, edge);
  ASSERT_TRUE(found);
  EXPECT_TRUE(close(found->transfer, QPoint(410, 130))) << found->transfer.x() << "," << found->transfer.y();
  EXPECT_TRUE(close(found->remove, QPoint(488, 130))) << found->remove.x() << "," << found->remove.y();
  EXPECT_TRUE(close(found->close, QPoint(669, 130))) << found->close.x() << "," << found->close.y();
  // Its edge reaches from the header's middle (where the close was found)
  // to the card's last row, 319.
  EXPECT_EQ(padCardDepth(pad(28, true), primary, edge), 319 - found->close.y());
  EXPECT_FALSE(padCardDepth(pad(28, false), primary, edge));
  // A pill-sized patch of the colour, or no card edge beside it: no pad.
  EXPECT_FALSE(padButtons(pad(40, true), primary, edge));
  EXPECT_FALSE(padButtons(pad(28, false), primary, edge));
  EXPECT_FALSE(padButtons(QImage(), primary, edge));

  // The idle pill's start button: the disc, not the pill's glyph beside it.
  QImage pill(400, 120, QImage::Format_RGB32);
  pill.fill(Qt::white);
  QPainter painter(&pill);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(primary, 2));
  painter.drawLine(40, 50, 40, 68);
  painter.setPen(Qt::NoPen);
  painter.setBrush(primary);
  painter.drawEllipse(QRect(300, 48, 22, 22));
  painter.end();
  const std::optional<QRect> start = discBox(pill, primary, 18, 26);
  ASSERT_TRUE(start);
  EXPECT_LE(std::abs(start->center().x() - 310), 1);
  EXPECT_LE(std::abs(start->center().y() - 58), 1);
}

TEST(DesktopRunLeakTest, FindsAPassageWordOnlyAsAWholeWordWhateverItsCase) {
  const std::vector<std::string> words = leakWords("Heart rate 72, BP 130/80.\nContinue lisinopril 20 mg daily.");
  EXPECT_EQ(words, (std::vector<std::string>{"heart", "continue", "lisinopril", "daily"}));
  struct Row {
    const char* text;
    const char* held;
  };
  for (const Row& row : {Row{"COMMIT k_1: \"Continue LISINOPRIL\"", "continue"},
                         Row{"COMMIT k_1: (32 chars, boundary=comma)", ""},
                         Row{"heartbeat every 30 s; dailyReport sent", ""},
                         Row{"{\"text\":\"daily\"}", "daily"}}) {
    EXPECT_EQ(heldWord(row.text, words), row.held) << row.text;
  }
  // An event's texts, however deep, each read whole: a dumped form would
  // glue "Continue" to the escape before it.
  const base::Json event = base::Json::parse(R"({"payload": {"rows": [{"note": "BP ok\nContinue"}], "n": 5}})");
  EXPECT_EQ(heldWord(event.dump(), words), "");
  EXPECT_EQ(heldWord(jsonTexts(event), words), "continue");
  EXPECT_EQ(jsonTexts(base::Json::parse(R"({"n": 5, "ok": true})")), "");
}

// The program's own lines hold words a passage may hold too: the engine's
// fixed "Session colon command mode resolved" holds the main passage's
// "colon", and its failure code snake-cases it. The check reads the
// program's literals from its files' bytes (a byte, two or four a
// character) and counts a word only where no literal has the words beside
// it, unless a literal is that word alone: the same word dictated, alone
// or among other words, still counts.
TEST(DesktopRunLeakTest, AWordInsideTheProgramsOwnFixedTextIsNotDictatedText) {
  const std::vector<std::string> words =
      leakWords("Impression: Diverticulosis of the sigmoid colon.\nFollow up with urology.");
  // A stand-in for the program's files: the engine's format string among
  // other bytes, a Qt literal in UTF-16 and one of the module's in UTF-32.
  const auto zeros = [](std::size_t count) { return std::string(count, '\0'); };
  std::string bytes = "\x7f" "ELF\x02\x01" + zeros(2);
  bytes += "Session colon command mode resolved (mode={} literal_transcript={})" + zeros(3);
  for (const char c : std::string_view("Follow up later")) bytes += c + zeros(1);
  bytes += zeros(1) + "\x05";
  for (const char c : std::string_view("Please follow the steps")) bytes += c + zeros(3);
  FixedTexts fixed;
  fixed.addBytes(bytes);
  EXPECT_TRUE(fixed.holds("Session colon command mode resolved"));
  EXPECT_TRUE(fixed.holds("Follow up later"));
  EXPECT_TRUE(fixed.holds("follow the steps"));
  EXPECT_FALSE(fixed.holds("sigmoid colon"));
  struct Row {
    const char* text;
    const char* dictated;
  };
  for (const Row& row : {
           Row{"Session colon command mode resolved (mode=standard literal_transcript=False)", ""},
           Row{"[corvane.link] Session colon command mode resolved (mode=explicit literal_transcript=True)", ""},
           Row{"session_colon_command_mode_resolved_mode_standard_literal_transcript_false", ""},
           Row{"Follow up later", ""},
           // The same words where the program's texts do not put them.
           Row{"COMMIT k_3: Diverticulosis of the sigmoid colon.", "diverticulosis"},
           Row{"COMMIT k_3: \"colon\"", "colon"},
           Row{"Command-position punct: pos=11, char=\":\", trigger=\"colon\"", "colon"},
           Row{"colon", "colon"},
           // "Follow up" stands in a fixed text; "with urology" in none.
           Row{"Follow up with urology", "urology"},
           // A fixed text holding the word does not cover another place.
           Row{"Session colon command mode resolved; typed: colon", "colon"},
           Row{"Session colon command\ncolon", "colon"},
       }) {
    EXPECT_EQ(dictatedWord(row.text, words, fixed), row.dictated) << row.text;
  }
  // A word the program holds as a literal of its own is its vocabulary
  // wherever it stands (the spoken punctuation's trigger in a debug line);
  // a literal under five letters is not kept, and another word of a
  // literal's letters is another word.
  FixedTexts vocabulary;
  vocabulary.addBytes(zeros(1) + "colon" + zeros(1) + "mark" + zeros(1) + "Sigmoidal" + zeros(1));
  EXPECT_TRUE(vocabulary.isWord("Colon"));
  EXPECT_FALSE(vocabulary.isWord("mark"));
  EXPECT_EQ(dictatedWord("Command-position punct: pos=11, char=\":\", trigger=\"colon\"", words, vocabulary), "");
  EXPECT_EQ(dictatedWord("COMMIT k_3: the sigmoid colon", words, vocabulary), "sigmoid");
  // Without the program's texts every occurrence counts.
  EXPECT_EQ(dictatedWord("Session colon command mode resolved (mode=standard)", words, FixedTexts()), "colon");
}

}  // namespace
}  // namespace runner::testing
