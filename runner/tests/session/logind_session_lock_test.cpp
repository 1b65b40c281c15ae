#include "runner/session/logind_session_lock.h"

#include <unistd.h>

#include <QDBusConnection>

#include <gtest/gtest.h>

#include "runner/session/session_lock.h"
#include "runner/tests/fakes/captured_log.h"
#include "runner/tests/fakes/fake_logind.h"
#include "runner/tests/fakes/private_bus.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using runner::LogindSessionLock;
using runner::SessionLockTracker;
using runner::testing::CapturedLog;
using runner::testing::FakeLogind;
using uiruntime::testing::waitUntil;

class LogindSessionLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(bus_.address().isEmpty()) << "dbus-daemon did not start"; }

  QDBusConnection connect(const QString& name) {
    names_.push_back(name);
    return QDBusConnection::connectToBus(bus_.address(), name);
  }
  void TearDown() override {
    for (const auto& name : names_) QDBusConnection::disconnectFromBus(name);
  }

  runner::testing::PrivateBus bus_;
  QStringList names_;
  CapturedLog log_;
  SessionLockTracker tracker_{log_.log()};
};

TEST_F(LogindSessionLockTest, FollowsTheSessionsLockedHintAndItsLockSignals) {
  FakeLogind logind(connect("logind"), true);
  ASSERT_TRUE(logind.registered);
  logind.session.locked_hint = true;
  LogindSessionLock lock(connect("host"), log_.log(), tracker_);
  lock.start();
  ASSERT_TRUE(waitUntil([&] { return log_.contains("[Session] Tracking lock state, locked=1"); }));
  EXPECT_EQ(logind.manager.asked_pid, static_cast<uint>(::getpid()));
  EXPECT_TRUE(tracker_.SessionLocked());

  logind.emitSessionSignal("Unlock");
  ASSERT_TRUE(waitUntil([&] { return !tracker_.SessionLocked(); }));
  logind.emitSessionSignal("Lock");
  ASSERT_TRUE(waitUntil([&] { return tracker_.SessionLocked(); }));
  logind.emitLockedHint(false);
  ASSERT_TRUE(waitUntil([&] { return !tracker_.SessionLocked(); }));
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"[Session] Tracking lock state, locked=1",
                                                    "[Session] Session unlocked", "[Session] Session locked",
                                                    "[Session] Session unlocked"}));

  // After stop() nothing moves the state any more. A witness on the same
  // connection sees the signal, so it has arrived.
  CapturedLog witness_log;
  SessionLockTracker witness_state(witness_log.log());
  LogindSessionLock witness(connect("host"), witness_log.log(), witness_state);
  logind.session.locked_hint = false;
  witness.start();
  ASSERT_TRUE(waitUntil([&] { return witness_log.contains("[Session] Tracking lock state, locked=0"); }));
  lock.stop();
  logind.emitSessionSignal("Lock");
  ASSERT_TRUE(waitUntil([&] { return witness_state.SessionLocked(); }));
  EXPECT_FALSE(tracker_.SessionLocked());
}

TEST_F(LogindSessionLockTest, WithoutLogindTheRegistrationFailureIsLogged) {
  LogindSessionLock lock(connect("host"), log_.log(), tracker_);
  lock.start();
  ASSERT_TRUE(waitUntil([&] { return log_.contains("[Session] Session notification registration failed: "); }));
  EXPECT_TRUE(log_.contains("org.freedesktop.DBus.Error.ServiceUnknown")) << log_.lines().front();
  EXPECT_FALSE(lock.registered());
}

TEST_F(LogindSessionLockTest, AnUnreadableLockStateCountsAsUnlocked) {
  FakeLogind logind(connect("logind"), false);
  LogindSessionLock lock(connect("host"), log_.log(), tracker_);
  lock.start();
  ASSERT_TRUE(waitUntil([&] { return log_.contains("[Session] Tracking lock state, locked=0"); }));
  EXPECT_TRUE(log_.contains("[Session] Lock state query failed, error="));
  logind.emitSessionSignal("Lock");
  ASSERT_TRUE(waitUntil([&] { return tracker_.SessionLocked(); }));
}

TEST_F(LogindSessionLockTest, NoBusAtAllIsARegistrationFailure) {
  LogindSessionLock lock(QDBusConnection(QStringLiteral("never-connected")), log_.log(), tracker_);
  lock.start();
  EXPECT_TRUE(log_.contains("[Session] Session notification registration failed: "));
}

}  // namespace
