#pragma once
// The app's backend endpoints, in memory, for three accounts (the test
// account, an account of an organisation that signs in through its
// identity provider, and a support account that may act as another):
//   GET /user_info                          {email, tarvik_account_id} for a bearer, else 401
//   GET /v1/tarvik/tarvik_user/user_info    the full user-info reply for a bearer, else 401
//   POST /v1/tarvik/authenticate_tarvik_user_with_pw   form username, password: tokens, else 401
//   POST /v1/openai/send_email_for_passwordless_authentication   {"is_valid": known e-mail}
//   POST /v1/openai/authenticate_with_otp_token        the account's fixed code: tokens, else 401
//   POST /v1/tarvik/check_sso_availability  anonymous token verified, else 401; the account's SSO
//   POST /v1/tarvik/reset_custom_password   anonymous token verified, else 401; 200
//   POST /v1/tarvik/send_otp_for_signup     200, 409 for an address that has an account
//   GET /v1/openai/get_impersonation_token?email=   the caller's own token with the flag: tokens
//   GET /v1/tarvik/get_all_tarvik_users     every e-mail, for a caller with the flag
//   GET /ip                                 the caller's address as plain text
//   DELETE /v1/tarvik/personal_dictionary/N 204 for a stored entry, 404 "Entry not found", 401
//   POST /v1/track/tarvik_event             202, the event kept; its line names the action and
//                                           the payload's "result" and "failure_code"
//   POST /v1/tarvik/dareduziv/llm/classify_edit   the stand-in's verdicts (classify_edit_standin.h)
//                                           for a bearer, the request kept; 400, 401
//   POST /v1/tarvik/dareduziv/edit_observations/batch   202 for a bearer, the batch kept; 401
//   POST /api/<project>/envelope/           200, the app's crash envelope kept (its receipt)
//   POST /v1/tarvik/generate_signed_urls    200 with loopback upload addresses per file name (the
//                                           diagnostics receiver's once set_upload_base named it), 401
//   GET /v1/tarvik/outage/tarvik_outage     the service-outage notice set by the test (by default
//                                           none: {"is_active": false}), to anyone
//   POST /v1/tarvik/app_updates/resolve     the scripted update decision for a bearer (by default
//                                           NONE, UP_TO_DATE, 900 s), or the scripted failing
//                                           status, the request kept; 401
//   /v1/tarvik/macros/...                   the test account's macros (macro_endpoints.h), else 401
//   preferences update, specialties         for a bearer (settings_endpoints.h), else 401
//   POST /v1/tarvik/tracking/ui_interaction_tracking   for a bearer, kept and returned in its user
//                                           info (ui_interaction_endpoints.h), else 401
//   /v1/tarvik/dareduziv/history...         the test account's history and ratings
//                                           (history_endpoints.h), else 401
//   /v1/tarvik/copilot_v2/chats...          the assistant's chats of each account and their
//                                           streamed replies (assistant_endpoints.h), else 401
// and the identity provider's page (identity_provider_page), which the
// HTTPS listener serves: 302 to http://localhost:<port>/callback?token=…
// for the port that `RelayState` names.
// Thread-safe: the proxy answers on its own thread, tests read from theirs.
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "devproxy/assistant_endpoints.h"
#include "devproxy/diagnostics_receiver.h"
#include "devproxy/history_endpoints.h"
#include "devproxy/macro_endpoints.h"
#include "devproxy/proxy_http.h"
#include "devproxy/settings_endpoints.h"
#include "devproxy/ui_interaction_endpoints.h"

namespace corvane::tools {

// The key the anonymous tokens are verified with: 64 hexadecimal digits,
// used as text. A test build of the app signs with it.
inline constexpr std::string_view kAnonymousTestKey =
    "7e3f9a1c5b2d4e6f8091a2b3c4d5e6f70819a2b3c4d5e6f708192a3b4c5d6e7f";
inline constexpr std::string_view kIdentityProviderPath = "/sso/login";
inline constexpr std::string_view kIpEchoPath = "/ip";

struct TestAccount {
  std::string token = "devproxy-test-token";
  std::int64_t account_id = 1001;
  std::string email = "dictation.test@example.org";
  // Empty: the account has no password (it signs in through its
  // organisation).
  std::string password = "Dictate-2-test";
  // The one-time code the account always gets.
  std::string code = "246810";
  // Its organisation signs in through the identity provider.
  bool sso = false;
  // The flags "tarvik_impersonation" and "tarvik_developer".
  bool impersonation = false;
  // The flag "tarvik_ovelin_desktop_dareduziv": the phone as microphone.
  bool mobile_mic = false;
  // The personal-dictionary entries the account starts with.
  std::set<std::int64_t> dictionary_ids = {1, 2, 3};
  // The flag "tarvik_dareduziv_edit_observability".
  bool edit_observability = false;
  // The preference "dareduziv_background_edit" (the background clean-up of
  // dictated text) set on in the account's user info.
  bool background_edit = false;
  // The flag "tarvik_vocabulary_file_import": the dictionary's file import.
  bool vocabulary_file_import = false;
  // The flag "tarvik_dareduziv_onboarding": the guided tours.
  bool guided_onboarding = false;
};

// The account that signs in through the identity provider, and the support
// account that may act as another.
TestAccount sso_test_account();
TestAccount support_test_account();

// Whether `authorization` ("Bearer <JWT>") carries an anonymous token signed
// with `key` (HS256 over the UTF-8 bytes of the key text) whose claims are
// the app's, in order, with the `uuid` that the key derives from them.
bool verify_anonymous_token(std::string_view authorization, std::string_view key);

// A reply with its token left out: the sign-in replies without
// "access_token", "jwt" and "refresh_token", the identity provider's
// redirect without "token".
ProxyHttpReply without_token(ProxyHttpReply reply);

// One field of a form body or query ("a=1&b=x%40y"), '+' read as a space;
// none when it is absent.
std::optional<std::string> form_value(std::string_view form, std::string_view key);

class AppEndpoints {
 public:
  explicit AppEndpoints(TestAccount account = {},
                        std::vector<TestAccount> others = {sso_test_account(), support_test_account()});

  // The reply when `path` is one of the app's endpoints, else none.
  // `authorization` is the request's header ("" when none), `query` the
  // target's query without '?', `peer` the caller's address.
  std::optional<ProxyHttpReply> answer(std::string_view method, std::string_view path, std::string_view authorization,
                                       std::string_view body, std::string_view query = {},
                                       std::string_view peer = {});
  // The identity provider's page for a GET with this query.
  ProxyHttpReply identity_provider_page(std::string_view method, std::string_view query);

  // Where the identity provider's page is ("https://127.0.0.1:<port>"); the
  // SSO check names no page until it is set.
  void set_identity_provider(std::string base_url);
  // The token is refused from now on; the account's next sign-in gets a
  // new one.
  void revoke(const std::string& token);

  std::vector<std::string> tracked_events() const;
  // The user info's "tarvik_dareduziv_passive_learning" from now on (on
  // by default).
  void set_passive_learning(bool on);
  // The user info's "site_ehr_types" (the EHRs of the account's site) from
  // now on (["epic"], which no tour supports, by default).
  void set_site_ehr_types(std::vector<std::string> types);
  // The classify_edit request bodies so far, as compact JSON.
  std::vector<std::string> classify_requests() const;
  // The bodies of the edit-observation batches posted so far.
  std::vector<std::string> edit_observation_batches() const;
  // The crash envelopes the app posted, as the diagnostics receiver
  // describes them.
  std::vector<DiagnosticsReceipt> crash_envelopes() const;
  // The file names the signed-URL answer names (the request's, by default);
  // a test narrows them, say to "session.json" alone.
  void set_signed_url_files(std::optional<std::vector<std::string>> files);
  // Where the signed-URL answer sends the uploads from now on: the
  // diagnostics receiver ("https://127.0.0.1:<port>"), each address then
  // carrying a signature in its query as a storage service's would. By
  // default "http://127.0.0.1", which nothing serves.
  void set_upload_base(std::string base_url);
  bool has_dictionary_entry(std::int64_t id) const;
  // The test account.
  const TestAccount& account() const { return accounts_.front(); }
  const std::vector<TestAccount>& accounts() const { return accounts_; }
  // The token an account signs in with now.
  std::string token_of(std::string_view email) const;

  // The dictionary routes' created entries join the ids the delete knows.
  void add_dictionary_entry(std::int64_t id);
  // The test account's macros.
  MacroEndpoints& macros() { return macros_; }
  // The preferences sent and the specialty.
  SettingsEndpoints& settings() { return settings_; }
  // The UI interactions each account reported.
  UiInteractionEndpoints& interactions() { return interactions_; }
  // Every account's history, and the ratings.
  HistoryEndpoints& history() { return history_; }
  // The assistant's chats of every account and the streamed replies' faults.
  AssistantEndpoints& assistant() { return assistant_; }

  // The update-resolve reply from now on (a JSON text, sent as it is), and
  // the bodies of the resolve requests so far.
  void set_resolve_decision(std::string reply_json);
  // The reply for a resolve whose body says "install_type": "ENTERPRISE"
  // (any case) from now on (the one above otherwise); empty: the one above for all.
  void set_enterprise_resolve_decision(std::string reply_json);
  // The status the resolve answers a signed-in caller with from now on:
  // 200 (the default) with the decision, any other with a detail and no
  // decision, as a failing backend answers.
  void set_resolve_status(int status);
  // The service-outage reply from now on (a JSON text, sent as it is).
  void set_outage(std::string reply_json);
  std::vector<std::string> resolve_requests() const;

  // Whether the bearer is a signed-in account's (any of them): the user's
  // own data answers every signed-in account, as a backend does, so that a
  // second account's sign-in is not answered 401 and expired at once.
  bool signed_in(std::string_view authorization) const { return bearer(authorization) != nullptr; }
  // The account a bearer acts as (its own sign-in or an impersonation);
  // none for a bearer no account holds.
  std::optional<std::int64_t> account_of(std::string_view authorization) const {
    const TestAccount* account = bearer(authorization);
    return account != nullptr ? std::optional(account->account_id) : std::nullopt;
  }

 private:
  // The account a bearer acts as (its own token or an impersonation token).
  const TestAccount* bearer(std::string_view authorization) const;
  const TestAccount* by_email(std::string_view email) const;
  ProxyHttpReply sign_in(const TestAccount& account, std::string_view how);
  // The account's sign-in token in force, made anew once all were revoked.
  std::string issue_token(const TestAccount& account);
  // The feature flags with the ones a test sets.
  base::Json with_learning_flags(base::Json flags) const;
  // The profile with the site's EHRs a test sets.
  base::Json with_site_ehr(base::Json profile) const;
  ProxyHttpReply classify_edit(std::string_view authorization, std::string_view body);
  // Under the lock; "" when every one was revoked.
  std::string current_token(const TestAccount& account) const;
  // The edit-observation batch endpoint; none for another path.
  std::optional<ProxyHttpReply> answer_edit_observations(std::string_view method, std::string_view path,
                                                         std::string_view authorization, std::string_view body);

  std::vector<TestAccount> accounts_;
  std::string anonymous_key_ = std::string(kAnonymousTestKey);
  mutable std::mutex mutex_;
  // Bearer tokens in force, to the index of the account they act as.
  std::vector<std::pair<std::string, std::size_t>> tokens_;
  std::set<std::string> revoked_;
  std::string identity_provider_;
  std::set<std::int64_t> dictionary_;
  std::vector<std::string> events_;
  std::vector<std::string> edit_observation_batches_;
  std::vector<DiagnosticsReceipt> crash_envelopes_;
  std::optional<std::vector<std::string>> signed_url_files_;
  std::string upload_base_;
  std::string resolve_decision_ = R"({"action":"NONE","reason_code":"UP_TO_DATE","retry_after_seconds":900})";
  std::string enterprise_resolve_decision_;
  int resolve_status_ = 200;
  std::vector<std::string> resolve_requests_;
  std::string outage_ = R"({"is_active":false})";
  bool passive_learning_ = true;
  std::vector<std::string> site_ehr_types_ = {"epic"};
  std::vector<std::string> classify_requests_;

  MacroEndpoints macros_;
  SettingsEndpoints settings_;
  UiInteractionEndpoints interactions_;
  HistoryEndpoints history_;
  AssistantEndpoints assistant_;
};

}  // namespace corvane::tools
