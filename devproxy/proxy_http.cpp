/*
 * Answers the proxy's plain HTTP requests and owns the misspelling table's parsing and use.
 * answer_proxy_http checks route, method and body in that order, then passes the parsed object to
 * one handler, so handlers can rely on having a JSON object. The table is keyed by lower-case
 * words, and correct_with_table depends on that when it looks words up. Refusals are returned as
 * replies with a status and a log line, whereas a bad table throws while it is loaded.
 */
#include "devproxy/proxy_http.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/json.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "devproxy/post_edit_standin.h"
#include "devproxy/pre_inject_standin.h"

namespace corvane::tools {

namespace {

ProxyHttpReply json_reply(int status, base::Json body, std::string log) {
  ProxyHttpReply reply;
  reply.status = status;
  // Invalid UTF-8 in a string is replaced with U+FFFD here, where the default handler would throw.
  reply.body = body.dump(-1, ' ', false, base::Json::error_handler_t::replace);
  reply.log = std::move(log);
  return reply;
}

ProxyHttpReply bad_request(std::string_view path, const std::string& reason) {
  return json_reply(400, base::Json{{"detail", reason}}, std::string(path) + " refused (400): " + reason);
}

// The apostrophe counts so that "don't" is looked up as one word; spaces and hyphens end a word.
bool is_word_char(char32_t c) { return base::unicode::is_letter(c) || c == U'\''; }

// The correction in the casing of `word`: all capitals, a capital first
// letter, or as the table has it.
std::u32string cased_like(std::u32string_view word, const std::u32string& correction) {
  // A single capital does not count as all capitals: with a table entry "u" to "you", "U" becomes
  // "You", not "YOU".
  bool all_upper = word.size() > 1;
  for (char32_t c : word) {
    // Characters that are not letters are ignored, so the apostrophe in "DON'T" does not stop it
    // being all capitals.
    if (base::unicode::is_letter(c) && !base::unicode::is_upper(c)) all_upper = false;
  }
  if (all_upper) return base::unicode::to_upper(correction);
  if (!word.empty() && base::unicode::is_upper(word.front()) && !correction.empty()) {
    // Only the first character is raised; the rest keeps the table's casing.
    return base::unicode::to_upper(correction.substr(0, 1)) + correction.substr(1);
  }
  return correction;
}

ProxyHttpReply answer_spellcheck(const ProxyHttpOptions& options, std::string_view path, const base::Json& body) {
  const auto text = body.find("text");
  if (text == body.end() || !text->is_string()) return bad_request(path, "\"text\" must be a string");
  const auto source = body.find("client_source");
  if (source == body.end() || !source->is_string()) return bad_request(path, "\"client_source\" must be a string");
  std::vector<std::u32string> protected_terms;
  if (const auto terms = body.find("protected_terms"); terms != body.end()) {
    if (!terms->is_array()) return bad_request(path, "\"protected_terms\" must be an array of strings");
    for (const base::Json& term : *terms) {
      if (!term.is_string()) return bad_request(path, "\"protected_terms\" must be an array of strings");
      protected_terms.push_back(base::utf8_to_u32(term.get<std::string>()));
    }
  }
  // Comes after the checks on purpose of order: a malformed request gets its 400, without the
  // delay, even while a failure is scripted.
  if (options.spellcheck_status) {
    ProxyHttpReply reply = json_reply(*options.spellcheck_status, base::Json{{"detail", "scripted failure"}},
                                      "spellcheck answered " + std::to_string(*options.spellcheck_status) +
                                          " (scripted)");
    reply.delay = options.spellcheck_delay;
    return reply;
  }
  std::vector<TableCorrection> made;
  // Decoded to code points, so the "chars" in the log line are characters and not UTF-8 bytes.
  const std::u32string input = base::utf8_to_u32(text->get<std::string>());
  const std::u32string corrected = correct_with_table(options.misspellings, input, protected_terms, made);
  base::Json corrections = base::Json::array();
  for (const TableCorrection& correction : made) {
    corrections.push_back({{"original", base::u32_to_utf8(correction.original)},
                           {"corrected", base::u32_to_utf8(correction.corrected)},
                           {"reason", "table"}});
  }
  ProxyHttpReply reply = json_reply(
      200, base::Json{{"corrected_text", base::u32_to_utf8(corrected)}, {"corrections", std::move(corrections)}},
      "spellcheck: " + std::to_string(input.size()) + " chars, " + std::to_string(made.size()) + " corrections");
  reply.delay = options.spellcheck_delay;
  return reply;
}

ProxyHttpReply answer_track(std::string_view path, const base::Json& body) {
  // Gives a null pointer for an absent key, so each test below covers both a missing member and
  // one of the wrong type. The pointers refer into body.
  const auto member = [&](const char* key) {
    const auto found = body.find(key);
    return found == body.end() ? nullptr : &*found;
  };
  const base::Json* uuid = member("uuid");
  const base::Json* latency = member("latency_ms");
  const base::Json* count = member("correction_count");
  const base::Json* corrections = member("corrections");
  const base::Json* words = member("commit_word_count");
  if (!uuid || !uuid->is_string()) return bad_request(path, "\"uuid\" must be a string");
  if (!latency || !latency->is_number()) return bad_request(path, "\"latency_ms\" must be a number");
  // Only the type is checked; the number logged below is the size of the corrections array.
  if (!count || !count->is_number_integer()) return bad_request(path, "\"correction_count\" must be an integer");
  if (!corrections || !corrections->is_array()) return bad_request(path, "\"corrections\" must be an array");
  if (!words || !words->is_number_integer()) return bad_request(path, "\"commit_word_count\" must be an integer");
  return json_reply(200, base::Json{{"ok", true}},
                    "spellcheck track: " + std::to_string(corrections->size()) + " corrections, " +
                        std::to_string(words->get<std::int64_t>()) + " words");
}

}  // namespace

std::string utc_now_iso8601() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  // The formatted time takes 20 characters and a terminator for a four-digit year, so it fits.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Each entry is one line with exactly one tab and text on both sides; empty lines and lines
// starting with '#' are skipped but still numbered, so an error names the line as an editor shows
// it.
MisspellingTable parse_misspelling_table(std::string_view text) {
  MisspellingTable table;
  std::istringstream in{std::string(text)};
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    // getline leaves the '\r' of a CRLF file, which would otherwise end up in the correction.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const auto tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 == line.size() ||
        line.find('\t', tab + 1) != std::string::npos) {
      throw std::runtime_error("misspelling table line " + std::to_string(number) + " is not \"wrong<TAB>right\"");
    }
    // The key is lower-cased to match the lookup in correct_with_table, while the correction keeps
    // its casing. When a word is listed twice, the later line wins.
    table[base::unicode::to_lower(base::utf8_to_u32(line.substr(0, tab)))] = base::utf8_to_u32(line.substr(tab + 1));
  }
  return table;
}

// Throws std::runtime_error when the file cannot be opened, and lets the parser's error for a
// malformed line through.
MisspellingTable load_misspelling_table(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read the misspelling table " + file.string());
  std::stringstream text;
  text << in.rdbuf();
  return parse_misspelling_table(text.str());
}

// Copies the text run by run, replacing whole words only. With "teh" to "the" in the table, "Teh
// cat" gives the word 0 to 3, the key "teh" and the output "The"; the space and "cat" are then
// copied as they are. Corrections are appended in text order, and the caller's list is not cleared
// first.
std::u32string correct_with_table(const MisspellingTable& table, std::u32string_view text,
                                  const std::vector<std::u32string>& protected_terms,
                                  std::vector<TableCorrection>& corrections) {
  // Folded once up front, as each word of the text is compared with them. A term spares a word
  // only when it equals the whole word, whatever the casing.
  std::vector<std::u32string> spared;
  for (const std::u32string& term : protected_terms) spared.push_back(base::unicode::case_fold(term));
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_word_char(text[i])) {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_word_char(text[end])) ++end;
    const std::u32string_view word = text.substr(i, end - i);
    const auto found = table.find(base::unicode::to_lower(word));
    const bool is_spared =
        std::find(spared.begin(), spared.end(), base::unicode::case_fold(word)) != spared.end();
    if (found != table.end() && !is_spared) {
      std::u32string corrected = cased_like(word, found->second);
      // Records the word as it stood in the text and the correction as cased for it, not the raw
      // table entry.
      corrections.push_back({std::u32string(word), corrected});
      out += corrected;
    } else {
      out += word;
    }
    // end is at least i + 1 here, since text[i] is a word character, so the loop always moves on.
    i = end;
  }
  return out;
}

ProxyHttpReply answer_proxy_http(const ProxyHttpOptions& options, std::string_view method, std::string_view path,
                                 std::string_view body) {
  // At most one of the four flags is true: "/spellcheck/track" does not end in "/spellcheck".
  const bool spellcheck = path.ends_with("/spellcheck");
  const bool track = path.ends_with("/spellcheck/track");
  const bool pre_inject = path.ends_with("/llm/pre_inject_format");
  const bool post_edit = path.ends_with(kPostEditRoute);
  // The route is judged before the method, so a GET to an unknown path gets 404 and one to a known
  // path 405.
  if (!spellcheck && !track && !pre_inject && !post_edit) {
    return json_reply(404, base::Json{{"detail", "not found"}}, "refused " + std::string(method) + " " +
                                                                    std::string(path) + " (404)");
  }
  if (method != "POST") {
    return json_reply(405, base::Json{{"detail", "POST only"}}, std::string(path) + " refused (405)");
  }
  base::JsonParseError error;
  const base::Json parsed = base::parse_outside_json(body, error);
  if (parsed.is_discarded()) return bad_request(path, "body is not JSON: " + error.message);
  if (!parsed.is_object()) return bad_request(path, "body is not a JSON object");
  if (pre_inject) {
    // Taken only once the body has parsed as an object, so a request refused above uses up no plan
    // entry and is not counted. Without a plan, each request is answered normally.
    const PreInjectFault fault = options.pre_inject ? options.pre_inject->next("https") : PreInjectFault{};
    return pre_inject_http_reply(fault, parsed, options.misspellings);
  }
  if (post_edit) return post_edit_http_reply(parsed, options.misspellings);
  return track ? answer_track(path, parsed) : answer_spellcheck(options, path, parsed);
}

}  // namespace corvane::tools
