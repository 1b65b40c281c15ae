#pragma once
// The main job's compact timeline of a session as the app saw it: the
// microphone level as one mark per half second (" .:-=+*#", quiet to loud)
// and the pause states as they changed, ten seconds a line.
#include <string>
#include <vector>

namespace corvane::tools {

class SessionTimeline {
 public:
  // `at_s`: seconds since the session started; `rms` the level's linear RMS
  // (1.0 is full scale).
  void level(double at_s, double rms);
  // Only a state other than the last one is kept.
  void pause(double at_s, const std::string& state);
  std::vector<std::string> lines() const;

  static constexpr double kBucketS = 0.5;
  static constexpr int kBucketsPerLine = 20;

 private:
  std::vector<double> loudest_;  // per bucket, -1 when no level came
  struct Change {
    double at_s;
    std::string state;
  };
  std::vector<Change> changes_;
};

// The mark of one level: ' ' at or below -60 dBFS, then one mark more for
// each 7.5 dB up to '#' above -15 dBFS.
char level_mark(double rms);

}  // namespace corvane::tools
