#include "runner/text_automation/focus/automation_focus_events.h"

#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

#include "runner/tests/text_automation/fakes/automation_fixture.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;

TEST(AutomationFocusEvents, OtherProgramsFocusAndActiveWindowChangesAreEvents) {
  auto f = std::make_shared<AutomationFixture>();
  const AutomationFixture::Field field = f->addFocusedField("one", {}, 4242, 0x300);
  const Element second = f->accessibility.add(f->accessibility.parent(field.element), testing::FakeElementSpec{});
  const Element own_app = f->accessibility.addApplication("Qt", ::getpid(), "ovelin");
  const Element own_field = f->accessibility.add(own_app, testing::FakeElementSpec{});
  f->windows.addWindow(0x100, ::getpid(), "Ovelin Dareduziv");

  std::vector<std::function<void()>> jobs;  // the automation thread's queue
  AutomationFocusEvents events(std::shared_ptr<AutomationContext>(f, &f->context),
                               [&](std::function<void()> job) { jobs.push_back(std::move(job)); });
  int seen = 0;
  events.startFocusEvents([&] { ++seen; });
  ASSERT_EQ(jobs.size(), 1u);
  jobs.front()();

  f->accessibility.setFocused(second);
  f->accessibility.setFocused(own_field);
  f->context.pause(std::chrono::milliseconds(10));
  EXPECT_EQ(seen, 1);
  f->windows.setActive(0x100);
  f->windows.setActive(0x300);
  f->windows.setActive(std::nullopt);
  EXPECT_EQ(seen, 3);

  events.stopFocusEvents();
  ASSERT_EQ(jobs.size(), 2u);
  jobs.back()();
  f->accessibility.setFocused(field.element);
  f->context.pause(std::chrono::milliseconds(10));
  f->windows.setActive(0x300);
  EXPECT_EQ(seen, 3);
}

}  // namespace
}  // namespace runner::text_automation
