import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// "Some macros share a name": shown while several macros that are on
// answer to one spoken name, with the names and what to do about them.
// `model` is a DuplicateMacroNamesModel (MacroScreens.openDuplicateNames).
Rectangle {
    id: card

    property var screens: null
    property var model: null

    objectName: "DuplicateMacroNamesCard"
    visible: model !== null && model.shown
    implicitHeight: visible ? column.implicitHeight + 32 : 0
    radius: 12
    color: "#FFFAEB"
    border.color: "#FEDF89"
    Component.onCompleted: if (model === null && screens !== null) model = screens.openDuplicateNames(card)

    ColumnLayout {
        id: column

        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8
        RowLayout {
            spacing: 8
            Rectangle {
                width: 20
                height: 20
                radius: 10
                color: "#F79009"
                Text {
                    anchors.centerIn: parent
                    text: "!"
                    color: "#FFFFFF"
                    font.bold: true
                }
            }
            Text {
                objectName: "duplicateNamesTitle"
                text: card.model !== null ? card.model.title : ""
                font.weight: Font.Bold
                color: Styles.onSurface
            }
        }
        Text {
            objectName: "duplicateNamesBody"
            Layout.fillWidth: true
            text: card.model !== null ? card.model.body : ""
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Styles.onSurface
        }
    }
}
