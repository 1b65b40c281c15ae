import QtQuick
import Ovelin.Shell

// The Setup tab's guided tours: the heading "Dareduziv guides" with
// "Replay a lesson any time.", then one bordered row per guide (icon,
// title, description) with "Replay", which starts the guide's tour again,
// also while another tour runs.
Column {
    id: section

    // Each {guide, title, description, icon}.
    property var guides: []
    // function(guide member name).
    property var replay: null

    objectName: "guidedToursSection"
    spacing: 12

    Row {
        spacing: 12
        Text {
            anchors.verticalCenter: parent.verticalCenter
            font.family: Styles.iconFont
            font.pixelSize: 24
            text: "\ue80c"
            color: Styles.primary
        }
        Column {
            spacing: 2
            Text {
                text: "Dareduziv guides"
                font.pixelSize: Styles.typography.body.pixelSize
                font.weight: Font.DemiBold
                color: Styles.onSurface
            }
            Text {
                text: "Replay a lesson any time."
                font.pixelSize: 13
                color: Styles.secondaryText
            }
        }
    }
    Rectangle {
        width: parent.width
        height: rows.implicitHeight
        radius: 8
        color: "transparent"
        border.color: Styles.divider
        Column {
            id: rows
            width: parent.width
            Repeater {
                model: section.guides
                Item {
                    id: guideRow
                    required property var modelData
                    required property int index
                    objectName: "guideRow_" + modelData.guide
                    width: rows.width
                    implicitHeight: Math.max(texts.implicitHeight, replayButton.implicitHeight) + 20
                    Rectangle {
                        visible: guideRow.index > 0
                        width: parent.width
                        height: Styles.dividerThickness
                        color: Styles.divider
                    }
                    Rectangle {
                        id: iconTile
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32
                        height: 32
                        radius: 8
                        color: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.12)
                        Text {
                            anchors.centerIn: parent
                            font.family: Styles.iconFont
                            font.pixelSize: 18
                            text: guideRow.modelData.icon
                            color: Styles.primary
                        }
                    }
                    Column {
                        id: texts
                        anchors.left: iconTile.right
                        anchors.leftMargin: 12
                        anchors.right: replayButton.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            text: guideRow.modelData.title
                            font.pixelSize: Styles.typography.body.pixelSize
                            font.weight: Font.DemiBold
                            color: Styles.onSurface
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: guideRow.modelData.description
                            font.pixelSize: 13
                            color: Styles.secondaryText
                        }
                    }
                    AppSecondaryButton {
                        id: replayButton
                        objectName: "replayGuide"
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        size: "small"
                        label: "Replay"
                        // Which guide, for a screen reader.
                        semanticLabel: "Replay " + guideRow.modelData.title
                        action: () => {
                            if (section.replay !== null)
                                section.replay(guideRow.modelData.guide)
                        }
                    }
                }
            }
        }
    }
}
