/*
 * Builds the table of spoken phrases, each with the text it becomes or a mark that it passes
 * through. One function per section adds rows by way of replace, pass_through and patterned;
 * detail::command_lists keeps the sections apart under their names, and all_commands joins them in
 * that order. list_replacements and trigger_patterns supply the list sentinels and regular
 * expressions that some rows copy. These four tables are function-local statics, built once at the
 * first call even with several threads, so one may call another while it is being built as long as
 * the calls form no circle.
 */
#include "corvane/commands/definitions.h"

#include <initializer_list>

#include "corvane/commands/list_sentinels.h"

namespace corvane::commands {
namespace {

using Cat = CommandCategory;
using Rows = std::vector<VoiceCommandDef>;
using Triggers = std::initializer_list<std::u32string_view>;

// The number flags and operand shape a run of rows shares.
struct NumberFlags {
  bool preceding = false;
  bool prefix_symbol = false;
  bool surrounding = false;
  bool between = false;
  // Regular expression for the numbers on either side; empty means the row sets none of its own.
  std::u32string_view operand = {};
};

// Adds one row per trigger, all with the same text and flags: three phrases for a full stop give
// three rows. The views are copied into strings, so a row does not depend on the arguments staying
// alive.
void replace(Rows& rows, Cat category, Triggers triggers, std::u32string_view text, NumberFlags flags = {}) {
  for (const std::u32string_view trigger : triggers) {
    VoiceCommandFields fields{.trigger_phrase = std::u32string(trigger),
                              .category = category,
                              .replacement_text = std::u32string(text),
                              .requires_preceding_number = flags.preceding,
                              .is_prefix_symbol = flags.prefix_symbol,
                              .requires_surrounding_numbers = flags.surrounding,
                              .matches_between_numbers = flags.between};
    // An empty operand leaves the field at its default instead of replacing it with an empty
    // pattern.
    if (!flags.operand.empty()) fields.surrounding_number_pattern = std::u32string(flags.operand);
    rows.emplace_back(std::move(fields));
  }
}

// Sets no replacement text; the behaviour alone sets these rows apart from those of replace.
void pass_through(Rows& rows, Cat category, Triggers triggers) {
  for (const std::u32string_view trigger : triggers) {
    rows.emplace_back(VoiceCommandFields{
        .trigger_phrase = std::u32string(trigger), .category = category, .behavior = CommandBehavior::PASS_THROUGH});
  }
}

// Takes a single trigger because the pattern, not the phrase, describes what is matched. The text
// can refer to groups of the pattern, as \1 and \g<ordinal> do, so a change to the groups has to
// be made in both.
void patterned(Rows& rows, Cat category, std::u32string_view trigger, std::u32string_view text,
               const std::u32string& pattern) {
  rows.emplace_back(VoiceCommandFields{.trigger_phrase = std::u32string(trigger),
                                       .category = category,
                                       .replacement_text = std::u32string(text),
                                       .trigger_pattern = pattern});
}

// For marks spoken inside a figure, as in "3 point 5" or "10 colon 30".
constexpr NumberFlags kBetweenNumbers{.surrounding = true, .between = true};
// For symbols spoken after the amount but written before it, as in "20 dollars" and "$20".
constexpr NumberFlags kPrefixCurrency{.preceding = true, .prefix_symbol = true};

// Some words are also ordinary speech and get a narrower rule. A bare "period" passes through
// while "insert period" writes the mark, and "point" is replaced only between numbers. "colon" has
// two rows, one passing through and one for use between numbers, so a search by phrase alone finds
// both.
Rows punctuation() {
  Rows rows;
  pass_through(rows, Cat::PUNCTUATION, {U"period"});
  replace(rows, Cat::PUNCTUATION, {U"insert period", U"full stop", U"dot"}, U".");
  replace(rows, Cat::PUNCTUATION, {U"point"}, U".", kBetweenNumbers);
  replace(rows, Cat::PUNCTUATION, {U"comma"}, U",");
  replace(rows, Cat::PUNCTUATION, {U"question mark"}, U"?");
  replace(rows, Cat::PUNCTUATION, {U"exclamation mark", U"exclamation point"}, U"!");
  pass_through(rows, Cat::PUNCTUATION, {U"colon"});
  replace(rows, Cat::PUNCTUATION, {U"colon"}, U":", kBetweenNumbers);
  replace(rows, Cat::PUNCTUATION, {U"insert colon"}, U":");
  replace(rows, Cat::PUNCTUATION, {U"semicolon", U"semi colon"}, U";");
  replace(rows, Cat::PUNCTUATION, {U"ellipsis", U"ellipses"}, U"...");
  return rows;
}

// Opening and closing phrases write the same straight mark, so the text no longer shows which of
// them was spoken. As with "period", a bare "quote" passes through.
Rows quotes() {
  Rows rows;
  pass_through(rows, Cat::QUOTES, {U"quote"});
  replace(rows, Cat::QUOTES, {U"unquote"}, U"\"");
  replace(rows, Cat::QUOTES, {U"apostrophe"}, U"'");
  replace(rows, Cat::QUOTES, {U"apostrophe ess"}, U"'s");
  replace(rows, Cat::QUOTES, {U"open quote", U"begin quote", U"close quote", U"end quote"}, U"\"");
  replace(rows, Cat::QUOTES, {U"empty quotes"}, U"\"\"");
  replace(rows, Cat::QUOTES,
          {U"open single quote", U"begin single quote", U"close single quote", U"end single quote"}, U"'");
  replace(rows, Cat::QUOTES, {U"backquote"}, U"`");
  return rows;
}

// "parenthesis" and "parentheses" without "open" or "close" write the opening one. The angle
// brackets share their rows with the less-than and greater-than signs.
Rows brackets() {
  Rows rows;
  replace(rows, Cat::BRACKETS,
          {U"open parenthesis", U"open parentheses", U"left parenthesis", U"open paren", U"open parens",
           U"parenthesis", U"parentheses"},
          U"(");
  replace(rows, Cat::BRACKETS,
          {U"close parenthesis", U"close parentheses", U"close parens", U"closed parenthesis",
           U"closed parentheses", U"end parenthesis", U"end parentheses", U"right parenthesis", U"close paren"},
          U")");
  replace(rows, Cat::BRACKETS, {U"open bracket", U"left bracket", U"open square bracket", U"left square bracket"},
          U"[");
  replace(rows, Cat::BRACKETS,
          {U"close bracket", U"right bracket", U"close square bracket", U"right square bracket"}, U"]");
  replace(rows, Cat::BRACKETS, {U"empty brackets"}, U"[]");
  replace(rows, Cat::BRACKETS, {U"open brace", U"left brace", U"open curly bracket", U"left curly bracket"}, U"{");
  replace(rows, Cat::BRACKETS, {U"close brace", U"right brace", U"close curly bracket", U"right curly bracket"},
          U"}");
  replace(rows, Cat::BRACKETS, {U"open angle bracket", U"left angle bracket", U"less than sign"}, U"<");
  replace(rows, Cat::BRACKETS, {U"close angle bracket", U"right angle bracket", U"greater than sign"}, U">");
  return rows;
}

// "minus sign" writes the same ASCII character as "hyphen" and "dash"; only "em dash" writes a
// character outside ASCII.
Rows slashes_dashes() {
  Rows rows;
  replace(rows, Cat::SLASHES_DASHES, {U"slash", U"forward slash"}, U"/");
  replace(rows, Cat::SLASHES_DASHES, {U"backslash"}, U"\\");
  replace(rows, Cat::SLASHES_DASHES, {U"hyphen", U"numeric hyphen", U"dash"}, U"-");
  replace(rows, Cat::SLASHES_DASHES, {U"em dash"}, U"\u2014");
  replace(rows, Cat::SLASHES_DASHES, {U"minus sign"}, U"-");
  replace(rows, Cat::SLASHES_DASHES, {U"underscore"}, U"_");
  replace(rows, Cat::SLASHES_DASHES, {U"vertical bar"}, U"|");
  return rows;
}

// "percent" needs a number before it, while "percent sign" is replaced anywhere. For "over", both
// operands of "120 over 80" fit the pattern of up to three digits with an optional decimal part.
Rows math_logic() {
  Rows rows;
  // A ratio's operands have one to three digits: a four-digit one is a
  // spoken year ("since 2019 over 30 patients").
  replace(rows, Cat::MATH_LOGIC, {U"over"}, U"/", {.surrounding = true, .operand = U"\\d{1,3}(?:\\.\\d+)?"});
  replace(rows, Cat::MATH_LOGIC, {U"plus sign"}, U"+");
  replace(rows, Cat::MATH_LOGIC, {U"equal sign", U"equals sign"}, U"=");
  replace(rows, Cat::MATH_LOGIC, {U"asterisk"}, U"*");
  replace(rows, Cat::MATH_LOGIC, {U"caret"}, U"^");
  replace(rows, Cat::MATH_LOGIC, {U"tilde"}, U"~");
  replace(rows, Cat::MATH_LOGIC, {U"percent sign"}, U"%");
  replace(rows, Cat::MATH_LOGIC, {U"percent", U"per cent"}, U"%", {.preceding = true});
  return rows;
}

Rows currency() {
  Rows rows;
  replace(rows, Cat::CURRENCY, {U"dollar sign", U"dollar", U"dollars"}, U"$", kPrefixCurrency);
  replace(rows, Cat::CURRENCY, {U"euro sign", U"euro", U"euros"}, U"\u20AC", kPrefixCurrency);
  return rows;
}

// "pound sign" writes the hash character, not a currency symbol, which is why it is here and not
// in currency().
Rows special_symbols() {
  Rows rows;
  replace(rows, Cat::SPECIAL_SYMBOLS,
          {U"pound sign", U"number sign", U"hash sign", U"hash", U"hashtag", U"sharp sign"}, U"#");
  replace(rows, Cat::SPECIAL_SYMBOLS, {U"at sign"}, U"@");
  replace(rows, Cat::SPECIAL_SYMBOLS, {U"ampersand", U"and sign"}, U"&");
  replace(rows, Cat::SPECIAL_SYMBOLS, {U"degree sign"}, U"\u00B0");
  replace(rows, Cat::SPECIAL_SYMBOLS, {U"copyright sign"}, U"\u00A9");
  replace(rows, Cat::SPECIAL_SYMBOLS, {U"registered sign"}, U"\u00AE");
  replace(rows, Cat::SPECIAL_SYMBOLS, {U"section sign"}, U"\u00A7");
  return rows;
}

Rows emoticons() {
  Rows rows;
  replace(rows, Cat::EMOTICONS, {U"smiley face"}, U":-)");
  replace(rows, Cat::EMOTICONS, {U"frowny face"}, U":-(");
  replace(rows, Cat::EMOTICONS, {U"winky face"}, U";-)");
  return rows;
}

// "new line" writes one line feed and "new paragraph" two, while "next line" passes through. A
// bare "paragraph" needs a pattern, because the word is common in prose.
Rows whitespace() {
  Rows rows;
  replace(rows, Cat::WHITESPACE, {U"space bar"}, U" ");
  replace(rows, Cat::WHITESPACE, {U"new line", U"new lines", U"newline"}, U"\n");
  pass_through(rows, Cat::WHITESPACE, {U"next line"});
  replace(rows, Cat::WHITESPACE, {U"new paragraph"}, U"\n\n");
  // The word before "paragraph" stays; everything after it becomes the break.
  patterned(rows, Cat::WHITESPACE, U"paragraph", U"\\1\n\n", trigger_patterns().paragraph);
  replace(rows, Cat::WHITESPACE, {U"new paragraphs", U"next paragraph", U"new section"}, U"\n\n");
  return rows;
}

Rows editing() {
  Rows rows;
  pass_through(rows, Cat::EDITING,
               {U"go to end", U"go to beginning", U"scratch that", U"delete that", U"undo that", U"undo",
                U"unselect that", U"delete last sentence", U"delete paragraph", U"select that",
                U"start of macro", U"go to start of macro", U"end of macro", U"undo last sentence", U"copy that",
                U"paste that", U"paste", U"go to start of line", U"go to end of line", U"select previous word",
                U"select next word", U"select previous sentence", U"select next sentence", U"caps on",
                U"caps off", U"bold that", U"italicize that", U"underline that"});
  return rows;
}

// "next section" carries the CLIENT_ACTION category though it sits in this list, so a row's
// category cannot be derived from the name of its list.
Rows navigation() {
  Rows rows;
  pass_through(rows, Cat::CLIENT_ACTION, {U"next section"});
  pass_through(rows, Cat::NAVIGATION, {U"next field", U"next view", U"previous field"});
  return rows;
}

Rows assistant() {
  Rows rows;
  pass_through(rows, Cat::ASSISTANT, {U"start assistant", U"start assistance", U"smart update"});
  return rows;
}

// First words of the app's commands that take an argument ("select" and the
// words of the text); dispatch is held while one is still being spoken.
Rows parameterized_starters() {
  Rows rows;
  // "select", "delete", "capitalize" and "copy" are also guard words of the paragraph pattern, so
  // that "delete paragraph" does not turn into "delete" and a break. A new starter that can stand
  // before "paragraph" belongs there too.
  pass_through(rows, Cat::PARAMETERIZED, {U"select", U"delete", U"capitalize", U"copy", U"go to"});
  return rows;
}

// Writes sentinels, not finished list text: each replacement is a line feed followed by a marker
// from list_sentinels.h. The rows that start a list differ by style, while "next item", "next
// number", "next bullet" and "next dash" all write the same marker, so the style is not repeated
// with each item.
Rows formatting() {
  const ListReplacements& list = list_replacements();
  const TriggerPatterns& patterns = trigger_patterns();
  Rows rows;
  replace(rows, Cat::FORMATTING,
          {U"create numbered list", U"start numbered list", U"insert numbered list", U"insert number list"},
          list.start_numbered);
  replace(rows, Cat::FORMATTING, {U"create bullet list", U"start bullet list", U"insert bullet list"},
          list.start_bullet_dot);
  replace(rows, Cat::FORMATTING, {U"create dash list", U"start dash list", U"insert dash list"},
          list.start_bullet_dash);
  patterned(rows, Cat::FORMATTING, U"bullet", list.bullet_smart, patterns.standalone_bullet);
  // Saying "number one" starts a numbered list; any other number goes to the "number <N>" row
  // below. The two patterns must stay disjoint, or one phrase would both start a list and add an
  // item.
  patterned(rows, Cat::FORMATTING, U"number 1", list.start_numbered, patterns.number_one_start);
  replace(rows, Cat::FORMATTING, {U"next item"}, list.next);
  patterned(rows, Cat::FORMATTING, U"next number", list.next, patterns.next_number);
  replace(rows, Cat::FORMATTING, {U"next bullet", U"next dash"}, list.next);
  // The trigger is a label; nobody says "<N>".
  patterned(rows, Cat::FORMATTING, U"number <N>", list.spoken_item, patterns.number_next);
  replace(rows, Cat::FORMATTING, {U"end list"}, list.end);
  return rows;
}

// The line feed puts the marker on a line of its own, apart from the text dictated before it.
std::u32string line_feed_then(std::u32string_view sentinel) {
  // Parentheses matter here: with braces the string would hold two characters, code point 1 and
  // the line feed.
  std::u32string out(1, U'\n');
  out += sentinel;
  return out;
}

}  // namespace

// spoken_item holds a group reference where the other markers are fixed. The name "ordinal" must
// match the group in number_next; for "number five" the marker then carries the word "five", not a
// computed value.
const ListReplacements& list_replacements() {
  static const ListReplacements replacements{
      .start_numbered = line_feed_then(SENTINEL_START),
      .start_bullet_dot = line_feed_then(SENTINEL_START_BULLET_DOT),
      .start_bullet_dash = line_feed_then(SENTINEL_START_BULLET_DASH),
      .bullet_smart = line_feed_then(SENTINEL_BULLET_SMART),
      .next = line_feed_then(SENTINEL_NEXT),
      .end = line_feed_then(SENTINEL_END),
      .spoken_item = line_feed_then(item_sentinel(U"\\g<ordinal>")),
  };
  return replacements;
}

const TriggerPatterns& trigger_patterns() {
  static const TriggerPatterns patterns = [] {
    // Words before "paragraph" that make it prose ("the next paragraph").
    constexpr std::array<std::u32string_view, 20> kProseGuardWords{
        U"previous", U"following", U"next",  U"the",   U"this",   U"that",       U"one",
        U"each",     U"every",     U"first", U"second", U"third", U"last",       U"new",
        U"select",   U"delete",    U"copy",  U"capitalize", U"undo", U"scratch"};
    // Becomes "previous\b|following\b|..." inside a negative lookahead. The \b after each word
    // limits the guard to whole words: "the paragraph" is blocked, "thesis paragraph" is not,
    // though it begins with the same letters.
    std::u32string guard;
    for (const std::u32string_view word : kProseGuardWords) {
      if (!guard.empty()) guard += U"|";
      guard += std::u32string(word) + U"\\b";
    }
    // Item numbers other than one, as a word or as digits.
    const std::u32string list_number_words =
        U"(?:two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|"
        U"seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety|hundred|"
        U"[2-9]\\d*|\\d{2,})";
    // "start bullet list" and "next bullet" are rows of their own.
    std::u32string bullet;
    // Two lookbehinds per starter, for one or two separators before "bullet": "next bullet" is
    // caught by the first, "next, bullet" by the second. Each has a fixed width, which many
    // regular expression engines demand of a lookbehind.
    for (const std::u32string_view starter : {U"insert", U"create", U"start", U"next"}) {
      const std::u32string s(starter);
      bullet += U"(?<!\\b" + s + U"[^\\w])(?<!\\b" + s + U"[^\\w][^\\w])";
    }
    bullet += U"\\bbullet\\b";
    // The paragraph pattern is tied to the end of the text and wants a word of at least three
    // characters before it, so "stable paragraph" matches and "is paragraph" does not. next_number
    // refuses a following number: "next number" alone matches, but "next number five" is left to
    // number_next and "next number one" to number_one_start, both of which allow a leading "next".
    // The closing \b keeps "number 10" from matching as "number 1", and makes "sixteen" match
    // whole although "six" comes earlier in the alternatives.
    return TriggerPatterns{
        .paragraph = U"\\b(?!" + guard +
                     U")([A-Za-z][A-Za-z0-9'-]{2,})[.,;:!?]?\\s+paragraphs?\\b[.,;:!?]?\\s*$",
        .number_one_start = U"\\b(?:next[^\\w\\s]?\\s+)?number\\s+(?:1|one)\\b",
        .next_number = U"\\bnext[^\\w\\s]?\\s+number\\b(?![^\\w\\s]?\\s+(?:1|one|" + list_number_words + U")\\b)",
        .standalone_bullet = bullet,
        .number_next = U"\\b(?:next[^\\w\\s]?\\s+)?number\\s+(?P<ordinal>" + list_number_words + U")\\b",
    };
  }();
  return patterns;
}

namespace detail {
// Keeps the section names, which all_commands drops. The views point to string literals and so
// stay valid for the whole run.
const std::vector<std::pair<std::string_view, std::vector<VoiceCommandDef>>>& command_lists() {
  // The order here becomes the row order of all_commands. A new section function has no effect
  // until it is listed.
  static const std::vector<std::pair<std::string_view, std::vector<VoiceCommandDef>>> lists{
      {"PUNCTUATION", punctuation()},
      {"QUOTES", quotes()},
      {"BRACKETS", brackets()},
      {"SLASHES_DASHES", slashes_dashes()},
      {"MATH_LOGIC", math_logic()},
      {"CURRENCY", currency()},
      {"SPECIAL_SYMBOLS", special_symbols()},
      {"EMOTICONS", emoticons()},
      {"WHITESPACE", whitespace()},
      {"EDITING", editing()},
      {"NAVIGATION", navigation()},
      {"ASSISTANT", assistant()},
      {"PARAMETERIZED_STARTERS", parameterized_starters()},
      {"FORMATTING", formatting()},
  };
  return lists;
}
}  // namespace detail

const std::vector<VoiceCommandDef>& all_commands() {
  // Copies the rows, so the joined table and the named lists are separate objects.
  static const std::vector<VoiceCommandDef> table = [] {
    std::vector<VoiceCommandDef> rows;
    for (const auto& [name, list] : detail::command_lists()) rows.insert(rows.end(), list.begin(), list.end());
    return rows;
  }();
  return table;
}

// Every mode gets the same rows. The result is a copy, so a caller may change it without touching
// the shared table, but each call pays for copying all of it.
std::vector<VoiceCommandDef> commands_for_colon_mode(ColonCommandMode /*mode*/) { return all_commands(); }

}  // namespace corvane::commands
