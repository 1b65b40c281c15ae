import QtQuick
import QtTest
import Ovelin.App

// The hotkey screens rendered offscreen over the settings view model on
// fake global hotkeys: the list with its placeholder-navigation section,
// the recording panel fed by real key events, an error under its row, the
// notice while dictation is busy, the reset dialog, the home card and the
// macro editor's hint. The renders are kept as artefacts.
Item {
    id: stage
    width: 900
    height: 1400

    TestCase {
        name: "HotkeySettingsScreens"
        when: windowShown

        Component {
            id: screenComponent
            HotkeySettingsScreen {}
        }
        Component {
            id: cardComponent
            HomeHotkeysCard {}
        }
        Component {
            id: hintComponent
            PlaceholderNavigationHint {}
        }
        QtObject {
            id: router
            property string went: ""
            function goTo(location) { went = location }
        }

        function open() {
            const model = hotkeyWorld.newModel()
            const screen = createTemporaryObject(screenComponent, stage, {model: model, width: 900, height: 1400})
            verify(screen !== null)
            waitForRendering(screen)
            return screen
        }
        function save(screen, name) {
            waitForRendering(screen)
            grabImage(screen).save(fixture.artifactsDir + "/" + name + ".png")
        }
        // The rows of the list, by action name, in order.
        function rowsOf(screen) {
            const out = []
            const walk = item => {
                if (item.binding !== undefined && item.binding.name !== undefined && item.visible)
                    out.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(screen)
            return out
        }
        function rowNamed(screen, name) {
            return rowsOf(screen).find(r => r.binding.name === name)
        }
        function settle() {
            tryVerify(() => hotkeyWorld.settled(), 5000)
        }

        function test_list() {
            const screen = open()
            compare(findChild(screen, "screenHeading").text, "Hotkeys")
            compare(rowsOf(screen).map(r => r.binding.name),
                    ["Press & Hold", "Start Dareduziv", "Stop Dareduziv", "Contextual Edit", "Undo Edit",
                     "Cancel Dareduziv", "Autofill", "Next Field", "Previous Field"])
            verify(findChild(screen, "placeholderNavigationSection").visible)
            const cancel = rowNamed(screen, "Cancel Dareduziv")
            compare(findChild(cancel, "comboText").text, "Ctrl + Shift + C")
            verify(findChild(cancel, "comboText").opacity < 1)
            verify(!findChild(cancel, "editButton").buttonEnabled)
            compare(findChild(rowNamed(screen, "Next Field"), "comboText").text, "Tab")
            compare(findChild(rowNamed(screen, "Autofill"), "actionDescription").text,
                    "Dictate freely and auto-fill macro fields by meaning.")
            verify(!findChild(screen, "busyNotice").visible)
            verify(!findChild(screen, "errorBanner").visible)
            save(screen, "hotkey_settings_list")
        }

        function test_recording_panel() {
            const screen = open()
            const undo = rowNamed(screen, "Undo Edit")
            mouseClick(findChild(undo, "editButton"))
            settle()
            const panel = findChild(undo, "recordingPanel")
            verify(panel.visible)
            verify(hotkeyWorld.hotkeysPaused())
            compare(hotkeyWorld.registeredHotkeys(), 0)
            compare(findChild(panel, "recordingTitle").text, "Recording: Undo Edit")
            compare(findChild(panel, "recordedKeys").text, "Press your desired key combination...")
            verify(!findChild(panel, "saveRecordingButton").buttonEnabled)
            // The listener has the keys: no other row gets them.
            keyPress(Qt.Key_Alt)
            keyPress(Qt.Key_U, Qt.AltModifier)
            keyRelease(Qt.Key_U, Qt.AltModifier)
            keyRelease(Qt.Key_Alt)
            compare(findChild(panel, "recordedKeys").text, "Alt + U")
            verify(findChild(panel, "saveRecordingButton").buttonEnabled)
            save(screen, "hotkey_settings_recording")
            mouseClick(findChild(panel, "saveRecordingButton"))
            settle()
            verify(!panel.visible)
            compare(findChild(rowNamed(screen, "Undo Edit"), "comboText").text, "Alt + U")
            verify(!hotkeyWorld.hotkeysPaused())
            compare(hotkeyWorld.registeredHotkeys(), 5)
        }

        function test_row_error() {
            const screen = open()
            const flow = rowNamed(screen, "Autofill")
            mouseClick(findChild(flow, "editButton"))
            settle()
            keyPress(Qt.Key_Control)
            keyRelease(Qt.Key_Control)
            mouseClick(findChild(flow, "saveRecordingButton"))
            settle()
            const error = findChild(rowNamed(screen, "Autofill"), "rowError")
            verify(error.visible)
            compare(findChild(error, "rowErrorText").text,
                    "Add a key to go with the modifier, for example Ctrl + D. Ctrl, Alt, Shift and Win can't be used on their own.")
            verify(!findChild(rowNamed(screen, "Undo Edit"), "rowError").visible)
            verify(!findChild(screen, "errorBanner").visible)
            save(screen, "hotkey_settings_row_error")
            mouseClick(findChild(error, "rowErrorClose"))
            verify(!error.visible)
        }

        function test_busy_notice() {
            const screen = open()
            screen.model.dictationBusy = true
            waitForRendering(screen)
            verify(findChild(screen, "busyNotice").visible)
            verify(!findChild(screen, "resetButton").buttonEnabled)
            const edit = findChild(rowNamed(screen, "Press & Hold"), "editButton")
            verify(!edit.buttonEnabled)
            compare(edit.tooltip, "Stop dictation to edit hotkeys")
            verify(!findChild(rowNamed(screen, "Press & Hold"), "enabledSwitch").enabled)
            save(screen, "hotkey_settings_busy")
            screen.model.dictationBusy = false
        }

        // A screen reader hears which binding each row's switch and edit
        // button change; a Press on a switch turns its binding off, on an
        // edit button it records, as a click does. While dictation is busy
        // the button says why it is off.
        function test_a_screen_reader_hears_which_binding_each_control_changes() {
            const screen = open()
            const rows = rowsOf(screen)
            compare(rows.length, 9)
            for (const row of rows) {
                compare(accessibility.name(findChild(row, "enabledSwitch")), row.binding.name)
                compare(accessibility.name(findChild(row, "editButton")), "Edit hotkey: " + row.binding.name)
            }
            verify(accessibility.press(findChild(rowNamed(screen, "Autofill"), "enabledSwitch")), "the switch has an action")
            settle()
            verify(!findChild(rowNamed(screen, "Autofill"), "enabledSwitch").checked)
            verify(accessibility.press(findChild(rowNamed(screen, "Undo Edit"), "editButton")), "the button has a Press action")
            settle()
            const undo = rowNamed(screen, "Undo Edit")
            verify(findChild(undo, "recordingPanel").visible)
            mouseClick(findChild(undo, "cancelRecordingButton"))
            settle()
            compare(accessibility.description(findChild(undo, "editButton")), "")
            screen.model.dictationBusy = true
            compare(accessibility.description(findChild(undo, "editButton")), "Stop dictation to edit hotkeys")
            screen.model.dictationBusy = false
        }

        function test_reset_dialog() {
            const screen = open()
            const flow = rowNamed(screen, "Autofill")
            mouseClick(findChild(flow, "enabledSwitch"))
            settle()
            verify(!findChild(rowNamed(screen, "Autofill"), "enabledSwitch").checked)
            mouseClick(findChild(screen, "resetButton"))
            tryVerify(() => screen.resetDialog.opened, 5000)
            compare(findChild(screen.resetDialog.contentItem, "resetDialogTitle").text, "Reset Hotkeys")
            save(screen, "hotkey_settings_reset_dialog")
            mouseClick(findChild(screen.resetDialog.contentItem, "resetDialogConfirm"))
            tryVerify(() => !screen.resetDialog.visible, 5000)
            settle()
            compare(screen.model.successMessage, "Reset to default hotkeys")
            verify(findChild(rowNamed(screen, "Autofill"), "enabledSwitch").checked)
        }

        // The reset dialog is a dialog named by its title that takes the
        // keyboard: Tab goes between Cancel and Reset, Escape closes it
        // and resets nothing.
        function test_reset_dialog_by_the_keyboard() {
            const screen = open()
            mouseClick(findChild(screen, "resetButton"))
            const dialog = screen.resetDialog
            tryVerify(() => dialog.opened, 5000)
            compare(accessibility.role(dialog.contentItem.parent), Accessible.Dialog)
            compare(accessibility.name(dialog.contentItem.parent), "Reset Hotkeys")
            verify(dialog.contentItem.parent.activeFocus, "the dialog took the keyboard")
            const cancel = findChild(dialog.contentItem, "resetDialogCancel")
            const reset = findChild(dialog.contentItem, "resetDialogConfirm")
            keyClick(Qt.Key_Tab)
            verify(cancel.activeFocus, "Tab reached Cancel")
            keyClick(Qt.Key_Tab)
            verify(reset.activeFocus, "Tab reached Reset")
            keyClick(Qt.Key_Tab)
            verify(cancel.activeFocus, "Tab stayed in the dialog")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !dialog.visible, 5000, "Escape closed the dialog")
            settle()
            compare(screen.model.successMessage, "")
        }

        // Leaving the screen while recording keeps the global hotkeys off;
        // back on the screen the recording is still open and takes keys,
        // and its cancel turns them on again.
        function test_leaving_while_recording_keeps_the_hotkeys_off_until_the_user_comes_back() {
            const screen = open()
            const model = screen.model
            mouseClick(findChild(rowNamed(screen, "Start Dareduziv"), "editButton"))
            settle()
            verify(hotkeyWorld.hotkeysPaused())
            screen.destroy()
            tryVerify(() => screen === null || !screen.visible, 5000)
            settle()
            verify(hotkeyWorld.hotkeysPaused())
            compare(hotkeyWorld.registeredHotkeys(), 0)
            const back = createTemporaryObject(screenComponent, stage, {model: model, width: 900, height: 1400})
            verify(back !== null)
            waitForRendering(back)
            const panel = findChild(rowNamed(back, "Start Dareduziv"), "recordingPanel")
            verify(panel.visible)
            keyPress(Qt.Key_F9)
            keyRelease(Qt.Key_F9)
            compare(findChild(panel, "recordedKeys").text, "F9")
            mouseClick(findChild(panel, "cancelRecordingButton"))
            settle()
            verify(!hotkeyWorld.hotkeysPaused())
            compare(hotkeyWorld.registeredHotkeys(), 5)
        }

        function test_home_card() {
            const model = hotkeyWorld.newModel()
            const card = createTemporaryObject(cardComponent, stage, {model: model, router: router, width: 320})
            waitForRendering(card)
            const names = []
            const walk = item => {
                if (item.objectName === "hotkeyLineName")
                    names.push(item.text)
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(card)
            compare(names, ["Press & Hold", "Start Dareduziv", "Stop Dareduziv", "Contextual Edit", "Undo Edit",
                            "Autofill", "Next Field", "Previous Field"])
            grabImage(card).save(fixture.artifactsDir + "/home_hotkeys_card.png")
            mouseClick(findChild(card, "hotkeySettingsButton"))
            compare(router.went, "/settings/dareduziv")
        }

        function test_placeholder_hint() {
            const model = hotkeyWorld.newModel()
            const hint = createTemporaryObject(hintComponent, stage, {model: model, router: router, width: 520})
            waitForRendering(hint)
            const text = findChild(hint, "hintText")
            compare(text.text, "While dictating, press <b>Tab</b> to jump to the next placeholder and <b>Shift + Tab</b>"
                    + " to go back. <a href=\"settings\">Change keys</a>")
            grabImage(hint).save(fixture.artifactsDir + "/placeholder_navigation_hint.png")
            router.went = ""
            text.linkActivated("settings")
            compare(router.went, "/settings/dareduziv")
        }
    }
}
