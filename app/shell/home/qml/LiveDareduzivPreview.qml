import QtQuick
import Ovelin.Shell

// The running transcript while a dictation is under way: two lines high,
// kept scrolled to the newest text; an unchanged transcript leaves the
// position where the user put it.
Column {
    id: preview

    property string text
    readonly property real lineHeight: 1.5
    readonly property real fontSize: 13
    readonly property alias scrollView: view

    spacing: 8

    Row {
        spacing: 6
        Rectangle {
            width: 8
            height: 8
            radius: 4
            color: Styles.error
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: "Dictating..."
            font.italic: true
            font.pixelSize: preview.fontSize
            color: Styles.onSurface
        }
    }
    Flickable {
        id: view

        objectName: "previewView"
        width: preview.width
        height: preview.fontSize * preview.lineHeight * 2
        clip: true
        interactive: true
        contentWidth: width
        contentHeight: transcript.height
        boundsBehavior: Flickable.StopAtBounds

        Text {
            id: transcript

            objectName: "previewText"
            width: view.width
            wrapMode: Text.Wrap
            text: preview.text
            font.pixelSize: preview.fontSize
            // Each line the font size times the line height, as the box
            // counts them: two lines fill it.
            lineHeightMode: Text.FixedHeight
            lineHeight: preview.fontSize * preview.lineHeight
            color: Styles.onSurface
            onTextChanged: Qt.callLater(() => view.contentY = Math.max(0, view.contentHeight - view.height))
        }
    }
}
