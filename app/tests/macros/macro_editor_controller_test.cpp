// The content field's tracking: placeholder ranges through typing,
// deleting and pasting, the keys kept and each new one numbered on, the
// placeholder dialog's outcomes, and the "/" palette's opening at a typed
// slash and its query.
#include "app/macros/macro_editor_controller.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace app::test {
namespace {

// The end is worked out from the start and the length of the display text, so the start must be
// where that text stands in the content. A left/right dropdown shows "[left or right]", 15
// characters: a start of 5 gives 5-20, end exclusive.
PlaceholderDetails placeholder(const char* name, PlaceholderType type, QStringList options, const char* defaultValue,
                               int start) {
  PlaceholderDetails p;
  p.name = QString::fromUtf8(name);
  p.type = type;
  p.options = std::move(options);
  p.defaultValue = QString::fromUtf8(defaultValue);
  p.start = start;
  p.end = start + static_cast<int>(p.displayText().size());
  return p;
}

// "name@start-end" of each placeholder, in order.
std::string ranges(const MacroEditorController& c) {
  std::string out;
  // The order is that of the controller's list, which need not follow the text: one inserted at 0
  // is still printed last. A missing start or end prints as -1.
  for (const PlaceholderDetails& p : c.placeholders()) {
    if (!out.empty()) out += ' ';
    out += p.name.toStdString() + "@" + std::to_string(p.start.value_or(-1)) + "-" + std::to_string(p.end.value_or(-1));
  }
  return out;
}

// "Side [left or right], normal gait": a dropdown at 6 and a text field
// with the default "normal" at 22.
MacroEditorController started() {
  MacroEditorController c;
  // "Side " takes 0-5, the dropdown 5-20, ", " 20-22 and "normal" 22-28; with " gait" the text is
  // 33 characters long.
  c.start({placeholder("blank1", PlaceholderType::dropdown, {"left", "right"}, "", 5),
           placeholder("blank2", PlaceholderType::text, {}, "normal", 22)},
          QStringLiteral("Side [left or right], normal gait"));
  return c;
}

// The controller hears just the whole new text and the two ends of the selection, so it has to
// work out what was edited. An edit before a range shifts it, one after leaves it, and one inside
// drops that placeholder while its characters stay as text.
TEST(MacroEditorController, TypingAndDeletingAroundPlaceholders) {
  struct Row {
    const char* name;
    const char* text;
    int caret;
    std::string ranges;
  };
  const std::vector<Row> rows = {
      {"a letter before both", "XSide [left or right], normal gait", 1, "blank1@6-21 blank2@23-29"},
      {"a letter between them", "Side [left or right],X normal gait", 22, "blank1@5-20 blank2@23-29"},
      {"a letter after both", "Side [left or right], normal gaitX", 33, "blank1@5-20 blank2@22-28"},
      {"a letter deleted before both", "ide [left or right], normal gait", 0, "blank1@4-19 blank2@21-27"},
      {"typed inside the dropdown: it goes, the other keeps its key", "Side [lefXt or right], normal gait", 10,
       "blank2@23-29"},
      {"the default's text deleted into", "Side [left or right], norml gait", 26, "blank1@5-20"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MacroEditorController c = started();
    const MacroEditorController::Tracked tracked = c.onTextChanged(QString::fromUtf8(row.text), row.caret, row.caret);
    EXPECT_EQ(ranges(c), row.ranges);
    EXPECT_EQ(tracked.dropped, c.placeholders().size() < 2) << "a broken placeholder takes the focus back";
    // Keys up to blank2 make the next number 3. It stays 3 where a placeholder is dropped, so a
    // new one cannot take over the dropped one's key.
    EXPECT_EQ(c.nextBlank(), 3) << "a number once given is not given again";
  }
}

TEST(MacroEditorController, TheServersKeysStayAndEachNewOneTakesTheNextBlank) {
  MacroEditorController c;
  c.start({placeholder("exam", PlaceholderType::text, {}, "", 0), placeholder("blank7", PlaceholderType::number, {}, "", 10)},
          QStringLiteral("text and number"));
  EXPECT_EQ(c.nextBlank(), 8) << "a name without a number counts 0";

  MacroEditorController d;
  d.start({placeholder("side", PlaceholderType::dropdown, {"left", "right"}, "", 5),
           placeholder("gait", PlaceholderType::text, {}, "normal", 22)},
          QStringLiteral("Side [left or right], normal gait"));
  // A new placeholder before both: blank1, the others moved on under the
  // server's keys.
  const MacroEditorController::Edit edit =
      d.insertPlaceholder(placeholder("blank1700000000", PlaceholderType::number, {}, "", 0), 0, 0);
  // "number" is 6 characters, so the ranges at 5 and 22 move to 11 and 28. The name passed in
  // gives way to the next free key; had it been kept, its number would push the count far beyond
  // 2.
  EXPECT_EQ(edit.text, QStringLiteral("numberSide [left or right], normal gait"));
  EXPECT_EQ(edit.caret, 6);
  EXPECT_EQ(ranges(d), "side@11-26 gait@28-34 blank1@0-6");
  EXPECT_EQ(d.nextBlank(), 2);
  // The field then reports the text the controller made: nothing moves.
  d.onTextChanged(edit.text, edit.caret, edit.caret);
  EXPECT_EQ(ranges(d), "side@11-26 gait@28-34 blank1@0-6");
  // Deleting one keeps the others' keys and numbers on.
  d.removePlaceholder(QStringLiteral("side"));
  // Removing "side" left its text in place, so the content is still 33 + 6 = 39 characters and 39
  // is its end.
  d.insertPlaceholder(placeholder("x", PlaceholderType::number, {}, "5", 0), 39, 39);
  EXPECT_EQ(ranges(d), "gait@28-34 blank1@0-6 blank2@39-40");

  // The form's own list (Format Macro's, Cancel's) numbers on from its
  // keys; an empty one leaves the number as it was.
  d.replace({}, QStringLiteral("plain"));
  EXPECT_EQ(d.nextBlank(), 3);
  d.replace({placeholder("blank5", PlaceholderType::number, {}, "", 0)}, QStringLiteral("number"));
  EXPECT_EQ(d.nextBlank(), 6);
}

// A single change that brings in a known display text makes a new placeholder there, modelled on
// the one showing the same text. After the 33 characters, " [left or right] and [left or right]"
// puts the copies at 34-49 and 54-69. Keys are given kind by kind, in the order of the existing
// placeholders: in the third row the dropdown further right becomes blank3 and the "normal" before
// it blank4.
TEST(MacroEditorController, PastedTextGetsAPlaceholderAtEachDisplayTextOfOne) {
  struct Row {
    const char* name;
    const char* pasted;
    std::string ranges;
  };
  // After "Side [left or right], normal gait" (33 characters).
  const std::vector<Row> rows = {
      {"a dropdown's display twice, as from another macro", " [left or right] and [left or right]",
       "blank1@5-20 blank2@22-28 blank3@34-49 blank4@54-69"},
      {"a text field's default", " normal", "blank1@5-20 blank2@22-28 blank3@34-40"},
      {"both, each after its own kind", " normal [left or right]",
       "blank1@5-20 blank2@22-28 blank3@41-56 blank4@34-40"},
      {"text without a display text", " steady", "blank1@5-20 blank2@22-28"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MacroEditorController c = started();
    const QString after = c.text() + QString::fromUtf8(row.pasted);
    const MacroEditorController::Tracked tracked =
        c.onTextChanged(after, static_cast<int>(after.size()), static_cast<int>(after.size()));
    EXPECT_EQ(ranges(c), row.ranges);
    EXPECT_EQ(tracked.changed, c.placeholders().size() > 2);
    for (const PlaceholderDetails& p : c.placeholders()) {
      // The invariant the ranges must keep: start to end cuts out exactly the display text. Both
      // ends must be set, as they are read unchecked.
      EXPECT_EQ(after.mid(*p.start, *p.end - *p.start), p.displayText()) << p.name.toStdString();
    }
  }

  // Typed letter by letter, a display text stays text.
  MacroEditorController c = started();
  // This ends in the same text as the pasted " normal" above, but no single call adds more than
  // one character.
  QString text = c.text() + QLatin1Char(' ');
  c.onTextChanged(text, static_cast<int>(text.size()), static_cast<int>(text.size()));
  for (const QChar letter : QStringLiteral("normal")) {
    text += letter;
    c.onTextChanged(text, static_cast<int>(text.size()), static_cast<int>(text.size()));
  }
  EXPECT_EQ(ranges(c), "blank1@5-20 blank2@22-28");
  // "normal, " pasted before the text field's default: the default moves
  // on, the copy takes the pasted place.
  c.start(started().placeholders(), QStringLiteral("Side [left or right], normal gait"));
  // The new text alone does not tell "normal, " put in at 22 from ", normal" put in at 28, since
  // both give the same string. The caret settles it: 30 is the end of the first, while the second
  // would leave it at 36. So the default moves from 22 to 30.
  c.onTextChanged(QStringLiteral("Side [left or right], normal, normal gait"), 30, 30);
  EXPECT_EQ(ranges(c), "blank1@5-20 blank2@30-36 blank3@22-28");
}

TEST(MacroEditorController, TheDialogsOutcomesForAClickedPlaceholder) {
  MacroEditorController c = started();
  // Only the label: the range and the text stay.
  PlaceholderDetails labelled = c.placeholders()[0];
  labelled.label = QStringLiteral("side");
  EXPECT_FALSE(c.applyEditedPlaceholder(QStringLiteral("blank1"), labelled));
  EXPECT_EQ(c.placeholders()[0].label, QStringLiteral("side"));
  EXPECT_EQ(ranges(c), "blank1@5-20 blank2@22-28");

  // Another option: the display text changes, the later range moves.
  PlaceholderDetails widened = c.placeholders()[0];
  // "[left or right or both]" is 23 characters instead of 15, so the dropdown now ends at 28 and
  // the text field moves by 8, from 22 to 30.
  widened.options = {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("both")};
  const std::optional<MacroEditorController::Edit> edit = c.applyEditedPlaceholder(QStringLiteral("blank1"), widened);
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->text, QStringLiteral("Side [left or right or both], normal gait"));
  EXPECT_EQ(ranges(c), "blank1@5-28 blank2@30-36");

  c.removePlaceholder(QStringLiteral("blank1"));
  EXPECT_EQ(ranges(c), "blank2@30-36") << "its text stays as plain text";
  EXPECT_EQ(c.placeholderAt(31)->defaultValue, QStringLiteral("normal"));
  EXPECT_FALSE(c.placeholderAt(29));
}

TEST(MacroEditorController, TheSlashPaletteOpensAtATypedSlash) {
  MacroEditorController c;
  c.start({}, QStringLiteral("Exam: "));
  // The field takes the typed "/" first.
  const auto type = [&c](const char* text, int caret) {
    // slashTyped judges the slash by the text the controller holds, so the change must be reported
    // first. Its result says whether the palette opened.
    c.onTextChanged(QString::fromUtf8(text), caret, caret);
    return c.slashTyped(caret, caret);
  };
  ASSERT_TRUE(type("Exam: /", 7));
  EXPECT_EQ(c.slashIndex(), 6);
  c.onTextChanged(QStringLiteral("Exam: /dro"), 10, 10);
  EXPECT_EQ(c.slashQuery(), QStringLiteral("dro"));
  c.onTextChanged(QStringLiteral("Exam: /dr"), 9, 9);
  EXPECT_EQ(c.slashQuery(), QStringLiteral("dr"));

  c.closeSlashPalette();
  c.onTextChanged(QStringLiteral("Exam: /d"), 8, 8);
  c.onTextChanged(QStringLiteral("Exam: /"), 7, 7);
  EXPECT_FALSE(c.slashOpen()) << "an edit that leaves a slash before the caret is no typed slash";
  // A closed palette is remembered by the slash's position, here 6, and that position is refused
  // even though the text has changed since. A slash at 7 is a new one and opens.
  EXPECT_FALSE(c.slashTyped(7, 7)) << "the slash it was closed at";
  EXPECT_TRUE(type("Exam: //", 8)) << "a second slash typed right after it";
  EXPECT_EQ(c.slashIndex(), 7);
  // Deleting the open slash closes the palette and makes 7 the remembered position, which is why
  // the same text opened it before and does not afterwards.
  c.onTextChanged(QStringLiteral("Exam: /"), 7, 7);
  EXPECT_FALSE(c.slashOpen()) << "the slash itself deleted";
  EXPECT_FALSE(type("Exam: //", 8)) << "typed again where it was last closed";
  c.onTextChanged(QStringLiteral("Exam: //x"), 9, 9);
  EXPECT_FALSE(c.slashTyped(7, 9)) << "a selection";
  EXPECT_TRUE(type("Exam: //x /", 11));
  c.onTextChanged(QStringLiteral("Exam: //x /y"), 10, 12);
  EXPECT_FALSE(c.slashOpen()) << "a selection closes it";
}

// The palette opens for a selection that holds more than spaces and overlaps no placeholder. Ends
// are exclusive, so 0-5 just touches the dropdown at 5-20 and is allowed, while 3-7 cuts into it.
TEST(MacroEditorController, TheSelectionPalette) {
  struct Row {
    const char* name;
    int from;
    int to;
    bool opens;
  };
  // "Side [left or right], normal gait": the placeholders at 5-20 and 22-28.
  const std::vector<Row> rows = {
      {"a word before them", 0, 4, true},
      {"a word after them, selected backwards", 33, 29, true},
      {"only spaces", 4, 5, false},
      {"overlapping the dropdown", 3, 7, false},
      {"ending where the dropdown starts", 0, 5, true},
      {"the whole text", 0, 33, false},
  };
  for (const Row& row : rows) {
    MacroEditorController c = started();
    c.onTextChanged(c.text(), row.from, row.to);
    EXPECT_EQ(c.selectionOpen(), row.opens) << row.name;
    if (!row.opens) continue;
    // The ends may arrive in either order and are sorted: 33 and 29 give 29 as the start and as
    // the place the palette is anchored at.
    EXPECT_EQ(c.selectionStart(), std::min(row.from, row.to)) << row.name;
    EXPECT_EQ(c.paletteAnchorIndex(), std::min(row.from, row.to)) << row.name;
    EXPECT_EQ(c.selectionText(), c.text().mid(c.selectionStart(), c.selectionEnd() - c.selectionStart())) << row.name;
  }

  MacroEditorController c = started();
  c.onTextChanged(QStringLiteral("Side [left or right], normal gait /"), 35, 35);
  ASSERT_TRUE(c.slashTyped(35, 35));
  c.onTextChanged(c.text(), 29, 33);
  EXPECT_FALSE(c.slashOpen()) << "a selection closes the slash palette";
  ASSERT_TRUE(c.selectionOpen());
  EXPECT_EQ(c.selectionText(), QStringLiteral("gait"));
  c.onTextChanged(c.text(), 33, 33);
  EXPECT_FALSE(c.selectionOpen()) << "the selection collapsed";

  // A chosen type turns the selection into a placeholder in its place.
  c.onTextChanged(c.text(), 29, 33);
  PlaceholderDetails gait = placeholder("new", PlaceholderType::text, {}, "steady", 0);
  // "steady" replaces the four characters at 29-33 and ends at 35, where the caret goes. The name
  // "new" and the start 0 are not used: the key is the next blank and the range comes from the
  // selection.
  const MacroEditorController::Edit edit = c.insertPlaceholder(gait, c.selectionStart(), c.selectionEnd());
  EXPECT_EQ(edit.text, QStringLiteral("Side [left or right], normal steady /"));
  EXPECT_EQ(edit.caret, 35);
  EXPECT_EQ(ranges(c), "blank1@5-20 blank2@22-28 blank3@29-35");
}

TEST(MacroEditorController, TheCaretLeavingTheQueryClosesTheSlashPalette) {
  MacroEditorController c;
  c.start({}, QStringLiteral("Exam: "));
  c.onTextChanged(QStringLiteral("Exam: /"), 7, 7);
  c.slashTyped(7, 7);
  c.onTextChanged(QStringLiteral("Exam: /dr"), 9, 9);
  ASSERT_TRUE(c.slashOpen());
  c.onTextChanged(c.text(), 8, 8);
  EXPECT_EQ(c.slashQuery(), QStringLiteral("d")) << "the query runs to the caret";
  c.onTextChanged(c.text(), 3, 3);
  EXPECT_FALSE(c.slashOpen()) << "the caret went before the slash";
  // The caret is again right behind the slash at 6, where the palette first opened, but without a
  // call to slashTyped it stays closed.
  c.onTextChanged(c.text(), 7, 7);
  EXPECT_FALSE(c.slashOpen()) << "moving back after a slash opens nothing; only typing one does";
}

// Make Static leaves plain text: tracked placeholders keep their display text and lose their
// ranges, and a token such as "{{ side }}" loses its braces and padding. One with braces inside,
// "{{ a {b} }}", does not count as a token, so it is neither offered nor changed.
TEST(MacroEditorController, MakeStatic) {
  struct Row {
    const char* text;
    bool placeholders;
    bool offered;
    const char* after;
  };
  const std::vector<Row> rows = {
      {"Exam of the {{ side }} knee", false, true, "Exam of the side knee"},
      {"{{}}", false, true, ""},
      {"{{ a {b} }}", false, false, "{{ a {b} }}"},
      {"Plain words", false, false, "Plain words"},
      {"Side [left or right], normal gait", true, true, "Side [left or right], normal gait"},
  };
  for (const Row& row : rows) {
    MacroEditorController c = row.placeholders ? started() : MacroEditorController();
    if (!row.placeholders) c.start({}, QString::fromUtf8(row.text));
    EXPECT_EQ(c.hasFillablePlaceholders(), row.offered) << row.text;
    const std::optional<MacroEditorController::Edit> edit = c.makeStatic();
    const QString after = QString::fromUtf8(row.after);
    EXPECT_EQ(c.text(), after) << row.text;
    // An edit comes back just when the text differs, so the row with tracked placeholders gives
    // none although its list is emptied.
    EXPECT_EQ(edit.has_value(), after != QString::fromUtf8(row.text)) << row.text;
    if (edit) {
      EXPECT_EQ(edit->text, after) << row.text;
      EXPECT_EQ(edit->caret, after.size()) << "the caret at the end: " << row.text;
    }
    EXPECT_TRUE(c.placeholders().empty()) << row.text;
    EXPECT_EQ(c.nextBlank(), 1) << row.text;
  }

  // The next placeholder after Make Static is blank1 again.
  MacroEditorController c = started();
  c.makeStatic();
  // The number starts over here, unlike after replace with an empty list, which keeps the number
  // reached.
  c.insertPlaceholder(placeholder("x", PlaceholderType::number, {}, "5", 0), 0, 0);
  EXPECT_EQ(ranges(c), "blank1@0-1");
}

}  // namespace
}  // namespace app::test
