/*
 * Builds the constant tables that map spoken phrases to editing actions and inserted text. Small
 * constexpr helpers create the rows, and each helper sets just the flags that its kind of phrase
 * needs, so the conditions of a row can be read from the helper's name at the call. The tables are
 * joined in one array whose positions follow SpokenCommandGroup, and lookup by group is an index
 * into that array. Everything is fixed at compile time, so the returned spans stay valid for the
 * whole run.
 */
#include "app/dictation/spoken_command_tables.h"

namespace app {
namespace {

using A = VoiceCommandAction;
using Row = SpokenCommandRow;

// The plain form sets no condition flags. Helpers with conditions, such as currency() and over(),
// start from this row and switch flags on.
constexpr Row punct(std::u32string_view trigger, std::u32string_view inserts) {
  return {.trigger = trigger, .action = A::insertPunctuation, .replacement = inserts};
}

// Leaves the replacement as nullopt, which is how a row says that it only acts.
constexpr Row act(std::u32string_view trigger, A action) { return {.trigger = trigger, .action = action}; }

// A command that runs as soon as it is heard in an interim result.
constexpr Row interim(std::u32string_view trigger, A action) {
  return {.trigger = trigger, .action = action, .actOnInterim = true};
}

// The replacement is set even when the text passed is empty, so such a row holds an empty string
// and not nullopt. "previous field" differs from "delete that" in this way.
constexpr Row interim(std::u32string_view trigger, A action, std::u32string_view inserts) {
  return {.trigger = trigger, .action = action, .replacement = inserts, .actOnInterim = true};
}

// For words that are also ordinary speech: "10 colon 30" meets the condition, while "colon"
// between two words does not. Both flags are needed, since one widens where the trigger is found
// and the other narrows when it counts. The row is taken by value, so the change touches only the
// copy.
constexpr Row betweenDigits(Row row) {
  row.allowBetweenDigits = true;
  row.requiresDigitsAround = true;
  return row;
}

// The digit condition guarantees that there is a number for the sign to move in front of: "20
// euros" becomes "€20", while "the euro fell" stays text.
constexpr Row currency(std::u32string_view trigger, std::u32string_view inserts) {
  Row row = punct(trigger, inserts);
  row.prefixSymbol = true;
  row.requiresDigitBefore = true;
  return row;
}

// "point" and "colon" depend on digits; "dot", "insert period" and "insert colon" are the phrases
// that give the same signs without that condition.
constexpr std::array kSentencePunctuation{
    punct(U"insert period", U"."),   punct(U"full stop", U"."),
    punct(U"dot", U"."),             betweenDigits(punct(U"point", U".")),
    punct(U"comma", U","),           punct(U"question mark", U"?"),
    punct(U"exclamation mark", U"!"), punct(U"exclamation point", U"!"),
    betweenDigits(punct(U"colon", U":")), punct(U"insert colon", U":"),
    punct(U"semicolon", U";"),       punct(U"ellipsis", U"..."),
};

// Opening and closing phrases insert the same straight sign, so the text keeps no trace of which
// side was meant.
constexpr std::array kQuotes{
    punct(U"unquote", U"\""),           punct(U"apostrophe", U"'"),        punct(U"apostrophe ess", U"'s"),
    punct(U"open quote", U"\""),        punct(U"begin quote", U"\""),      punct(U"close quote", U"\""),
    punct(U"end quote", U"\""),         punct(U"empty quotes", U"\"\""),   punct(U"open single quote", U"'"),
    punct(U"begin single quote", U"'"), punct(U"close single quote", U"'"), punct(U"end single quote", U"'"),
    punct(U"backquote", U"`"),
};

// Round brackets bring their outer space with them, " (" before and ") " after. Square, curly and
// angle brackets are inserted bare, so a new row should follow the spacing of its own kind.
constexpr std::array kBrackets{
    punct(U"open parenthesis", U" ("),     punct(U"parenthesis", U" ("),
    punct(U"parentheses", U" ("),          punct(U"open parentheses", U" ("),
    punct(U"left parenthesis", U" ("),     punct(U"open paren", U" ("),
    punct(U"close parenthesis", U") "),    punct(U"close parentheses", U") "),
    punct(U"end parenthesis", U") "),      punct(U"end parentheses", U") "),
    punct(U"right parenthesis", U") "),    punct(U"close paren", U") "),
    punct(U"open bracket", U"["),          punct(U"left bracket", U"["),
    punct(U"open square bracket", U"["),   punct(U"left square bracket", U"["),
    punct(U"close bracket", U"]"),         punct(U"right bracket", U"]"),
    punct(U"close square bracket", U"]"),  punct(U"right square bracket", U"]"),
    punct(U"empty brackets", U"[]"),       punct(U"open brace", U"{"),
    punct(U"left brace", U"{"),            punct(U"open curly bracket", U"{"),
    punct(U"left curly bracket", U"{"),    punct(U"close brace", U"}"),
    punct(U"right brace", U"}"),           punct(U"close curly bracket", U"}"),
    punct(U"right curly bracket", U"}"),   punct(U"open angle bracket", U"<"),
    punct(U"left angle bracket", U"<"),    punct(U"less than sign", U"<"),
    punct(U"close angle bracket", U">"),   punct(U"right angle bracket", U">"),
    punct(U"greater than sign", U">"),
};

// Apart from "em dash", which inserts U+2014, the dash phrases all give the plain ASCII "-".
constexpr std::array kSlashesAndDashes{
    punct(U"slash", U"/"),        punct(U"forward slash", U"/"), punct(U"backslash", U"\\"),
    punct(U"hyphen", U"-"),       punct(U"numeric hyphen", U"-"), punct(U"dash", U"-"),
    punct(U"em dash", U"\u2014"), punct(U"minus sign", U"-"),     punct(U"underscore", U"_"),
    punct(U"vertical bar", U"|"),
};

// Counts in "120 over 80" but not in "over the weekend". Unlike betweenDigits(), it leaves
// allowBetweenDigits off, so the word still needs its word boundaries.
constexpr Row over() {
  Row row = punct(U"over", U"/");
  row.requiresDigitsAround = true;
  return row;
}

// The sign stays behind the number, so prefixSymbol is not set as it is in currency(). "percent
// sign" is a plain row and works without a digit before it.
constexpr Row spokenPercent(std::u32string_view trigger) {
  Row row = punct(trigger, U"%");
  row.requiresDigitBefore = true;
  return row;
}

constexpr std::array kOperators{
    over(),
    punct(U"plus sign", U"+"),
    punct(U"equal sign", U"="),
    punct(U"equals sign", U"="),
    punct(U"asterisk", U"*"),
    punct(U"caret", U"^"),
    punct(U"tilde", U"~"),
    punct(U"percent sign", U"%"),
    spokenPercent(U"percent"),
    spokenPercent(U"per cent"),
};

constexpr std::array kCurrency{
    currency(U"dollar sign", U"$"), currency(U"dollar", U"$"),      currency(U"dollars", U"$"),
    currency(U"euro sign", U"\u20ac"), currency(U"euro", U"\u20ac"), currency(U"euros", U"\u20ac"),
};

// "pound sign" gives "#", not a currency sign, and unlike the currency rows nothing here asks for
// a digit.
constexpr std::array kSymbols{
    punct(U"pound sign", U"#"),       punct(U"number sign", U"#"),     punct(U"hash sign", U"#"),
    punct(U"hash", U"#"),             punct(U"hashtag", U"#"),         punct(U"sharp sign", U"#"),
    punct(U"at sign", U"@"),          punct(U"ampersand", U"&"),       punct(U"and sign", U"&"),
    punct(U"degree sign", U"\u00b0"), punct(U"copyright sign", U"\u00a9"), punct(U"registered sign", U"\u00ae"),
    punct(U"section sign", U"\u00a7"),
};

constexpr std::array kEmoticons{
    punct(U"smiley face", U":-)"),
    punct(U"frowny face", U":-("),
    punct(U"winky face", U";-)"),
};

// The macro scope matters because some triggers, such as "except all", can occur in normal
// dictation; with no macro tracked they remain text.
constexpr Row acceptAll(std::u32string_view trigger) {
  Row row = act(trigger, A::acceptAllPlaceholders);
  row.macroScoped = true;
  return row;
}

// Similar phrases can lead to different actions: "delete last word" removes the last dictated
// word, "delete previous word" uses deleteLastWord, and "delete word" acts on the selection just
// as "delete that" does. Those last two are the only rows here that run on interim results.
constexpr std::array kEditing{
    act(U"go to end", A::moveCaretEnd),
    act(U"go to beginning", A::moveCaretStart),
    act(U"go to start of line", A::moveCaretLineStart),
    act(U"go to end of line", A::moveCaretLineEnd),
    act(U"scratch that", A::deleteLastUtterance),
    act(U"delete last word", A::deleteLastDictatedWord),
    act(U"delete previous word", A::deleteLastWord),
    act(U"delete next word", A::deleteNextWord),
    interim(U"delete word", A::deleteSelection),
    act(U"delete line", A::deleteCurrentLine),
    act(U"delete paragraph", A::deleteCurrentParagraph),
    interim(U"delete that", A::deleteSelection),
    act(U"unselect that", A::clearSelection),
    act(U"unselected", A::clearSelection),
    act(U"deselect that", A::clearSelection),
    act(U"deselect", A::clearSelection),
    act(U"drop selection", A::clearSelection),
    act(U"select that", A::selectLastWord),
    act(U"select previous word", A::selectPreviousWord),
    act(U"select next word", A::selectNextWord),
    act(U"select previous sentence", A::selectPreviousSentence),
    act(U"select next sentence", A::selectNextSentence),
    act(U"start of macro", A::macroStart),
    act(U"go to start of macro", A::macroStart),
    act(U"end of macro", A::macroEnd),
    acceptAll(U"accept all"),
    acceptAll(U"accept all fields"),
    acceptAll(U"accept all placeholders"),
    acceptAll(U"fill all fields"),
    acceptAll(U"except all"),
    acceptAll(U"except all fields"),
    acceptAll(U"except all placeholders"),
    act(U"delete last sentence", A::deleteLastSentence),
    act(U"undo last sentence", A::deleteLastSentence),
    act(U"copy that", A::copySelection),
    act(U"paste that", A::pasteClipboard),
    act(U"paste", A::pasteClipboard),
    act(U"undo that", A::undo),
    act(U"undo", A::undo),
    act(U"caps on", A::capsOn),
    act(U"caps off", A::capsOff),
    act(U"bold that", A::boldText),
    act(U"italicize that", A::italicizeText),
    act(U"underline that", A::underlineText),
};

// Like punct() but with a free choice of action, for rows whose text goes with something other
// than insertPunctuation.
constexpr Row inserting(std::u32string_view trigger, A action, std::u32string_view inserts) {
  return {.trigger = trigger, .action = action, .replacement = inserts};
}

// "next line" only moves the caret, whereas "next paragraph" inserts two line breaks just as "new
// paragraph" does. The field and tab phrases, along with "next section", run on interim results;
// the rows that insert line breaks do not.
constexpr std::array kLinesAndFields{
    inserting(U"space bar", A::insertPunctuation, U" "),
    inserting(U"new line", A::insertNewline, U"\n"),
    inserting(U"newline", A::insertNewline, U"\n"),
    act(U"next line", A::moveCaretNextLine),
    inserting(U"new paragraph", A::insertNewline, U"\n\n"),
    inserting(U"next paragraph", A::insertNewline, U"\n\n"),
    interim(U"next section", A::pressTab, U""),
    inserting(U"new section", A::insertNewline, U"\n\n"),
    interim(U"next field", A::insertTab, U"    "),
    interim(U"next view", A::insertTab, U"    "),
    interim(U"previous field", A::insertShiftTab, U""),
    interim(U"shift tab", A::insertShiftTab, U""),
    interim(U"previous tab", A::insertShiftTab, U""),
};

// Near-sounding forms such as "stark flow" and "starflow" share the action of "start flow". Ending
// and cancelling are separate actions, so their phrases are not interchangeable.
constexpr std::array kFlow{
    interim(U"start flow", A::flowMode),     interim(U"stark flow", A::flowMode),
    interim(U"starflow", A::flowMode),       interim(U"flow mode", A::flowMode),
    interim(U"start auto fill", A::flowMode), interim(U"stop flow", A::endFlow),
    interim(U"stop auto fill", A::endFlow),  interim(U"end flow", A::endFlow),
    interim(U"cancel flow", A::cancelFlow),
};

constexpr std::array kAssistant{
    interim(U"start assistant", A::contextualEditMode),
    interim(U"start assistance", A::contextualEditMode),
    interim(U"smart update", A::contextualEditMode),
};

// These rows do not act on interim results, and they carry no flag that ties them to an open
// scratchpad.
constexpr std::array kScratchpad{
    act(U"transfer text", A::scratchpadTransfer),
    act(U"delete text", A::scratchpadClear),
    act(U"close scratchpad", A::scratchpadClose),
};

}  // namespace

// The order must match SpokenCommandGroup, because spokenCommands() uses the enum value as the
// index. The compiler does not check this: swapped lists still build, and a list left out would
// leave an empty span at the end.
std::array<std::span<const SpokenCommandRow>, kSpokenCommandGroupCount> spokenCommandLists() {
  return {kSentencePunctuation, kQuotes,   kBrackets,       kSlashesAndDashes, kOperators,
          kCurrency,            kSymbols,  kEmoticons,      kEditing,          kLinesAndFields,
          kFlow,                kAssistant, kScratchpad};
}

// at() checks the index, so a value cast from outside the enum's range throws std::out_of_range
// instead of reading past the array.
std::span<const SpokenCommandRow> spokenCommands(SpokenCommandGroup group) {
  return spokenCommandLists().at(static_cast<std::size_t>(group));
}

}  // namespace app
