/*
 * Asks the backend for upload addresses in a detached coroutine and hands the stored answer to the
 * next dictation start. Prefetching issues a ticket, request() posts and parses, and runPrefetch()
 * stores the result only if its ticket and identity still hold. Taking the record empties the slot
 * and starts the following prefetch. Both public operations first call dropIfIdentityChanged(), so
 * leftovers of another identity neither block a new request nor get served.
 */
#include "app/dictation/signed_url_prefetch.h"

#include <QString>
#include <QUrl>

#include "base/json.h"

namespace app {
namespace {

std::optional<std::string> urlOf(const base::Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string url = value.get<std::string>();
  if (!isAcceptedUploadUrl(url)) return std::nullopt;
  return url;
}

bool endsWith(const std::string& text, std::string_view suffix) { return text.ends_with(suffix); }

base::Json requestBody(const std::string& dareduzivId) {
  base::Json body = base::Json::object();
  body["upload_session_id"] = dareduzivId;
  body["filenames"] = base::Json::array({"session.wav", "session.json"});
  body["dareduziv_audio"] = true;
  return body;
}

}  // namespace

bool isAcceptedUploadUrl(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.host().isEmpty()) return false;
  const QString scheme = parsed.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = parsed.host().toLower();
  // QUrl::host() returns an IPv6 host without its brackets, hence the bare form in the last
  // comparison.
  return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

SignedUrlPair readSignedUrlReply(const base::Json& reply) {
  SignedUrlPair pair;
  if (!reply.is_object()) return pair;
  const auto map = reply.find("signed_urls_map");
  if (map == reply.end() || !map->is_object()) return pair;
  // A refused value leaves its slot empty, so a later name can still fill it: with a number under
  // "a.wav" and an accepted address under "b.wav", the second is used. A filled slot keeps its
  // first address.
  for (const auto& [name, value] : map->items()) {
    if (!pair.wavUrl && endsWith(name, ".wav")) pair.wavUrl = urlOf(value);
    if (!pair.metaUrl && endsWith(name, ".json")) pair.metaUrl = urlOf(value);
  }
  return pair;
}

void SignedUrlPrefetch::dropIfIdentityChanged() {
  State& state = *state_;
  const std::string identity = state.deps.identity();
  if (state.record && state.recordIdentity != identity) state.record.reset();
  // This does not stop the request itself; its coroutine finds the ticket gone when it resumes and
  // discards the answer.
  if (state.inFlight && state.inFlightIdentity != identity) state.inFlight.reset();
}

void SignedUrlPrefetch::prefetchSignedUrls() {
  dropIfIdentityChanged();
  State& state = *state_;
  if (!state.deps.uploadsEnabled() || state.record || state.inFlight) return;
  // Before the sign-in ends there is no token: the backend would refuse.
  const std::string identity = state.deps.identity();
  if (identity.empty()) return;
  const std::int64_t ticket = state.nextTicket++;
  state.inFlight = ticket;
  state.inFlightIdentity = identity;
  state.deps.detached.spawn(
      [shared = state_, ticket, identity = state.inFlightIdentity, id = toUtf8(state.deps.uuids.newUuid())] {
        return runPrefetch(shared, ticket, identity, id);
      });
}

QCoro::Task<> SignedUrlPrefetch::runPrefetch(std::shared_ptr<State> state, std::int64_t ticket, std::string identity,
                                             std::string dareduzivId) {
  SignedUploadUrls urls = co_await request(state, dareduzivId);
  // Must come before the reset: if ticket 0 was forgotten and ticket 1 is now in flight, the
  // answer to 0 must not clear the mark of 1.
  if (state->inFlight != ticket) co_return;
  state->inFlight.reset();
  // Signed out or signed in as someone else meanwhile: the answer was for
  // the previous user.
  if (identity != state->deps.identity()) co_return;
  // A failed request stores nothing, so a later prefetch can ask again. A missing metadata address
  // alone does not keep the record from being stored.
  if (!urls.wavUrl) co_return;
  state->record = std::move(urls);
  state->recordIdentity = identity;
  state->deps.log.info("[LATENCY] prefetched signed URLs (uuid=" + dareduzivId + ")");
}

SignedUploadUrls SignedUrlPrefetch::takeSignedUrlsForStart(bool isOnboarding) {
  dropIfIdentityChanged();
  State& state = *state_;
  if (!isOnboarding && state.deps.uploadsEnabled()) {
    if (state.record) {
      SignedUploadUrls taken = std::move(*state.record);
      // Moving the contents out leaves the optional engaged; without this reset
      // prefetchSignedUrls() would see a record and return at once.
      state.record.reset();
      prefetchSignedUrls();
      return taken;
    }
    state.deps.debug("Signed URL prefetch not ready — starting without upload URLs");
    prefetchSignedUrls();
  }
  // Reached for onboarding, for disabled uploads and when no record is ready. The start still gets
  // a fresh id, and an onboarding start leaves a kept record in place for a later one.
  return SignedUploadUrls{
      .wavUrl = std::nullopt, .dareduzivId = toUtf8(state.deps.uuids.newUuid()), .metaUrl = std::nullopt};
}

QCoro::Task<SignedUploadUrls> SignedUrlPrefetch::request(std::shared_ptr<State> state, std::string dareduzivId) {
  base::Json body = requestBody(dareduzivId);
  const Outcome<base::Json> reply = co_await state->deps.post(std::move(body));
  std::string failure;
  SignedUrlPair pair;
  if (!reply.ok()) {
    failure = toUtf8(reply.failure().message());
  } else {
    pair = readSignedUrlReply(reply.value());
    if (!pair.wavUrl) failure = "No .wav signed URL in response";
  }
  if (!failure.empty()) {
    state->deps.log.warning("Failed to get signed URLs: " + failure);
    co_return SignedUploadUrls{.wavUrl = std::nullopt, .dareduzivId = dareduzivId, .metaUrl = std::nullopt};
  }
  state->deps.log.info("Got signed URLs for recording upload");
  co_return SignedUploadUrls{.wavUrl = pair.wavUrl, .dareduzivId = dareduzivId, .metaUrl = pair.metaUrl};
}

}  // namespace app
