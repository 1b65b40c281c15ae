import QtQuick
import Ovelin.Shell

// The pill while processing: its icon and text by the flow state; a light
// band sweeps across the text while processing runs.
Row {
    id: view

    property QtObject model
    property OverlayPalette colours
    // 0..1, the screen's 1.8 s clock.
    property real sweep: 0
    // Degrees, the screen's 2.4 s clock.
    property real spin: 0
    readonly property string flow: model ? model.flowState : "inactive"

    objectName: "processingView"
    spacing: 8

    Item {
        width: 16
        height: 16
        anchors.verticalCenter: parent.verticalCenter
        GradientRing {
            objectName: "processingRing"
            anchors.fill: parent
            visible: view.flow === "processing" || view.flow === "complete"
            angle: view.flow === "processing" ? view.spin : 0
            colors: view.colours.accentGradient
        }
        Text {
            anchors.centerIn: parent
            visible: view.flow === "error"
            font.family: view.colours.iconFont
            font.pixelSize: 16
            text: "\ue000"
            color: view.colours.error
        }
        Text {
            anchors.centerIn: parent
            visible: view.flow !== "processing" && view.flow !== "complete" && view.flow !== "error"
            font.family: view.colours.iconFont
            font.pixelSize: 16
            text: "\ue029"
            color: "white"
        }
    }
    Item {
        width: label.width
        height: label.height
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        Text {
            id: label
            objectName: "processingText"
            width: Math.min(implicitWidth, 110)
            elide: Text.ElideRight
            text: view.model ? view.model.processingText : ""
            textFormat: Text.PlainText
            font.family: view.colours.fontFamily
            font.pixelSize: 13
            font.weight: view.flow === "complete" || view.flow === "error" ? Font.DemiBold : Font.Medium
            color: view.flow === "complete" ? view.colours.successText
                 : view.model && view.model.processingError ? view.colours.error : "white"
            opacity: view.flow === "processing" ? 0.7 : 1
        }
        // The sweep: the band's centre runs from a text width before the
        // text to one after it.
        Rectangle {
            visible: view.flow === "processing"
            width: label.width
            height: label.height
            x: (3 * view.sweep - 1) * label.width / 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#00FFFFFF" }
                GradientStop { position: 0.5; color: "#4DFFFFFF" }
                GradientStop { position: 1; color: "#00FFFFFF" }
            }
        }
    }
}
