import QtQuick
import QtTest
import Ovelin.App

// The home dictation panel and the engine start-up page over their view
// model, fed states by the "dareduzivPanel" fixture.
Item {
    id: stage

    width: 900
    height: 600

    TestCase {
        name: "DareduzivScreens"
        when: windowShown

        Component {
            id: panelComponent
            HomeDareduzivPanel { width: stage.width }
        }
        Component {
            id: startupComponent
            EngineStartupScreen { anchors.fill: parent }
        }

        function makePanel() {
            var panel = createTemporaryObject(panelComponent, stage, { model: dareduzivPanel.newModel() })
            verify(panel !== null)
            return panel
        }

        function test_visual_and_listening_data() {
            return [
                { tag: "idle", status: "idle", reconnecting: false, visual: "ready", listening: false, shown: "readyText" },
                { tag: "connecting", status: "connecting", reconnecting: false, visual: "waveform", listening: true, shown: "waveform" },
                { tag: "active", status: "active", reconnecting: false, visual: "waveform", listening: true, shown: "waveform" },
                { tag: "active, upstream reconnecting", status: "active", reconnecting: true, visual: "degraded", listening: true, shown: "degraded" },
                { tag: "stopping", status: "stopping", reconnecting: false, visual: "ready", listening: false, shown: "readyText" },
            ]
        }
        function test_visual_and_listening(data) {
            var panel = makePanel()
            dareduzivPanel.showStatus(data.status, data.reconnecting)
            compare(panel.visual, data.visual)
            compare(panel.listening, data.listening)
            for (const name of ["readyText", "waveform", "degraded"])
                compare(findChild(panel, name).visible, name === data.shown, name)
            compare(findChild(panel, "modeChip").onAccent, data.listening)
            verify(findChild(panel, "play_button") !== null)
            verify(findChild(panel, "mic_selector") !== null)
        }

        function test_layout_follows_the_width() {
            var panel = makePanel()
            compare(panel.implicitHeight, 72)
            panel.width = 599
            compare(panel.implicitHeight, 140)
            panel.width = 600
            compare(panel.implicitHeight, 72)
        }

        function test_startup_text_data() {
            return [
                { tag: "idle", status: "idle", shown: true, text: "Starting dictation engine…" },
                { tag: "starting", status: "starting", shown: true, text: "Starting dictation engine…" },
                { tag: "crashed", status: "crashed", shown: true, text: "Restarting dictation engine…" },
                { tag: "running", status: "running", shown: false, text: "" },
                { tag: "stopped", status: "stopped", shown: false, text: "" },
                { tag: "notFound", status: "notFound", shown: false, text: "" },
            ]
        }
        function test_startup_text(data) {
            var screen = createTemporaryObject(startupComponent, stage, { model: dareduzivPanel.newModel() })
            dareduzivPanel.showEngineStatus(data.status)
            compare(screen.visible, data.shown)
            compare(findChild(screen, "startupText").text, data.text)
        }
    }
}
