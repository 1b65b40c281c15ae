import QtQuick
import Ovelin.Shell

// The account page until its feature is built: its header, whose Back
// returns to the home page, and the page's title for the diagnostics child.
Item {
    id: page

    property var router: null
    readonly property alias header: header

    objectName: "accountPage"

    AccountPageHeader {
        id: header

        width: parent.width
        backHandler: () => page.router.goTo("/")
    }
    Text {
        anchors.top: header.bottom
        anchors.topMargin: 24
        x: 16
        visible: page.router !== null && page.router.branchPages[3] === "diagnostics"
        text: "Diagnostics"
        font.pixelSize: Styles.typography.title.pixelSize
        color: Styles.onSurface
    }
}
