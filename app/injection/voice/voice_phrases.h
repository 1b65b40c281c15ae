#pragma once
// Small rules about spoken commands and dictated text that planning and
// execution share: what counts as punctuation only, a mark that attaches to
// the word before it, a trigger that names a line, paragraph or section,
// the actions that edit rather than insert, and whether text just written
// shows right before the caret.
#include <cstdint>
#include <optional>

#include "app/store/enums/voice_command_enums.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/text.h"

namespace app {

// Not empty, and only white space and the marks , . ! ? ; : ) ] } -.
bool isPunctuationOnly(TextView text);

// Begins with one of , . ! ? ; : ) ] }.
bool startsWithAttachingPunctuation(TextView text);

// The index of the last character that is not white space, searching
// backwards from min(offset - 1, length - 1); none for an empty text or
// when every character examined is white space.
std::optional<std::int64_t> lastNonSpaceIndexBefore(TextView text, std::int64_t offset);

// Exactly one character, one of . , ! ? ; :
bool isSentenceMark(TextView text);

// The lower-cased trigger names a paragraph, line or section.
bool parseNavigationUnit(TextView trigger);

// Every action except the three that only insert text (a macro,
// punctuation and line breaks).
bool isEditingAction(VoiceCommandAction action);

// Whether the injected text stands right before the read's caret. Empty
// text: true. Text with other than white space: the text before the caret
// and the injected text, each trimmed, its white-space runs made one space
// and lower-cased, where the first ends with the last 32 characters of the
// second. White space alone: true, unless it holds a line feed; then the
// character before the caret must be a line feed or a carriage return.
bool injectedTextVisibleBeforeCaret(const FocusedTextInfo& read, TextView injected);

}  // namespace app
