import QtQuick
import QtQuick.Controls
import QtTest
import Ovelin.App
import Ovelin.Shell

// What a screen reader's and a keyboard user's shared pieces do: the
// announcer's notifications, the keeper that scrolls the control with the
// keyboard into view and gives the keyboard back when a dialog closes, a
// route's pane named by its page, and a panel chip whose menu the keyboard
// leaves.
Item {
    id: stage

    width: 800
    height: 600

    Component {
        id: announcerComponent
        LiveAnnouncer {}
    }
    Component {
        id: keeperComponent
        Item {
            property alias flick: flick
            property alias opener: opener
            property alias far: far
            property alias dialog: dialog
            property alias inside: inside
            anchors.fill: parent
            Flickable {
                id: flick
                width: 300
                height: 200
                contentHeight: column.height
                clip: true
                Column {
                    id: column
                    AppSecondaryButton { id: opener; label: "Open"; action: () => dialog.open() }
                    Item { width: 1; height: 800 }
                    AppSecondaryButton { id: far; label: "Far"; action: () => {} }
                }
            }
            Popup {
                id: dialog
                parent: Overlay.overlay
                modal: true
                focus: true
                AppSecondaryButton { id: inside; label: "Inside"; action: () => dialog.close() }
            }
            KeyboardFocusKeeper {}
        }
    }
    Component {
        id: scopeComponent
        RouteFocusScope {
            anchors.fill: parent
            routeKey: "0:/"
            pageName: "Home"
            Text { text: "Page" }
        }
    }
    Component {
        id: chipComponent
        Item {
            property alias chip: chip
            property alias after: after
            anchors.fill: parent
            PanelChip {
                id: chip
                x: 100
                y: 300
                label: "Local"
                semanticLabel: "Dareduziv mode: Local"
                menu: Component {
                    MenuCard {
                        AppSecondaryButton { objectName: "menuOption"; label: "Local"; action: () => {} }
                    }
                }
            }
            AppSecondaryButton { id: after; x: 300; y: 300; label: "After"; action: () => {} }
        }
    }

    TestCase {
        name: "KeyboardAndAnnouncements"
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

        // Each `say` is a notification shown with its words, the same words
        // twice told twice; an empty one tells nothing.
        function test_the_announcer_tells_each_say_as_a_notification() {
            const announcer = createTemporaryObject(announcerComponent, stage)
            compare(accessibility.role(announcer), Accessible.Notification)
            accessibility.listen(announcer)
            announcer.say("Recording")
            announcer.say("Recording")
            announcer.say("")
            announcer.say("Ready to dictate", "after the stop")
            compare(accessibility.heard(), ["Recording", "Recording", "Ready to dictate"])
            compare(accessibility.name(announcer), "Ready to dictate")
            compare(accessibility.description(announcer), "after the stop")
        }

        // A control given the keyboard below the scrolling area's view is
        // scrolled just into it; one in view moves nothing.
        function test_the_control_with_the_keyboard_is_scrolled_into_view() {
            const page = createTemporaryObject(keeperComponent, stage)
            page.far.forceActiveFocus(Qt.TabFocusReason)
            tryCompare(page.flick, "contentY", page.far.y + page.far.height - page.flick.height)
            page.opener.forceActiveFocus(Qt.BacktabFocusReason)
            tryCompare(page.flick, "contentY", 0)
            page.opener.forceActiveFocus(Qt.TabFocusReason)
            wait(0)
            compare(page.flick.contentY, 0)
        }

        // A dialog that closes leaves the keyboard to nothing; it goes back
        // to the control that opened it.
        function test_the_keyboard_comes_back_to_the_opener_when_a_dialog_closes() {
            const page = createTemporaryObject(keeperComponent, stage)
            page.opener.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => page.dialog.opened, 5000)
            page.inside.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => !page.dialog.visible, 5000)
            tryVerify(() => page.opener.activeFocus, 5000, "the opener has the keyboard again")
        }

        // The keyboard lands on the page's pane, which a screen reader
        // names by the page.
        function test_a_routes_pane_is_named_by_its_page() {
            const scope = createTemporaryObject(scopeComponent, stage)
            tryVerify(() => scope.repairs >= 1, 5000)
            verify(scope.anchorItem.activeFocus)
            compare(accessibility.role(scope.anchorItem), Accessible.Pane)
            compare(accessibility.name(scope.anchorItem), "Home")
        }

        // The chip says whether its menu is open; Tab past the menu's last
        // control closes it.
        function test_a_chips_menu_is_told_open_and_closes_when_the_keyboard_leaves() {
            const host = createTemporaryObject(chipComponent, stage)
            const chip = host.chip
            verify(accessibility.states(chip).indexOf("expandable") >= 0)
            verify(accessibility.states(chip).indexOf("expanded") < 0)
            chip.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => chip.popupOpen, 5000)
            verify(accessibility.states(chip).indexOf("expanded") >= 0)
            const option = findNamed(chip.popupEntry, "menuOption")
            verify(option !== null)
            option.forceActiveFocus(Qt.TabFocusReason)
            host.after.forceActiveFocus(Qt.TabFocusReason)
            tryVerify(() => !chip.popupOpen, 5000, "the menu closed as the keyboard left it")
            verify(accessibility.states(chip).indexOf("expanded") < 0)
        }
    }
}
