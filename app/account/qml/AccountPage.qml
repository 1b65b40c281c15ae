import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The account page: its header (Back returns home), the tabs Profile,
// Setup and, when offered, Advanced, the chosen tab's content in a
// scrolling area, and under a divider "Log out" with the version and the
// updates control. Its diagnostics child is the system check page once
// the signed-in user's check is there, its title before. A logout that
// posts the account's unsent dictations says how far it got beside the
// button, and asks in a dialog when some are still unsent.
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
    readonly property alias unsentDialog: unsentDialog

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
            id: logoutButton
            objectName: "logoutButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: page.account !== null
            label: "Log out"
            // Busy until the page leaves for the sign-in page, or the
            // logout failed.
            isLoading: page.account !== null && page.account.loggingOut
            action: () => page.account.logout()
        }
        Text {
            id: unsentProgress
            objectName: "unsentProgress"
            anchors.left: logoutButton.right
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: text !== ""
            text: page.account !== null ? page.account.unsentProgress : ""
            textFormat: Text.PlainText
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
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
    // Asked by a logout that could not post every dictation: stay signed
    // in (they are posted once the server takes them) or sign out and
    // delete them. Only its buttons close it.
    Dialog {
        id: unsentDialog

        readonly property string question: page.account !== null ? page.account.unsentQuestion : ""

        objectName: "unsentDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 460
        modal: true
        padding: 24
        topPadding: 12
        bottomPadding: 20
        closePolicy: Popup.NoAutoClose
        visible: question !== ""
        // Its title names it on the accessibility bus.
        title: "Dictations not saved yet"
        Overlay.modal: DialogBarrier {}
        background: Rectangle {
            radius: 12
            color: "#FFFFFF"
        }
        header: Text {
            topPadding: 24
            leftPadding: 24
            rightPadding: 24
            text: unsentDialog.title
            font.pixelSize: Styles.typography.title.pixelSize
            font.weight: Font.DemiBold
            color: Styles.onSurface
        }
        contentItem: Text {
            objectName: "unsentQuestion"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            text: unsentDialog.question
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.onSurface
        }
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            AppDangerButton {
                objectName: "unsentSignOut"
                Layout.bottomMargin: 20
                label: "Sign out and delete"
                action: () => page.account.signOutAndDelete()
            }
            AppButton {
                objectName: "unsentStay"
                Layout.rightMargin: 24
                Layout.bottomMargin: 20
                label: "Stay signed in"
                action: () => page.account.staySignedIn()
            }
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
