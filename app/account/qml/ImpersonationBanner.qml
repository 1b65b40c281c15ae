import QtQuick
import Ovelin.Shell

// The strip over the home content while someone is impersonated: the
// e-mail and "End Impersonation".
Rectangle {
    id: banner

    property string email: ""
    property var endAction: null

    objectName: "impersonationBanner"
    implicitHeight: 40
    color: "#FFF4E5"

    Text {
        id: icon
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        font.family: Styles.iconFont
        font.pixelSize: 20
        text: "\ue7fd"
        color: "#8A5300"
    }
    Text {
        objectName: "impersonatedEmail"
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.right: endButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
        text: "Impersonating: " + banner.email
        color: Styles.onSurface
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    AppTextButton {
        id: endButton
        objectName: "endImpersonationBannerButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        variant: "AppSecondaryButton"
        size: "small"
        label: "End Impersonation"
        action: () => banner.endAction()
    }
}
