import QtQuick
import Ovelin.Shell

// A message in which the first "Orbisk" is a link to the sibling product's
// web application; the message's own markup shows as text.
Text {
    id: message

    property string messageText
    property var linkHandler: null

    text: LinkTexts.hasOrbiskLink(messageText) ? LinkTexts.orbiskRichText(messageText, Styles.primary) : messageText
    textFormat: LinkTexts.hasOrbiskLink(messageText) ? Text.RichText : Text.PlainText
    wrapMode: Text.WordWrap
    onLinkActivated: {
        if (linkHandler !== null)
            linkHandler()
    }
    HoverHandler { cursorShape: message.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
