import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Ovelin.App
import Ovelin.Shell

// The overlay's screen over its state, fed as the desktop program feeds it
// (the real control handler) on a fake clock: the pill in each of its
// views, the cards, the outage badge and notice, the level meter, the
// window drag, the opacity and the extent the window is told about.
// Pictures at ratio 1 and 2 go to the build's artefacts as overlay_*.png.
Item {
    id: stage

    width: 420
    height: 360

    Component {
        id: screenComponent
        OverlayScreen {
            width: 420
            height: 360
        }
    }
    Component {
        id: engineAppComponent
        OverlayEngineApp {
            width: 420
            height: 360
        }
    }
    Component {
        id: errorComponent
        OverlayErrorScreen {
            width: 300
            height: 120
            description: "Type Pill unavailable"
        }
    }

    TestCase {
        id: testCase

        name: "OverlayScreen"
        when: windowShown

        function findNamed(item, name) {
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name)
                if (found !== null)
                    return found
            }
            return null
        }
        function shownScreen() {
            const model = overlayWorld.newScreen()
            const screen = createTemporaryObject(screenComponent, stage, { "model": model })
            verify(screen !== null)
            return screen
        }
        // A picture at the ratio: the screen drawn at ratio times its size,
        // once its animations have ended.
        function savePicture(item, name, ratio) {
            if (item.settled !== undefined)
                tryVerify(() => item.settled, 5000, "the screen's animations end")
            var saved = false
            item.grabToImage(result => {
                saved = result.saveToFile(fixture.artifactsDir + "/overlay_" + name + "_x" + ratio + ".png")
            }, Qt.size(item.width * ratio, item.height * ratio))
            tryVerify(() => saved, 5000, "the picture " + name + " is saved")
        }
        function insetsOf(screen, ratio) {
            const boxes = screen.measuredBoxes()
            var left = 1e9, top = 1e9, right = -1e9, bottom = -1e9
            for (var i = 0; i < boxes.length; ++i) {
                const b = boxes[i]
                if (!b.laidOut)
                    continue
                left = Math.min(left, b.x)
                top = Math.min(top, b.y)
                right = Math.max(right, b.x + b.width)
                bottom = Math.max(bottom, b.y + b.height)
            }
            return { "left": Math.round(left * ratio), "top": Math.round(top * ratio),
                     "right": Math.round((screen.width - right) * ratio),
                     "bottom": Math.round((screen.height - bottom) * ratio) }
        }
        function sameInsets(a, b) {
            return a.left === b.left && a.top === b.top && a.right === b.right && a.bottom === b.bottom
        }
        // The window's last shape, in physical pixels, covers every item
        // that shows (its corners, a pixel in).
        function lastShape() {
            const shapes = requestsNamed("setOverlayShape")
            return shapes.length === 0 ? []
                                       : JSON.parse(shapes[shapes.length - 1].slice("setOverlayShape ".length)).boxes
        }
        function inShape(boxes, x, y) {
            return boxes.some(b => x >= b.left && x < b.left + b.width && y >= b.top && y < b.top + b.height)
        }
        function shapeHas(boxes, screen, item, ratio) {
            const at = item.mapToItem(screen, 0, 0)
            const corners = [[at.x + 1, at.y + 1], [at.x + item.width - 1, at.y + 1],
                             [at.x + 1, at.y + item.height - 1], [at.x + item.width - 1, at.y + item.height - 1]]
            return corners.every(c => inShape(boxes, c[0] * ratio, c[1] * ratio))
        }
        function shapeCovers(screen, ratio) {
            const boxes = lastShape()
            if (boxes.length === 0)
                return false
            // A message card's face: the gap below it is not drawn.
            const shown = [screen.pill, screen.rateNudge, screen.ratingForm, screen.learnNotice,
                            screen.errorCard.visible ? screen.errorCard.face : null,
                            screen.warningCard.visible ? screen.warningCard.face : null, screen.transcriptCard]
            for (const item of shown) {
                if (item === null || !item.visible || item.width <= 0 || item.height <= 0)
                    continue
                if (!shapeHas(boxes, screen, item, ratio))
                    return false
            }
            // Beside the pill, at its height, is not the window's.
            const pillAt = screen.pill.mapToItem(screen, 0, 0)
            return !inShape(boxes, (pillAt.x - 20) * ratio, (pillAt.y + 18) * ratio)
        }
        function requestsNamed(method) {
            return overlayWorld.requests().filter(line => line.startsWith(method + " "))
        }

        // What each state shows, at both ratios; the window is told the
        // extent of what shows, in physical pixels.
        function test_views_data() {
            const recording = [["setRecordingState", { "recording": true }]]
            const processing = flow => [["setProcessingState", { "processing": true }],
                                        ["setFlowState", { "flowState": flow, "headerLabel": "Flow" }]]
            var rows = []
            const states = [
                { tag: "idle", calls: [], pill: "pillIdle" },
                { tag: "recording", calls: recording, pill: "pillRecording" },
                { tag: "processing", calls: processing("processing"), pill: "pillProcessing", text: "Processing\u2026" },
                { tag: "processing_complete", calls: processing("complete"), pill: "pillProcessing", text: "Done" },
                { tag: "processing_error", calls: processing("error"), pill: "pillProcessing", text: "Edit failed" },
                { tag: "processing_labelled",
                  calls: [["setProcessingState", { "processing": true, "label": "Formatting" }]],
                  pill: "pillProcessing", text: "Formatting" },
                { tag: "transferring",
                  calls: recording.concat([["setScratchpadTransferring", { "active": true }]]), pill: "pillTransferring" },
                { tag: "outage",
                  calls: [["setOutage", { "message": "Speech recognition is degraded.", "isSevere": true,
                                          "hasStatusPage": true }]], pill: "pillIdle", badge: true },
                { tag: "error_and_warning",
                  calls: [["setErrorMessage", { "message": "Microphone unavailable." }],
                          ["setWarningMessage", { "message": "The field could not be read." }]],
                  pill: "pillIdle", error: "Microphone unavailable.", warning: "The field could not be read." },
                { tag: "transcript_selection",
                  calls: recording.concat([["setFlowState", { "flowState": "recording", "headerLabel": "Flow" }],
                                           ["updateTranscript", { "text": "Patient reports chest pain since Monday.",
                                                                  "selectionStart": 8, "selectionEnd": 15 }]]),
                  pill: "pillRecording", card: true },
                { tag: "transcript_macro_ranges",
                  calls: recording.concat([["setFlowState", { "flowState": "recording", "headerLabel": "Plan" }],
                                           ["updateTranscript", { "text": "Follow up in two weeks with labs.",
                                                                  "macroRanges": [{ "start": 13, "end": 22 },
                                                                                  { "start": 28, "end": 32 }] }]]),
                  pill: "pillRecording", card: true },
                { tag: "learn_notice",
                  calls: [["setLearnNotice", { "message": "Learnt \"metoprolol\" into your dictionary", "durationMs": 8000 }]],
                  pill: "pillIdle", learn: true },
                { tag: "nudge", calls: [["setRateNudge", { "sessionId": "s1" }]], pill: "pillIdle", nudge: true },
                { tag: "rating_form", calls: [["setRateNudge", { "sessionId": "s1" }]], act: screen => screen.model.rate("negative"),
                  pill: "pillIdle", form: true }
            ]
            for (var i = 0; i < states.length; ++i) {
                for (const ratio of [1, 2]) {
                    var row = Object.assign({}, states[i])
                    row.tag = states[i].tag + "_x" + ratio
                    row.name = states[i].tag
                    row.ratio = ratio
                    rows.push(row)
                }
            }
            return rows
        }
        function test_views(data) {
            const screen = shownScreen()
            screen.dpr = data.ratio
            for (const [method, args] of data.calls)
                overlayWorld.call(method, args)
            if (data.act !== undefined)
                data.act(screen)
            const views = ["pillIdle", "pillRecording", "pillProcessing", "pillTransferring"]
            for (const view of views)
                compare(findNamed(screen.pill, view).visible, view === data.pill, view)
            if (data.text !== undefined)
                compare(findNamed(screen.pill, "processingText").text, data.text)
            compare(findNamed(screen.pill, "outageBadge").visible, data.badge === true)
            compare(screen.errorCard.visible, data.error !== undefined)
            compare(screen.warningCard.visible, data.warning !== undefined)
            if (data.error !== undefined)
                compare(findNamed(screen.errorCard, "messageText").text, data.error)
            if (data.warning !== undefined)
                compare(findNamed(screen.warningCard, "messageText").text, data.warning)
            compare(screen.transcriptCard.visible, data.card === true)
            compare(screen.learnNotice !== null && screen.learnNotice.width > 0, data.learn === true)
            compare(screen.rateNudge !== null && screen.rateNudge.visible, data.nudge === true)
            compare(screen.ratingForm !== null && screen.ratingForm.visible, data.form === true)
            // The pill: 180 x 36, centred, 16 px above the bottom.
            const at = screen.pill.mapToItem(screen, 0, 0)
            compare(screen.pill.width, 180)
            compare(screen.pill.height, 36)
            fuzzyCompare(at.x + 90, screen.width / 2, 0.5)
            fuzzyCompare(at.y + 36, screen.height - 16, 0.5)
            tryVerify(() => screen.settled, 5000, "the screen's animations end")
            tryVerify(() => sameInsets(overlayWorld.insets(), insetsOf(screen, data.ratio)), 5000,
                      "insets " + JSON.stringify(overlayWorld.insets()) + " are " + JSON.stringify(insetsOf(screen, data.ratio))
                      + " of " + JSON.stringify(screen.measuredBoxes()))
            tryVerify(() => shapeCovers(screen, data.ratio), 5000,
                      "the window's shape covers what shows: " + requestsNamed("setOverlayShape").slice(-1))
            savePicture(screen, data.name, data.ratio)
        }

        // Transferring wins over recording, recording over processing.
        function test_the_first_matching_view_wins() {
            const screen = shownScreen()
            overlayWorld.call("setProcessingState", { "processing": true })
            overlayWorld.call("setRecordingState", { "recording": true })
            verify(findNamed(screen.pill, "pillRecording").visible)
            overlayWorld.call("setScratchpadTransferring", { "active": true })
            verify(findNamed(screen.pill, "pillTransferring").visible)
            verify(!findNamed(screen.pill, "pillRecording").visible)
        }

        // The transcript card's runs: the selection (in UTF-16 units at
        // this edge) wins over the macro ranges; overlapping ranges mark
        // only the first.
        function test_transcript_runs() {
            const screen = shownScreen()
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Flow" })
            overlayWorld.call("updateTranscript", { "text": "a\ud83d\ude00bc de", "selectionStart": 1, "selectionEnd": 2 })
            compare(screen.model.selectionStart, 1)
            compare(screen.model.selectionEnd, 3)
            compare(screen.transcriptCard.runs.map(r => r.style + ":" + r.text),
                    ["plain:a", "selection:\ud83d\ude00", "plain:bc de"])
            overlayWorld.call("updateTranscript", { "text": "0123456789abcdef", "selectionStart": 5, "selectionEnd": 5,
                                                    "macroRanges": [{ "start": 2, "end": 8 }, { "start": 5, "end": 12 }] })
            compare(screen.transcriptCard.runs.map(r => r.style + ":" + r.text),
                    ["plain:01", "macro:234567", "plain:89abcdef"])
            verify(findNamed(screen.transcriptCard, "cardBody").text.indexOf("<b>234567</b>") >= 0)
            compare(findNamed(screen.transcriptCard, "cardTitle").text, "Flow")
            overlayWorld.call("setFlowState", { "flowState": "error", "headerLabel": "Flow" })
            verify(!screen.transcriptCard.visible)
        }

        // A second flow processing over the pad: the card's border is the
        // gradient ring turning with the screen's clock; once complete it
        // is the success border again.
        function test_a_processing_card_is_ringed_by_the_turning_gradient() {
            const screen = shownScreen()
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Scratchpad" })
            overlayWorld.call("setFlowState", { "flowState": "processing", "headerLabel": "Fill" })
            const card = screen.secondFlowCard
            tryVerify(() => card.visible, 5000, "the second flow's card shows")
            const ring = findNamed(card, "cardBorderRing")
            verify(ring.visible)
            compare(card.border.width, 0)
            compare(ring.width, card.width)
            compare(ring.height, card.height)
            tryVerify(() => ring.angle > 0, 5000, "the ring turns")
            overlayWorld.call("setFlowState", { "flowState": "complete", "headerLabel": "Fill" })
            verify(!ring.visible)
            compare(card.border.width, 1.8)
        }

        // The card follows the caret at the end, and brings a selection
        // in the middle of a long transcript to the middle.
        function test_transcript_scroll_follows_the_selection() {
            const screen = shownScreen()
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Flow" })
            var text = ""
            for (var i = 0; i < 40; ++i)
                text += "Line " + i + " of the dictated note.\n"
            overlayWorld.call("updateTranscript", { "text": text, "selectionStart": text.length, "selectionEnd": text.length })
            const flick = screen.transcriptCard.flick
            tryVerify(() => flick.contentHeight > flick.height * 3, 5000)
            const extent = flick.contentHeight - flick.height
            tryVerify(() => Math.abs(flick.contentY - extent) < 1, 5000, "at the end: " + flick.contentY)
            const middle = Math.floor(text.length / 2)
            overlayWorld.call("updateTranscript", { "text": text, "selectionStart": middle, "selectionEnd": middle + 4 })
            const expected = (extent + flick.height) * (middle / text.length) - flick.height / 2
            tryVerify(() => Math.abs(flick.contentY - expected) < 1, 5000, flick.contentY + " is " + expected)
        }

        // The pill's controls send their requests; a failure is one line.
        function test_start_and_stop() {
            const screen = shownScreen()
            mouseClick(findNamed(screen.pill, "pillStart"))
            compare(requestsNamed("startDareduziv"), ["startDareduziv null"])
            overlayWorld.failRequests(true)
            mouseClick(findNamed(screen.pill, "pillStart"))
            tryVerify(() => overlayWorld.logLines().indexOf(
                          "[Lumora] startDareduziv failed: [OverlayStateService] Failed to request start: refused: the test refuses it") >= 0,
                      5000)
            overlayWorld.failRequests(false)
            overlayWorld.call("setRecordingState", { "recording": true })
            const stops = findNamed(screen.pill, "pillRecording")
            mouseClick(findNamed(stops, "pillStop"))
            compare(requestsNamed("stopDareduziv").length, 1)
            // Drawn transparent in the completed view, it still stops.
            overlayWorld.call("setRecordingState", { "recording": false })
            overlayWorld.call("setProcessingState", { "processing": true })
            overlayWorld.call("setFlowState", { "flowState": "complete", "headerLabel": "Flow" })
            const square = findNamed(findNamed(screen.pill, "pillProcessing"), "pillStop")
            compare(square.opacity, 0)
            mouseClick(square)
            compare(requestsNamed("stopDareduziv").length, 2)
        }

        // What a screen reader meets on the screen: the pill's buttons, the
        // lines read as alerts, the notices' links and buttons, each pressed
        // as a click presses it.
        function test_the_pills_buttons_lines_and_notices_through_the_accessibility_layer() {
            const screen = shownScreen()
            const start = findNamed(screen.pill, "pillStart")
            compare(accessibility.name(start), "Start dictation")
            compare(accessibility.role(start), Accessible.Button)
            verify(accessibility.press(start))
            compare(requestsNamed("startDareduziv"), ["startDareduziv null"])
            overlayWorld.call("setRecordingState", { "recording": true })
            // While recording the pill also says so, as its other views'
            // texts say what they are.
            const status = findNamed(screen.pill, "pillRecordingIcon")
            compare(accessibility.role(status), Accessible.StaticText)
            compare(accessibility.name(status), "Recording")
            verify(accessibility.states(status).indexOf("invisible") < 0)
            const stop = findNamed(findNamed(screen.pill, "pillRecording"), "pillStop")
            compare(accessibility.name(stop), "Stop dictation")
            verify(accessibility.press(stop))
            compare(requestsNamed("stopDareduziv").length, 1)

            overlayWorld.call("setErrorMessage", { "message": "Please log in again." })
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Scratchpad" })
            overlayWorld.call("setWarningMessage", { "message": "Formatting is off." })
            for (const line of [{ card: screen.errorCard, text: "Please log in again.", role: Accessible.AlertMessage },
                                { card: screen.warningCard, text: "Formatting is off.", role: Accessible.AlertMessage }]) {
                compare(accessibility.name(line.card.face), line.text)
                compare(accessibility.role(line.card.face), line.role)
            }

            overlayWorld.call("setOutage", { "message": "Dictation is degraded.", "isSevere": false, "hasStatusPage": true })
            mouseMove(screen.pill, 90, 18)
            tryVerify(() => screen.outageNotice.visible, 5000)
            const link = findNamed(screen.outageNotice, "outage-status-page")
            compare(accessibility.role(link), Accessible.Link)
            compare(accessibility.name(link), "View status page")
            verify(accessibility.press(link))
            compare(requestsNamed("openOutageStatusPage").length, 1)

            overlayWorld.call("setLearnNotice", { "message": "Learnt \"metoprolol\"", "durationMs": 3000 })
            tryVerify(() => screen.learnNotice !== null, 5000)
            const undo = findNamed(screen.learnNotice, "learnUndo")
            compare(accessibility.name(undo), "Undo")
            verify(accessibility.press(undo))
            compare(requestsNamed("undoPassiveLearn"), ["undoPassiveLearn null"])

            overlayWorld.call("setRateNudge", { "sessionId": "s1" })
            tryVerify(() => screen.rateNudge !== null, 5000)
            const good = findNamed(screen.rateNudge, "rateGood")
            compare(accessibility.name(good), "Good")
            // The thumbs are drawn in outline.
            compare(findNamed(screen.rateNudge, "rateGoodIcon").text, "\ue9f3")
            compare(findNamed(screen.rateNudge, "rateNeedsWorkIcon").text, "\ue9f2")
            verify(accessibility.press(good))
            compare(requestsNamed("rateDareduziv"), ["rateDareduziv {\"sessionId\": \"s1\", \"sentiment\": \"positive\"}"])
        }

        // A press that moves 4 px drags nothing; at 5 px exactly one drag
        // starts, and only one per press; a button's press never drags.
        function test_window_drag() {
            const screen = shownScreen()
            const pill = screen.pill
            mousePress(pill, 10, 18)
            mouseMove(pill, 14, 18, -1, Qt.LeftButton)
            compare(requestsNamed("startDrag"), [])
            mouseMove(pill, 13, 22, -1, Qt.LeftButton)
            mouseMove(pill, 40, 22, -1, Qt.LeftButton)
            mouseRelease(pill, 40, 22)
            compare(requestsNamed("startDrag"), ["startDrag {\"view\": \"pill\"}"])
            const start = findNamed(pill, "pillStart")
            mousePress(start, 11, 11)
            mouseMove(start, 40, 11, -1, Qt.LeftButton)
            mouseRelease(start, 40, 11)
            compare(requestsNamed("startDrag").length, 1)
        }

        // Full amplitude raises the middle bars most; silence brings them
        // back to rest. A screen reader reads the meter as the microphone's
        // level, in percent.
        function test_level_meter() {
            const screen = shownScreen()
            overlayWorld.call("setRecordingState", { "recording": true })
            const meter = findNamed(screen.pill, "levelMeter")
            compare(accessibility.role(meter), Accessible.ProgressBar)
            compare(accessibility.name(meter), "Microphone level")
            overlayWorld.call("updateAmplitude", { "amplitude": 0.5 })
            tryCompare(meter, "accessibleValue", 50)
            overlayWorld.call("updateAmplitude", { "amplitude": 1.0 })
            tryCompare(meter, "accessibleValue", 100)
            tryVerify(() => !screen.model.levelClockRunning, 5000, "the meter's clock ends")
            const levels = Array.from(screen.model.levels)
            verify(levels[5] > levels[0] && levels[10] > levels[0], JSON.stringify(levels))
            verify(levels[5] > 0.2)
            overlayWorld.call("updateAmplitude", { "amplitude": 0.0 })
            compare(meter.accessibleValue, 0)
            tryVerify(() => !screen.model.levelClockRunning, 5000)
            verify(screen.model.levels.every(level => Math.abs(level - 0.2) < Math.abs(levels[5] - 0.2)))
            const bars = []
            for (var i = 0; i < meter.children.length; ++i) {
                const bar = findNamed(meter.children[i], "levelBar")
                if (bar !== null)
                    bars.push(bar)
            }
            compare(bars.length, 11)
            tryVerify(() => bars.every((bar, i) => Math.abs(bar.height - screen.model.levels[i] * 18) < 0.01), 5000)
        }

        // The notice shows over the pill while the pointer is on the pill
        // area; the border and badge stay while the outage is set.
        function test_outage_notice() {
            const screen = shownScreen()
            overlayWorld.call("setOutage", { "message": "Dictation is degraded.", "isSevere": false, "hasStatusPage": true })
            compare(screen.pill.border.width, 2)
            verify(!screen.outageNotice.visible)
            mouseMove(screen.pill, 90, 18)
            tryVerify(() => screen.outageNotice.visible, 5000)
            compare(findNamed(screen.outageNotice, "outageMessage").text, "Dictation is degraded.")
            // One row: the notice's sign, the message, the outlined button.
            const sign = findNamed(screen.outageNotice, "outageNoticeIcon")
            compare(sign.text, "\uf083")
            compare(sign.font.pixelSize, 14)
            compare(sign.color, screen.outageNotice.noticeColour)
            const button = findNamed(screen.outageNotice, "outage-status-page")
            compare(button.radius, 6)
            compare(button.border.width, 1)
            compare(findNamed(button, "outageStatusIcon").text, "\ue88f")
            compare(findNamed(button, "outageStatusIcon").font.pixelSize, 15)
            compare(findNamed(button, "outageStatusText").text, "View status page")
            const message = findNamed(screen.outageNotice, "outageMessage")
            tryVerify(() => message.x > sign.x && button.x > message.x + message.width - 1, 5000,
                      "the sign, the message and the button side by side")
            const badge = findNamed(screen.pill, "outageBadge")
            compare(badge.border.width, 1.5)
            compare(findNamed(badge, "outageBadgeIcon").text, "\uf083")
            compare(findNamed(badge, "outageBadgeIcon").font.pixelSize, 10)
            savePicture(screen, "outage_notice", 1)
            mouseClick(findNamed(screen.outageNotice, "outage-status-page"))
            compare(requestsNamed("openOutageStatusPage").length, 1)
            mouseMove(screen, 5, 5)
            tryVerify(() => !screen.outageNotice.visible, 5000)
            verify(findNamed(screen.pill, "outageBadge").visible)
            overlayWorld.call("setOutage", { "message": "Still degraded.", "hasStatusPage": false, "isSevere": true })
            mouseMove(screen.pill, 90, 18)
            tryVerify(() => screen.outageNotice.visible, 5000)
            verify(!findNamed(screen.outageNotice, "outage-status-page").visible)
            // Severe: an error sign on the card, an exclamation mark on the badge.
            compare(findNamed(screen.outageNotice, "outageNoticeIcon").text, "\ue001")
            compare(findNamed(findNamed(screen.pill, "outageBadge"), "outageBadgeIcon").text, "\ue645")
            overlayWorld.call("setOutage", {})
            verify(!findNamed(screen.pill, "outageBadge").visible)
            compare(screen.pill.border.width, 0)
        }

        // The error line keeps its 3 s; a transfer hides the cards.
        function test_message_cards() {
            const screen = shownScreen()
            overlayWorld.call("setErrorMessage", { "message": "Please log in again." })
            verify(screen.errorCard.visible)
            overlayWorld.call("setErrorMessage", {})
            verify(screen.errorCard.visible)
            overlayWorld.advance(3000)
            tryVerify(() => !screen.errorCard.visible, 5000, "the error card fades out")
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Scratchpad" })
            overlayWorld.call("setScratchpadTip", { "message": "Say \"new line\" to break." })
            verify(screen.tipCard.visible)
            overlayWorld.call("setWarningMessage", { "message": "Formatting is off." })
            verify(screen.warningCard.visible)
            verify(!screen.tipCard.visible)
            overlayWorld.call("setScratchpadTransferring", { "active": true })
            verify(!screen.warningCard.visible)
        }

        // The pad's appearance sets the window's opacity while dictation
        // runs with the pad open: sent once per change.
        function test_window_opacity() {
            const screen = shownScreen()
            overlayWorld.call("setScratchpadAppearance", { "appearance": "glass" })
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Scratchpad" })
            tryCompare(screen.model, "windowOpacity", 0.75)
            tryVerify(() => requestsNamed("setOverlayOpacity").length === 1, 5000)
            compare(requestsNamed("setOverlayOpacity"), ["setOverlayOpacity {\"alpha\": 191}"])
            overlayWorld.call("setErrorMessage", { "message": "One more change." })
            tryVerify(() => !screen.syncPending, 5000)
            compare(requestsNamed("setOverlayOpacity").length, 1)
            overlayWorld.call("setFlowState", { "flowState": "inactive", "headerLabel": "Scratchpad" })
            tryVerify(() => requestsNamed("setOverlayOpacity").length === 2, 5000)
            compare(requestsNamed("setOverlayOpacity")[1], "setOverlayOpacity {\"alpha\": 255}")
        }

        // Undo takes the notice away at once; the pointer on it holds the
        // countdown.
        function test_learn_notice() {
            const screen = shownScreen()
            overlayWorld.call("setLearnNotice", { "message": "Learnt \"metoprolol\"", "durationMs": 3000 })
            tryVerify(() => screen.settled, 5000, "the notice is in")
            compare(findNamed(screen.learnNotice, "learnMessage").text, "Learnt \"metoprolol\"")
            verify(findNamed(screen.learnNotice, "learnCountdown").visible)
            mouseMove(screen.learnNotice, 10, 10)
            tryVerify(() => screen.model.learnPaused, 5000)
            compare(requestsNamed("pauseLearnNoticeDismiss").length, 1)
            mouseMove(screen, 2, 2)
            tryVerify(() => !screen.model.learnPaused, 5000)
            compare(requestsNamed("resumeLearnNoticeDismiss").length, 1)
            mouseClick(findNamed(screen.learnNotice, "learnUndo"))
            compare(requestsNamed("undoPassiveLearn"), ["undoPassiveLearn null"])
            compare(screen.model.learnNotice, "")
            // Undone, it goes at once, without going out.
            compare(screen.learnNotice, null)
            compare(screen.learnArea.leavingCount, 0)
            compare(screen.learnArea.height, 0)
        }

        // A nudge button's tool tip draws outside the card, in the window's
        // popup layer: the window's shape takes it in while it shows.
        function test_the_shape_takes_in_a_tool_tip() {
            const screen = shownScreen()
            overlayWorld.call("setRateNudge", { "sessionId": "s1" })
            tryVerify(() => screen.settled, 5000, "the nudge is in")
            const good = findNamed(screen.rateNudge, "rateGood")
            mouseMove(good, good.width / 2, good.height / 2)
            let tip = null
            tryVerify(() => {
                const layer = screen.Overlay.overlay
                for (let i = 0; i < layer.children.length; ++i) {
                    const item = layer.children[i]
                    if (item.visible && item.width > 0 && item.opacity === 1)
                        tip = item
                }
                return tip !== null
            }, 5000, "the tool tip shows")
            verify(!shapeHas([], screen, tip, 1))
            tryVerify(() => shapeHas(lastShape(), screen, tip, 1), 5000,
                      "the shape " + JSON.stringify(lastShape()) + " takes in the tool tip")
            // As rounded as its bubble: the corners the bubble leaves out
            // are not the window's, which would show them dark.
            const at = tip.mapToItem(screen, 0, 0)
            const tipBox = lastShape().find(b => Math.abs(b.left - at.x) <= 1 && Math.abs(b.top - at.y) <= 1
                                                 && Math.abs(b.width - tip.width) <= 2)
            verify(tipBox !== undefined, "the tool tip's own box: " + JSON.stringify(lastShape()))
            compare(tipBox.radius, tip.background.radius)
            verify(tipBox.radius > 0)
            mouseMove(screen, 2, 2)
        }

        // The nudge's answer opens the form of that sentiment; its submit
        // and close go out; dismiss ends the nudge.
        function test_rate_nudge_and_form() {
            const screen = shownScreen()
            overlayWorld.call("setRateNudge", { "sessionId": "s1" })
            tryVerify(() => screen.settled, 5000, "the nudge is in")
            const question = findNamed(screen.rateNudge, "rateNudgeText")
            compare(question.text, "How was it?")
            compare([question.font.pixelSize, question.font.weight], [15, Font.Bold])
            compare(findNamed(screen.rateNudge, "rateDismissIcon").color, screen.rateNudge.colours.mutedText)
            mouseClick(findNamed(screen.rateNudge, "rateNeedsWork"))
            compare(requestsNamed("rateDareduziv"), ["rateDareduziv {\"sessionId\": \"s1\", \"sentiment\": \"negative\"}"])
            verify(screen.ratingForm.visible)
            compare(screen.ratingForm.form.title, "Sorry, this wasn't right. What could improve?")
            compare([screen.ratingForm.form.commentMinLines, screen.ratingForm.form.commentMaxLines], [3, 3])
            screen.ratingForm.form.model.toggleChip(0)
            screen.ratingForm.form.model.submit()
            compare(requestsNamed("submitDareduzivFeedback").length, 1)
            verify(screen.model.submitting)
            overlayWorld.advance(15000)
            verify(screen.model.submitFailed)
            compare(screen.ratingForm.form.errorText, "Could not send feedback. Please try again.")
            savePicture(screen, "rating_form_failed", 1)
            overlayWorld.call("setRateNudgePhase", { "phase": "answered", "sessionId": "s1" })
            verify(!screen.ratingForm.visible)
            tryVerify(() => findNamed(screen.rateNudge, "rate-nudge-thanks").opacity === 1
                             && !findNamed(screen.rateNudge, "rate-nudge-question").visible, 5000,
                      "the thanks took the question's place")
            compare(findNamed(screen.rateNudge, "rateNudgeThanksText").text, "Thanks for the feedback.")
            compare(findNamed(screen.rateNudge, "rateNudgeThanksIcon").text, "\ue5ca")
            savePicture(screen, "nudge_answered", 1)
            overlayWorld.call("setRateNudge", { "sessionId": "s2" })
            tryVerify(() => screen.settled, 5000, "the new session's nudge is in")
            mouseClick(findNamed(screen.rateNudge, "rateDismiss"))
            compare(requestsNamed("dismissRateNudge"), ["dismissRateNudge {\"optOut\": false}"])
            compare(screen.rateNudge, null)
        }

        // Dismiss held stops all nudges (optOut true), a tap only closes this
        // one; neither opens the form.
        function test_dismiss_held_opts_out_and_tapped_does_not_data() {
            return [{tag: "held", held: true}, {tag: "tapped", held: false}]
        }
        function test_dismiss_held_opts_out_and_tapped_does_not(data) {
            const screen = shownScreen()
            overlayWorld.call("setRateNudge", { "sessionId": "s1" })
            tryVerify(() => screen.settled, 5000, "the nudge is in")
            const dismiss = findNamed(screen.rateNudge, "rateDismiss")
            if (data.held) {
                mousePress(dismiss)
                tryVerify(() => requestsNamed("dismissRateNudge").length === 1, 5000, "the hold is taken")
                mouseRelease(dismiss)
            } else {
                mouseClick(dismiss)
            }
            compare(requestsNamed("dismissRateNudge"), ["dismissRateNudge {\"optOut\": " + data.held + "}"])
            compare(requestsNamed("rateDareduziv"), [])
            verify(screen.ratingForm === null || !screen.ratingForm.visible, "no form opened")
        }

        // The overlay window takes no keyboard by itself: the comment field
        // asks the desktop program for it under the comment's own names
        // (the pad editor's are its own), and hands it back when it loses
        // the focus.
        function test_rating_comment_takes_the_keyboard() {
            const screen = shownScreen()
            overlayWorld.call("setRateNudge", { "sessionId": "s1" })
            tryVerify(() => screen.settled, 5000, "the nudge is in")
            mouseClick(findNamed(screen.rateNudge, "rateGood"))
            verify(screen.ratingForm.visible)
            const comment = screen.ratingForm.form.commentField
            comment.forceActiveFocus()
            tryVerify(() => requestsNamed("requestFeedbackKeyboard").length === 1, 5000, "the focus is asked for")
            comment.focus = false
            tryVerify(() => requestsNamed("releaseFeedbackKeyboard").length === 1, 5000, "the focus is handed back")
            compare(requestsNamed("requestKeyboardFocus"), [])
            compare(requestsNamed("releaseKeyboardFocus"), [])
        }

        // The desktop program taking the keyboard away from the window
        // (scratchpadKeyboardFocusLost) takes the focus from the field that
        // holds it, the pad's editor or the rating form's comment.
        function test_a_keyboard_taken_away_leaves_neither_field_focused_data() {
            return [ { tag: "pad editor" }, { tag: "rating comment" } ]
        }
        function test_a_keyboard_taken_away_leaves_neither_field_focused(data) {
            const screen = shownScreen()
            let field = null
            if (data.tag === "pad editor") {
                overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Scratchpad",
                                                    "noFieldNoticeSeen": true, "resizeHintSeen": true })
                tryVerify(() => screen.padPanel !== null && screen.padPanel.visible, 5000, "the pad shows")
                field = screen.padPanel.editor
            } else {
                overlayWorld.call("setRateNudge", { "sessionId": "s1" })
                tryVerify(() => screen.settled, 5000, "the nudge is in")
                mouseClick(findNamed(screen.rateNudge, "rateGood"))
                verify(screen.ratingForm.visible)
                field = screen.ratingForm.form.commentField
            }
            field.forceActiveFocus()
            verify(field.activeFocus)
            overlayWorld.call("scratchpadKeyboardFocusLost", {})
            verify(!field.activeFocus, "the field kept the focus")
        }

        // The pill turns to the primary colour while dictation runs and
        // back after it, over 250 ms; a turn reversed midway goes back from
        // where it stands rather than jumping.
        function test_active_transition() {
            const screen = shownScreen()
            const pill = screen.pill
            const colours = pill.colours
            overlayWorld.call("setRecordingState", { "recording": true })
            compare(pill.activeProgress, 0, "the turn has only begun")
            tryCompare(pill, "activeProgress", 1, 5000)
            verify(Qt.colorEqual(pill.color, colours.primary), pill.color)
            savePicture(screen, "active_turned", 1)
            // Recording to processing is active all along: no turn.
            overlayWorld.call("setRecordingState", { "recording": false })
            overlayWorld.call("setProcessingState", { "processing": true })
            verify(pill.settled)
            compare(pill.activeProgress, 1)
            overlayWorld.call("setProcessingState", { "processing": false })
            tryCompare(pill, "activeProgress", 0, 5000)
            verify(Qt.colorEqual(pill.color, colours.white), pill.color)
            overlayWorld.call("setRecordingState", { "recording": true })
            tryVerify(() => pill.activeProgress > 0, 5000, "the turn is under way")
            overlayWorld.call("setRecordingState", { "recording": false })
            const midway = pill.activeProgress
            verify(midway > 0, "reversed at " + midway)
            tryCompare(pill, "activeProgress", 0, 5000)
            verify(pill.settled)
        }

        // A new text cross-fades with the old one and the card takes the new
        // height; the same text again does not animate; a cleared line
        // fades out and the card closes. Both lines behave alike.
        function test_message_cross_fade_data() {
            return [
                { tag: "error", method: "setErrorMessage", card: "errorCard", shownMs: 3000 },
                { tag: "warning", method: "setWarningMessage", card: "warningCard", shownMs: 4000 }
            ]
        }
        function test_message_cross_fade(data) {
            const screen = shownScreen()
            const card = screen[data.card]
            overlayWorld.call(data.method, { "message": "Microphone unavailable." })
            tryVerify(() => card.settled, 5000)
            const first = card.face
            compare(first.opacity, 1)
            compare(card.height, first.height + 8)
            const longText = "The microphone was lost while dictating; plug it in again or pick another one "
                         + "in the settings, then start once more."
            overlayWorld.call(data.method, { "message": longText })
            const second = card.face
            verify(second !== first)
            compare(findNamed(second, "messageText").text, longText)
            compare(findNamed(first, "messageText").text, "Microphone unavailable.", "the old text stays as it goes")
            verify(!card.settled)
            tryVerify(() => card.settled, 5000, "the cross-fade ends")
            compare(second.opacity, 1)
            verify(second.height > 40, second.height)
            compare(card.height, second.height + 8)
            savePicture(screen, data.tag + "_crossfaded", 1)
            overlayWorld.call(data.method, { "message": longText })
            compare(card.face, second)
            verify(card.settled, "the same text does not animate")
            overlayWorld.advance(data.shownMs)
            overlayWorld.call(data.method, {})
            compare(card.face, null)
            verify(card.visible, "fading out")
            tryVerify(() => !card.visible && card.settled, 5000, "the card closes")
            compare(card.height, 0)
        }

        // The rate area grows in for a session, stays put while the nudge
        // turns into its form, swaps pieces for a new session, and shrinks
        // away when dismissed.
        function test_rate_area_transition() {
            const screen = shownScreen()
            const area = screen.rateArea
            overlayWorld.call("setRateNudge", { "sessionId": "s1" })
            const first = area.current
            compare(first.reveal, 0, "it starts from nothing")
            compare(area.height, 0)
            // Settled: the reveal is exactly 1 (a fuzzy wait on it can end
            // a frame before the animation's last step).
            tryVerify(() => area.settled, 5000, "the nudge is in")
            compare(first.reveal, 1)
            compare(area.height, screen.rateNudge.height + 8)
            compare(first.opacity, 1)
            screen.model.rate("positive")
            compare(area.current, first, "the form takes the nudge's place in the same piece")
            verify(area.settled)
            compare(area.height, screen.ratingForm.height + 8)
            savePicture(screen, "rate_area_form", 1)
            overlayWorld.call("setRateNudge", { "sessionId": "s2" })
            const second = area.current
            verify(second !== first)
            compare(area.leavingCount, 1)
            compare(first.leaving, true)
            tryVerify(() => area.settled, 5000, "the old session's piece is gone")
            compare(area.pieces.length, 1)
            compare(second.reveal, 1)
            compare(area.height, screen.rateNudge.height + 8)
            mouseClick(findNamed(screen.rateNudge, "rateDismiss"))
            compare(area.current, null)
            compare(area.leavingCount, 1)
            tryCompare(area, "height", 0, 5000)
            tryCompare(area, "leavingCount", 0, 5000)
        }

        // A new learn notice comes in as the rate area does; an expired one
        // goes out showing its text until it is gone.
        function test_learn_notice_comes_and_goes() {
            const screen = shownScreen()
            const area = screen.learnArea
            overlayWorld.call("setLearnNotice", { "message": "Learnt \"atenolol\"", "durationMs": 3000 })
            const piece = area.current
            compare(piece.reveal, 0)
            tryVerify(() => area.settled, 5000, "the notice is in")
            compare(piece.reveal, 1)
            compare(area.height, screen.learnNotice.height + 8)
            savePicture(screen, "learn_notice_in", 1)
            overlayWorld.advance(3000)
            compare(screen.model.learnNotice, "")
            compare(area.leavingCount, 1)
            compare(findNamed(piece.content, "learnMessage").text, "Learnt \"atenolol\"")
            tryCompare(area, "height", 0, 5000)
            tryCompare(area, "leavingCount", 0, 5000)
            compare(screen.learnNotice, null)
        }

        // A screen that could not be built: the reason on red.
        // The processing text's sweep lights the glyphs in a band half the
        // text's width, centred 3 x the clock - 1 alignment units along
        // it; the pill behind the text keeps its colour. The ring is 12 px.
        function test_the_processing_sweep_lights_only_the_glyphs() {
            const screen = shownScreen()
            overlayWorld.call("setProcessingState", { "processing": true })
            overlayWorld.call("setFlowState", { "flowState": "processing", "headerLabel": "Flow" })
            verify(findNamed(screen.pill, "pillProcessing").visible)
            compare([findNamed(screen.pill, "processingRing").width, findNamed(screen.pill, "processingRing").height],
                    [12, 12])
            // The screen's clock held at the middle of its run.
            const view = findNamed(screen.pill, "processingView")
            view.sweep = 0.5
            const label = findNamed(view, "processingText")
            const band = findNamed(view, "processingSweep")
            verify(band !== null && band.visible)
            fuzzyCompare(band.width, label.width / 2, 2)
            fuzzyCompare(band.x + band.width / 2, 0.75 * label.width, 1.5)
            tryVerify(() => screen.pill.settled, 5000, "the pill took its processing colour")
            // Where the text without its band shows the pill, the band
            // shows the pill too: it lights glyphs only.
            const inPill = (image, x, y) => {
                const p = screen.pill.mapToItem(stage, x, y)
                return image.pixel(Math.floor(p.x), Math.floor(p.y))
            }
            const drawn = () => {
                const image = grabImage(stage)
                return Qt.colorEqual(inPill(image, 6, 18), screen.pill.color) ? image : null
            }
            band.visible = false
            let plain = null
            tryVerify(() => (plain = drawn()) !== null, 5000, "the pill is drawn in its processing colour")
            band.visible = true
            waitForRendering(screen)
            let swept = null
            tryVerify(() => (swept = drawn()) !== null, 5000, "the pill is drawn with the band")
            const at = band.mapToItem(screen.pill, 0, 0)
            var background = 0, lit = 0
            for (var x = Math.ceil(at.x); x < Math.floor(at.x + band.width); ++x) {
                for (var y = Math.ceil(at.y); y < Math.floor(at.y + band.height); ++y) {
                    if (Qt.colorEqual(inPill(plain, x, y), screen.pill.color)) {
                        ++background
                        compare(Qt.colorEqual(inPill(swept, x, y), screen.pill.color), true,
                                "the pill's colour at " + x + ", " + y + ", not " + inPill(swept, x, y))
                    } else if (!Qt.colorEqual(inPill(swept, x, y), inPill(plain, x, y))) {
                        ++lit
                    }
                }
            }
            verify(background > 0 && lit > 0, background + " pixels of the pill, " + lit + " of glyphs lit")
        }

        // A message longer than four lines fades out over its last line's
        // lower half instead of ending in an ellipsis.
        function test_a_long_message_fades_out() {
            const screen = shownScreen()
            overlayWorld.call("setErrorMessage", { "message": "Short." })
            let fade = findNamed(screen.errorCard.face, "messageFade")
            verify(!fade.visible)
            compare(findNamed(screen.errorCard.face, "messageText").elide, Text.ElideNone)
            overlayWorld.advance(11000)
            overlayWorld.call("setErrorMessage", { "message": "The dictation could not reach the field. ".repeat(12) })
            tryVerify(() => screen.errorCard.settled, 5000, "the new message is in")
            const text = findNamed(screen.errorCard.face, "messageText")
            compare(text.lineCount, 4)
            verify(text.truncated)
            fade = findNamed(screen.errorCard.face, "messageFade")
            verify(fade.visible)
            fuzzyCompare(fade.height, text.contentHeight / 8, 0.5)
            fuzzyCompare(fade.mapToItem(text, 0, fade.height).y, text.height, 0.5)
        }

        // The main card, the pad's too, is followed by an 8 px gap; a
        // second flow's card by one more, above the compact pad.
        function test_the_cards_gaps() {
            const screen = shownScreen()
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Scratchpad" })
            tryVerify(() => screen.padPanel !== null && screen.padPanel.visible, 5000, "the pad shows")
            const below = () => screen.learnArea.mapToItem(screen, 0, 0).y
            const padBottom = () => screen.padPanel.mapToItem(screen, 0, screen.padPanel.height).y
            tryVerify(() => Math.abs(padBottom() + 8 - below()) < 0.5, 5000,
                      "the pad ends 8 px above the notices: " + padBottom() + " and " + below())
            // The chips carry their icons.
            compare(findNamed(findNamed(screen.padPanel, "transferButton"), "chipIcon").text, "\ue163")
            compare(findNamed(findNamed(screen.padPanel, "deleteButton"), "chipIcon").text, "\ue872")
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Flow" })
            tryVerify(() => screen.secondFlowCard.visible, 5000, "the second flow shows over the pad")
            const flowBottom = () => screen.secondFlowCard.mapToItem(screen, 0, screen.secondFlowCard.height).y
            tryVerify(() => Math.abs(flowBottom() + 8 - screen.padPanel.mapToItem(screen, 0, 0).y) < 0.5, 5000,
                      "the compact pad starts 8 px below the second flow's card")
            tryVerify(() => Math.abs(padBottom() + 8 - below()) < 0.5, 5000, "and ends 8 px above the notices")
        }

        // A second flow's compact card shows the end of its text when its
        // label changes.
        function test_a_second_flows_new_label_scrolls_its_card_to_the_end() {
            const screen = shownScreen()
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Scratchpad" })
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Flow" })
            tryVerify(() => screen.secondFlowCard.visible, 5000, "the second flow shows over the pad")
            overlayWorld.call("updateTranscript", { "text": "Blood pressure one twenty over eighty. ".repeat(8),
                                                    "selectionStart": -1, "selectionEnd": -1 })
            const flick = screen.secondFlowCard.flick
            tryVerify(() => flick.contentHeight > flick.height + 20, 5000, "the text is longer than the card")
            compare(flick.contentY, 0)
            overlayWorld.call("setFlowState", { "flowState": "processing", "headerLabel": "Vitals" })
            tryVerify(() => Math.abs(flick.contentY - (flick.contentHeight - flick.height)) < 1, 5000,
                      "the card scrolled to its end: " + flick.contentY)
        }

        // In the overlay's root a plain Up on a control of the rating form
        // scrolls the form back by one line.
        function test_up_scrolls_the_rating_form() {
            const app = createTemporaryObject(engineAppComponent, stage, { "model": overlayWorld.newScreen() })
            const screen = findNamed(app, "overlayScreen")
            overlayWorld.call("setRateNudge", { "sessionId": "s1" })
            tryVerify(() => screen.settled, 5000, "the nudge is in")
            mouseClick(findNamed(screen.rateNudge, "rateGood"))
            tryVerify(() => screen.settled && screen.ratingForm.visible, 5000, "the form is in")
            let view = screen.ratingForm.form
            while (view !== null && view.flickableDirection === undefined)
                view = view.parent
            verify(view !== null)
            tryVerify(() => view.contentHeight > view.height + 20)
            const controls = []
            const collect = item => {
                if (item.activeFocusOnTab === true && item.visible && item.enabled)
                    controls.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    collect(item.children[i])
            }
            collect(screen.ratingForm.form)
            verify(controls.length > 0)
            // A chip (the first control is the close button).
            controls[1].forceActiveFocus(Qt.TabFocusReason)
            const end = view.contentHeight - view.height
            view.contentY = end
            keyClick(Qt.Key_Up)
            compare(view.contentY, end - findNamed(app, "appShortcuts").lineStep)
        }

        // A press on the rating form, anywhere, never drags the window; the
        // pill's next press still does.
        function test_a_press_on_the_rating_form_drags_nothing() {
            const screen = shownScreen()
            overlayWorld.call("setRateNudge", { "sessionId": "s1" })
            tryVerify(() => screen.settled, 5000, "the nudge is in")
            mouseClick(findNamed(screen.rateNudge, "rateGood"))
            tryVerify(() => screen.settled && screen.ratingForm.visible, 5000, "the form is in")
            const form = screen.ratingForm
            mousePress(form, 8, 8)
            mouseMove(form, 40, 8, -1, Qt.LeftButton)
            mouseRelease(form, 40, 8)
            compare(requestsNamed("startDrag"), [])
            mousePress(screen.pill, 10, 18)
            mouseMove(screen.pill, 40, 18, -1, Qt.LeftButton)
            mouseRelease(screen.pill, 40, 18)
            compare(requestsNamed("startDrag").length, 1)
        }

        // The learn notice's message is 11.5 px.
        function test_the_learn_notices_message_size() {
            const screen = shownScreen()
            overlayWorld.call("setLearnNotice", { "message": "Learnt \"metoprolol\"", "durationMs": 3000 })
            tryVerify(() => screen.learnNotice !== null, 5000, "the notice is in")
            const message = findNamed(screen.learnNotice, "learnMessage")
            fuzzyCompare(message.font.pointSize * Screen.logicalPixelDensity * 25.4 / 72, 11.5, 0.01)
        }

        // The pill, the notices, the cards and the pad are the window's
        // interactive areas, each marked over its whole box while the
        // screen is there.
        function test_the_interactive_areas_are_marked() {
            const before = HitRegions.count
            const screen = screenComponent.createObject(stage, { "model": overlayWorld.newScreen() })
            const markers = []
            const collect = item => {
                if (item.objectName === "hitRegionMarker")
                    markers.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    collect(item.children[i])
            }
            collect(screen)
            compare(HitRegions.count, before + markers.length)
            const marked = item => markers.some(marker => marker.parent === item)
            for (const area of [screen.pill, screen.outageNotice, screen.rateArea, screen.learnArea, screen.errorCard,
                                screen.warningCard, screen.tipCard, screen.secondFlowCard, screen.transcriptCard])
                verify(marked(area), "unmarked: " + area)
            verify(markers.some(marker => String(marker.parent).indexOf("QQuickLoader") === 0), "the pad is unmarked")
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Dictating" })
            const overPill = markers.find(marker => marker.parent === screen.pill)
            compare(overPill.width, screen.pill.width)
            compare(overPill.height, screen.pill.height)
            screen.destroy()
            tryCompare(HitRegions, "count", before, 5000)
        }

        function test_error_screen() {
            const screen = createTemporaryObject(errorComponent, stage)
            compare(findNamed(screen, "overlayErrorText").text, "Overlay error\nType Pill unavailable")
            verify(Qt.colorEqual(screen.color, "#b00020"))
            savePicture(screen, "error_screen", 1)
        }
    }
}
