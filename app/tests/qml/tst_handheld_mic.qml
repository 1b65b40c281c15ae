import QtQuick
import QtTest
import Ovelin.App

// The handheld-microphone screens rendered offscreen over their view
// models: the customisation page of a SpeechMike in its row order with
// the click buttons locked, a PowerMic III with the row of a pressed
// button highlighted and each "Undo" row showing its own action, the
// screen's hold on the buttons while it is shown, and the home card with
// and without a handheld microphone. The renders are kept as artefacts.
Item {
    id: stage
    width: 1000
    height: 1400

    TestCase {
        name: "HandheldMicScreens"
        when: windowShown

        Component {
            id: pageComponent
            HandheldMicCustomizationPage {}
        }
        Component {
            id: cardComponent
            HandheldMicrophoneCard {}
        }

        function open(currentName) {
            const model = handheldWorld.newScreen(currentName)
            const page = createTemporaryObject(pageComponent, stage, {model: model, width: 1000, height: 1400})
            verify(page !== null)
            tryVerify(() => handheldWorld.customizing(), 5000, "the page holds the buttons once shown")
            waitForRendering(page)
            return page
        }
        function save(item, name) {
            waitForRendering(item)
            grabImage(item).save(fixture.artifactsDir + "/" + name + ".png")
        }
        function find(item, name) {
            const out = []
            const walk = node => {
                if (node.objectName === name && node.visible)
                    out.push(node)
                for (let i = 0; i < node.children.length; ++i)
                    walk(node.children[i])
            }
            walk(item)
            return out
        }

        function test_speechMikeRowsInDiagramOrder() {
            const page = open("Philips SpeechMike Premium")
            compare(page.model.shownLabel, "Philips SpeechMike Premium")
            const rows = find(page, "buttonRow")
            compare(rows.map(r => r.entry.number), [6, 5, 7, 1, 2, 3, 4, 8, 9, 10, 12, 11, 13])
            compare(rows.filter(r => r.entry.locked).map(r => r.entry.number), [8, 9])
            compare(find(page, "rowLockedLabel").length, 2)
            compare(find(page, "rowPicker").length, 11)
            save(page, "handheld_mic_speechmike")
        }

        function test_powerMicThreeWithAHighlightedRow() {
            const page = open("")
            compare(page.model.shownLabel, "Nuance PowerMic III")
            handheldWorld.press("Nuance PowerMic III", 0x0554, "CustomLeft")
            tryVerify(() => find(page, "buttonRow").some(r => r.entry.highlighted && r.entry.number === 9), 5000)
            const undoRows = find(page, "buttonRow").filter(r => r.entry.action === "Undo")
            compare(undoRows.map(r => r.entry.pickerValue), ["Undo", "Undo"])
            save(page, "handheld_mic_powermic3_highlight")
            handheldWorld.advance(3000)
            tryVerify(() => !find(page, "buttonRow").some(r => r.entry.highlighted), 5000)
        }

        // The diagram is a drawing of the shown model with a numbered
        // button per row, read as one picture named by the model; the
        // picture's file name is neither drawn nor read.
        function test_theDiagramDrawsTheModelsNumberedButtons_data() {
            return [{tag: "PowerMic III", label: "Nuance PowerMic III", buttons: 12, family: "powermic3"},
                    {tag: "PowerMic IV", label: "Nuance PowerMic IV", buttons: 13, family: "powermic4"},
                    {tag: "SpeechMike", label: "Philips SpeechMike 3", buttons: 13, family: "speechmike"}]
        }
        function test_theDiagramDrawsTheModelsNumberedButtons(data) {
            const page = open("")
            page.model.chooseModel(data.label)
            compare(page.model.shownLabel, data.label)
            const diagram = find(page, "diagram")[0]
            compare(diagram.family, data.family)
            compare(accessibility.role(diagram), Accessible.Graphic)
            compare(accessibility.name(diagram),
                    "Diagram of the " + data.label + ", buttons numbered 1 to " + data.buttons)
            const boxes = []
            for (let n = 1; n <= data.buttons; ++n) {
                const button = find(diagram, "diagramButton" + n)
                compare(button.length, 1, "no button " + n)
                boxes.push(button[0])
            }
            compare(find(diagram, "diagramButton" + (data.buttons + 1)).length, 0)
            // The buttons stand apart, inside the body.
            const body = find(diagram, "diagramBody")[0]
            for (let i = 0; i < boxes.length; ++i) {
                const a = boxes[i]
                verify(a.x >= body.x && a.x + a.width <= body.x + body.width && a.y + a.height <= body.height,
                       "button " + (i + 1) + " leaves the body")
                for (let j = i + 1; j < boxes.length; ++j) {
                    const b = boxes[j]
                    const apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y
                                  || b.y + b.height <= a.y
                    verify(apart, "buttons " + (i + 1) + " and " + (j + 1) + " overlap")
                }
            }
            const shown = []
            const walk = node => {
                if (node.text !== undefined && typeof node.text === "string")
                    shown.push(node.text)
                for (let i = 0; i < node.children.length; ++i)
                    walk(node.children[i])
            }
            walk(diagram)
            verify(shown.every(t => t.indexOf("assets/") < 0 && t.indexOf(".png") < 0), shown.join(","))
            save(diagram, "handheld_mic_diagram_" + data.family)
        }

        // Contextual editing's row names its documentation; pressing the
        // link asks for it once. No other row has a link.
        function test_theContextualEditRowsLinkOpensItsDocumentation() {
            const page = open("")
            const linked = find(page, "buttonRow").filter(r => r.entry.hasHelpLink === true)
            verify(linked.length > 0, "no row of the PowerMic III has a help link")
            verify(linked.every(r => r.entry.action === "Contextual Edit"), linked.map(r => r.entry.action).join(","))
            const links = find(linked[0], "rowHelpLink")
            compare(links.length, 1)
            compare(handheldWorld.helpOpens(), 0)
            mouseClick(links[0])
            compare(handheldWorld.helpOpens(), 1)
        }

        function test_leavingThePageGivesTheButtonsBack() {
            const page = open("")
            page.destroy()
            tryVerify(() => !handheldWorld.customizing(), 5000)
        }

        function test_homeCard_data() {
            return [
                {tag: "detected", name: "Philips SpeechMike Premium", detected: true, row: true, status: "Detected"},
                {tag: "not detected", name: "Nuance PowerMic 4", detected: false, row: true, status: "Not detected"},
                {tag: "none", name: "", detected: true, row: false, status: ""},
                {tag: "other microphone", name: "Desk Microphone", detected: true, row: false, status: ""},
            ]
        }
        function test_homeCard(data) {
            const model = handheldWorld.newCard(data.name, data.detected)
            const card = createTemporaryObject(cardComponent, stage, {model: model, width: 420})
            verify(card !== null)
            waitForRendering(card)
            compare(find(card, "deviceRow").length, data.row ? 1 : 0)
            compare(find(card, "noHandheld").length, data.row ? 0 : 1)
            if (data.row)
                compare(find(card, "statusChip")[0].text, data.status)
            save(card, "handheld_mic_card_" + data.tag.replace(/ /g, "_"))
        }
    }
}
