import QtQuick
import Ovelin.Shell

// The account page: its header (Back returns home), the tabs Profile,
// Setup and, when offered, Advanced, the chosen tab's content in a
// scrolling area, and under a divider "Log out" with the version and the
// updates control. Its diagnostics child is the system check page once
// the signed-in user's check is there, its title before.
Item {
    id: page

    property var router: null
    // A SystemCheckPageModel, or null.
    property var systemCheck: null
    // An UpdateManualCheck, or null (the update check is not offered).
    property var updateCheck: null
    // The signed-in account's page (AccountScreen), or null while nobody
    // is signed in: no profile, no "Log out", and the tab kept here.
    property var account: null
    property string localTab: "profile"
    readonly property string shownTab: account !== null ? account.shownTab : localTab
    readonly property bool diagnostics: router !== null && router.branchPages[3] === "diagnostics"
    readonly property alias header: header

    function selectTab(tab) {
        if (account !== null)
            account.selectTab(tab)
        else if (tab !== "advanced")
            localTab = tab
    }

    objectName: "accountPage"

    AccountPageHeader {
        id: header

        visible: !page.diagnostics
        width: parent.width
        backHandler: () => page.router.goTo("/")
    }
    AccountTabBar {
        id: tabs
        visible: !page.diagnostics
        anchors.top: header.bottom
        anchors.topMargin: 8
        x: 16
        selected: page.shownTab
        advancedOffered: page.account !== null && page.account.advancedTabOffered
        choose: tab => page.selectTab(tab)
    }
    // Wheel turns over the frame's margins scroll the tab's content.
    PointerRegionRegistration { scrollView: body }
    Flickable {
        id: body
        objectName: "accountTabContent"
        visible: !page.diagnostics
        anchors.top: tabs.bottom
        anchors.topMargin: 16
        anchors.bottom: footer.top
        x: 16
        width: parent.width - 32
        clip: true
        contentHeight: content.height + 16
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: content
            width: body.width
            spacing: 16
            Column {
                objectName: "accountProfileTab"
                visible: page.shownTab === "profile"
                width: parent.width
                spacing: 16
                AccountProfileCard {
                    width: parent.width
                    visible: page.account !== null
                    profile: page.account !== null ? page.account.profile : null
                }
                Rectangle {
                    visible: page.account !== null
                    width: parent.width
                    height: Styles.dividerThickness
                    color: Styles.divider
                }
                ClinicalFieldSection {
                    width: parent.width
                    account: page.account
                }
            }
            AccountDareduzivTab {
                visible: page.shownTab === "setup"
                width: parent.width
                account: page.account
                router: page.router
            }
            Column {
                objectName: "accountAdvancedTab"
                visible: page.shownTab === "advanced"
                width: parent.width
                DeveloperToolsSection {
                    width: parent.width
                    visible: page.account !== null && page.account.developerTools !== null
                    model: page.account !== null ? page.account.developerTools : null
                    router: page.router
                }
            }
        }
    }
    Item {
        id: footer
        objectName: "accountFooter"
        visible: !page.diagnostics
        anchors.bottom: parent.bottom
        x: 16
        width: parent.width - 32
        height: 64
        Rectangle {
            width: parent.width
            height: Styles.dividerThickness
            color: Styles.divider
        }
        AppSecondaryButton {
            objectName: "logoutButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: page.account !== null
            label: "Log out"
            // Busy until the page leaves for the sign-in page, or the
            // logout failed.
            isLoading: page.account !== null && page.account.loggingOut
            action: () => page.account.logout()
        }
        UpdatesTile {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            version: page.updateCheck !== null ? page.updateCheck.installedVersion : ""
            canCheck: page.updateCheck !== null && page.updateCheck.canCheck
            checking: page.updateCheck !== null && page.updateCheck.busy
            check: () => page.updateCheck.run()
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
