import QtQuick
import Ovelin.Shell

// The end of the macro editor's placeholder help: which keys move between
// placeholders while dictating, and a link to change them.
Row {
    id: hint

    property var model: null
    property var router: null
    readonly property string next: model !== null ? model.nextFieldCombo : "Tab"
    readonly property string previous: model !== null ? model.previousFieldCombo : "Shift + Tab"

    spacing: 8

    Text {
        text: "\ue312"
        font.family: Styles.iconFont
        font.pixelSize: 18
        color: Styles.secondaryText
    }
    Text {
        id: sentence

        objectName: "hintText"
        width: hint.width - 26
        wrapMode: Text.Wrap
        textFormat: Text.StyledText
        // The combinations are the app's own texts; the few characters
        // that mark up are escaped all the same.
        function escaped(s) { return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
        text: "While dictating, press <b>" + escaped(hint.next) + "</b> to jump to the next placeholder and <b>"
              + escaped(hint.previous) + "</b> to go back. <a href=\"settings\">Change keys</a>"
        font.pixelSize: Styles.typography.caption.pixelSize
        color: Styles.secondaryText
        linkColor: Styles.primary
        onLinkActivated: {
            if (hint.router !== null)
                hint.router.goTo("/settings/dareduziv")
        }
        HoverHandler {
            cursorShape: sentence.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }
}
