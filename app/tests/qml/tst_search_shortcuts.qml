import QtQuick
import QtTest
import Ovelin.App

// The search shortcuts fire on their own pages only: Ctrl+F, Ctrl+P and
// Ctrl+K on the dictation history, Ctrl+F on the personal dictionary.
Item {
    id: stage
    width: 400
    height: 300

    TestCase {
        name: "SearchShortcuts"
        when: windowShown

        Component {
            id: shortcutsComponent
            SearchShortcuts {}
        }
        Component {
            id: spyComponent
            SignalSpy {}
        }

        function test_shortcuts_data() {
            return [
                {tag: "history Ctrl+F", path: "/dareduziv-history", key: Qt.Key_F, history: 1, dictionary: 0},
                {tag: "history Ctrl+P", path: "/dareduziv-history", key: Qt.Key_P, history: 1, dictionary: 0},
                {tag: "history Ctrl+K", path: "/dareduziv-history", key: Qt.Key_K, history: 1, dictionary: 0},
                {tag: "dictionary Ctrl+F", path: "/settings/dictionary", key: Qt.Key_F, history: 0, dictionary: 1},
                {tag: "dictionary Ctrl+P", path: "/settings/dictionary", key: Qt.Key_P, history: 0, dictionary: 0},
                {tag: "a session's page", path: "/dareduziv-history/sessions/s1", key: Qt.Key_F, history: 0, dictionary: 0},
                {tag: "home", path: "/", key: Qt.Key_K, history: 0, dictionary: 0},
            ]
        }

        function test_shortcuts(data) {
            var shortcuts = createTemporaryObject(shortcutsComponent, stage, {locationPath: data.path})
            var history = createTemporaryObject(spyComponent, stage,
                                                {target: shortcuts, signalName: "historySearchRequested"})
            var dictionary = createTemporaryObject(spyComponent, stage,
                                                   {target: shortcuts, signalName: "dictionarySearchRequested"})
            keyClick(data.key, Qt.ControlModifier)
            compare(history.count, data.history)
            compare(dictionary.count, data.dictionary)
            if (data.dictionary > 0)
                compare(dictionary.signalArguments[0][0], "personal-dictionary")
        }
    }
}
