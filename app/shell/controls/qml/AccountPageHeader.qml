import QtQuick
import Ovelin.Shell

// The account page's header: Back, the title and what the page holds.
Item {
    id: header

    property var backHandler: null
    readonly property alias backButton: back

    implicitHeight: column.implicitHeight + 8

    Column {
        id: column

        x: 16
        y: 8
        width: header.width - 32
        AppSecondaryButton {
            id: back

            objectName: "accountBack"
            x: -8
            size: "small"
            label: "Back"
            // The chevron, as the settings frame's Back.
            leadingIcon: "\ue5cb"
            action: header.backHandler
        }
        Item { width: 1; height: 10 }
        Text {
            text: "Account"
            // The page's title, a heading to a screen reader.
            Accessible.role: Accessible.Heading
            font.pixelSize: Styles.typography.title.pixelSize
            font.weight: Font.Bold
            color: Styles.onSurface
        }
        Item { width: 1; height: 6 }
        Text {
            text: "Profile, setup checks, and account tools"
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.secondaryText
        }
    }
}
