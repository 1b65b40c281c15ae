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
            id: fixedWidthComponent
            HomeDareduzivPanel {}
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

        // Each visual at a narrow and a wide width, rendered and kept as an
        // artefact: the height and the controls' arrangement by width.
        function test_rendered_arrangement_data() {
            const rows = []
            for (const width of [500, 900]) {
                for (const visual of [["idle", false], ["active", false], ["active", true]])
                    rows.push({ tag: width + " " + visual[0] + (visual[1] ? " degraded" : ""), width: width,
                                status: visual[0], reconnecting: visual[1] })
            }
            return rows
        }
        function test_rendered_arrangement(data) {
            const panel = createTemporaryObject(fixedWidthComponent, stage,
                                                { model: dareduzivPanel.newModel(), width: data.width })
            dareduzivPanel.showStatus(data.status, data.reconnecting)
            waitForRendering(panel)
            compare(panel.height, data.width < 600 ? 140 : 72)
            const rect = name => {
                const item = findChild(panel, name)
                const p = item.mapToItem(panel, 0, 0)
                return { x: p.x, y: p.y, right: p.x + item.width, bottom: p.y + item.height }
            }
            const play = rect("play_button"), status = rect("statusArea")
            const chips = [rect("hotkeyChip"), rect("modeChip"), rect("mic_selector")]
            verify(play.right <= status.x)
            for (let i = 0; i < 3; ++i) {
                verify(status.right <= chips[i].x, "chip " + i + " after the status area")
                verify(chips[i].y >= 0 && chips[i].bottom <= panel.height, "chip " + i + " inside")
            }
            for (let i = 1; i < 3; ++i) {
                if (data.width < 600) {
                    verify(chips[i].y >= chips[i - 1].bottom, "stacked")
                    compare(chips[i].right, chips[i - 1].right)
                } else {
                    verify(chips[i].x >= chips[i - 1].right, "in a row")
                    compare(chips[i].y + (chips[i].bottom - chips[i].y) / 2,
                            chips[i - 1].y + (chips[i - 1].bottom - chips[i - 1].y) / 2)
                }
            }
            grabImage(panel).save(fixture.artifactsDir + "/home_dareduziv_panel_" + data.tag.replace(/ /g, "_") + ".png")
        }

        // While dictating, the waveform is the level meter's sixteen white
        // bars in 155 x 40: they rise with the level, the middle ones most.
        function test_waveform_follows_the_level() {
            const panel = createTemporaryObject(fixedWidthComponent, stage,
                                                { model: dareduzivPanel.newModel(), width: 900 })
            dareduzivPanel.showLevel(1.0)
            const waveform = findChild(panel, "waveform")
            verify(waveform.visible)
            compare(waveform.width, 155)
            compare(waveform.height, 40)
            tryVerify(() => waveform.levels[8] > 0.6, 5000, "the middle bars rise with the level")
            verify(waveform.levels[0] < waveform.levels[8], "the outer bars rise less")
            waitForRendering(panel)
            const picture = grabImage(panel)
            picture.save(fixture.artifactsDir + "/home_dareduziv_panel_level.png")
            // The ninth bar's middle column, 80 to 85 px into the meter.
            const column = waveform.mapToItem(panel, 82, 0)
            let white = 0
            for (let y = 0; y < 40; ++y)
                white += Qt.colorEqual(picture.pixel(Math.round(column.x), Math.round(column.y) + y), "#FFFFFF") ? 1 : 0
            verify(white > 20, "the middle bar is drawn " + white + " px high")
        }

        // The status area says it is ready whatever made the dictation end
        // and whatever the engine does: the error strip says why a
        // dictation failed, the start-up page what the engine does.
        function test_status_text_data() {
            return [
                { tag: "no engine followed", engine: "", error: "" },
                { tag: "engine idle", engine: "idle", error: "" },
                { tag: "engine restarting", engine: "crashed", error: "" },
                { tag: "engine given up", engine: "stopped", error: "" },
                { tag: "engine running", engine: "running", error: "" },
                { tag: "dropped mid-dictation", engine: "crashed", error: "Engine disconnected" },
            ]
        }
        function test_status_text(data) {
            var panel = makePanel()
            if (data.engine !== "")
                dareduzivPanel.showEngineStatus(data.engine)
            if (data.error !== "")
                dareduzivPanel.showError(data.error)
            const text = findChild(panel, "readyText")
            verify(text.visible)
            compare(text.text, "Ready to dictate")
            verify(!Qt.colorEqual(text.color, "#BB1411"))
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
            // The loading page: the product's title, the text as its
            // message and the spinner.
            compare(findChild(screen, "loadingTitle").text, "Ovelin Dareduziv")
            if (data.shown)
                compare(findChild(screen, "loadingMessage").text, data.text)
            verify(findChild(screen, "loadingSpinnerRing") !== null)
        }
    }
}
