import QtQuick
import Ovelin.Shell

// The shown model's diagram: no artwork exists, so a plain outline of the
// microphone with its buttons numbered as the rows are, under the
// diagram's asset name.
Rectangle {
    id: diagram

    property string source: ""
    property int buttonCount: 0

    radius: 40
    color: "#F2F2F7"
    border.color: Styles.divider
    border.width: 2

    Text {
        objectName: "diagramName"
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        textFormat: Text.PlainText
        font.pixelSize: 9
        text: diagram.source
        color: Styles.onSurface
    }
    Grid {
        anchors.centerIn: parent
        columns: 2
        spacing: 10
        Repeater {
            model: diagram.buttonCount
            delegate: Rectangle {
                required property int index
                width: 36
                height: 36
                radius: 18
                color: "#FFFFFF"
                border.color: Styles.divider
                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: String(index + 1)
                    color: Styles.onSurface
                }
            }
        }
    }
}
