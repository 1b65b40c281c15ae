import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The 56 px bar across the top: the logo and title, then History,
// Assistant, Help and Account.
Rectangle {
    id: bar

    property var router: null
    property var home: null
    property PopoverController assistantPopover: null
    signal helpRequested()

    objectName: "homeTopBar"
    height: 56
    color: "#F7F7F7"

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 0

        TintedImage {
            objectName: "topBarLogo"
            asset: "assets/dareduziv_logo.svg"
            size: 36
            // The theme's logo colour when it sets one, else its own.
            tinting: Styles.hasLogoColor
            tint: Styles.logoColor
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
        }
        Text {
            objectName: "topBarTitle"
            text: "Ovelin Dareduziv"
            font.pixelSize: Styles.typography.title.pixelSize
            font.weight: Font.Bold
            color: Styles.onSurface
            elide: Text.ElideRight
            Layout.maximumWidth: bar.width / 2
        }
        Item { Layout.fillWidth: true }
        AppIconButton {
            objectName: "historyButton"
            size: "large"
            icon: "\ue889"
            tooltip: "Dareduziv History"
            action: () => bar.router.goTo("/dareduziv-history")
        }
        Rectangle {
            width: Styles.dividerThickness
            height: 40
            color: Styles.divider
        }
        AppIconButton {
            objectName: "assistantButton"
            size: "large"
            svgAsset: "assets/magic_button.svg"
            tooltip: "Assistant"
            action: () => bar.assistantPopover.toggle()
        }
        AppIconButton {
            objectName: "helpButton"
            size: "large"
            svgAsset: "assets/contact_support.svg"
            tooltip: "Help"
            action: () => bar.helpRequested()
        }
        AccountAvatarButton {
            objectName: "accountAvatar"
            initials: bar.home ? bar.home.initials : ""
            selected: bar.router !== null && bar.router.matchedPath === "/account"
            action: () => bar.router.goTo("/account")
        }
    }
}
