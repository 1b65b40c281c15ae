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
        // The processing ring: 12 px, its 1.8 px stroke in the accent
        // gradient.
        GradientRing {
            objectName: "processingRing"
            anchors.centerIn: parent
            width: 12
            height: 12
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
        id: textBox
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
        // The sweep: the text, white at 70 %, is white in full at the
        // centre of a band half its width, the band's centre running from
        // a half text width before the text to one after it (3 x the clock
        // - 1 in the text's alignment units, -1 its left edge, +1 its
        // right one). The band is the text once more in 2 px columns, each
        // as opaque as the band's profile is at its middle (0 at the band's
        // ends, 1 at its centre); over the text at 70 % a column at opacity
        // o gives 70 % + 30 % x o. Only the glyphs are lit, never the pill
        // behind them.
        Item {
            id: band
            objectName: "processingSweep"
            readonly property int columns: Math.max(1, Math.ceil(label.width / 4))
            visible: view.flow === "processing"
            width: columns * 2
            height: label.height
            x: Math.round(3 * view.sweep * label.width / 2 - width / 2)
            Repeater {
                model: band.columns
                Item {
                    required property int index
                    x: index * 2
                    width: 2
                    height: band.height
                    clip: true
                    Text {
                        x: -(band.x + parent.x)
                        width: label.width
                        elide: Text.ElideRight
                        text: label.text
                        textFormat: Text.PlainText
                        font: label.font
                        color: "white"
                        opacity: 1 - Math.abs((index + 0.5) / band.columns * 2 - 1)
                    }
                }
            }
        }
    }
}
