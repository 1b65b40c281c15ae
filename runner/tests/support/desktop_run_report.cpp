#include "runner/tests/support/desktop_run_report.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <string>

#include "base/json.h"

namespace runner::testing {

namespace {

std::string shown(std::string_view text, std::size_t from, std::size_t count) {
  std::string out;
  const std::string_view part = text.substr(std::min(from, text.size()), count);
  for (const char c : part) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  if (from + count < text.size()) out += "...";
  return out;
}

// Characters, not bytes: the field's offsets and the log's counts are code
// points.
int characters(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(),
                                        [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// "08:16:48.452" as local time on the first day that puts it no earlier
// than an hour before `since_us`, in microseconds since the epoch.
std::optional<long long> clockStampMicros(std::string_view stamp, long long since_us) {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millis = 0;
  const std::string text(stamp);
  char rest = 0;
  if (text.size() != 12 ||
      std::sscanf(text.c_str(), "%2d:%2d:%2d.%3d%c", &hour, &minute, &second, &millis, &rest) != 4) {
    return std::nullopt;
  }
  const std::time_t since = static_cast<std::time_t>(since_us / 1000000LL);
  std::tm day{};
  localtime_r(&since, &day);
  for (int days = 0; days < 2; ++days) {
    std::tm parts = day;
    parts.tm_mday += days;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&parts);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    const long long at = static_cast<long long>(seconds) * 1000000LL + millis * 1000LL;
    if (at >= since_us - 3600LL * 1000000LL) return at;
  }
  return std::nullopt;
}

constexpr std::array<std::string_view, 5> kLevelTexts = {"ERROR  ", "WARNING", "INFO   ", "DEBUG  ", "CONFIG "};

}  // namespace

std::string textDifference(std::string_view expected, std::string_view actual) {
  if (expected == actual) return {};
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(expected.begin(), expected.begin() + at, '\n'));
  // A little of what both share, then where they part.
  const std::size_t context = std::min<std::size_t>(at, 12);
  constexpr std::size_t kShown = 48;
  return "first difference at character " + std::to_string(at) + " (line " + std::to_string(line) + "):\n" +
         "    expected: \"" + shown(expected, at - context, context + kShown) + "\"" +
         (at >= expected.size() ? " (ends here)" : "") + "\n" + "    field:    \"" +
         shown(actual, at - context, context + kShown) + "\"" + (at >= actual.size() ? " (ends here)" : "");
}

std::vector<std::string> placeholderMarkers(std::string_view text) {
  std::vector<std::string> markers;
  for (std::size_t at = text.find("{{"); at != std::string_view::npos; at = text.find("{{", at + 2)) {
    const std::size_t end = text.find("}}", at + 2);
    if (end == std::string_view::npos) break;
    markers.emplace_back(text.substr(at, end + 2 - at));
  }
  return markers;
}

std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || byte >= 0x80) {
      word += static_cast<char>(std::tolower(byte));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::vector<ProgramLogLine> programLogLines(std::string_view output, long long since_us) {
  std::vector<ProgramLogLine> lines;
  std::optional<ProgramLogLine> header;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view line = output.substr(start, end - start);
    start = end + 1;
    // The record's message is the line after its header, indented.
    if (header) {
      if (line.starts_with("   ")) {
        header->message = std::string(line.substr(3));
        lines.push_back(std::move(*header));
      }
      header.reset();
    }
    // "<mark> <LEVEL> HH:MM:SS.mmm [Tag]"
    if (!line.ends_with(']')) continue;
    const std::size_t open = line.rfind(" [");
    if (open == std::string_view::npos || open < 12 + 1 + 7 + 1) continue;
    const std::string_view level = line.substr(open - 12 - 1 - 7, 7);
    if (std::find(kLevelTexts.begin(), kLevelTexts.end(), level) == kLevelTexts.end()) continue;
    const std::optional<long long> at = clockStampMicros(line.substr(open - 12, 12), since_us);
    if (!at) continue;
    header = ProgramLogLine{*at, std::string(line.substr(open + 2, line.size() - open - 3)), {}};
  }
  return lines;
}

std::vector<ReceivedCommit> receivedCommits(const std::vector<ProgramLogLine>& lines) {
  constexpr std::string_view kLead = "COMMIT ";
  std::vector<ReceivedCommit> commits;
  for (const ProgramLogLine& line : lines) {
    const std::string_view message = line.message;
    if (line.tag != "Corvane" || !message.starts_with(kLead)) continue;
    // "COMMIT <id>: <shape> (<n> chars, boundary=...)": the count is the
    // engine's, after the shape.
    const std::size_t colon = message.find(": ", kLead.size());
    const std::size_t count = message.rfind(" (");
    if (colon == std::string_view::npos || count == std::string_view::npos || count < colon) continue;
    int chars = 0;
    int consumed = 0;
    const std::string tail(message.substr(count + 2));
    if (std::sscanf(tail.c_str(), "%d chars%n", &chars, &consumed) != 1 || consumed == 0) continue;
    commits.push_back({line.at_us, std::string(message.substr(kLead.size(), colon - kLead.size())), chars});
  }
  return commits;
}

std::vector<std::string> actionCommitIds(const std::vector<ProgramLogLine>& lines) {
  constexpr std::string_view kLead = "disqualified from reconcile: commit ";
  std::vector<std::string> ids;
  for (const ProgramLogLine& line : lines) {
    const std::string_view message = line.message;
    const std::size_t at = message.find(kLead);
    if (at == std::string_view::npos || message.find(" executed action command") == std::string_view::npos) continue;
    const std::size_t from = at + kLead.size();
    ids.emplace_back(message.substr(from, message.find(' ', from) - from));
  }
  return ids;
}

std::optional<std::string> typedPipelineText(const std::vector<std::string>& tracked_events) {
  std::optional<std::string> typed;
  for (const std::string& body : tracked_events) {
    base::JsonParseError error;
    const base::Json event = base::parse_outside_json(body, error);
    if (!event.is_object() || event.value("action", "") != "FIRST_INJECT") continue;
    const auto payload = event.find("payload");
    if (payload == event.end() || !payload->is_object()) continue;
    const auto text = payload->find("pipeline_text");
    if (text != payload->end() && text->is_string()) typed = text->get<std::string>();
  }
  return typed;
}

std::vector<FieldChange> viewChanges(std::string_view change_log) {
  std::vector<FieldChange> changes;
  std::size_t start = 0;
  while (start < change_log.size()) {
    std::size_t end = change_log.find('\n', start);
    if (end == std::string_view::npos) end = change_log.size();
    const std::string line(change_log.substr(start, end - start));
    start = end + 1;
    long long at = 0;
    char part[8] = {};
    int consumed = 0;
    if (std::sscanf(line.c_str(), "%lld %7s %n", &at, part, &consumed) != 2 || std::string_view(part) != "view") {
      continue;
    }
    const QByteArray text = QByteArray::fromBase64(QByteArray::fromStdString(line.substr(consumed)));
    changes.push_back({at, text.toStdString()});
  }
  return changes;
}

std::vector<double> commitToFieldMicros(const std::vector<ReceivedCommit>& commits,
                                        const std::vector<FieldChange>& changes) {
  std::vector<double> figures;
  for (const ReceivedCommit& commit : commits) {
    if (commit.chars <= 0) continue;
    const int grown = std::max(commit.chars - 1, 1);
    // The field's length when the commit came.
    int before = 0;
    auto change = changes.begin();
    for (; change != changes.end() && change->at_us < commit.at_us; ++change) before = characters(change->text);
    for (; change != changes.end(); ++change) {
      if (characters(change->text) - before >= grown) {
        figures.push_back(static_cast<double>(change->at_us - commit.at_us));
        break;
      }
    }
  }
  return figures;
}

namespace {

constexpr std::string_view kSelectionStart = "\u00ab";
constexpr std::string_view kSelectionEnd = "\u00bb";

// One steps line, quotes and escapes taken off; none when it is malformed.
std::optional<std::string> unquoted(std::string_view line) {
  if (line.size() < 2 || line.front() != '"' || line.back() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i + 1 < line.size(); ++i) {
    if (line[i] == '"') return std::nullopt;
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    if (i + 2 >= line.size()) return std::nullopt;
    const char escaped = line[++i];
    if (escaped == 'n') {
      out += '\n';
    } else if (escaped == '"' || escaped == '\\') {
      out += escaped;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<FieldStep>> fieldSteps(std::string_view file, std::string* error) {
  std::vector<FieldStep> steps;
  int number = 0;
  while (!file.empty()) {
    const std::size_t end = file.find('\n');
    std::string_view line = file.substr(0, end);
    file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    const auto fail = [&](const char* why) {
      *error = "line " + std::to_string(number) + ": " + why;
      return std::nullopt;
    };
    const std::optional<std::string> text = unquoted(line);
    if (!text) return fail("not a quoted text with \\n, \\\" and \\\\ escapes");
    const std::size_t open = text->find(kSelectionStart);
    const std::size_t close = text->find(kSelectionEnd);
    FieldStep step;
    if (open == std::string::npos && close == std::string::npos) {
      step.text = *text;
    } else if (open == std::string::npos || close == std::string::npos || close < open ||
               text->find(kSelectionStart, open + 1) != std::string::npos ||
               text->find(kSelectionEnd, close + 1) != std::string::npos) {
      return fail("a selection is one \u00ab and one \u00bb after it");
    } else {
      const std::string_view whole = *text;
      const std::string_view before = whole.substr(0, open);
      const std::string_view inside = whole.substr(open + kSelectionStart.size(), close - open - kSelectionStart.size());
      step.text = std::string(before) + std::string(inside) + std::string(whole.substr(close + kSelectionEnd.size()));
      step.selection = std::make_pair(characters(before), characters(before) + characters(inside));
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

bool fieldReached(const FieldStep& step, std::string_view text, std::optional<std::pair<int, int>> selection) {
  if (step.text != text) return false;
  return !step.selection || step.selection == selection;
}

std::string shownState(std::string_view text, std::optional<std::pair<int, int>> selection) {
  // Byte offsets of the selection's ends, found by counting characters.
  const auto byteAt = [&](int wanted) {
    int seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
      if (seen++ == wanted) return i;
    }
    return text.size();
  };
  std::string marked(text);
  if (selection && selection->first <= selection->second) {
    const std::size_t from = byteAt(selection->first);
    const std::size_t to = byteAt(selection->second);
    marked = std::string(text.substr(0, from)) + std::string(kSelectionStart) +
             std::string(text.substr(from, to - from)) + std::string(kSelectionEnd) + std::string(text.substr(to));
  }
  std::string out = "\"";
  for (const char c : marked) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::optional<double> percentile(std::vector<double> values, std::size_t percent) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, values.size() * percent / 100)];
}

namespace {

// The pill's colour while it records: the theme's primary colour.
constexpr double kPillRed = 0x11;
constexpr double kPillGreen = 0x32;
constexpr double kPillBlue = 0xEE;

// How white a pixel on the way from the pill's colour to white is (0 the
// pill, 1 white); below 0 for a pixel off that way.
double whiteShare(QRgb pixel) {
  const double share = (qRed(pixel) - kPillRed) / (255.0 - kPillRed);
  if (share < -0.05 || share > 1.05) return -1.0;
  const double green = kPillGreen + share * (255.0 - kPillGreen);
  const double blue = kPillBlue + share * (255.0 - kPillBlue);
  if (std::abs(qGreen(pixel) - green) > 8.0 || std::abs(qBlue(pixel) - blue) > 8.0) return -1.0;
  return std::clamp(share, 0.0, 1.0);
}

// A bar's height: the white shares of its column up and down from `y`
// while the column stays on the pill.
double barHeight(const QImage& image, int x, int y) {
  double height = 0.0;
  for (int step : {-1, 1}) {
    for (int at = step < 0 ? y : y + 1; at >= 0 && at < image.height(); at += step) {
      const double share = whiteShare(image.pixel(x, at));
      if (share < 0.02) break;
      height += share;
    }
  }
  return height;
}

}  // namespace

std::optional<std::vector<double>> pillMeterBars(const QImage& picture, std::pair<int, int>* at) {
  constexpr std::size_t kBars = 11;
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  std::vector<double> shares(static_cast<std::size_t>(std::max(image.width(), 0)));
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) shares[static_cast<std::size_t>(x)] = whiteShare(row[x]);
    // The white cores (share at least one half) of each stretch on the
    // pill's colours, as [start, end).
    std::vector<std::pair<int, int>> cores;
    const auto matches = [&](std::size_t first) {
      for (std::size_t i = first; i < first + kBars; ++i) {
        const int width = cores[i].second - cores[i].first;
        if (width < 3 || width > 7) return false;
        if (i > first) {
          const int spacing = cores[i].first - cores[i - 1].first;
          if (spacing < 7 || spacing > 9) return false;
        }
      }
      return true;
    };
    const auto meterIn = [&]() -> std::optional<std::vector<double>> {
      for (std::size_t first = 0; first + kBars <= cores.size(); ++first) {
        if (!matches(first)) continue;
        std::vector<double> heights;
        for (std::size_t i = first; i < first + kBars; ++i) {
          heights.push_back(barHeight(image, (cores[i].first + cores[i].second - 1) / 2, y));
        }
        const std::pair<int, int>& middle = cores[first + kBars / 2];
        if (at != nullptr) *at = {(middle.first + middle.second - 1) / 2, y};
        return heights;
      }
      return std::nullopt;
    };
    int x = 0;
    while (x < image.width()) {
      if (shares[static_cast<std::size_t>(x)] < 0.0) {
        if (auto found = meterIn()) return found;
        cores.clear();
        ++x;
        continue;
      }
      if (shares[static_cast<std::size_t>(x)] >= 0.5) {
        const int start = x;
        while (x < image.width() && shares[static_cast<std::size_t>(x)] >= 0.5) ++x;
        cores.emplace_back(start, x);
        continue;
      }
      ++x;
    }
    if (auto found = meterIn()) return found;
  }
  return std::nullopt;
}

std::string overlayWatchVerdict(const std::vector<OverlayLook>& speech, const std::vector<OverlayLook>& after,
                                double tall) {
  const auto unfocused = std::count_if(speech.begin(), speech.end(), [](const OverlayLook& look) {
    return !look.focus_on_target;
  });
  if (unfocused > 0) {
    return "the target's window lost the focus (active window or input focus) in " + std::to_string(unfocused) +
           " of " + std::to_string(speech.size()) + " looks during the dictation";
  }
  std::set<std::vector<long>> profiles;
  std::size_t tall_looks = 0;
  for (const OverlayLook& look : speech) {
    if (!look.bars || look.bars->empty()) continue;
    if (*std::max_element(look.bars->begin(), look.bars->end()) < tall) continue;
    ++tall_looks;
    std::vector<long> profile;
    for (const double bar : *look.bars) profile.push_back(std::lround(bar * 2.0));
    profiles.insert(profile);
  }
  if (tall_looks < 3) {
    char bound[32];
    std::snprintf(bound, sizeof bound, "%.1f", tall);
    return "only " + std::to_string(tall_looks) + " of " + std::to_string(speech.size()) +
           " looks during the speech showed a bar of at least " + bound + " px";
  }
  if (profiles.size() < 2) return "the meter's bars kept one profile all through the speech";
  const auto with_bars = std::count_if(after.begin(), after.end(), [](const OverlayLook& look) {
    return look.bars.has_value();
  });
  if (with_bars > 0) {
    return "the level meter still showed in " + std::to_string(with_bars) + " of " + std::to_string(after.size()) +
           " looks after the stop";
  }
  return {};
}

namespace {

// The program's accent. A mark lays it on white at 14 % behind letters in
// the accent itself; every pixel of the mark lies between white and the
// accent, and so do the soft edges of any text drawn in the accent on
// white: only a solid stretch of the tint tells a mark from those.
constexpr int kAccentRed = 0x11;
constexpr int kAccentGreen = 0x32;
constexpr int kAccentBlue = 0xEE;

enum class Shade { other, tint, letter };

Shade shadeOf(QRgb pixel) {
  // How far from white towards the accent, by red and green (blue barely
  // moves); the blue must agree.
  const double red = (255.0 - qRed(pixel)) / (255.0 - kAccentRed);
  const double green = (255.0 - qGreen(pixel)) / (255.0 - kAccentGreen);
  const double share = (red + green) / 2;
  const double blue = 255.0 - share * (255.0 - kAccentBlue);
  if (std::abs(red - green) > 0.06 || std::abs(qBlue(pixel) - blue) > 6) return Shade::other;
  if (share >= 0.11 && share <= 0.17) return Shade::tint;
  return share > 0.17 ? Shade::letter : Shade::other;
}

// A stretch of one row over a mark: tint and the letters on it, at least
// 30 pixels, at least two fifths of them tint.
struct Stretch {
  int left = 0;
  int right = 0;
};

std::vector<Stretch> stretchesOf(const QRgb* row, int width) {
  std::vector<Stretch> found;
  int x = 0;
  while (x < width) {
    int tint = 0;
    const int from = x;
    for (; x < width; ++x) {
      const Shade shade = shadeOf(row[x]);
      if (shade == Shade::other) break;
      tint += shade == Shade::tint ? 1 : 0;
    }
    const int length = x - from;
    if (length >= 30 && tint * 5 >= length * 2) found.push_back({from, x - 1});
    ++x;
  }
  return found;
}

}  // namespace

std::optional<MarkedBox> markedWord(const QImage& picture) {
  if (picture.isNull()) return std::nullopt;
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  // Stretches that start or end at the same column (within 2 px) make a
  // box: a letter reaching the mark's edge rows (a descender) cuts the
  // stretch short there, and the rows across the letters' middle may make
  // none (a letter's edge is drawn off the blend, sub-pixel coloured), so a
  // box spans gaps of up to 16 rows.
  std::vector<MarkedBox> boxes;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (const Stretch& stretch : stretchesOf(row, image.width())) {
      auto open = std::find_if(boxes.begin(), boxes.end(), [&](const MarkedBox& b) {
        return b.y + b.height - 1 >= y - 16 &&
               (std::abs(b.x - stretch.left) <= 2 || std::abs(b.x + b.width - 1 - stretch.right) <= 2);
      });
      if (open == boxes.end()) {
        boxes.push_back({stretch.left, y, stretch.right - stretch.left + 1, 1});
      } else {
        const int right = std::max(open->x + open->width - 1, stretch.right);
        open->x = std::min(open->x, stretch.left);
        open->width = right - open->x + 1;
        open->height = y - open->y + 1;
      }
    }
  }
  for (const MarkedBox& b : boxes) {
    // A word: at least 8 rows, and wider than two and a half heights (the
    // tinted circles behind icons are not).
    if (b.height < 8 || b.width * 2 < b.height * 5) continue;
    // The letters on it are drawn in the accent.
    int letters = 0;
    for (int y = b.y; y < b.y + b.height; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = b.x; x < b.x + b.width; ++x) letters += shadeOf(row[x]) == Shade::letter ? 1 : 0;
    }
    if (letters >= 15) return b;
  }
  return std::nullopt;
}


namespace {

bool near(QRgb pixel, const QColor& colour) {
  constexpr int kSteps = 24;
  return std::abs(qRed(pixel) - colour.red()) <= kSteps && std::abs(qGreen(pixel) - colour.green()) <= kSteps &&
         std::abs(qBlue(pixel) - colour.blue()) <= kSteps;
}

bool wordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

int pixelsNear(const QImage& picture, const QRect& area, const QColor& colour) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const QRect inside = area.intersected(image.rect());
  int count = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = inside.left(); x <= inside.right(); ++x) count += near(row[x], colour) ? 1 : 0;
  }
  return count;
}

std::vector<ColourPatch> colourPatches(const QImage& picture, const QColor& colour) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const int width = image.width();
  const int height = image.height();
  std::vector<ColourPatch> patches;
  if (width <= 0 || height <= 0) return patches;
  std::vector<char> seen(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  const auto index = [width](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x); };
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (seen[index(x, y)] != 0 || !near(image.pixel(x, y), colour)) continue;
      // One patch of the colour (4-connected), its box and its size.
      int left = x, right = x, top = y, bottom = y, pixels = 0;
      stack.assign(1, {x, y});
      seen[index(x, y)] = 1;
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        ++pixels;
        left = std::min(left, px);
        right = std::max(right, px);
        top = std::min(top, py);
        bottom = std::max(bottom, py);
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
          const int nx = px + dx;
          const int ny = py + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height || seen[index(nx, ny)] != 0) continue;
          if (!near(image.pixel(nx, ny), colour)) continue;
          seen[index(nx, ny)] = 1;
          stack.emplace_back(nx, ny);
        }
      }
      patches.push_back({QRect(QPoint(left, top), QPoint(right, bottom)), pixels});
    }
  }
  return patches;
}

std::optional<QRect> discBox(const QImage& picture, const QColor& colour, int smallest, int largest) {
  for (const ColourPatch& patch : colourPatches(picture, colour)) {
    const int across = patch.box.width();
    const int down = patch.box.height();
    if (across >= smallest && across <= largest && down >= smallest && down <= largest &&
        patch.pixels * 2 > across * down) {
      return patch.box;
    }
  }
  return std::nullopt;
}

bool showsDisc(const QImage& picture, const QColor& colour, int smallest, int largest) {
  return discBox(picture, colour, smallest, largest).has_value();
}

std::optional<PadButtons> padButtons(const QImage& picture, const QColor& primary, const QColor& cardEdge) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  for (const ColourPatch& patch : colourPatches(image, primary)) {
    const QRect& box = patch.box;
    // The filled button with its caption's holes: 28 px tall, wider than
    // two heights, most of its box the colour.
    if (box.height() < 24 || box.height() > 32 || box.width() < 2 * box.height() || box.width() > 240 ||
        patch.pixels * 3 < box.width() * box.height() * 2) {
      continue;
    }
    const int y = box.center().y();
    // The card's edge, right of the header's buttons; the close button's
    // middle is 30 px inside it (16 of padding, half its 28). The edge is
    // drawn in the overlay's accent gradient, left to right, so on this row
    // it has the gradient's last colour, or `cardEdge` on a card edged in
    // one colour.
    static const QColor kGradientEnd{"#00C8FF"};
    const auto edgeColour = [&](QRgb pixel) { return near(pixel, cardEdge) || near(pixel, kGradientEnd); };
    std::optional<int> edge;
    for (int x = box.right() + 1; x < image.width() && !edge; ++x) {
      if (edgeColour(image.pixel(x, y))) edge = x;
    }
    if (!edge || *edge - 30 <= box.right() + 8 + 24) continue;
    return PadButtons{.transfer = box.center(), .remove = QPoint(box.right() + 8 + 20, y), .close = QPoint(*edge - 30, y)};
  }
  return std::nullopt;
}

std::optional<int> padCardDepth(const QImage& picture, const QColor& primary, const QColor& cardEdge) {
  const std::optional<PadButtons> buttons = padButtons(picture, primary, cardEdge);
  if (!buttons) return std::nullopt;
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  static const QColor kGradientEnd{"#00C8FF"};
  const int x = buttons->close.x() + 30;
  int y = buttons->close.y();
  while (y + 1 < image.height() &&
         (near(image.pixel(x, y + 1), cardEdge) || near(image.pixel(x, y + 1), kGradientEnd))) {
    ++y;
  }
  return y - buttons->close.y();
}

std::vector<std::string> leakWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && !std::isalpha(static_cast<unsigned char>(text[at]))) ++at;
    std::size_t end = at;
    while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
    if (end - at >= 5) {
      std::string word = lowered(text.substr(at, end - at));
      if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(std::move(word));
    }
    at = end;
  }
  return words;
}

namespace {

// The first of `words` that `text` holds as a whole word, case ignored,
// at a place `counts` (its offset and length in `text`) accepts.
std::string firstWord(std::string_view text, const std::vector<std::string>& words,
                      const std::function<bool(std::size_t, std::size_t)>& counts) {
  const std::string haystack = lowered(text);
  for (const std::string& word : words) {
    for (std::size_t at = haystack.find(word); at != std::string::npos; at = haystack.find(word, at + 1)) {
      const bool starts = at == 0 || !wordCharacter(haystack[at - 1]);
      const std::size_t end = at + word.size();
      if (starts && (end == haystack.size() || !wordCharacter(haystack[end])) && counts(at, word.size())) return word;
    }
  }
  return {};
}

bool letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// The text's words (its runs of letters), lower-cased, each between
// blanks: " session colon command ".
std::string spacedWords(std::string_view text) {
  std::string out = " ";
  for (std::size_t at = 0; at < text.size();) {
    if (!letter(text[at])) {
      ++at;
      continue;
    }
    for (; at < text.size() && letter(text[at]); ++at) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
    }
    out += ' ';
  }
  return out;
}

// The runs of `unit`-byte characters in `bytes` (a printable ASCII byte
// and unit - 1 zero bytes, little-endian; a single byte may be any byte of
// UTF-8 text), read at every alignment, each added as its words on a line
// of its own, or, one word alone, to the vocabulary.
// Plain loops over the bytes: the desktop run reads a few hundred
// megabytes of a Debug build's files with it.
void addRuns(std::string_view bytes, std::size_t unit, std::string& texts, std::set<std::string, std::less<>>& words) {
  constexpr std::size_t kShortest = 8;
  constexpr std::size_t kShortestWord = 5;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::string run;
  const auto keep = [&](std::size_t first, std::size_t count, bool blank) {
    if (count < (blank ? kShortest : kShortestWord)) return;
    run.clear();
    for (std::size_t k = 0; k < count; ++k) run += static_cast<char>(data[first + k * unit]);
    if (blank) {
      texts += spacedWords(run);
      texts += '\n';
    } else if (std::all_of(run.begin(), run.end(), letter)) {
      words.insert(lowered(run));
    }
  };
  for (std::size_t alignment = 0; alignment < unit; ++alignment) {
    std::size_t first = alignment;
    std::size_t count = 0;
    bool blank = false;
    for (std::size_t at = alignment; at + unit <= size; at += unit) {
      const unsigned char c = data[at];
      bool printable = false;
      if (unit == 1) {
        printable = (c >= 0x20 && c != 0x7F) || c == '\t';
      } else if (c >= 0x20 && c < 0x7F && data[at + 1] == 0) {
        printable = unit == 2 || (data[at + 2] == 0 && data[at + 3] == 0);
      }
      if (printable) {
        if (count == 0) first = at;
        ++count;
        blank = blank || c == ' ';
        continue;
      }
      if (count == 0) continue;
      keep(first, count, blank);
      count = 0;
      blank = false;
    }
    keep(first, count, blank);
  }
}

}  // namespace

std::string heldWord(std::string_view text, const std::vector<std::string>& words) {
  return firstWord(text, words, [](std::size_t, std::size_t) { return true; });
}

void FixedTexts::addBytes(std::string_view bytes) {
  for (const std::size_t unit : {1U, 2U, 4U}) addRuns(bytes, unit, texts_, words_);
  judged_.clear();
}

bool FixedTexts::addFiles(const std::filesystem::path& folder) {
  bool read = false;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::follow_directory_symlink, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::FILE* file = std::fopen(it->path().c_str(), "rb");
    if (file == nullptr) continue;
    std::string bytes;
    std::array<char, 1 << 16> chunk{};
    for (std::size_t got = 0; (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;) bytes.append(chunk.data(), got);
    std::fclose(file);
    addBytes(bytes);
    read = true;
  }
  return read;
}

bool FixedTexts::holds(std::string_view words) const {
  if (const auto known = judged_.find(words); known != judged_.end()) return known->second;
  const std::string spaced = spacedWords(words);
  const bool several = std::count(spaced.begin(), spaced.end(), ' ') >= 3;
  const bool held = several && texts_.find(spaced) != std::string::npos;
  judged_.emplace(std::string(words), held);
  return held;
}

bool FixedTexts::isWord(std::string_view word) const { return words_.contains(lowered(word)); }

std::string dictatedWord(std::string_view text, const std::vector<std::string>& words, const FixedTexts& fixed) {
  return firstWord(text, words, [&](std::size_t at, std::size_t length) {
    if (fixed.isWord(text.substr(at, length))) return false;
    // The word before it on its line, and the one after.
    std::size_t before = at;
    while (before > 0 && !letter(text[before - 1]) && text[before - 1] != '\n') --before;
    std::size_t from = before;
    while (from > 0 && letter(text[from - 1])) --from;
    std::size_t after = at + length;
    while (after < text.size() && !letter(text[after]) && text[after] != '\n') ++after;
    std::size_t to = after;
    while (to < text.size() && letter(text[to])) ++to;
    std::string window(text.substr(from, before - from));
    window += ' ';
    window += text.substr(at, length);
    window += ' ';
    window += text.substr(after, to - after);
    return !fixed.holds(window);
  });
}

std::string jsonTexts(const base::Json& value) {
  std::string out;
  const auto walk = [&out](const auto& self, const base::Json& at) -> void {
    if (at.is_string()) {
      out += at.get_ref<const std::string&>();
      out += '\n';
    } else if (at.is_structured()) {
      for (const base::Json& member : at) self(self, member);
    }
  };
  walk(walk, value);
  return out;
}

}  // namespace runner::testing
