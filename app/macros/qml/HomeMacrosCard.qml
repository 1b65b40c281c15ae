import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The home screen's "Macros" card: "Manage" to the library, the macros by
// spoken trigger 12 a page (a click opens one in the editor panel), the
// count and the pager; without macros, the guided setup.
Rectangle {
    id: card

    property var screens: null
    property var router: null
    property var model: null
    property string title: "Macros"
    signal openMacro(string routeId)

    objectName: "HomeMacrosCard"
    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: "#FFFFFF"
    border.color: Styles.divider
    Component.onCompleted: if (screens !== null) model = screens.openHomeCard(card)

    ColumnLayout {
        id: column

        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: card.title
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            AppTextButton {
                objectName: "manageMacros"
                label: "Manage"
                trailingIcon: "\ue5cc"
                semanticLabel: "Macros: Manage"
                size: "small"
                action: () => card.router.goTo("/settings/macros")
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Styles.divider }
        Item {
            objectName: "homeMacrosLoading"
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            visible: card.model !== null && card.model.loading
            BusyIndicator {
                anchors.centerIn: parent
                width: 20
                height: 20
                running: parent.visible
            }
        }
        Text {
            objectName: "homeMacrosError"
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            horizontalAlignment: Text.AlignHCenter
            visible: card.model !== null && card.model.errorText !== ""
            text: card.model !== null ? card.model.errorText : ""
            wrapMode: Text.WordWrap
        }
        ColumnLayout {
            objectName: "homeMacrosGuidedSetup"
            Layout.fillWidth: true
            spacing: 12
            visible: card.model !== null && card.model.empty
            Image {
                objectName: "homeMacrosFolderImage"
                source: "assets/macros_folder_image.png"
                sourceSize.width: 96
                sourceSize.height: 96
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                fillMode: Image.PreserveAspectFit
            }
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.StyledText
                text: "Macros are voice shortcuts that insert longer text snippets. Say: <b><i>\u201CInsert + [Macro Name]\u201D</i></b>."
            }
            AppFilledButton {
                objectName: "guidedSetup"
                label: "Guided Setup"
                action: () => card.router.goTo("/settings/macros/new")
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Styles.divider }
            Text { text: "An example macro to try:"; font.italic: true }
            Row {
                spacing: 10
                Rectangle { width: 8; height: 8; radius: 4; color: Styles.primary; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "Demo Exam" }
            }
        }
        Repeater {
            model: card.model !== null && !card.model.empty ? card.model.rows : []
            delegate: Item {
                required property var modelData
                objectName: "homeMacro-" + modelData.id
                Layout.fillWidth: true
                implicitHeight: 28
                // A flat button named by the macro's trigger, in the Tab
                // order, Enter or Space opening it.
                Accessible.role: Accessible.Button
                Accessible.name: modelData.trigger
                Accessible.onPressAction: card.openMacro(String(modelData.id))
                activeFocusOnTab: true
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        card.openMacro(String(modelData.id))
                        event.accepted = true
                    }
                }
                FocusRing { radius: 4 }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Rectangle { width: 8; height: 8; radius: 4; color: Styles.primary; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: modelData.trigger; elide: Text.ElideRight; width: card.width - 70 }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.openMacro(String(modelData.id))
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: Styles.divider
            visible: card.model !== null && !card.model.empty && card.model.rows.length > 0
        }
        RowLayout {
            Layout.fillWidth: true
            visible: card.model !== null && !card.model.empty && card.model.rows.length > 0
            Text { objectName: "homeMacrosCount"; Layout.fillWidth: true; text: card.model !== null ? card.model.countText : "" }
            Button {
                objectName: "homeMacrosPrevious"
                visible: card.model !== null && card.model.pageCount > 1
                enabled: card.model !== null && card.model.page > 1
                flat: true
                text: "\u2039"
                Accessible.name: "Previous page"
                onClicked: card.model.setPage(card.model.page - 1)
            }
            Text { objectName: "homeMacrosPage"; text: card.model !== null ? card.model.pageText : "" }
            Button {
                objectName: "homeMacrosNext"
                visible: card.model !== null && card.model.pageCount > 1
                enabled: card.model !== null && card.model.page < card.model.pageCount
                flat: true
                text: "\u203A"
                Accessible.name: "Next page"
                onClicked: card.model.setPage(card.model.page + 1)
            }
        }
    }
}
