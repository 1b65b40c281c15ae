import QtQuick
import QtQuick.Controls
import QtTest
import Ovelin.App
import Ovelin.Shell

// The voice-command dialog of the onboarding step and the bare splash frame
// rendered offscreen; the renders are kept as artefacts.
Item {
    id: stage
    width: 900
    height: 800

    Component {
        id: dialogComponent
        VoiceCommandsDialog {}
    }
    Component {
        id: openerComponent
        Rectangle { width: 40; height: 20; activeFocusOnTab: true }
    }
    Component {
        id: smallWindow
        Item { width: 400; height: 300 }
    }
    Component {
        id: frameComponent
        BareSplashFrame { width: 640; height: 480 }
    }

    TestCase {
        name: "VoiceCommandsDialog"
        when: windowShown

        function test_dialog_lists_the_catalogue_and_closes() {
            const dialog = createTemporaryObject(dialogComponent, stage)
            dialog.open()
            tryVerify(() => dialog.opened, 5000)
            verify(dialog.width <= 560)
            verify(dialog.height <= 600)
            compare(findChild(dialog.contentItem, "voiceCommandsDialogTitle").text, "Voice Commands")
            const barrier = findChild(dialog.parent.Overlay.overlay, "voiceCommandsBarrier")
            verify(barrier !== null && barrier.visible, "the window behind is dimmed")
            verify(Qt.colorEqual(barrier.color, Qt.rgba(0, 0, 0, 0.54)), "" + barrier.color)
            const sections = dialog.model.sections
            compare(sections.length, 5)
            for (const section of sections)
                verify(findChild(dialog.contentItem, "dialogSection_" + section.id) !== null, section.id)
            const first = findChild(dialog.contentItem, "dialogSection_" + sections[0].id)
            // One row per command: the phrase in quotes, 180 wide.
            const row = findChild(first, "dialogCommand_0")
            compare(findChild(row, "dialogPhrase").text, "\"" + sections[0].commands[0].phrase + "\"")
            compare(findChild(row, "dialogPhrase").width, 180)
            compare(findChild(row, "dialogDescription").text, sections[0].commands[0].description)
            // The popup sits in the window's overlay: the render is the
            // window's.
            waitForRendering(stage)
            grabImage(stage).save(fixture.artifactsDir + "/voice_commands_dialog.png")

            mouseClick(findChild(dialog.contentItem, "voiceCommandsDialogClose"))
            tryVerify(() => !dialog.visible, 5000)
        }

        // Named by its title, it takes the keyboard as it opens, from a
        // control that had it: Tab goes to its Close, whose Space closes it.
        function test_dialog_is_named_and_its_close_is_reached_by_tab() {
            const opener = createTemporaryObject(openerComponent, stage)
            const dialog = createTemporaryObject(dialogComponent, stage)
            opener.forceActiveFocus(Qt.TabFocusReason)
            dialog.open()
            tryVerify(() => dialog.opened, 5000)
            compare(accessibility.role(dialog.contentItem.parent), Accessible.Dialog)
            compare(accessibility.name(dialog.contentItem.parent), "Voice Commands")
            verify(!opener.activeFocus, "the opener kept the keyboard")
            const close = findChild(dialog.contentItem, "voiceCommandsDialogClose")
            keyClick(Qt.Key_Tab)
            verify(close.activeFocus, "Tab did not reach Close")
            keyClick(Qt.Key_Space)
            tryVerify(() => !dialog.visible, 5000)
        }

        function test_dialog_fits_a_small_window() {
            const small = createTemporaryObject(smallWindow, stage)
            const dialog = createTemporaryObject(dialogComponent, small)
            dialog.open()
            tryVerify(() => dialog.opened, 5000)
            verify(dialog.width <= 400)
            verify(dialog.height <= 300)
        }

        function test_bare_frame_has_no_status_line() {
            const frame = createTemporaryObject(frameComponent, stage)
            compare(frame.message, "")
            verify(findChild(frame, "logoBox") !== null)
            waitForRendering(frame)
            grabImage(frame).save(fixture.artifactsDir + "/bare_splash_frame.png")
        }
    }
}
