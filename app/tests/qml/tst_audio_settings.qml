import QtQuick
import QtTest
import Ovelin.App
import Ovelin.Shell

// The microphone screens rendered offscreen over the audio services on a
// scripted recorder and a fake clock: the Audio Settings page (list, the
// level test, the permission card, the error banner, no devices) and the
// chip's panel (the phone streaming, a switch in progress, empty, keys and
// the level test while it is open). The renders are kept as artefacts.
Item {
    id: stage
    width: 900
    height: 1000

    readonly property var builtIn: ["alsa:builtin", "Built-in Mic"]
    readonly property var usb: ["alsa:usb", "USB Mic"]

    TestCase {
        name: "AudioSettingsScreens"
        when: windowShown

        Component {
            id: screenComponent
            AudioSettingsScreen {}
        }
        Component {
            id: panelComponent
            MicrophoneMenu {}
        }
        Component {
            id: appComponent
            MainApp {}
        }

        function save(item, name) {
            waitForRendering(item)
            grabImage(item).save(fixture.artifactsDir + "/" + name + ".png")
        }
        function openScreen(devices, saved, permission) {
            audioWorld.newWorld(devices, saved, permission)
            const screen = createTemporaryObject(screenComponent, stage,
                                                 {model: audioWorld.screenModel(), width: 900, height: 1000})
            verify(screen !== null)
            tryVerify(() => audioWorld.settled() && !audioWorld.screenModel().isLoading, 5000)
            waitForRendering(screen)
            return screen
        }
        function openPanel(picker) {
            const panel = createTemporaryObject(panelComponent, stage, {picker: picker, width: 280})
            verify(panel !== null)
            waitForRendering(panel)
            return panel
        }
        function shown(root, name) {
            const item = findChild(root, name)
            return item !== null && item.visible
        }
        // The panel's rows, in order.
        function rowsOf(panel) {
            const out = []
            const walk = item => {
                if (item.deviceId !== undefined && item.visible)
                    out.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(panel)
            return out
        }
        function levelAt(dbfs) {
            audioWorld.setAmplitude(dbfs)
            audioWorld.advance(100)
        }

        function test_list() {
            const screen = openScreen([builtIn, usb], "alsa:usb", true)
            compare(findChild(screen, "screenHeading").text, "Audio Settings")
            verify(!shown(screen, "errorBanner"))
            verify(!shown(screen, "permissionCard"))
            const dropdown = findChild(screen, "microphoneDropdown")
            verify(dropdown.visible)
            compare(dropdown.model.selectedLabel, "USB Mic")
            compare(findChild(screen, "testHint").text, "Click \"Start Test\" to begin")
            compare(findChild(screen, "testButton").label, "Start Test")
            verify(findChild(screen, "testButton").buttonEnabled)
            save(screen, "audio_settings_list")

            // A choice on the page is saved; the menu follows it.
            dropdown.changeHandler(0)
            tryVerify(() => audioWorld.savedId() === "alsa:builtin", 5000)
            compare(audioWorld.screenModel().selectedIndex, 0)
        }

        function test_level_test() {
            const screen = openScreen([builtIn, usb], "alsa:usb", true)
            mouseClick(findChild(screen, "testButton"))
            tryVerify(() => audioWorld.streaming(), 5000)
            compare(audioWorld.streamingDevice(), "alsa:usb")
            compare(findChild(screen, "testButton").label, "Stop Test")
            compare(findChild(screen, "testHint").text, "Speak into your microphone...")
            verify(!findChild(screen, "microphoneDropdown").enabled)
            verify(!findChild(screen, "refreshButton").buttonEnabled)
            const fill = findChild(screen, "levelFill")
            // Exactly 0.5 is green, exactly 0.8 blue, above it red.
            const rows = [[-30, 0.5, "#479E4C"], [-12, 0.8, "#1132EE"], [-6, 0.9, "#BB1411"]]
            for (const [dbfs, level, colour] of rows) {
                levelAt(dbfs)
                tryVerify(() => Math.abs(audioWorld.screenModel().level - level) < 1e-9, 5000)
                verify(Qt.colorEqual(fill.color, colour), "level " + level + ": " + fill.color)
            }
            save(screen, "audio_settings_testing")
            mouseClick(findChild(screen, "testButton"))
            tryVerify(() => !audioWorld.streaming(), 5000)
            compare(audioWorld.screenModel().level, 0)
            verify(findChild(screen, "microphoneDropdown").enabled)
        }

        function test_stream_error_and_the_banner() {
            const screen = openScreen([builtIn, usb], "alsa:usb", true)
            mouseClick(findChild(screen, "testButton"))
            tryVerify(() => audioWorld.streaming(), 5000)
            audioWorld.failStream("device busy")
            tryVerify(() => shown(screen, "errorBanner"), 5000)
            compare(findChild(screen, "errorText").text, "Audio stream error: device busy")
            compare(findChild(screen, "testButton").label, "Start Test")
            save(screen, "audio_settings_error")
            mouseClick(findChild(screen, "closeError"))
            tryVerify(() => !shown(screen, "errorBanner"), 5000)
        }

        function test_unplugged_saved_device_falls_back() {
            const screen = openScreen([builtIn], "alsa:usb", true)
            verify(shown(screen, "errorBanner"))
            compare(findChild(screen, "errorText").text,
                    "Previously selected microphone is not connected. Using fallback.")
            compare(findChild(screen, "microphoneDropdown").model.selectedLabel, "Built-in Mic")
            compare(audioWorld.savedId(), "alsa:usb")
        }

        function test_device_gone_before_the_test() {
            const screen = openScreen([builtIn, usb], "alsa:usb", true)
            audioWorld.setDevices([builtIn])
            mouseClick(findChild(screen, "testButton"))
            // The start says so and refreshes; the refreshed list falls back.
            tryVerify(() => audioWorld.settled() && !audioWorld.screenModel().isLoading, 5000)
            verify(!audioWorld.streaming())
            compare(findChild(screen, "microphoneDropdown").model.selectedLabel, "Built-in Mic")
            compare(findChild(screen, "errorText").text,
                    "Previously selected microphone is not connected. Using fallback.")
        }

        function test_permission_card() {
            const screen = openScreen([builtIn], "", false)
            verify(shown(screen, "permissionCard"))
            verify(!shown(screen, "microphoneSection"))
            verify(!shown(screen, "testSection"))
            verify(!shown(screen, "refreshButton"))
            compare(findChild(screen, "errorText").text,
                    "Microphone permission denied. Please grant access in system settings.")
            save(screen, "audio_settings_permission")
        }

        function test_no_devices() {
            const screen = openScreen([], "", true)
            verify(shown(screen, "noMicrophones"))
            verify(!shown(screen, "microphoneDropdown"))
            verify(!findChild(screen, "testButton").buttonEnabled)
        }

        function test_panel_with_the_phone_streaming() {
            audioWorld.newWorld([builtIn, usb], "alsa:usb", true)
            audioWorld.initialize()
            audioWorld.setPhone(true, true, true)
            const picker = audioWorld.picker()
            compare(picker.chipLabel, "Mobile Remote")
            const panel = openPanel(picker)
            compare(findChild(panel, "statusText").text, "Phone Microphone")
            const rows = rowsOf(panel)
            compare(rows.map(r => r.deviceName), ["Mobile Remote", "Built-in Mic", "USB Mic"])
            verify(rows[0].selected)
            compare(findChild(rows[0], "phoneState").text, "Streaming")
            verify(!rows[1].selected && !rows[2].selected, "no device is chosen while the phone is in use")
            tryVerify(() => rows[0].activeFocus, 5000)
            save(panel, "microphone_picker_phone")

            // A device chosen while the phone is preferred clears the phone's
            // preference first, then switches.
            keyClick(Qt.Key_Down)
            verify(rows[1].activeFocus)
            keyClick(Qt.Key_Return)
            tryVerify(() => audioWorld.savedId() === "alsa:builtin", 5000)
            verify(!audioWorld.phonePreferred())
            compare(findChild(panel, "statusText").text, "Listening...")
            tryVerify(() => audioWorld.streamingDevice() === "alsa:builtin", 5000)
            // The phone again.
            rowsOf(panel)[0].forceActiveFocus()
            keyClick(Qt.Key_Space)
            verify(audioWorld.phonePreferred())
        }

        function test_panel_runs_the_test_while_open_and_keys_wrap() {
            audioWorld.newWorld([builtIn, usb], "alsa:usb", true)
            audioWorld.initialize()
            const picker = audioWorld.picker()
            compare(picker.chipLabel, "USB Mic")
            const panel = openPanel(picker)
            tryVerify(() => audioWorld.streamingDevice() === "alsa:usb", 5000)
            compare(findChild(panel, "statusText").text, "Listening...")
            const rows = rowsOf(panel)
            tryVerify(() => rows[1].activeFocus, 5000)
            // The bar's three stops are the theme's success colour, the
            // middle one the warning colour above 0.9 and the last one the
            // error colour above 0.95.
            const stops = findChild(panel, "levelFill").gradient.stops
            const colours = () => [stops[0].color, stops[1].color, stops[2].color]
            levelAt(-30)
            tryVerify(() => Math.abs(picker.level - 0.5) < 1e-9, 5000)
            verify(colours().every(c => Qt.colorEqual(c, "#479E4C")), "at 0.5: " + colours())
            levelAt(-1)
            tryVerify(() => picker.level > 0.95, 5000)
            verify(Qt.colorEqual(stops[0].color, "#479E4C"), stops[0].color)
            verify(Qt.colorEqual(stops[1].color, "#CC7A00"), stops[1].color)
            verify(Qt.colorEqual(stops[2].color, "#BB1411"), stops[2].color)
            const refresh = findChild(panel, "refreshDevices")
            keyClick(Qt.Key_Down)
            verify(refresh.activeFocus)
            keyClick(Qt.Key_Down)
            verify(rows[0].activeFocus, "Down wraps to the first row")
            keyClick(Qt.Key_Up)
            verify(refresh.activeFocus, "Up wraps to the footer")
            levelAt(-1)
            tryVerify(() => picker.level > 0.95, 5000)
            compare(picker.levelMiddleTone, "warning")
            compare(picker.levelLastTone, "error")
            panel.destroy()
            tryVerify(() => !audioWorld.streaming(), 5000)
        }

        function test_panel_while_switching() {
            const picker = audioWorld.switchingPicker([builtIn, usb], "alsa:builtin", "alsa:usb")
            const panel = openPanel(picker)
            compare(findChild(panel, "statusText").text, "Switching...")
            compare(findChild(panel, "levelFill").width, 0)
            const rows = rowsOf(panel)
            verify(rows.every(r => !r.boxEnabled), "every row is disabled while switching")
            verify(rows[1].switching)
            verify(!findChild(panel, "refreshDevices").boxEnabled)
            save(panel, "microphone_picker_switching")
        }

        function test_the_route_shows_the_page_and_back_returns_home() {
            audioWorld.newWorld([builtIn, usb], "alsa:usb", true)
            const shell = fixture.newShell(true)
            fixture.giveShellAudioSettings(audioWorld.screenModel())
            const app = createTemporaryObject(appComponent, stage, {shell: shell, width: 1280, height: 720})
            shell.router.goTo("/audio")
            tryVerify(() => findChild(app, "audioSettingsScreen") !== null
                            && findChild(app, "audioSettingsScreen").visible, 5000)
            const screen = findChild(app, "audioSettingsScreen")
            tryVerify(() => !audioWorld.screenModel().isLoading, 5000)
            compare(findChild(screen, "microphoneDropdown").model.selectedLabel, "USB Mic")
            mouseClick(findChild(screen, "audioBack"))
            compare(shell.router.locationPath, "/")
            tryVerify(() => findChild(app, "audioSettingsScreen") === null, 5000)
            fixture.giveShellAudioSettings(null)
        }

        function test_panel_empty() {
            audioWorld.newWorld([], "", true)
            audioWorld.initialize()
            const picker = audioWorld.picker()
            compare(picker.chipLabel, "No microphone")
            const panel = openPanel(picker)
            verify(shown(panel, "noMicrophones"))
            compare(rowsOf(panel).length, 0)
            compare(findChild(panel, "statusText").text, "Microphone")
            verify(!audioWorld.streaming(), "no test without a selected device")
            // No device to go to: "Refresh devices" takes the keyboard.
            const refresh = findChild(panel, "refreshDevices")
            tryVerify(() => refresh.activeFocus, 5000, "nothing named has the keyboard")
            save(panel, "microphone_picker_empty")
        }
    }
}
