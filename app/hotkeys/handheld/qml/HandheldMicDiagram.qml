import QtQuick
import Ovelin.Shell

// The shown model's diagram, drawn here: the microphone's outline (its
// grille at the top) and its buttons where the model has them, each
// numbered as its row is (storage index + 1). `source` names the model's
// picture; it picks the drawing and is never shown. A screen reader reads
// the diagram as one picture named by the model.
Item {
    id: diagram

    property string source: ""
    property string modelLabel: ""
    property int buttonCount: 0

    // The model family the picture name stands for.
    readonly property string family: source.indexOf("powermic4") >= 0 ? "powermic4"
                                   : source.indexOf("powermic3") >= 0 ? "powermic3" : "speechmike"
    // Each button's place in the 166 x 498 drawing, by storage index.
    readonly property var places: family === "powermic3" ? [
            {x: 43, y: 262, w: 80, h: 40},                                  // Record
            {x: 22, y: 116, w: 52, h: 34}, {x: 92, y: 116, w: 52, h: 34},   // Transfer, Start/Stop
            {x: 22, y: 162, w: 52, h: 34}, {x: 92, y: 162, w: 52, h: 34},   // Previous, Next
            {x: 22, y: 208, w: 52, h: 34}, {x: 92, y: 208, w: 52, h: 34},   // Rewind, Fast forward
            {x: 58, y: 316, w: 50, h: 34},                                  // Checkmark
            {x: 22, y: 364, w: 52, h: 34}, {x: 92, y: 364, w: 52, h: 34},   // Custom left, right
            {x: 22, y: 410, w: 52, h: 30}, {x: 92, y: 410, w: 52, h: 30}]
        : family === "powermic4" ? [
            {x: 43, y: 118, w: 80, h: 40},                                  // Record
            {x: 58, y: 170, w: 50, h: 34},                                  // Start/Stop
            {x: 14, y: 214, w: 40, h: 34}, {x: 112, y: 214, w: 40, h: 34},  // Previous, Next
            {x: 63, y: 214, w: 40, h: 34},                                  // Checkmark
            {x: 14, y: 262, w: 40, h: 34}, {x: 112, y: 262, w: 40, h: 34},  // Rewind, Fast forward
            {x: 63, y: 262, w: 40, h: 34},
            {x: 58, y: 310, w: 50, h: 30},
            {x: 14, y: 356, w: 46, h: 34}, {x: 106, y: 356, w: 46, h: 34},  // A, C
            {x: 14, y: 404, w: 46, h: 30}, {x: 106, y: 404, w: 46, h: 30}]
        : [
            {x: 38, y: 300, w: 90, h: 44},                                  // Record slider
            {x: 38, y: 352, w: 90, h: 30},
            {x: 18, y: 244, w: 60, h: 34}, {x: 88, y: 244, w: 60, h: 34},   // Previous, Next
            {x: 18, y: 392, w: 60, h: 32},                                  // Command
            {x: 88, y: 392, w: 60, h: 32},
            {x: 18, y: 434, w: 60, h: 30}, {x: 88, y: 434, w: 60, h: 30},
            {x: 53, y: 196, w: 60, h: 34},                                  // Prompt and edit
            {x: 14, y: 110, w: 64, h: 32}, {x: 88, y: 152, w: 64, h: 32},   // F1, F3
            {x: 88, y: 110, w: 64, h: 32}, {x: 14, y: 152, w: 64, h: 32}]   // F2, F4
    readonly property real scale_: Math.min(width / 166, height / 498)

    objectName: "handheldMicDiagram"
    Accessible.role: Accessible.Graphic
    Accessible.name: modelLabel !== "" ? "Diagram of the " + modelLabel + ", buttons numbered 1 to " + buttonCount
                                       : "Microphone diagram"

    Item {
        id: drawing

        width: 166
        height: 498
        anchors.centerIn: parent
        scale: diagram.scale_

        // The body: rounded, narrower at the handle's end.
        Rectangle {
            objectName: "diagramBody"
            x: diagram.family === "speechmike" ? 6 : 4
            y: 0
            width: 166 - 2 * x
            height: 480
            radius: diagram.family === "speechmike" ? 60 : 44
            color: "#F2F2F7"
            border.color: "#B8BCC6"
            border.width: 2
        }
        Rectangle {
            x: 30
            y: 440
            width: 106
            height: 58
            radius: 26
            color: "#E6E8EE"
            border.color: "#B8BCC6"
            border.width: 2
            z: -1
        }
        // The grille over the microphone's capsule.
        Rectangle {
            objectName: "diagramGrille"
            x: 38
            y: 22
            width: 90
            height: diagram.family === "speechmike" ? 70 : 60
            radius: height / 2
            color: "#D9DCE3"
            Column {
                anchors.centerIn: parent
                spacing: 6
                Repeater {
                    model: 4
                    Rectangle { width: 60; height: 2; radius: 1; color: "#A7ACB8" }
                }
            }
        }
        Repeater {
            model: Math.min(diagram.buttonCount, diagram.places.length)
            delegate: Rectangle {
                required property int index
                readonly property var place: diagram.places[index]

                objectName: "diagramButton" + (index + 1)
                x: place.x
                y: place.y
                width: place.w
                height: place.h
                radius: Math.min(width, height) / 2
                color: index === 0 ? "#FDECEC" : "#FFFFFF"
                border.color: index === 0 ? Styles.error : "#8E94A3"
                border.width: 1.5
                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: String(index + 1)
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Styles.onSurface
                    // The diagram is read as one picture.
                    Accessible.ignored: true
                }
            }
        }
    }
}
