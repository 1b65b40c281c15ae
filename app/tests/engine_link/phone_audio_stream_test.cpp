// The phone audio stream between the relay and the UI link.
#include "app/engine_link/phone_audio_stream.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

// What a listener heard, one text per event.
struct Heard {
  std::vector<std::string> events;
  // The handlers hold a pointer to this object, so it must stay where it is and outlive every
  // event the stream delivers to them.
  PhoneAudioStream::Handlers handlers() {
    return {.chunk = [this](const QByteArray& b) { events.push_back("chunk " + b.toStdString()); },
            .error = [this](const std::string& e) { events.push_back("error " + e); },
            .end = [this] { events.push_back("end"); }};
  }
};

TEST(PhoneAudioStreamTest, WhatArrivesBeforeTheFirstListenerReachesItInOrder) {
  PhoneAudioStream stream(48000, 2);
  EXPECT_EQ(stream.sampleRate(), 48000);
  EXPECT_EQ(stream.channels(), 2);
  stream.add("a");
  stream.addError("glitch");
  stream.add("b");
  Heard heard;
  // The waiting events are delivered inside `listen` itself, errors in their place between the
  // chunks, so the check can follow at once without an event loop.
  stream.listen(heard.handlers());
  EXPECT_EQ(heard.events, (std::vector<std::string>{"chunk a", "error glitch", "chunk b"}));
  stream.add("c");
  stream.close();
  // After the close, neither a further chunk nor a second close reaches the listener: "end" is
  // heard once.
  stream.add("after the end");
  stream.close();
  EXPECT_EQ(heard.events, (std::vector<std::string>{"chunk a", "error glitch", "chunk b", "chunk c", "end"}));
  EXPECT_TRUE(stream.isClosed());
}

TEST(PhoneAudioStreamTest, AfterACancelNothingIsHeardOrKept) {
  PhoneAudioStream stream;
  Heard first;
  stream.listen(first.handlers());
  stream.cancel();
  // Before the first listener this chunk would have waited; after a cancel it is discarded. A
  // later listener may still attach, but hears only what is added from then on.
  stream.add("dropped");
  Heard second;
  stream.listen(second.handlers());
  stream.add("kept");
  EXPECT_TRUE(first.events.empty());
  EXPECT_EQ(second.events, std::vector<std::string>{"chunk kept"});
}

TEST(PhoneAudioStreamTest, AListenerThatCancelsWhileWaitingEventsArriveHearsNoMore) {
  PhoneAudioStream stream;
  stream.add("one");
  stream.add("two");
  std::vector<std::string> heard;
  stream.listen({.chunk =
                     [&](const QByteArray& b) {
                       heard.push_back(b.toStdString());
                       // The cancel comes from inside the handler while `listen` is still handing
                       // over the backlog. Delivery therefore has to notice it between two events,
                       // or "two" would be heard as well, and `listen` must not leave the listener
                       // set when it returns.
                       stream.cancel();
                     },
                 .error = {},
                 .end = {}});
  stream.add("three");
  EXPECT_EQ(heard, std::vector<std::string>{"one"});
  EXPECT_FALSE(stream.hasListener());
}

TEST(PhoneAudioStreamTest, ABacklogWithoutAListenerStopsAtItsBoundButKeepsTheEnd) {
  PhoneAudioStream stream;
  const QByteArray chunk(256 * 1024, 'x');
  // Four chunks make the bound exactly, a fifth still fits; then drops.
  for (int i = 0; i < 7; ++i) stream.add(chunk);
  // Five of the seven chunks are kept, 1280 KiB in all, and the last two are counted as dropped.
  // The error and the end that follow are still queued although the bound is already passed.
  EXPECT_EQ(stream.droppedBeforeListener(), 2);
  stream.addError("glitch");
  stream.close();
  int chunks = 0;
  std::vector<std::string> other;
  stream.listen({.chunk = [&](const QByteArray& b) { chunks += b == chunk ? 1 : 0; },
                 .error = [&](const std::string& e) { other.push_back("error " + e); },
                 .end = [&] { other.push_back("end"); }});
  EXPECT_EQ(chunks, 5);
  EXPECT_EQ(other, (std::vector<std::string>{"error glitch", "end"}));
}

TEST(PhoneAudioStreamTest, AListenedStreamIsNotBoundedByTheWaitingLimit) {
  PhoneAudioStream stream;
  int chunks = 0;
  stream.listen({.chunk = [&](const QByteArray&) { ++chunks; }, .error = {}, .end = {}});
  // The same seven chunks as in the backlog test, but each goes straight to the listener, so
  // nothing accumulates towards the bound and none is dropped.
  for (int i = 0; i < 7; ++i) stream.add(QByteArray(256 * 1024, 'x'));
  EXPECT_EQ(chunks, 7);
  EXPECT_EQ(stream.droppedBeforeListener(), 0);
}

}  // namespace
}  // namespace app
