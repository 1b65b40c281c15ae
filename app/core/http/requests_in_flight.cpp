#include "app/core/http/requests_in_flight.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <vector>

#include "app/core/time/bounded_wait.h"

namespace app {
namespace {

constexpr std::chrono::milliseconds kPoll{20};

bool anyRunning(const QNetworkAccessManager& network) {
  for (const QNetworkReply* reply : network.findChildren<QNetworkReply*>()) {
    if (reply->isRunning()) return true;
  }
  return false;
}

}  // namespace

QCoro::Task<> endRequestsInFlight(QNetworkAccessManager& network, Scheduler& scheduler,
                                  std::chrono::milliseconds bound) {
  const QPointer<QNetworkAccessManager> alive(&network);
  for (std::chrono::milliseconds waited{0}; alive && anyRunning(*alive) && waited < bound; waited += kPoll) {
    co_await sleepFor(scheduler, kPoll);
  }
  if (!alive) co_return;
  // An abort resumes what awaited the reply at once; held apart, so that
  // what it does next cannot pull a reply from under the loop.
  std::vector<QPointer<QNetworkReply>> replies;
  for (QNetworkReply* reply : alive->findChildren<QNetworkReply*>()) replies.emplace_back(reply);
  for (const QPointer<QNetworkReply>& reply : replies) {
    if (reply && reply->isRunning()) reply->abort();
  }
}

}  // namespace app
