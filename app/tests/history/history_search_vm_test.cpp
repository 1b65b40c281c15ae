// The history search's start: the initial state and one shared load of the
// search index, never after disposal.
#include "app/history/history_search_vm.h"

#include <memory>

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

// An index whose load ends when the test opens its gate.
class GatedIndex final : public HistorySearchIndex {
 public:
  QCoro::Task<> load() override {
    ++loads;
    co_await gate.wait();
  }
  ManualGate gate;
  int loads = 0;
};

QCoro::Task<> noteEnd(HistorySearchVm& vm, bool* ended) {
  co_await vm.ensureIndexLoaded();
  *ended = true;
}

struct SearchRig {
  GatedIndex index;
  FakeScheduler clock;
  DetachedTasks tasks;
  std::unique_ptr<HistorySearchVm> vm = std::make_unique<HistorySearchVm>(index, clock, tasks);
};

TEST(HistorySearchVm, CreationStartsOneLoadThatLaterAsksShare) {
  SearchRig rig;
  EXPECT_EQ(rig.vm->state(), HistorySearchState());
  EXPECT_EQ(rig.vm->state()->query, U"");
  EXPECT_TRUE(rig.vm->state()->hits.empty());
  EXPECT_FALSE(rig.vm->state()->indexWarm);
  EXPECT_EQ(rig.vm->state()->errorMessage, std::nullopt);
  rig.clock.advance(0ms);
  EXPECT_EQ(rig.index.loads, 1);
  bool ended = false;
  QCoro::Task<> asked = noteEnd(*rig.vm, &ended);
  EXPECT_EQ(rig.index.loads, 1) << "a second ask shares the load under way";
  EXPECT_FALSE(ended);
  rig.index.gate.open();
  EXPECT_TRUE(ended);
  bool again = false;
  QCoro::Task<> later = noteEnd(*rig.vm, &again);
  EXPECT_TRUE(again);
  EXPECT_EQ(rig.index.loads, 1);
  EXPECT_EQ(rig.tasks.running(), 0u);
}

TEST(HistorySearchVm, AModelDisposedBeforeItsFirstLoadNeverLoadsTheIndex) {
  SearchRig rig;
  rig.vm->dispose();
  rig.clock.advance(0ms);
  bool ended = false;
  QCoro::Task<> asked = noteEnd(*rig.vm, &ended);
  EXPECT_TRUE(ended) << "done at once";
  EXPECT_EQ(rig.index.loads, 0);

  SearchRig gone;
  gone.vm.reset();
  gone.clock.advance(0ms);
  EXPECT_EQ(gone.index.loads, 0);
}

TEST(HistorySearchVm, AModelThatGoesWhileItsLoadRunsLetsItsWaitersGoOn) {
  SearchRig rig;
  rig.clock.advance(0ms);
  bool released = false;
  QCoro::Task<> waiting = noteEnd(*rig.vm, &released);
  rig.vm.reset();
  EXPECT_TRUE(released);
  rig.index.gate.open();
}

}  // namespace
}  // namespace app::test
