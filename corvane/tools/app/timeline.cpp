/*
 * Gathers microphone levels and pause states as they arrive and prints them as lines of text.
 * Levels are reduced to the loudest value of each half-second bucket, while pause states are kept
 * as a list of changes. The lines are built from both on request and alter neither, so they can be
 * asked for in mid-session.
 */
#include "corvane/tools/app/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvane::tools {

namespace {

constexpr char kMarks[] = " .:-=+*#";

std::string seconds_text(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", s);
  return text;
}

}  // namespace

char level_mark(double rms) {
  // Written as a negation so that NaN is caught too, and log10 gets no zero.
  if (!(rms > 0.0)) return kMarks[0];
  const double db = 20.0 * std::log10(rms);
  if (db <= -60.0) return kMarks[0];
  // -50 dB gives ceil(10 / 7.5) = 2, a ':'. Full scale gives 8, which the clamp brings back to 7,
  // the '#'.
  return kMarks[std::clamp(static_cast<int>(std::ceil((db + 60.0) / 7.5)), 1, 7)];
}

void SessionTimeline::level(double at_s, double rms) {
  if (at_s < 0.0) at_s = 0.0;
  const auto bucket = static_cast<std::size_t>(at_s / kBucketS);
  if (loudest_.size() <= bucket) loudest_.resize(bucket + 1, -1.0);
  loudest_[bucket] = std::max(loudest_[bucket], rms);
}

void SessionTimeline::pause(double at_s, const std::string& state) {
  if (!changes_.empty() && changes_.back().state == state) return;
  changes_.push_back({std::max(0.0, at_s), state});
}

std::vector<std::string> SessionTimeline::lines() const {
  const double line_s = kBucketS * kBucketsPerLine;
  double end_s = static_cast<double>(loudest_.size()) * kBucketS;
  // The extra bucket gives a change at exactly 20.0 s its line, since the loop stops short of
  // end_s.
  if (!changes_.empty()) end_s = std::max(end_s, changes_.back().at_s + kBucketS);
  std::vector<std::string> out;
  std::size_t next_change = 0;
  for (int line = 0; line * line_s < end_s; ++line) {
    char head[16];
    std::snprintf(head, sizeof head, "%4ds |", static_cast<int>(line * line_s));
    std::string text = head;
    for (int b = 0; b < kBucketsPerLine; ++b) {
      const std::size_t bucket = static_cast<std::size_t>(line * kBucketsPerLine + b);
      text += bucket < loudest_.size() && loudest_[bucket] >= 0.0 ? level_mark(loudest_[bucket]) : ' ';
    }
    text += '|';
    std::string changes;
    // next_change carries on from line to line, so no change is printed twice.
    while (next_change < changes_.size() && changes_[next_change].at_s < (line + 1) * line_s) {
      changes += (changes.empty() ? " " : ", ") + changes_[next_change].state + " " +
                 seconds_text(changes_[next_change].at_s);
      ++next_change;
    }
    out.push_back(text + changes);
  }
  return out;
}

}  // namespace corvane::tools
