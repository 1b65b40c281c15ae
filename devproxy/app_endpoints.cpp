#include "devproxy/app_endpoints.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "base/ascii.h"
#include "base/json.h"
#include "base/jwt_rs256.h"
#include "base/secret.h"
#include "devproxy/classify_edit_standin.h"

namespace corvane::tools {

namespace {

constexpr std::string_view kDictionaryPrefix = "/v1/tarvik/personal_dictionary/";
constexpr std::string_view kPasswordSignIn = "/v1/tarvik/authenticate_tarvik_user_with_pw";
constexpr std::string_view kCodeRequest = "/v1/openai/send_email_for_passwordless_authentication";
constexpr std::string_view kCodeSignIn = "/v1/openai/authenticate_with_otp_token";
constexpr std::string_view kSsoCheck = "/v1/tarvik/check_sso_availability";
constexpr std::string_view kReset = "/v1/tarvik/reset_custom_password";
constexpr std::string_view kSignupCode = "/v1/tarvik/send_otp_for_signup";
constexpr std::string_view kUserInfo = "/v1/tarvik/tarvik_user/user_info";
constexpr std::string_view kImpersonation = "/v1/openai/get_impersonation_token";
constexpr std::string_view kAllUsers = "/v1/tarvik/get_all_tarvik_users";
constexpr std::string_view kRelayPrefix = "hostname=localhost:";

// The pages behind the development installation's addresses
// (development-install/secrets.json), by path: the help centre, the macro
// help page, the documentation on contextual editing, the sibling
// product's web app and the MEDITECH extension's store page.
struct DevelopmentPage {
  std::string_view path;
  std::string_view html;
  std::string_view log;
};
constexpr std::array<DevelopmentPage, 5> kDevelopmentPages{{
    {"/help-center",
     "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Dareduziv Help Center</title></head>\n"
     "<body><h1>How to use Dareduziv</h1>\n"
     "<p>Put the caret in any text field, hold the dictation hotkey and speak; let go to stop. With no field "
     "selected the dictation goes into the scratchpad, and Transfer puts it where you need it.</p>\n"
     "<p>This page is the development proxy's stand-in for the help centre.</p></body></html>\n",
     "help centre page"},
    {"/ovelin-dareduziv/macros",
     "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Dareduziv Macros</title></head>\n"
     "<body><h1>Macros in Dareduziv</h1>\n"
     "<p>A macro is a block of text you insert by saying its audio trigger while you dictate. Type / in the "
     "macro's content to add a placeholder you fill in after it is inserted.</p>\n"
     "<p>This page is the development proxy's stand-in for the macro help page.</p></body></html>\n",
     "macro help page"},
    {"/ovelin-dareduziv/contextual-edit",
     "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Dareduziv Contextual Editing</title>"
     "</head>\n<body><h1>Contextual editing</h1>\n"
     "<p>Hold the contextual-edit button and say how the text should change, such as \"make this a list\"; "
     "let go and the change is made in the field.</p>\n"
     "<p>This page is the development proxy's stand-in for the contextual editing documentation.</p></body></html>\n",
     "contextual editing page"},
    {"/orbisk",
     "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Ovelin Orbisk</title></head>\n"
     "<body><h1>Ovelin Orbisk</h1>\n"
     "<p>This page is the development proxy's stand-in for the Orbisk web app.</p></body></html>\n",
     "Orbisk web app page"},
    {"/meditech-extension",
     "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Dareduziv for MEDITECH</title></head>\n"
     "<body><h1>Dareduziv for MEDITECH</h1>\n"
     "<p>The browser extension that lets Dareduziv type into MEDITECH Expanse. This page is the development "
     "proxy's stand-in for the extension's store page.</p></body></html>\n",
     "MEDITECH extension page"},
}};

ProxyHttpReply reply(int status, std::string body, std::string log) {
  return ProxyHttpReply{status, std::move(body), std::chrono::milliseconds(0), std::move(log)};
}

using base::Json;

// "/api/<project>/envelope/", the project a number.
bool is_crash_envelope_path(std::string_view path) {
  constexpr std::string_view kPrefix = "/api/";
  constexpr std::string_view kSuffix = "/envelope/";
  if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix) || path.size() <= kPrefix.size() + kSuffix.size()) {
    return false;
  }
  const std::string_view project = path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
  return std::all_of(project.begin(), project.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string detail(std::string_view text) { return base::Json{{"detail", text}}.dump(); }

// What a run reads of a kept tracking event: its action, and its payload's
// "result" and "failure_code" where they are strings, as compact ASCII JSON
// (escaped, so that a value cannot break the line). The rest of the payload,
// which can carry dictated text, stays out of the log.
std::string tracked_event_summary(std::string_view body) {
  base::JsonParseError error;
  const Json event = base::parse_outside_json(body, error);
  Json summary = Json::object();
  if (!event.is_object()) return summary.dump();
  if (const auto action = event.find("action"); action != event.end() && action->is_string()) {
    summary["action"] = *action;
  }
  if (const auto payload = event.find("payload"); payload != event.end() && payload->is_object()) {
    for (const char* key : {"result", "failure_code"}) {
      if (const auto value = payload->find(key); value != payload->end() && value->is_string()) summary[key] = *value;
    }
  }
  return summary.dump(-1, ' ', true);
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> form_value(std::string_view form, std::string_view key) {
  while (!form.empty()) {
    const std::size_t amp = form.find('&');
    const std::string_view pair = form.substr(0, amp);
    form = amp == std::string_view::npos ? std::string_view() : form.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) != key) continue;
    const std::string_view raw = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '+') {
        out += ' ';
      } else if (raw[i] == '%' && i + 2 < raw.size() && hex_digit(raw[i + 1]) >= 0 && hex_digit(raw[i + 2]) >= 0) {
        out += static_cast<char>(hex_digit(raw[i + 1]) * 16 + hex_digit(raw[i + 2]));
        i += 2;
      } else {
        out += raw[i];
      }
    }
    return out;
  }
  return std::nullopt;
}

namespace {

std::string hmac_sha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), digest.data(), &size);
  return std::string(reinterpret_cast<const char*>(digest.data()), size);
}

std::string hex_of(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[(static_cast<unsigned char>(c) >> 4) & 0xF];
    out += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

Json json_object(std::string_view text) {
  Json value = Json::parse(text, nullptr, false);
  return value.is_object() ? value : Json();
}

std::string text_field(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Json user_profile(const TestAccount& account) {
  Json profile = Json::object();
  profile["tarvik_account_id"] = account.account_id;
  profile["email"] = account.email;
  profile["provider_id"] = account.account_id + 5000;
  profile["provider_first_name"] = account.sso ? "Sam" : account.impersonation ? "Sasha" : "Dana";
  profile["provider_last_name"] = "Tester";
  profile["site_id"] = 77;
  profile["facility_ids"] = Json::array({12, 14});
  profile["specialty"] = "family_medicine";
  profile["user_pin_set"] = false;
  profile["inactivity_duration"] = 3600;
  profile["logout_duration"] = 28800;
  profile["complete_logout_duration"] = 604800;
  profile["app_logo_url"] = nullptr;
  profile["app_logo_with_text_url"] = nullptr;
  profile["site_support_email"] = "support@clinic.example.org";
  profile["site_support_phone"] = "+1 555 0100";
  profile["default_support_email"] = "help@example.org";
  profile["default_support_phone"] = "+1 555 0199";
  profile["phone_number"] = nullptr;
  profile["has_created_tarviks"] = true;
  profile["patient_consent_message"] = nullptr;
  profile["tarvik_count"] = 42;
  profile["has_created_tarvik_in_last_2_months"] = true;
  profile["ui_interactions"] = Json::object();
  profile["ui_interaction_created_at"] = Json{{"ovelin_dareduziv_first_seen", "2024-03-01T09:30:00Z"}};
  return profile;
}

// One editable, shown preference of the user info.
Json user_preference(const char* name, bool value) {
  return Json{{"name", name},         {"value", value},   {"editable", true},
              {"reason_if_not_editable", nullptr}, {"locked", false}, {"hidden", false}};
}

Json feature_flags(const TestAccount& account) {
  return Json{{"flow_enabled", false},
              {"tarvik_dareduziv_passive_learning", true},
              {"tarvik_dareduziv_edit_observability", account.edit_observability},
              {"tarvik_dareduziv_onboarding", account.guided_onboarding},
              {"tarvik_dareduziv_assembly_u35pro", false},
              {"tarvik_dareduziv_assembly_sync_api", false},
              {"tarvik_dareduziv_qwen_no_auto_punct", false},
              {"tarvik_impersonation", account.impersonation},
              {"tarvik_developer", account.impersonation},
              {"tarvik_vocabulary_file_import", account.vocabulary_file_import},
              {"tarvik_ovelin_desktop_dareduziv", account.mobile_mic},
              {"tarvik_dareduziv_ehr_scratchpad", false}};
}

}  // namespace

TestAccount sso_test_account() {
  TestAccount account;
  account.token = "devproxy-sso-token";
  account.account_id = 1002;
  account.email = "sso.test@example.org";
  account.password.clear();
  account.code = "135791";
  account.sso = true;
  return account;
}

TestAccount support_test_account() {
  TestAccount account;
  account.token = "devproxy-support-token";
  account.account_id = 1003;
  account.email = "support.test@example.org";
  account.password = "Support-2-test";
  account.code = "112358";
  account.impersonation = true;
  return account;
}

bool verify_anonymous_token(std::string_view authorization, std::string_view key) {
  constexpr std::string_view kBearer = "Bearer ";
  if (!authorization.starts_with(kBearer) || key.empty()) return false;
  const std::string_view token = authorization.substr(kBearer.size());
  const std::size_t first = token.find('.');
  const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return false;
  const std::string_view signed_part = token.substr(0, second);
  if (!base::constant_time_equal(base::base64url_encode(hmac_sha256(key, signed_part)), token.substr(second + 1))) return false;
  const std::optional<std::string> header = base::base64url_decode(token.substr(0, first));
  const std::optional<std::string> payload = base::base64url_decode(token.substr(first + 1, second - first - 1));
  if (!header || !payload) return false;
  const Json head = json_object(*header);
  const Json claims = json_object(*payload);
  if (text_field(head, "alg") != "HS256" || !claims.is_object()) return false;
  // The app's claims in its order; `uuid` digests the first five as sent.
  static constexpr std::array<const char*, 7> kOrder = {"internal_ip", "external_ip", "identifier", "platform",
                                                        "device_name", "uuid", "iat"};
  if (claims.size() != kOrder.size()) return false;
  std::size_t at = 0;
  Json digested = Json::object();
  for (auto it = claims.begin(); it != claims.end(); ++it, ++at) {
    if (it.key() != kOrder[at]) return false;
    if (at < 5) digested[it.key()] = it.value();
  }
  if (text_field(claims, "platform") != "windows" || !claims["iat"].is_number_integer()) return false;
  return text_field(claims, "uuid") == hex_of(hmac_sha256(key, digested.dump())).substr(0, 30);
}

ProxyHttpReply without_token(ProxyHttpReply reply) {
  if (!reply.location.empty()) {
    const std::size_t query = reply.location.find('?');
    if (query != std::string::npos) reply.location.erase(query);
    reply.log += " (scripted: without its token)";
    return reply;
  }
  Json body = json_object(reply.body);
  if (!body.is_object()) return reply;
  for (const char* key : {"access_token", "jwt", "refresh_token"}) body.erase(key);
  reply.body = body.dump();
  reply.log += " (scripted: without its token)";
  return reply;
}

AppEndpoints::AppEndpoints(TestAccount account, std::vector<TestAccount> others)
    : dictionary_(account.dictionary_ids), history_(account.account_id) {
  accounts_.push_back(std::move(account));
  for (TestAccount& other : others) accounts_.push_back(std::move(other));
  for (std::size_t i = 0; i < accounts_.size(); ++i) tokens_.emplace_back(accounts_[i].token, i);
}

const TestAccount* AppEndpoints::bearer(std::string_view authorization) const {
  constexpr std::string_view kBearer = "Bearer ";
  if (!authorization.starts_with(kBearer)) return nullptr;
  const std::string token(authorization.substr(kBearer.size()));
  std::lock_guard lock(mutex_);
  if (revoked_.contains(token)) return nullptr;
  for (const auto& [known, index] : tokens_) {
    if (known == token) return &accounts_[index];
  }
  return nullptr;
}

const TestAccount* AppEndpoints::by_email(std::string_view email) const {
  const std::string wanted = lower(trimmed(email));
  for (const TestAccount& account : accounts_) {
    if (lower(account.email) == wanted) return &account;
  }
  return nullptr;
}

std::string AppEndpoints::current_token(const TestAccount& account) const {
  // The newest token in force for the account's own sign-in.
  const std::size_t index = static_cast<std::size_t>(&account - accounts_.data());
  std::string found;
  for (const auto& [token, owner] : tokens_) {
    if (owner == index && token.starts_with(account.token) && !revoked_.contains(token)) found = token;
  }
  return found;
}

std::string AppEndpoints::issue_token(const TestAccount& account) {
  std::lock_guard lock(mutex_);
  std::string token = current_token(account);
  if (token.empty()) {
    // Every earlier token of the account was revoked: a new one.
    const std::size_t index = static_cast<std::size_t>(&account - accounts_.data());
    token = account.token + "-" + std::to_string(revoked_.size() + 1);
    tokens_.emplace_back(token, index);
  }
  return token;
}

ProxyHttpReply AppEndpoints::sign_in(const TestAccount& account, std::string_view how) {
  const Json body{{"access_token", issue_token(account)},
                  {"token_type", "bearer"},
                  {"refresh_token", "devproxy-refresh-" + std::to_string(account.account_id)}};
  return reply(200, body.dump(), std::string(how) + " sign-in for account " + std::to_string(account.account_id));
}

std::string AppEndpoints::token_of(std::string_view email) const {
  const TestAccount* account = by_email(email);
  if (account == nullptr) return {};
  std::lock_guard lock(mutex_);
  return current_token(*account);
}

void AppEndpoints::revoke(const std::string& token) {
  std::lock_guard lock(mutex_);
  revoked_.insert(token);
}

void AppEndpoints::set_identity_provider(std::string base_url) {
  std::lock_guard lock(mutex_);
  identity_provider_ = std::move(base_url);
}

ProxyHttpReply AppEndpoints::identity_provider_page(std::string_view method, std::string_view query) {
  if (method != "GET") return reply(405, detail("Method not allowed"), "identity provider refused " + std::string(method));
  const TestAccount* account = by_email(form_value(query, "account").value_or(""));
  if (account == nullptr || !account->sso) {
    return reply(404, detail("No single sign-on for this account"), "identity provider: no such account (404)");
  }
  // Only back to a loopback callback: the relay names a port, nothing else.
  const std::string relay = form_value(query, "RelayState").value_or("");
  const std::string_view port = std::string_view(relay).substr(std::min(relay.size(), kRelayPrefix.size()));
  int number = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (!relay.starts_with(kRelayPrefix) || ec != std::errc() || end != port.data() + port.size() || number < 1 ||
      number > 65535) {
    return reply(400, detail("RelayState must name the loopback callback"), "identity provider: bad RelayState (400)");
  }
  const std::string token = issue_token(*account);
  ProxyHttpReply out = reply(302, {}, "identity provider redirect to localhost:" + std::to_string(number) +
                                          "/callback for account " + std::to_string(account->account_id));
  out.location = "http://localhost:" + std::to_string(number) + "/callback?token=" + token;
  return out;
}

std::optional<ProxyHttpReply> AppEndpoints::answer(std::string_view method, std::string_view path,
                                                   std::string_view authorization, std::string_view body,
                                                   std::string_view query, std::string_view peer) {
  if (std::optional<ProxyHttpReply> batch = answer_edit_observations(method, path, authorization, body)) return batch;
  if (path == "/user_info" && method == "GET") {
    const TestAccount* account = bearer(authorization);
    if (account == nullptr) return reply(401, detail("Not authenticated"), "user_info refused (401)");
    const base::Json info{{"email", account->email}, {"tarvik_account_id", account->account_id}};
    return reply(200, info.dump(), "user_info for account " + std::to_string(account->account_id));
  }
  if (path == kUserInfo && method == "GET") {
    const TestAccount* account = bearer(authorization);
    if (account == nullptr) return reply(401, detail("Not authenticated"), "user info refused (401)");
    Json profile = with_site_ehr(user_profile(*account));
    interactions_.add_to_profile(account->account_id, profile);
    Json preferences = Json::array({user_preference("no_auto_punctuation", false)});
    if (account->background_edit) preferences.push_back(user_preference("dareduziv_background_edit", true));
    const Json info{{"user_profile", std::move(profile)},
                    {"vestrel_base_url", nullptr},
                    {"feature_flags", with_learning_flags(feature_flags(*account))},
                    {"user_preferences", std::move(preferences)}};
    return reply(200, info.dump(), "user info for account " + std::to_string(account->account_id));
  }
  if (path == kPasswordSignIn && method == "POST") {
    const std::optional<std::string> username = form_value(body, "username");
    const std::optional<std::string> password = form_value(body, "password");
    if (!username || !password) return reply(422, detail("username and password are required"), "password sign-in refused (422)");
    const TestAccount* account = by_email(*username);
    if (account == nullptr || account->password.empty() || !base::constant_time_equal(account->password, *password)) {
      return reply(401, detail("Incorrect email or password"), "password sign-in refused (401)");
    }
    return sign_in(*account, "password");
  }
  if (path == kCodeRequest && method == "POST") {
    const Json request = json_object(body);
    if (!request.is_object()) return reply(422, detail("email is required"), "code request refused (422)");
    const TestAccount* account = by_email(text_field(request, "email"));
    return reply(200, Json{{"is_valid", account != nullptr}}.dump(),
                 account ? "code sent to account " + std::to_string(account->account_id) : "code request for an unknown e-mail");
  }
  if (path == kCodeSignIn && method == "POST") {
    const Json request = json_object(body);
    const TestAccount* account = by_email(text_field(request, "email"));
    if (account == nullptr || !base::constant_time_equal(account->code, text_field(request, "token"))) {
      return reply(401, detail("Invalid or expired code"), "code sign-in refused (401)");
    }
    return sign_in(*account, "code");
  }
  if ((path == kSsoCheck || path == kReset) && method == "POST") {
    const std::string name = path == kSsoCheck ? "SSO check" : "password reset";
    if (!verify_anonymous_token(authorization, anonymous_key_)) {
      return reply(401, detail("Invalid anonymous token"), name + " refused: anonymous token not verified (401)");
    }
    const Json request = json_object(body);
    const TestAccount* account = by_email(text_field(request, "email"));
    if (path == kReset) return reply(200, Json{{"message", "Password reset e-mail sent"}}.dump(), name + " accepted");
    std::string idp;
    {
      std::lock_guard lock(mutex_);
      idp = identity_provider_;
    }
    Json check{{"email_exists", account != nullptr}, {"sso_enabled", account != nullptr && account->sso}};
    if (account != nullptr && account->sso && !idp.empty()) {
      check["sso_url"] = idp + std::string(kIdentityProviderPath) + "?account=" + account->email;
    } else {
      check["sso_url"] = nullptr;
    }
    return reply(200, check.dump(), name + (account && account->sso ? ": single sign-on" : ": no single sign-on"));
  }
  if (path == kSignupCode && method == "POST") {
    const Json request = json_object(body);
    const std::string email = text_field(request, "email");
    if (email.empty()) return reply(422, detail("email is required"), "sign-up code refused (422)");
    if (by_email(email) != nullptr) {
      return reply(409, detail("An account with this email already exists"), "sign-up code refused (409)");
    }
    return reply(200, Json{{"message", "Code sent"}}.dump(), "sign-up code sent");
  }
  if (path == kImpersonation && method == "GET") {
    const TestAccount* caller = bearer(authorization);
    if (caller == nullptr) return reply(401, detail("Not authenticated"), "impersonation refused (401)");
    // Only the caller's own sign-in, never an impersonation token.
    if (authorization.substr(7) != token_of(caller->email)) {
      return reply(403, detail("Impersonation needs the operator's own sign-in"), "impersonation refused (403)");
    }
    if (!caller->impersonation) return reply(403, detail("Impersonation not allowed"), "impersonation refused (403)");
    const std::optional<std::string> email = form_value(query, "email");
    if (!email || email->empty()) return reply(422, detail("email is required"), "impersonation refused (422)");
    const TestAccount* target = by_email(*email);
    if (target == nullptr || *email != trimmed(*email)) return reply(404, detail("User not found"), "impersonation: no such account (404)");
    const std::string token = "devproxy-impersonation-" + std::to_string(target->account_id);
    {
      std::lock_guard lock(mutex_);
      const std::size_t index = static_cast<std::size_t>(target - accounts_.data());
      tokens_.emplace_back(token, index);
    }
    return reply(200, Json{{"access_token", token}, {"token_type", "bearer"}}.dump(),
                 "impersonation of account " + std::to_string(target->account_id) + " by account " +
                     std::to_string(caller->account_id));
  }
  if (path == kAllUsers && method == "GET") {
    const TestAccount* caller = bearer(authorization);
    if (caller == nullptr) return reply(401, detail("Not authenticated"), "account list refused (401)");
    if (!caller->impersonation) return reply(403, detail("Not allowed"), "account list refused (403)");
    Json emails = Json::array();
    for (const TestAccount& account : accounts_) emails.push_back(account.email);
    return reply(200, emails.dump(), "account list (" + std::to_string(accounts_.size()) + ")");
  }
  if (path == kIpEchoPath && method == "GET") {
    ProxyHttpReply out = reply(200, std::string(peer), "IP echo");
    out.content_type = "text/plain";
    return out;
  }
  if (path.starts_with(kDictionaryPrefix) && method == "DELETE") {
    if (!signed_in(authorization)) return reply(401, detail("Not authenticated"), "dictionary delete refused (401)");
    const std::string_view text = path.substr(kDictionaryPrefix.size());
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    std::lock_guard lock(mutex_);
    if (ec != std::errc() || end != text.data() + text.size() || dictionary_.erase(id) == 0) {
      return reply(404, detail("Entry not found"), "dictionary entry " + std::string(text) + " not found (404)");
    }
    return reply(204, {}, "dictionary entry " + std::to_string(id) + " deleted");
  }
  if (path == "/v1/tarvik/app_updates/resolve" && method == "POST") {
    if (bearer(authorization) == nullptr) return reply(401, detail("Not authenticated"), "update resolve refused (401)");
    std::lock_guard lock(mutex_);
    resolve_requests_.emplace_back(body);
    const std::string count = std::to_string(resolve_requests_.size());
    if (resolve_status_ != 200) {
      return reply(resolve_status_, detail("Internal Server Error"),
                   "update resolve failed (" + std::to_string(resolve_status_) + ", " + count + " so far)");
    }
    if (!enterprise_resolve_decision_.empty()) {
      base::JsonParseError error;
      const Json request = base::parse_outside_json(body, error);
      const Json type = request.is_object() ? request.value("install_type", Json()) : Json();
      if (type.is_string() && base::equals_ascii_ignoring_case(type.get<std::string>(), "enterprise")) {
        return reply(200, enterprise_resolve_decision_, "update resolve, enterprise (" + count + " so far)");
      }
    }
    return reply(200, resolve_decision_, "update resolve (" + count + " so far)");
  }
  if (method == "POST" && is_crash_envelope_path(path)) {
    DiagnosticsReceipt receipt = describe_diagnostics_request(std::string(method), std::string(path), std::string(body));
    std::string line = receipt.line;
    std::lock_guard lock(mutex_);
    crash_envelopes_.push_back(std::move(receipt));
    return reply(200, "{}", std::move(line));
  }
  if (path == kClassifyEditPath && method == "POST") return classify_edit(authorization, body);
  if (path == "/v1/track/tarvik_event" && method == "POST") {
    const std::string summary = tracked_event_summary(body);
    std::lock_guard lock(mutex_);
    events_.emplace_back(body);
    return reply(202, base::Json{{"status", "accepted"}}.dump(),
                 "tracking event kept: " + summary + " (" + std::to_string(events_.size()) + " so far)");
  }
  if (path == "/v1/tarvik/generate_signed_urls" && method == "POST") {
    if (!signed_in(authorization)) return reply(401, detail("Not authenticated"), "signed URLs refused (401)");
    const Json request = Json::parse(body, nullptr, false);
    if (!request.is_object() || !request.contains("upload_session_id") || !request["upload_session_id"].is_string()) {
      return reply(422, detail("upload_session_id is required"), "signed URLs refused (422)");
    }
    const std::string id = request["upload_session_id"].get<std::string>();
    // The id becomes a path segment of the addresses: letters, digits and
    // dashes only.
    if (id.empty() || id.find_first_not_of("0123456789abcdefABCDEF-") != std::string::npos) {
      return reply(422, detail("upload_session_id must be a UUID"), "signed URLs refused (422)");
    }
    std::vector<std::string> files;
    std::string base;
    {
      std::lock_guard lock(mutex_);
      if (signed_url_files_) files = *signed_url_files_;
      base = upload_base_;
    }
    if (files.empty() && request.contains("filenames") && request["filenames"].is_array()) {
      for (const Json& name : request["filenames"]) {
        if (name.is_string()) files.push_back(name.get<std::string>());
      }
    }
    // Only names that stay inside one path segment of the upload address.
    Json map = Json::object();
    for (const std::string& name : files) {
      if (name.empty() || name.find_first_of("/\\?#%") != std::string::npos || name == "." || name == "..") continue;
      map[name] = base.empty() ? "http://127.0.0.1/uploads/" + id + "/" + name
                               : base + "/uploads/" + id + "/" + name + "?X-Signature=devproxy-" + id;
    }
    return reply(200, Json{{"signed_urls_map", map}}.dump(),
                 "signed URLs for " + std::to_string(map.size()) + " file(s)");
  }
  // The development installation's pages: anyone may read them.
  for (const DevelopmentPage& page : kDevelopmentPages) {
    if (path != page.path || method != "GET") continue;
    ProxyHttpReply out = reply(200, std::string(page.html), std::string(page.log));
    out.content_type = "text/html; charset=utf-8";
    return out;
  }
  // The notice is the same for everyone, signed in or not.
  if (path == "/v1/tarvik/outage/tarvik_outage" && method == "GET") {
    std::string notice;
    {
      std::lock_guard lock(mutex_);
      notice = outage_;
    }
    return reply(200, notice, "outage notice");
  }
  if (path.starts_with("/v1/tarvik/macros/")) {
    if (!signed_in(authorization)) return reply(401, detail("Not authenticated"), "macros refused (401)");
    return macros_.answer(method, path, body);
  }
  if (UiInteractionEndpoints::serves(path)) {
    const TestAccount* account = bearer(authorization);
    if (account == nullptr) return reply(401, detail("Not authenticated"), "UI interaction refused (401)");
    return interactions_.answer(account->account_id, method, path, body);
  }
  if (SettingsEndpoints::serves(path)) {
    if (bearer(authorization) == nullptr) return reply(401, detail("Not authenticated"), "settings refused (401)");
    return settings_.answer(method, path, body);
  }
  if (path == kHistoryPath || path.starts_with(std::string(kHistoryPath) + "/")) {
    const TestAccount* account = bearer(authorization);
    if (account == nullptr) return reply(401, detail("Not authenticated"), "history refused (401)");
    return history_.answer(account->account_id, method, path, body, query);
  }
  if (AssistantEndpoints::serves(path)) {
    const TestAccount* account = bearer(authorization);
    if (account == nullptr) return reply(401, detail("Not authenticated"), "assistant refused (401)");
    return assistant_.answer(account->account_id, method, path, body, query);
  }
  return std::nullopt;
}

void AppEndpoints::set_upload_base(std::string base_url) {
  std::lock_guard lock(mutex_);
  upload_base_ = std::move(base_url);
}

void AppEndpoints::set_signed_url_files(std::optional<std::vector<std::string>> files) {
  std::lock_guard lock(mutex_);
  signed_url_files_ = std::move(files);
}

void AppEndpoints::set_outage(std::string reply_json) {
  std::lock_guard lock(mutex_);
  outage_ = std::move(reply_json);
}

std::vector<DiagnosticsReceipt> AppEndpoints::crash_envelopes() const {
  std::lock_guard lock(mutex_);
  return crash_envelopes_;
}

Json AppEndpoints::with_learning_flags(Json flags) const {
  std::lock_guard lock(mutex_);
  flags["tarvik_dareduziv_passive_learning"] = passive_learning_;
  return flags;
}

void AppEndpoints::set_passive_learning(bool on) {
  std::lock_guard lock(mutex_);
  passive_learning_ = on;
}

Json AppEndpoints::with_site_ehr(Json profile) const {
  std::lock_guard lock(mutex_);
  profile["site_ehr_types"] = site_ehr_types_;
  return profile;
}

void AppEndpoints::set_site_ehr_types(std::vector<std::string> types) {
  std::lock_guard lock(mutex_);
  site_ehr_types_ = std::move(types);
}

ProxyHttpReply AppEndpoints::classify_edit(std::string_view authorization, std::string_view body) {
  if (!signed_in(authorization)) return reply(401, detail("Not authenticated"), "classify_edit refused (401)");
  const Json request = Json::parse(body, nullptr, false);
  const std::optional<Json> verdicts = classify_edit_reply(request);
  if (!verdicts) return reply(400, detail("candidates must be a list"), "classify_edit refused (400)");
  std::lock_guard lock(mutex_);
  classify_requests_.push_back(request.dump());
  return reply(200, verdicts->dump(),
               "classify_edit: " + std::to_string((*verdicts)["verdicts"].size()) + " verdicts");
}

std::vector<std::string> AppEndpoints::classify_requests() const {
  std::lock_guard lock(mutex_);
  return classify_requests_;
}

std::optional<ProxyHttpReply> AppEndpoints::answer_edit_observations(std::string_view method, std::string_view path,
                                                                     std::string_view authorization,
                                                                     std::string_view body) {
  if (path != "/v1/tarvik/dareduziv/edit_observations/batch" || method != "POST") return std::nullopt;
  if (!signed_in(authorization)) return reply(401, detail("Not authenticated"), "edit observations refused (401)");
  std::lock_guard lock(mutex_);
  edit_observation_batches_.emplace_back(body);
  return reply(202, base::Json{{"status", "accepted"}}.dump(),
               "edit observation batch kept (" + std::to_string(edit_observation_batches_.size()) + " so far)");
}

std::vector<std::string> AppEndpoints::edit_observation_batches() const {
  std::lock_guard lock(mutex_);
  return edit_observation_batches_;
}

std::vector<std::string> AppEndpoints::tracked_events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

bool AppEndpoints::has_dictionary_entry(std::int64_t id) const {
  std::lock_guard lock(mutex_);
  return dictionary_.contains(id);
}

void AppEndpoints::add_dictionary_entry(std::int64_t id) {
  std::lock_guard lock(mutex_);
  dictionary_.insert(id);
}

void AppEndpoints::set_resolve_decision(std::string reply_json) {
  std::lock_guard lock(mutex_);
  resolve_decision_ = std::move(reply_json);
}

void AppEndpoints::set_enterprise_resolve_decision(std::string reply_json) {
  std::lock_guard lock(mutex_);
  enterprise_resolve_decision_ = std::move(reply_json);
}

void AppEndpoints::set_resolve_status(int status) {
  std::lock_guard lock(mutex_);
  resolve_status_ = status;
}

std::vector<std::string> AppEndpoints::resolve_requests() const {
  std::lock_guard lock(mutex_);
  return resolve_requests_;
}

}  // namespace corvane::tools
