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
    // The shell's pages in their route scopes as a sign-in meets them: the
    // account page's "Log out" in a scope of its own, the home page, and
    // the sign-in page's field beside the shell.
    Component {
        id: shellComponent
        Item {
            id: shell
            property bool account: true
            property alias outer: outer
            property alias logout: logout
            property alias field: field
            anchors.fill: parent
            RouteFocusScope {
                id: outer
                anchors.fill: parent
                routeKey: shell.account ? "3:/account" : "0:/"
                pageName: shell.account ? "Account" : "Home"
                RouteFocusScope {
                    anchors.fill: parent
                    visible: shell.account
                    routeKey: "/account"
                    pageName: "Account"
                    AppSecondaryButton { id: logout; label: "Log out"; action: () => {} }
                }
                AppSecondaryButton { visible: !shell.account; y: 100; label: "Start dictation"; action: () => {} }
            }
            TextField { id: field; visible: !outer.visible }
        }
    }
    // A page's control in its route scope, and a layer of the dialogs'
    // that holds a control.
    Component {
        id: hiddenComponent
        Item {
            property alias scope: scope
            property alias opener: opener
            property alias vanishing: vanishing
            property alias dialogLayer: dialogLayer
            property alias inLayer: inLayer
            anchors.fill: parent
            RouteFocusScope {
                id: scope
                anchors.fill: parent
                routeKey: "0:/"
                pageName: "Home"
                AppSecondaryButton { id: opener; label: "Open"; action: () => {} }
                AppSecondaryButton { id: vanishing; y: 60; label: "Vanishing"; action: () => {} }
            }
            FocusScope {
                id: dialogLayer
                parent: Overlay.overlay
                anchors.fill: parent
                AppSecondaryButton { id: inLayer; label: "All sources"; action: () => {} }
            }
            KeyboardFocusKeeper {}
        }
    }
    Component {
        id: popoverComponent
        Item {
            property alias opener: opener
            property alias popover: popover
            anchors.fill: parent
            AppSecondaryButton { id: opener; label: "Assistant"; action: () => popover.toggle() }
            PopoverController {
                id: popover
                host: parent
                component: Component {
                    FocusScope {
                        property var closeHandler: null
                        anchors.fill: parent
                        Component.onCompleted: forceActiveFocus()
                        TextField { objectName: "popoverField"; y: 100; focus: true }
                    }
                }
            }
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

    SignalSpy {
        id: spy
        signalName: "activeFocusChanged"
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

        // A page change gives the keyboard to the page shown, never back to
        // a control of one no longer shown: after a sign-in that followed
        // the account page's "Log out", the home page's pane has it.
        function test_a_page_change_never_gives_the_keyboard_to_a_hidden_page() {
            const shell = createTemporaryObject(shellComponent, stage)
            shell.logout.forceActiveFocus(Qt.TabFocusReason)
            shell.outer.visible = false
            shell.field.forceActiveFocus()
            shell.account = false
            shell.outer.visible = true
            const repairs = shell.outer.repairs
            tryVerify(() => shell.outer.repairs > repairs, 5000)
            verify(!shell.logout.activeFocus, "the hidden \"Log out\" took the keyboard")
            verify(shell.outer.anchorItem.activeFocus)
            compare(accessibility.name(shell.outer.anchorItem), "Home")
        }

        // A route change while the anchor has the keyboard (a press on the
        // bus moves no keyboard) gives it to the anchor anew, so that a
        // screen reader hears the page it now names; a repair for the same
        // route leaves it be.
        function test_a_new_page_is_told_when_the_anchor_already_had_the_keyboard() {
            const scope = createTemporaryObject(scopeComponent, stage)
            tryVerify(() => scope.anchorItem.activeFocus, 5000)
            spy.target = scope.anchorItem
            spy.clear()
            scope.repair()
            compare(spy.count, 0)
            scope.routeKey = "3:/account"
            tryVerify(() => spy.count >= 2, 5000)
            verify(scope.anchorItem.activeFocus)
        }

        // No control that is not shown keeps the keyboard: one of a page
        // gives it to its page's pane, one of a closed dialog's layer to the
        // page's control that had it before.
        function test_a_hidden_control_gives_the_keyboard_up() {
            const page = createTemporaryObject(hiddenComponent, stage)
            page.vanishing.forceActiveFocus(Qt.TabFocusReason)
            page.vanishing.visible = false
            tryVerify(() => page.scope.anchorItem.activeFocus, 5000, "the page's pane has the keyboard")
            page.opener.forceActiveFocus(Qt.TabFocusReason)
            page.inLayer.forceActiveFocus(Qt.TabFocusReason)
            page.dialogLayer.visible = false
            // A dialog that closes hands the keyboard to the window's
            // content, whose focus chain still ends on the hidden control.
            page.Window.contentItem.forceActiveFocus()
            verify(page.inLayer.activeFocus)
            tryVerify(() => page.opener.activeFocus, 5000, "the page's control has the keyboard again")
        }

        // Escape in the chip's menu closes it and gives the keyboard back
        // to the chip.
        function test_escape_in_a_chips_menu_gives_the_keyboard_back_to_the_chip() {
            const host = createTemporaryObject(chipComponent, stage)
            const chip = host.chip
            chip.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => chip.popupOpen, 5000)
            findNamed(chip.popupEntry, "menuOption").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Escape)
            verify(!chip.popupOpen)
            verify(chip.activeFocus, "the chip has the keyboard again")
        }

        // A floating panel that closes gives the keyboard that was in it
        // back to the control that had it before the panel opened.
        function test_a_floating_panel_gives_the_keyboard_back_as_it_closes() {
            const host = createTemporaryObject(popoverComponent, stage)
            host.opener.forceActiveFocus(Qt.TabFocusReason)
            host.popover.show()
            const field = findNamed(host.popover.entry, "popoverField")
            tryVerify(() => field.activeFocus, 5000)
            host.popover.entry.closeHandler()
            verify(host.popover.entry === null)
            verify(host.opener.activeFocus, "the opener has the keyboard again")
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
