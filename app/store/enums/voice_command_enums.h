/*
 * Defines the actions, result types and errors of voice commands. None has a wire table here, so
 * text turns into a member through memberByName, which needs the exact spelling. The types
 * declared with APP_ENUM_OWN show a leading underscore in their text form, as in
 * "_WordNavDirection.next".
 */
#pragma once
// The user-interface actions of voice commands.
#include "app/store/enums/enum_table.h"

namespace app {

// memberByName finds boldText for "boldText" and returns std::nullopt for "bold_text". Inserting a
// member shifts the values of those after it.
APP_ENUM(VoiceCommandAction, acceptAllPlaceholders, boldText, cancelFlow, capitalizeText, capsOff, capsOn,
         clearSelection, contextualEditMode, copyRange, copySelection, copyText, deleteCurrentLine,
         deleteCurrentParagraph, deleteLastDictatedWord, deleteLastOccurrence, deleteLastSentence,
         deleteLastUtterance, deleteLastWord, deleteNextWord, deleteSelection, endFlow, flowMode, goToText,
         insertMacro, insertNewline, insertPunctuation, insertShiftTab, insertTab, italicizeText, macroEnd,
         macroStart, moveCaretEnd, moveCaretLineEnd, moveCaretLineStart, moveCaretNextLine, moveCaretStart,
         pasteClipboard, pressTab, scratchpadClear, scratchpadClose, scratchpadOpen, scratchpadTransfer,
         selectLastWord, selectNextSentence, selectNextWord, selectPreviousSentence, selectPreviousWord,
         selectRange, selectText, underlineText, undo)
APP_ENUM(VoiceCommandResultType, action, macro, none, replacement)
APP_ENUM(VoiceCommandError, macroInsertFailed, macroNeedsTextField)
APP_ENUM_OWN(WordNavDirection, next, previous)
APP_ENUM_OWN(SentenceNavDirection, next, previous)
// `standard` is the default; the voice command actions own any further
// members.
APP_ENUM(ColonCommandMode, standard)

}  // namespace app
