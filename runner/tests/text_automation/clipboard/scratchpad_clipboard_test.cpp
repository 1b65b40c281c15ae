#include "runner/text_automation/clipboard/scratchpad_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "runner/tests/fakes/captured_log.h"
#include "runner/tests/text_automation/fakes/fake_desktop.h"

namespace runner::text_automation::clipboard {
namespace {

using testing::InlineGuiThread;

// A GUI thread that never answers: the clipboard's owner keeps it.
class StalledGuiThread final : public GuiThread {
 public:
  void post(std::function<void()>) override {}
  bool call(std::function<void()>, std::chrono::milliseconds bound) override {
    bounds.push_back(bound);
    return false;
  }
  std::vector<std::chrono::milliseconds> bounds;
};

QByteArray bytes(std::string_view text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

std::uint32_t fakeAtom(const std::string& name) { return static_cast<std::uint32_t>(name.size()) + 1000; }

// Another program's content, as the clipboard hands it over.
struct ReadRow {
  const char* name;
  std::function<void(QMimeData&)> offer;
  std::optional<std::string> text;
  bool rtf_invalid;
  std::string rtf;
};

class ScratchpadClipboardRead : public ::testing::TestWithParam<ReadRow> {
 protected:
  void TearDown() override { clipboard->clear(); }
  QClipboard* clipboard = QGuiApplication::clipboard();
  ScratchpadClipboardStore store{clipboard, fakeAtom};
};

TEST_P(ScratchpadClipboardRead, TextAndRichTextWithinTheirLimits) {
  auto* data = new QMimeData;
  GetParam().offer(*data);
  clipboard->setMimeData(data);
  for (bool touch_rtf : {false, true}) EXPECT_EQ(store.readText(touch_rtf), GetParam().text) << touch_rtf;
  const RtfRead rtf = store.readRtf();
  EXPECT_FALSE(rtf.busy);
  EXPECT_EQ(rtf.invalid, GetParam().rtf_invalid);
  EXPECT_EQ(std::string(rtf.bytes.begin(), rtf.bytes.end()), GetParam().rtf);
}

const std::string kRtf = R"({\rtf1\ansi Hello}})";

INSTANTIATE_TEST_SUITE_P(
    OtherPrograms, ScratchpadClipboardRead,
    ::testing::Values(
        ReadRow{"TextAndRtf",
                [](QMimeData& d) {
                  d.setData("text/rtf", bytes(kRtf));
                  d.setText("Hello");
                },
                "Hello", false, kRtf},
        ReadRow{"PlainTextOnly", [](QMimeData& d) { d.setText("plain"); }, "plain", false, ""},
        ReadRow{"Utf8TextType", [](QMimeData& d) { d.setData("text/plain;charset=utf-8", bytes("caf\xc3\xa9")); },
                "caf\xc3\xa9", false, ""},
        ReadRow{"ApplicationRtf", [](QMimeData& d) { d.setData("application/rtf", bytes(kRtf)); }, std::nullopt,
                false, kRtf},
        ReadRow{"TextRichtext", [](QMimeData& d) { d.setData("text/richtext", bytes(kRtf)); }, std::nullopt, false,
                kRtf},
        ReadRow{"RtfEmpty", [](QMimeData& d) { d.setData("text/rtf", QByteArray()); }, std::nullopt, true, ""},
        ReadRow{"RtfStartsWithNul", [](QMimeData& d) { d.setData("text/rtf", QByteArray("\0{\\rtf1}", 8)); },
                std::nullopt, true, ""},
        ReadRow{"RtfCutAtNul", [](QMimeData& d) { d.setData("text/rtf", QByteArray("{\\rtf1}\0junk", 12)); },
                std::nullopt, false, "{\\rtf1}"},
        ReadRow{"RtfOverTheLimit",
                [](QMimeData& d) { d.setData("text/rtf", QByteArray(static_cast<qsizetype>(kMaxRtfBytes) + 1, 'r')); },
                std::nullopt, true, ""},
        ReadRow{"RtfAtTheLimit",
                [](QMimeData& d) { d.setData("text/rtf", QByteArray(static_cast<qsizetype>(kMaxRtfBytes), 'r')); },
                std::nullopt, false, std::string(kMaxRtfBytes, 'r')},
        ReadRow{"TextNotUtf8",
                [](QMimeData& d) { d.setData("text/plain;charset=utf-8", bytes("a\xff\xfe" "b")); },
                "a\xef\xbf\xbd\xef\xbf\xbd" "b", false, ""},
        ReadRow{"TextCutAtNul",
                [](QMimeData& d) { d.setData("text/plain;charset=utf-8", QByteArray("one\0two", 7)); }, "one", false,
                ""},
        ReadRow{"TextOverTheLimit",
                [](QMimeData& d) {
                  d.setData("text/plain;charset=utf-8", QByteArray(static_cast<qsizetype>(kMaxTextReadBytes) + 1, 't'));
                },
                std::nullopt, false, ""},
        ReadRow{"EmptyTextIsText", [](QMimeData& d) { d.setData("text/plain;charset=utf-8", QByteArray()); }, "",
                false, ""},
        ReadRow{"NothingReadable", [](QMimeData& d) { d.setData("image/png", bytes("png")); }, std::nullopt, false,
                ""}),
    [](const auto& info) { return std::string(info.param.name); });

class ScratchpadClipboardTest : public ::testing::Test {
 protected:
  void TearDown() override { clipboard->clear(); }
  QClipboard* clipboard = QGuiApplication::clipboard();
  ScratchpadClipboardStore store{clipboard, fakeAtom};
  runner::testing::CapturedLog captured;
  InlineGuiThread gui;
};

TEST_F(ScratchpadClipboardTest, FormatsAreListedOnceWithTheirAtomsAndCutAt64) {
  auto* data = new QMimeData;
  const std::string long_name = "application/x-" + std::string(100, 'n');
  data->setData(QString::fromStdString(long_name), bytes("x"));
  for (int i = 0; i < 70; ++i) data->setData(QStringLiteral("application/x-format-%1").arg(i), bytes("x"));
  clipboard->setMimeData(data);
  const std::vector<FormatEntry> formats = store.listFormats();
  ASSERT_EQ(formats.size(), kMaxListedFormats);
  EXPECT_EQ(formats[0].name, long_name.substr(0, kMaxFormatNameLength));
  EXPECT_EQ(formats[0].id, fakeAtom(long_name));
  EXPECT_EQ(formats[1], (FormatEntry{fakeAtom("application/x-format-0"), "application/x-format-0"}));
}

TEST_F(ScratchpadClipboardTest, RichTextGoesOnWithItsTextAndReadsBack) {
  auto scratchpad = MakeQtScratchpadClipboard(captured.log(), gui, clipboard, fakeAtom);
  const std::int64_t before = scratchpad->changes();
  const std::vector<std::uint8_t> rtf(kRtf.begin(), kRtf.end());
  const RtfWrite write = scratchpad->writeRtfAndText(rtf, "Hello \xc3\xa9");
  EXPECT_FALSE(write.busy);
  EXPECT_TRUE(write.written);
  EXPECT_GT(scratchpad->changes(), before);
  EXPECT_EQ(scratchpad->readRtf().bytes, rtf);
  EXPECT_EQ(scratchpad->readText(true).text, "Hello \xc3\xa9");
  EXPECT_EQ(clipboard->mimeData()->data("text/plain;charset=utf-8"), QByteArray("Hello \xc3\xa9"));
  const FormatList list = scratchpad->listFormats();
  EXPECT_FALSE(list.busy);
  EXPECT_NE(std::find(list.formats.begin(), list.formats.end(), FormatEntry{fakeAtom("text/rtf"), "text/rtf"}),
            list.formats.end());
}

TEST_F(ScratchpadClipboardTest, WritesOutsideTheLimitsLeaveTheClipboardAndAreNotBusy) {
  clipboard->setText("the user's copy");
  StalledGuiThread stalled;
  auto scratchpad = MakeQtScratchpadClipboard(captured.log(), stalled, clipboard, fakeAtom);
  const std::vector<std::uint8_t> over(kMaxRtfBytes + 1, 'r');
  const std::string long_text(kMaxTextBesideRtfUnits + 1, 't');
  for (const auto& [rtf, text] : {std::pair<std::vector<std::uint8_t>, std::string>{{}, "text"},
                                  {over, "text"},
                                  {{'{', '}'}, long_text}}) {
    const RtfWrite write = scratchpad->writeRtfAndText(rtf, text);
    EXPECT_FALSE(write.busy);
    EXPECT_FALSE(write.written);
  }
  EXPECT_TRUE(stalled.bounds.empty());  // the clipboard was not asked
  EXPECT_EQ(clipboard->text(), "the user's copy");
}

TEST_F(ScratchpadClipboardTest, AnOwnerThatDoesNotAnswerWithinASecondIsBusy) {
  StalledGuiThread stalled;
  auto scratchpad = MakeQtScratchpadClipboard(captured.log(), stalled, clipboard, fakeAtom);
  EXPECT_TRUE(scratchpad->readText(false).busy);
  EXPECT_TRUE(scratchpad->readText(true).busy);
  EXPECT_TRUE(scratchpad->readRtf().busy);
  EXPECT_TRUE(scratchpad->listFormats().busy);
  const RtfWrite write = scratchpad->writeRtfAndText({'{', '}'}, "x");
  EXPECT_TRUE(write.busy);
  EXPECT_FALSE(write.written);
  EXPECT_EQ(stalled.bounds, std::vector<std::chrono::milliseconds>(5, std::chrono::milliseconds(1000)));
}

TEST_F(ScratchpadClipboardTest, WithoutAClipboardEverythingIsBusy) {
  auto scratchpad = MakeQtScratchpadClipboard(captured.log(), gui, nullptr, fakeAtom);
  EXPECT_TRUE(scratchpad->readText(false).busy);
  EXPECT_TRUE(scratchpad->readRtf().busy);
  EXPECT_TRUE(scratchpad->listFormats().busy);
  EXPECT_TRUE(scratchpad->writeRtfAndText({'{', '}'}, "x").busy);
}

}  // namespace
}  // namespace runner::text_automation::clipboard
