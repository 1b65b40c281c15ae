import QtQuick
import Ovelin.Shell

// The home page's guides section: "Dareduziv guides", then one row per
// lesson the user has met and not completed (its picture, or for the EHR
// lesson its icon on a tinted square; title, description and status). A
// tap starts the lesson's tour; while a tour runs every row is disabled.
Rectangle {
    id: card

    // HomeGuidesModel.
    property var model: null

    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: "#FFFFFF"
    border.color: Styles.divider

    Column {
        id: content

        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8

        Text {
            objectName: "guidesHeader"
            width: parent.width
            elide: Text.ElideRight
            text: "Dareduziv guides"
            font.pixelSize: Styles.typography.body.pixelSize
            font.weight: Font.Bold
            color: Styles.onSurface
        }
        Repeater {
            model: card.model !== null ? card.model.rows : []

            Rectangle {
                id: row

                required property var modelData
                readonly property bool enabledRow: card.model !== null && card.model.enabled

                objectName: "homeGuide_" + modelData.guide
                width: content.width
                implicitHeight: Math.max(36, texts.implicitHeight) + 16
                radius: 8
                color: mouse.containsMouse && enabledRow ? Styles.menuHover : "transparent"
                opacity: enabledRow ? 1 : 0.5
                activeFocusOnTab: enabledRow
                Accessible.role: Accessible.Button
                Accessible.name: modelData.title
                Accessible.description: modelData.status !== "" ? modelData.description + " " + modelData.status
                                                                 : modelData.description
                Accessible.onPressAction: row.activate()
                Keys.onReturnPressed: row.activate()
                Keys.onSpacePressed: row.activate()

                function activate() {
                    if (enabledRow)
                        card.model.start(modelData.guide)
                }

                TintedImage {
                    id: art
                    objectName: "guideArt"

                    visible: row.modelData.art !== ""
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    size: 36
                    tinting: false
                    asset: row.modelData.art
                }
                Rectangle {
                    visible: row.modelData.art === ""
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    radius: 8
                    color: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.08)
                    Text {
                        anchors.centerIn: parent
                        font.family: Styles.iconFont
                        font.pixelSize: 24
                        text: row.modelData.icon
                        color: Styles.primary
                    }
                }
                Column {
                    id: texts

                    x: 8 + 36 + 12
                    width: status.x - x - 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        width: parent.width
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: row.modelData.title
                        font.pixelSize: Styles.typography.body.pixelSize
                        font.weight: Font.DemiBold
                        color: Styles.onSurface
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: row.modelData.description
                        font.pixelSize: 13
                        color: Styles.secondaryText
                    }
                }
                Text {
                    id: status

                    objectName: "guideStatus"
                    x: parent.width - width - 8
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: row.modelData.status
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: row.modelData.status === "Resume" ? Styles.primary : Styles.secondaryText
                }
                MouseArea {
                    id: mouse

                    anchors.fill: parent
                    enabled: row.enabledRow
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: row.activate()
                }
            }
        }
    }
}
