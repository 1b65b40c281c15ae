#pragma once
// Small rules detection applies to the command it takes: the currency sign
// written before its number, a trigger word the speaker repeated right
// after the command, and what counts as the unfinished start of a
// parameterised command.
#include <cstddef>
#include <utility>

#include "app/store/records/text.h"

namespace base {
class Regex;
}

namespace app {

struct SpokenCommandRow;

// The text trimmed, then without its trailing run of . , ; : ! ?
Text stripTrailingPunct(TextView text);

// "select", "delete", "go to", or "select <words> through|thru|to", in any
// case and with marks after it.
bool isIncompleteStarter(TextView text);

// ("it costs 5", "$") gives ("it costs", "$5"): the number spoken before a
// currency sign moves behind it. Without a number the pair stays.
std::pair<Text, Text> applyPrefixSymbol(TextView textBefore, TextView replacement);

// `textAfter` without the trigger's last word where the speaker said it
// again right after the command ("scratch that that was wrong"), as a
// whole word only. `matchEnd` is the trigger's end in `matchedText`.
Text dropEchoedTriggerWord(TextView textAfter, const SpokenCommandRow& command, TextView matchedText,
                           std::size_t matchEnd);

}  // namespace app
