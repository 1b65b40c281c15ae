#include "app/core/logging/local_time.h"

#include <time.h>

#include <cstdio>

namespace app {

namespace {

struct Split {
  std::tm fields{};
  int micros = 0;
};

Split split(std::chrono::system_clock::time_point time, bool utc) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<microseconds>(time.time_since_epoch());
  const auto seconds_part = floor<seconds>(since_epoch);
  Split out;
  out.micros = static_cast<int>((since_epoch - seconds_part).count());
  const std::time_t whole = static_cast<std::time_t>(seconds_part.count());
  if (utc) gmtime_r(&whole, &out.fields);
  else localtime_r(&whole, &out.fields);
  return out;
}

// Appends `value`, which has at most `width` digits, as exactly `width`
// digits: what "%0<width>d" writes, without the formatter, for the fields
// every log record stamps.
void appendPadded(std::string& out, int value, int width) {
  char digits[8];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

}  // namespace

std::string isoLocalTime(std::chrono::system_clock::time_point time) {
  const Split at = split(time, false);
  const std::tm& t = at.fields;
  char text[48];
  const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.tm_year + 1900,
                                   t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, at.micros / 1000);
  if (at.micros % 1000 != 0) {
    std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "%03d", at.micros % 1000);
  }
  return text;
}

std::string plainLocalDateTime(std::chrono::system_clock::time_point time) {
  const Split at = split(time, false);
  const std::tm& t = at.fields;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, at.micros);
  return text;
}

std::string clockLocalTime(std::chrono::system_clock::time_point time) {
  const Split at = split(time, false);
  std::string text;
  text.reserve(12);
  appendPadded(text, at.fields.tm_hour, 2);
  text += ':';
  appendPadded(text, at.fields.tm_min, 2);
  text += ':';
  appendPadded(text, at.fields.tm_sec, 2);
  text += '.';
  appendPadded(text, at.micros / 1000, 3);
  return text;
}

std::string isoUtcTime(std::chrono::system_clock::time_point time) {
  const Split at = split(time, true);
  const std::tm& t = at.fields;
  const int year = t.tm_year + 1900;
  if (year < 0 || year > 9999) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", year, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec, at.micros);
    return text;
  }
  std::string text;
  text.reserve(27);
  appendPadded(text, year, 4);
  text += '-';
  appendPadded(text, t.tm_mon + 1, 2);
  text += '-';
  appendPadded(text, t.tm_mday, 2);
  text += 'T';
  appendPadded(text, t.tm_hour, 2);
  text += ':';
  appendPadded(text, t.tm_min, 2);
  text += ':';
  appendPadded(text, t.tm_sec, 2);
  text += '.';
  appendPadded(text, at.micros, 6);
  text += 'Z';
  return text;
}

}  // namespace app
