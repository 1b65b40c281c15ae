/*
 * Drives the diagnostics on a fake clock and compares the log lines they write. A heartbeat
 * started with a status callback comes round every 60 s, and each beat either writes a line or
 * stays silent and is counted in the next one. Events sent through `world.calls` and direct calls
 * on `world.diag` both feed that line. Foreground notes write lines of their own and also fill in
 * the last part of the heartbeat.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/targets/fakes/scripted_meditech_host.h"

namespace {

using namespace std::chrono_literals;
using app::meditech::MeditechDiag;
using app::test::MeditechHostWorld;

class MeditechDiagTest : public ::testing::Test {
 protected:
  // Picks the heartbeat lines out of the shared log, which also holds link lines. `rfind` with
  // position 0 can only match at the start of a line, so it works as a starts-with check.
  std::vector<std::string> heartbeats() const {
    std::vector<std::string> out;
    for (const std::string& line : world.lines()) {
      if (line.rfind("MEDITECH heartbeat: ", 0) == 0) out.push_back(line);
    }
    return out;
  }
  MeditechHostWorld world;
};

TEST_F(MeditechDiagTest, NothingIsWrittenBeforeTheLinkWasUp) {
  world.diag.startHeartbeat([] { return std::string("target local"); });
  // Ten beats' worth of time passes. With no link seen so far there is nothing to report, and the
  // running heartbeat stays silent.
  world.scheduler.advance(10min);
  EXPECT_TRUE(world.lines().empty());
  world.diag.stopHeartbeat();
  EXPECT_FALSE(world.diag.heartbeatRunning());
}

TEST_F(MeditechDiagTest, TheFirstLineIsAlwaysWrittenThenEveryFifthQuietBeat) {
  world.diag.startHeartbeat([] { return std::string("target local"); });
  world.calls.connection(true, std::string(R"({"build":"2.0","capabilities":["user_input_blur"]})"));
  world.calls.focus(true, std::string("ctl-1"));
  world.scheduler.advance(20s);
  world.calls.focus(false, std::string(), std::string("window_blur"));
  world.scheduler.advance(40s);
  ASSERT_EQ(heartbeats().size(), 1u);
  // The beat falls at 60 s and the second focus message came at 20 s, hence "last 40s ago". The
  // connection event is not among the 2 focus frames.
  EXPECT_EQ(heartbeats()[0],
            "MEDITECH heartbeat: target local; covering 1 beat(s): link up for 60s, extension 2.0, focus frames 2 "
            "(last 40s ago (blur none)), rpc ok 0 / failed 0, selection failure streak 0, front ? key=none shape '' "
            "window ?");
  // A quiet link: the next line comes five beats later, covering them.
  for (int beat = 2; beat <= 6; ++beat) {
    world.scheduler.advance(60s);
    EXPECT_EQ(heartbeats().size(), beat < 6 ? 1u : 2u) << "after beat " << beat;
  }
  EXPECT_NE(heartbeats()[1].find("covering 5 beat(s): link up for 360s"), std::string::npos) << heartbeats()[1];
  EXPECT_NE(heartbeats()[1].find("focus frames 0 (last 340s ago (blur none))"), std::string::npos);
  world.diag.stopHeartbeat();
}

TEST_F(MeditechDiagTest, ANoteworthyOrChangedBeatIsWrittenAtOnce) {
  world.diag.startHeartbeat([] { return std::string("s"); });
  world.calls.connection(true);
  world.scheduler.advance(60s);
  ASSERT_EQ(heartbeats().size(), 1u);
  struct Step {
    const char* name;
    std::function<void()> change;
    bool written;
  };
  // The steps build on each other, so their order matters. A failure, a streak that is running, a
  // new document key or a link that is down makes the beat write at once. A streak going back to 0
  // does not. A link that stays down writes on each beat, even though nothing has changed since
  // the last one.
  const std::vector<Step> steps{
      {"quiet", [] {}, false},
      {"a failed call", [&] { world.diag.recordRpcFailure("meditechRead", "x", 3ms); }, true},
      {"a failing selection read streak", [&] { world.diag.setSelectionFailureStreak(2); }, true},
      {"the streak ends", [&] { world.diag.setSelectionFailureStreak(0); }, false},
      {"a new document key", [&] { world.diag.noteForeground("doc-7", "chrome", "MEDITECH", "0x42", false); }, true},
      {"the link goes down", [&] { world.calls.connection(false); }, true},
      {"still down", [] {}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The log keeps growing, so each step is judged by what it adds to this count: one line or
    // none.
    const std::size_t before = heartbeats().size();
    step.change();
    world.scheduler.advance(60s);
    EXPECT_EQ(heartbeats().size(), before + (step.written ? 1 : 0));
  }
  // The link went down at the start of the step before the last, and two steps of 60 s make 120 s.
  // The document noted earlier stays in the line after the link is lost.
  EXPECT_NE(heartbeats().back().find("link down for 120s"), std::string::npos) << heartbeats().back();
  EXPECT_NE(heartbeats().back().find("front chrome key=doc-7 shape 'MEDITECH' window 0x42"), std::string::npos);
  world.diag.stopHeartbeat();
}

TEST_F(MeditechDiagTest, ForegroundLines) {
  // Five notes give four lines. A true last argument writes an "attached" line, even when nothing
  // else is known, with placeholders for the absent values. With false, a new key in the same
  // browser is logged as a change from the previous note: doc-2 keeps window 0x10 and reads "same
  // window", while doc-3 shows 0x10 giving way to 0x11. The note from the other browser writes
  // nothing.
  world.diag.noteForeground("doc-1", "chrome", "MEDITECH - Note", "0x10", true);
  world.diag.noteForeground("doc-2", "chrome", "MEDITECH - Orders", "0x10", false);
  world.diag.noteForeground("doc-3", "chrome", "Other", "0x11", false);
  world.diag.noteForeground("doc-4", "firefox", "Else", std::nullopt, false);
  world.diag.noteForeground(std::nullopt, std::nullopt, std::nullopt, std::nullopt, true);
  EXPECT_EQ(world.lines(),
            (std::vector<std::string>{
                "MEDITECH attached in chrome, key=doc-1, shape 'MEDITECH - Note', window 0x10",
                "MEDITECH foreground document changed while attached in chrome: key doc-1 \u2192 doc-2, shape "
                "'MEDITECH - Note' \u2192 'MEDITECH - Orders', same window",
                "MEDITECH foreground document changed while attached in chrome: key doc-2 \u2192 doc-3, shape "
                "'MEDITECH - Orders' \u2192 'Other', window 0x10 \u2192 0x11",
                "MEDITECH attached in ?, key=none, shape '', window ?"}));
}

}  // namespace
