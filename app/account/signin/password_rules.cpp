/*
 * Runs a password through a fixed table of labels and checks, and returns a verdict for each rule
 * together with the overall result.
 */
#include "app/account/signin/password_rules.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <vector>

namespace app {
namespace {

// The 31 special characters; the apostrophe is not one of them.
constexpr std::u32string_view kSpecials = U"!@#$%^&*()_+-={}[]:;\"<>,.?/|\\~`";

// Both ends of the range count; with the ASCII ranges used below, an accented capital is no
// uppercase letter.
bool anyIn(TextView text, char32_t low, char32_t high) {
  return std::any_of(text.begin(), text.end(), [&](char32_t c) { return c >= low && c <= high; });
}

// A code point from 0x10000 up takes two units in UTF-16, so five characters such as U+1F600
// already make 10.
std::size_t utf16Length(TextView text) {
  std::size_t units = 0;
  for (const char32_t c : text) units += c >= 0x10000 ? 2 : 1;
  return units;
}

struct PasswordRule {
  std::u32string_view label;
  bool (*check)(TextView);
};

// Table order is the order of the verdicts. The array size must match the entries: with one too
// few, a null check would be called.
constexpr std::array<PasswordRule, 6> kRules = {{
    {U"At least 10 characters", [](TextView p) { return utf16Length(p) >= 10; }},
    {U"At least one uppercase letter", [](TextView p) { return anyIn(p, U'A', U'Z'); }},
    {U"At least one lowercase letter", [](TextView p) { return anyIn(p, U'a', U'z'); }},
    {U"At least one number", [](TextView p) { return anyIn(p, U'0', U'9'); }},
    {U"At least one special character",
     [](TextView p) { return std::any_of(p.begin(), p.end(), [](char32_t c) { return kSpecials.find(c) != kSpecials.npos; }); }},
    {U"Only ASCII characters", [](TextView p) { return std::all_of(p.begin(), p.end(), [](char32_t c) { return c < 128; }); }},
}};

}  // namespace

PasswordValidation validatePassword(TextView password) {
  std::vector<PasswordRuleCheck> rules;
  bool valid = true;
  for (const PasswordRule& rule : kRules) {
    const bool passes = rule.check(password);
    // The check has already run at this point, so an early failure does not hide later verdicts:
    // an empty password still passes the ASCII rule, and only that one.
    valid = valid && passes;
    rules.push_back(PasswordRuleCheck({.label = Text(rule.label), .passes = passes}));
  }
  return PasswordValidation({.isValid = valid, .rules = List<PasswordRuleCheck>(std::move(rules))});
}

}  // namespace app
