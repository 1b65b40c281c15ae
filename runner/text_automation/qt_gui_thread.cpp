#include "runner/text_automation/qt_gui_thread.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace runner::text_automation {

struct QtGuiThread::Shared {
  std::mutex mutex;
  std::unique_ptr<QObject> receiver = std::make_unique<QObject>();
};

QtGuiThread::QtGuiThread() : shared_(std::make_shared<Shared>()) {}

QtGuiThread::~QtGuiThread() { close(); }

void QtGuiThread::close() {
  std::unique_ptr<QObject> receiver;
  {
    std::lock_guard lock(shared_->mutex);
    receiver = std::move(shared_->receiver);
  }
}

void QtGuiThread::post(std::function<void()> task) {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->receiver) return;
  QMetaObject::invokeMethod(shared_->receiver.get(), std::move(task), Qt::QueuedConnection);
}

bool QtGuiThread::call(std::function<void()> task, std::chrono::milliseconds bound) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->receiver && QThread::currentThread() == shared_->receiver->thread()) {
      task();
      return true;
    }
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  post([task = std::move(task), done] {
    task();
    {
      std::lock_guard lock(done->mutex);
      done->done = true;
    }
    done->ran.notify_all();
  });
  std::unique_lock lock(done->mutex);
  return done->ran.wait_for(lock, bound, [&] { return done->done; });
}

}  // namespace runner::text_automation
