import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The slow-network content of the connectivity banner: the network mark
// and the quality's text in white on the slow-network colour, dismissible
// with the banner's action.
Rectangle {
    id: notice

    property string quality: "unknown"
    property var dismissHandler: null
    readonly property string message: SharedControlRules.networkQualityText(quality)

    objectName: "networkQualityNotice"
    implicitHeight: 42
    color: SharedControlRules.bannerColour("slow")

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        spacing: 8
        Text {
            font.family: Styles.iconFont
            font.pixelSize: 18
            text: "\ue1ba"
            color: SharedControlRules.bannerColour("foreground")
        }
        Text {
            objectName: "networkQualityText"
            Layout.fillWidth: true
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: notice.message
            font.pixelSize: Styles.typography.body.pixelSize
            color: SharedControlRules.bannerColour("foreground")
        }
        DismissIconButton {
            iconColor: SharedControlRules.bannerColour("foreground")
            action: notice.dismissHandler
        }
    }
}
