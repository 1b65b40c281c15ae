import QtQuick
import Ovelin.Shell

// The onboarding system-check card's title row: "System check" and, from
// the card's parts, the issue badge ("2 issues") when there is one.
Item {
    id: row

    // A SystemCheckCardModel.
    property var parts: null

    objectName: "systemCheckCardTitleRow"
    implicitHeight: Math.max(title.implicitHeight, badge.height)

    Text {
        id: title
        anchors.verticalCenter: parent.verticalCenter
        text: "System check"
        font.pixelSize: 16
        font.weight: Font.Bold
        color: Styles.onSurface
    }
    Rectangle {
        id: badge
        objectName: "systemCheckIssueBadge"
        visible: badgeText.text !== ""
        anchors.left: title.right
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: badgeText.implicitWidth + 16
        height: 22
        radius: 11
        color: "#FDECEC"
        Text {
            id: badgeText
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: row.parts !== null ? row.parts.badge : ""
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Styles.error
        }
    }
}
