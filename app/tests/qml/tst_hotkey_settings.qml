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

        // The recording by the keyboard alone: the recorder takes the
        // keyboard as it opens, named by the recording and told once; Tab
        // before any key goes on to Cancel and records nothing (a screen
        // reader's user moving on would else record Tab), while Shift and
        // Escape still join a combination that has no main key yet (Shift
        // + Tab, Ctrl + Esc are bindings); after the main key Tab goes on
        // to Cancel and Save, Shift+Tab from Cancel back to the recorder,
        // and Escape cancels. When it ends, the keyboard is on the row's
        // edit button again.
        function test_a_recording_is_saved_or_cancelled_by_the_keyboard() {
            const screen = open()
            const listener = findChild(screen, "hotkeyKeyListener")
            const start = row => {
                const edit = findChild(rowNamed(screen, row), "editButton")
                edit.forceActiveFocus(Qt.TabFocusReason)
                keyClick(Qt.Key_Space)
                settle()
                tryVerify(() => listener.activeFocus, 5000, "the recorder took the keyboard")
                return findChild(rowNamed(screen, row), "recordingPanel")
            }
            accessibility.listen(findChild(screen, "hotkeysAnnouncer"))
            let panel = start("Next Field")
            compare(accessibility.heard(), ["Recording: Next Field"])
            compare(accessibility.name(listener), "Recording: Next Field")
            compare(accessibility.description(listener), "Press your desired key combination...")
            verify(findChild(panel, "recordingFocusRing").visible, "the panel shows where the keyboard is")
            keyClick(Qt.Key_Tab)
            compare(findChild(panel, "recordedKeys").text, "Press your desired key combination...")
            verify(findChild(panel, "cancelRecordingButton").activeFocus, "Tab before a key went on to Cancel")
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            verify(listener.activeFocus, "Shift+Tab went back to the recorder")
            keyClick(Qt.Key_BracketRight)
            compare(findChild(panel, "recordedKeys").text, "]")
            compare(accessibility.description(listener), "]")
            keyClick(Qt.Key_Tab)
            verify(findChild(panel, "cancelRecordingButton").activeFocus, "Tab went on to Cancel")
            keyClick(Qt.Key_Tab)
            verify(findChild(panel, "saveRecordingButton").activeFocus, "Tab went on to Save")
            keyClick(Qt.Key_Space)
            settle()
            compare(findChild(rowNamed(screen, "Next Field"), "comboText").text, "]")
            tryVerify(() => findChild(rowNamed(screen, "Next Field"), "editButton").activeFocus, 5000,
                      "the keyboard came back to the edit button")

            panel = start("Previous Field")
            keyPress(Qt.Key_Shift)
            keyPress(Qt.Key_Backtab, Qt.ShiftModifier)
            keyRelease(Qt.Key_Backtab, Qt.ShiftModifier)
            keyRelease(Qt.Key_Shift)
            compare(findChild(panel, "recordedKeys").text, "Shift + Tab")
            keyClick(Qt.Key_Tab)
            const cancel = findChild(panel, "cancelRecordingButton")
            verify(cancel.activeFocus, "Tab went on to Cancel")
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            verify(listener.activeFocus, "Shift+Tab went back to the recorder")
            keyClick(Qt.Key_Escape)
            settle()
            verify(!panel.visible, "Escape cancelled the recording")
            verify(!hotkeyWorld.hotkeysPaused())
            compare(findChild(rowNamed(screen, "Previous Field"), "comboText").text, "Shift + Tab")
            tryVerify(() => findChild(rowNamed(screen, "Previous Field"), "editButton").activeFocus, 5000)

            panel = start("Undo Edit")
            keyPress(Qt.Key_Control)
            keyPress(Qt.Key_Escape, Qt.ControlModifier)
            keyRelease(Qt.Key_Escape, Qt.ControlModifier)
            keyRelease(Qt.Key_Control)
            compare(findChild(panel, "recordedKeys").text, "Control + Esc")
            keyClick(Qt.Key_Escape)
            settle()
            verify(!panel.visible, "Escape after the main key cancelled")
            compare(findChild(rowNamed(screen, "Undo Edit"), "comboText").text, "Ctrl + Shift + Z")
        }

        // A combination recorded key by key and saved by the keyboard
        // replaces the binding: the recording is told once, as it begins,
        // however many keys it records; the save is told as the model
        // words it.
        function test_a_combination_recorded_by_the_keyboard_is_saved() {
            const screen = open()
            const listener = findChild(screen, "hotkeyKeyListener")
            accessibility.listen(findChild(screen, "hotkeysAnnouncer"))
            const record = (combination, text) => {
                const edit = findChild(rowNamed(screen, "Undo Edit"), "editButton")
                edit.forceActiveFocus(Qt.TabFocusReason)
                keyClick(Qt.Key_Space)
                settle()
                tryVerify(() => listener.activeFocus, 5000, "the recorder took the keyboard")
                const panel = findChild(rowNamed(screen, "Undo Edit"), "recordingPanel")
                keyPress(Qt.Key_Control)
                keyPress(Qt.Key_Shift, Qt.ControlModifier)
                keyPress(combination, Qt.ControlModifier | Qt.ShiftModifier)
                keyRelease(combination, Qt.ControlModifier | Qt.ShiftModifier)
                keyRelease(Qt.Key_Shift, Qt.ControlModifier)
                keyRelease(Qt.Key_Control)
                compare(findChild(panel, "recordedKeys").text, text)
                keyClick(Qt.Key_Tab)
                keyClick(Qt.Key_Tab)
                verify(findChild(panel, "saveRecordingButton").activeFocus, "Tab went on to Save")
                keyClick(Qt.Key_Space)
                settle()
                verify(!panel.visible)
            }
            record(Qt.Key_Y, "Control + Shift + Y")
            compare(findChild(rowNamed(screen, "Undo Edit"), "comboText").text, "Ctrl + Shift + Y")
            compare(screen.model.successMessage, "Updated Undo Edit to Ctrl + Shift + Y")
            record(Qt.Key_Z, "Control + Shift + Z")
            compare(findChild(rowNamed(screen, "Undo Edit"), "comboText").text, "Ctrl + Shift + Z")
            compare(screen.model.successMessage, "Updated Undo Edit to Ctrl + Shift + Z")
            compare(accessibility.heard(), ["Recording: Undo Edit", "Updated Undo Edit to Ctrl + Shift + Y",
                                            "Recording: Undo Edit", "Updated Undo Edit to Ctrl + Shift + Z"])
            verify(!hotkeyWorld.hotkeysPaused())
        }

        // A switch keeps the keyboard through the change it makes: the
        // rows are not made again. Each turn changes it once (a screen
        // reader hears one change), also when the save fails and it turns
        // back.
        function test_a_switch_keeps_the_keyboard_as_it_turns() {
            const screen = open()
            const toggle = findChild(rowNamed(screen, "Autofill"), "enabledSwitch")
            const turns = []
            toggle.checkedChanged.connect(() => turns.push(toggle.checked))
            toggle.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            settle()
            verify(!screen.model.rows.find(r => r.name === "Autofill").enabled)
            verify(toggle.activeFocus, "the switch kept the keyboard")
            verify(!toggle.checked)
            compare(turns, [false])
            keyClick(Qt.Key_Space)
            settle()
            verify(toggle.activeFocus)
            verify(toggle.checked)
            compare(turns, [false, true])
            hotkeyWorld.failSaves(true)
            keyClick(Qt.Key_Space)
            settle()
            verify(toggle.checked, "a failed change turns the switch back")
            compare(turns, [false, true, false, true])
            hotkeyWorld.failSaves(false)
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
                    + " to go back.")
            grabImage(hint).save(fixture.artifactsDir + "/placeholder_navigation_hint.png")
            // The link follows the sentence on its last line, and is a
            // link of its own: clicked, pressed over the bus, or by Enter
            // once Tab reaches it.
            const link = findChild(hint, "changeKeysLink")
            compare(link.text, "Change keys")
            compare(link.y, text.lastLineY)
            verify(link.x > 0 && link.x + link.width <= text.width, "the link is not on the last line: " + link.x)
            compare(accessibility.role(link), Accessible.Link)
            router.went = ""
            mouseClick(link)
            compare(router.went, "/settings/dareduziv")
            router.went = ""
            verify(accessibility.press(link))
            compare(router.went, "/settings/dareduziv")
            router.went = ""
            verify(link.activeFocusOnTab)
            link.forceActiveFocus(Qt.TabFocusReason)
            verify(accessibility.states(link).indexOf("focused") >= 0, "the focused link is not told focused")
            keyClick(Qt.Key_Return)
            compare(router.went, "/settings/dareduziv")
        }
    }
}
