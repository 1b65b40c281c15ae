import QtQuick
import QtQuick.Window

// The learnt-word notice: an icon, the message in up to two lines and
// "Undo"; under them the countdown bar, which stands still while the
// pointer rests on the notice. It shows the message it was made for, so a
// notice going out keeps its text.
Rectangle {
    id: notice

    property QtObject model
    property OverlayPalette colours
    property string pieceKey
    // "Undo" pressed; by default the model's undo.
    property var undoAction: () => notice.model.undoLearn()

    objectName: "learnNotice"
    width: Math.min(340, row.implicitWidth + 24)
    height: row.height + 16 + (bar.visible ? bar.height + 6 : 0)
    radius: 10
    color: "#E61A1A1A"

    HoverHandler {
        onHoveredChanged: hovered ? notice.model.pauseLearn() : notice.model.resumeLearn()
    }

    Row {
        id: row
        x: 12
        y: 8
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            font.family: notice.colours.iconFont
            font.pixelSize: 16
            text: "\ue8fd"
            color: notice.colours.lightText
        }
        Text {
            objectName: "learnMessage"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 340 - 24 - 16 - 8 - 8 - undo.width)
            text: notice.pieceKey
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: notice.colours.fontFamily
            // 11.5 px: a pixel size is whole, a point size is not (points
            // at the logical density the fonts are drawn at).
            font.pointSize: 11.5 * 72 / (Screen.logicalPixelDensity > 0 ? Screen.logicalPixelDensity * 25.4 : 96)
            color: notice.colours.lightText
        }
        Text {
            id: undo
            objectName: "learnUndo"
            anchors.verticalCenter: parent.verticalCenter
            text: "Undo"
            Accessible.role: Accessible.Button
            Accessible.name: text
            // A screen reader presses it as a click does.
            Accessible.onPressAction: {
                notice.model.disarmDrag()
                notice.undoAction()
            }
            font.family: notice.colours.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: "#8FA8FF"
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onPressed: notice.model.disarmDrag()
                onClicked: notice.undoAction()
            }
        }
    }

    Item {
        id: bar
        objectName: "learnCountdown"
        visible: notice.model !== null && notice.model.learnDurationMs > 0
        x: 12
        y: row.y + row.height + 6
        width: notice.width - 24
        height: 2.5
        property real progress: 0
        Rectangle {
            width: parent.width * parent.progress
            height: parent.height
            radius: 1.25
            color: notice.colours.lightText
            opacity: 0.9
        }
        // Restarted from where the notice stands whenever it changes.
        NumberAnimation {
            id: countdown
            target: bar
            property: "progress"
        }
        function restart() {
            countdown.stop()
            progress = notice.model ? notice.model.learnProgress : 0
            const remaining = notice.model ? notice.model.learnProgressMs : 0
            if (remaining > 0) {
                countdown.from = progress
                countdown.to = 1
                countdown.duration = remaining
                countdown.start()
            }
        }
        Connections {
            target: notice.model
            function onChanged() { bar.restart() }
        }
        Component.onCompleted: restart()
    }
}
