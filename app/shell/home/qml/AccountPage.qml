import QtQuick
import Ovelin.Shell

// The account page until the rest of its feature is built: its header,
// whose Back returns to the home page, and its settings list, which holds
// the "Check for updates" row (where the program has an update client)
// and the "System check" row (last), then, under a divider, "Log out".
// Its diagnostics child is the system check page once the signed-in
// user's check is there, its title before.
Item {
    id: page

    property var router: null
    // A SystemCheckPageModel, or null.
    property var systemCheck: null
    // An UpdateManualCheck, or null (no row).
    property var updateCheck: null
    // The signed-in account's page actions (AccountScreen), or null (no
    // "Log out" while nobody is signed in).
    property var account: null
    readonly property bool diagnostics: router !== null && router.branchPages[3] === "diagnostics"
    readonly property alias header: header

    objectName: "accountPage"

    AccountPageHeader {
        id: header

        visible: !page.diagnostics
        width: parent.width
        backHandler: () => page.router.goTo("/")
    }
    Column {
        objectName: "accountSettingsList"
        visible: !page.diagnostics
        anchors.top: header.bottom
        anchors.topMargin: 16
        x: 16
        width: parent.width - 32
        UpdateCheckAccountRow {
            width: parent.width
            visible: page.updateCheck !== null
            check: page.updateCheck
        }
        SystemCheckAccountRow {
            width: parent.width
            router: page.router
        }
        Item {
            width: parent.width
            height: 24
            visible: page.account !== null
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: Styles.dividerThickness
                color: Styles.divider
            }
        }
        AppSecondaryButton {
            objectName: "logoutButton"
            visible: page.account !== null
            label: "Log out"
            // Busy until the page leaves for the sign-in page, or the
            // logout failed.
            isLoading: page.account !== null && page.account.loggingOut
            action: () => page.account.logout()
        }
    }
    Loader {
        objectName: "systemCheckPageLoader"
        anchors.fill: parent
        active: page.diagnostics && page.systemCheck !== null
        sourceComponent: SystemCheckPage {
            model: page.systemCheck
            backHandler: () => page.router.goTo("/account")
        }
    }
    Text {
        anchors.top: parent.top
        anchors.topMargin: 24
        x: 16
        visible: page.diagnostics && page.systemCheck === null
        text: "Diagnostics"
        font.pixelSize: Styles.typography.title.pixelSize
        color: Styles.onSurface
    }
}
