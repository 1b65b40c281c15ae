import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The column titles of a dictionary table: a 32 px slot, the correct word,
// a 16 px gap, the misspelling and 72 px of actions, titled on the user's
// own table only.
RowLayout {
    property bool practice: false

    spacing: 0
    Item { implicitWidth: 32 }
    Text {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        textFormat: Text.PlainText
        text: "Correct Word"
        font.pixelSize: Styles.typography.body.pixelSize
        font.weight: Font.Bold
        color: Styles.secondaryText
    }
    Item { implicitWidth: 16 }
    Text {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        textFormat: Text.PlainText
        text: "Misspelling"
        font.pixelSize: Styles.typography.body.pixelSize
        font.weight: Font.Bold
        color: Styles.secondaryText
    }
    Text {
        Layout.preferredWidth: 72
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        text: parent.practice ? "" : "Actions"
        font.pixelSize: Styles.typography.body.pixelSize
        font.weight: Font.Bold
        color: Styles.secondaryText
    }
}
