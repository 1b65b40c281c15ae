#pragma once
// Spoken scratchpad phrases: the one normalisation every phrase test of
// the scratchpad compares with, and the open-scratchpad phrase.
#include <string>

#include "app/store/records/text.h"

namespace app {

// Lower case; every run of characters outside a-z and 0-9 (accented letters
// and punctuation included) one space; trimmed.
std::string normalizeScratchpadPhrase(TextView text);
// "open scratchpad" or "open the scratchpad", once normalised.
bool isOpenScratchpadPhrase(TextView text);

}  // namespace app
