import QtQuick

// The search shortcuts of the shell's pages: Ctrl+F, Ctrl+P and Ctrl+K on
// the dictation history, Ctrl+F on the personal dictionary. `handlers`
// offers openHistorySearch() and openDictionarySearch(key).
Item {
    id: shortcuts
    property string locationPath: ""
    property var handlers: null
    property string dictionaryKey: "personal-dictionary"

    readonly property bool onHistory: locationPath === "/dareduziv-history"
    readonly property bool onDictionary: locationPath === "/settings/dictionary"

    signal historySearchRequested()
    signal dictionarySearchRequested(string key)

    Shortcut {
        sequences: ["Ctrl+F", "Ctrl+P", "Ctrl+K"]
        enabled: shortcuts.onHistory
        context: Qt.WindowShortcut
        onActivated: {
            shortcuts.historySearchRequested()
            if (shortcuts.handlers !== null) shortcuts.handlers.openHistorySearch()
        }
    }
    Shortcut {
        sequence: "Ctrl+F"
        enabled: shortcuts.onDictionary
        context: Qt.WindowShortcut
        onActivated: {
            shortcuts.dictionarySearchRequested(shortcuts.dictionaryKey)
            if (shortcuts.handlers !== null) shortcuts.handlers.openDictionarySearch(shortcuts.dictionaryKey)
        }
    }
}
