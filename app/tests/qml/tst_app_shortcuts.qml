import QtQuick
import QtQuick.Controls
import QtTest
import Ovelin.Shell

// The application roots' arrow keys: an arrow pressed without modifiers
// scrolls the scrolling view around the keyboard by one line, in a page and
// in a dialog; a control that takes the arrow itself (a list walking its
// rows, a menu) keeps it.
Item {
    id: stage
    width: 600
    height: 400

    Component {
        id: rootComponent

        Item {
            id: root

            property alias page: page
            property alias strip: strip
            property alias scrolled: scrolled.contentItem
            property alias dialog: dialog
            property alias dialogView: dialogView
            property alias menu: menu
            property int walked: 0

            anchors.fill: parent

            Flickable {
                id: page

                width: 300
                height: 200
                contentHeight: 1000
                contentWidth: width
                clip: true

                Column {
                    Button { objectName: "pageButton"; text: "first" }
                    // Scrolls sideways only.
                    Flickable {
                        id: strip

                        width: 300
                        height: 40
                        contentWidth: 900
                        contentHeight: height
                        Row {
                            Button { objectName: "chip"; text: "chip" }
                            TextField { objectName: "field"; text: "hello" }
                        }
                    }
                    // A row that walks to its neighbours with Up and Down.
                    Button {
                        objectName: "walkingRow"
                        text: "row"
                        Keys.onUpPressed: root.walked -= 1
                        Keys.onDownPressed: root.walked += 1
                    }
                }
            }
            // A scroll view moves by a tenth of its content on its own.
            ScrollView {
                id: scrolled

                x: 310
                width: 280
                height: 200
                Column {
                    Button { objectName: "scrolledButton"; text: "in the scroll view" }
                    Rectangle { width: 10; height: 1800 }
                }
            }
            Popup {
                id: dialog

                y: 210
                width: 300
                height: 150
                modal: true
                focus: true

                Flickable {
                    id: dialogView

                    anchors.fill: parent
                    contentHeight: 600
                    clip: true
                    Button { objectName: "dialogButton"; text: "in the dialog" }
                }
            }
            Menu {
                id: menu

                y: 0
                height: 120
                Repeater {
                    model: 20
                    MenuItem { text: "entry " + index }
                }
            }
            AppShortcuts { id: shortcuts }
            readonly property real line: shortcuts.lineStep
        }
    }

    TestCase {
        name: "AppShortcuts"
        when: windowShown

        function findNamed(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name)
                if (found !== null)
                    return found
            }
            return null
        }

        function test_arrows_scroll_the_view_around_the_keyboard_by_one_line_data() {
            return [
                {tag: "Down on the page", focus: "pageButton", key: Qt.Key_Down, view: "page", along: "contentY", lines: 1},
                {tag: "Up at the top stays", focus: "pageButton", key: Qt.Key_Up, view: "page", along: "contentY", lines: 0},
                {tag: "Down in a scroll view", focus: "scrolledButton", key: Qt.Key_Down, view: "scrolled",
                 along: "contentY", lines: 1},
                {tag: "Right in the strip", focus: "chip", key: Qt.Key_Right, view: "strip", along: "contentX", lines: 1},
                {tag: "Left at the strip's start", focus: "chip", key: Qt.Key_Left, view: "strip", along: "contentX", lines: 0},
                // Down passes the strip, which does not scroll that way.
                {tag: "Down in the strip", focus: "chip", key: Qt.Key_Down, view: "page", along: "contentY", lines: 1},
                {tag: "Right on the page", focus: "pageButton", key: Qt.Key_Right, view: "page", along: "contentX", lines: 0},
                {tag: "Shift+Down", focus: "pageButton", key: Qt.Key_Down, modifiers: Qt.ShiftModifier, view: "page",
                 along: "contentY", lines: 0},
                {tag: "Ctrl+Down", focus: "pageButton", key: Qt.Key_Down, modifiers: Qt.ControlModifier, view: "page",
                 along: "contentY", lines: 0},
                {tag: "a row's own Down", focus: "walkingRow", key: Qt.Key_Down, view: "page", along: "contentY", lines: 0,
                 walked: 1},
                // The caret, at the text's end, moves left.
                {tag: "a field's own Left", focus: "field", key: Qt.Key_Left, view: "strip", along: "contentX", lines: 0},
            ]
        }
        function test_arrows_scroll_the_view_around_the_keyboard_by_one_line(data) {
            const root = createTemporaryObject(rootComponent, stage)
            verify(root.line > 0)
            findNamed(root, data.focus).forceActiveFocus(Qt.TabFocusReason)
            const view = root[data.view]
            const before = view[data.along]
            keyClick(data.key, data.modifiers === undefined ? Qt.NoModifier : data.modifiers)
            compare(view[data.along] - before, data.lines * root.line)
            compare(root.walked, data.walked === undefined ? 0 : data.walked)
            if (data.lines > 0) {
                keyClick(data.key === Qt.Key_Down ? Qt.Key_Up : Qt.Key_Left)
                compare(view[data.along], before)
            }
        }

        function test_the_scroll_stops_at_the_end() {
            const root = createTemporaryObject(rootComponent, stage)
            findNamed(root, "pageButton").forceActiveFocus(Qt.TabFocusReason)
            root.page.contentY = 1000 - 200 - root.line / 2
            keyClick(Qt.Key_Down)
            compare(root.page.contentY, 800)
            keyClick(Qt.Key_Down)
            compare(root.page.contentY, 800)
        }

        // A dialog takes every key that reaches it; the view in it scrolls
        // all the same, and the page under it does not.
        function test_a_dialogs_view_scrolls() {
            const root = createTemporaryObject(rootComponent, stage)
            root.dialog.open()
            tryVerify(() => root.dialog.opened)
            const button = findNamed(root.dialog.contentItem, "dialogButton")
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(button.activeFocus)
            keyClick(Qt.Key_Down)
            compare(root.dialogView.contentY, root.line)
            compare(root.page.contentY, 0)
        }

        // An open menu walks its entries with Down; its list, longer than
        // the menu, does not scroll by a line instead.
        function test_a_menu_keeps_its_arrows() {
            const root = createTemporaryObject(rootComponent, stage)
            root.menu.open()
            tryVerify(() => root.menu.opened)
            const list = root.menu.contentItem
            tryVerify(() => list.contentHeight > list.height)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(root.menu.currentIndex, 1)
            compare(list.contentY, list.originY)
        }
    }
}
