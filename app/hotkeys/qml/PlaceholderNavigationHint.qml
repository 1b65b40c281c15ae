import QtQuick
import Ovelin.Shell

// The end of the macro editor's placeholder help: which keys move between
// placeholders while dictating, and a link to change them, which follows
// the sentence on its last line (or below it when that line is full). The
// link is a control of its own: Tab reaches it, Enter or Space and a
// screen reader's Press follow it.
Row {
    id: hint

    property var model: null
    property var router: null
    readonly property string next: model !== null ? model.nextFieldCombo : "Tab"
    readonly property string previous: model !== null ? model.previousFieldCombo : "Shift + Tab"

    function changeKeys() {
        if (router !== null)
            router.goTo("/settings/dareduziv")
    }

    spacing: 8

    Text {
        text: "\ue312"
        font.family: Styles.iconFont
        font.pixelSize: 18
        color: Styles.secondaryText
    }
    Item {
        id: body

        width: hint.width - 26
        height: Math.max(sentence.height, link.y + link.height)

        Text {
            id: sentence

            // The last line's end, where the link goes when it fits.
            property real lastLineEnd: 0
            property real lastLineY: 0

            objectName: "hintText"
            width: body.width
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            // The combinations are the app's own texts; the few characters
            // that mark up are escaped all the same.
            function escaped(s) { return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
            text: "While dictating, press <b>" + escaped(hint.next) + "</b> to jump to the next placeholder and <b>"
                  + escaped(hint.previous) + "</b> to go back."
            font.pixelSize: Styles.typography.caption.pixelSize
            color: Styles.secondaryText
            onLineLaidOut: line => {
                if (line.isLast) {
                    lastLineEnd = line.implicitWidth
                    lastLineY = line.y
                }
            }
        }
        Text {
            id: link

            readonly property bool fitsOnLastLine: sentence.lastLineEnd + 4 + implicitWidth <= body.width

            objectName: "changeKeysLink"
            x: fitsOnLastLine ? sentence.lastLineEnd + 4 : 0
            y: fitsOnLastLine ? sentence.lastLineY : sentence.height
            text: "Change keys"
            font.pixelSize: Styles.typography.caption.pixelSize
            font.underline: true
            color: Styles.primary
            Accessible.role: Accessible.Link
            Accessible.onPressAction: hint.changeKeys()
            activeFocusOnTab: true
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    hint.changeKeys()
                    event.accepted = true
                }
            }
            FocusRing { radius: 4 }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: hint.changeKeys()
            }
        }
    }
}
