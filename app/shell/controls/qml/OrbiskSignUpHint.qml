import QtQuick
import Ovelin.Shell

// "Don't have an account? Sign up as a Pro user in Ovelin Orbisk", the
// product's name a link.
Text {
    id: hint

    property var linkHandler: null

    text: LinkTexts.signUpRichText(Styles.primary)
    textFormat: Text.RichText
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.WordWrap
    onLinkActivated: {
        if (linkHandler !== null)
            linkHandler()
    }
    HoverHandler { cursorShape: hint.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
