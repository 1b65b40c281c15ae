import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The macro library ("/settings/macros"): search, source and status
// filters, "Create Macro", and the list area (progress, the load failure
// with "Retry", the empty texts, or the table). Its search, filters, sort
// and page start afresh with each opening.
Item {
    id: screen

    // MacroScreens.
    property var screens: null
    property var model: null
    signal openEditor(string routeId)
    // The macro last opened from the library.
    property string openedId: ""

    // The editor opened from the library closed: the keyboard goes back to
    // the macro's row, or stays where it is when the row is gone.
    function editorClosed() {
        if (openedId !== "")
            table.focusMacro(Number(openedId))
    }

    objectName: "macroLibraryScreen"
    Component.onCompleted: if (screens !== null) model = screens.openLibrary(screen)

    Connections {
        target: screen.model
        function onOpenEditor(routeId) {
            screen.openedId = routeId
            screen.openEditor(routeId)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Text {
            text: "Macro Library"
            // The page's title, a heading to a screen reader.
            Accessible.role: Accessible.Heading
            font.pixelSize: 24
            font.bold: true
            color: Styles.onSurface
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Flow {
                Layout.fillWidth: true
                spacing: 8
                TextField {
                    objectName: "macroSearch"
                    width: 294
                    placeholderText: "Search macros"
                    // The hint is the field's only label.
                    Accessible.name: placeholderText
                    leftPadding: 28
                    Text {
                        objectName: "macroSearchIcon"
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\ue8b6"
                        font.family: Styles.iconFont
                        font.pixelSize: 16
                        color: Styles.secondaryText
                        Accessible.ignored: true
                    }
                    onTextChanged: if (screen.model !== null) screen.model.setQuery(text)
                }
                MacroFilterMenu {
                    objectName: "filter-Source"
                    buttonText: screen.model !== null ? screen.model.sourceButtonText : ""
                    options: screen.model !== null ? screen.model.sourceOptions : []
                    onChosen: value => screen.model.setSourceFilter(value)
                }
                MacroFilterMenu {
                    objectName: "filter-Status"
                    buttonText: screen.model !== null ? screen.model.statusButtonText : ""
                    options: screen.model !== null ? screen.model.statusOptions : []
                    onChosen: value => screen.model.setStatusFilter(value)
                }
            }
            AppFilledButton {
                objectName: "createMacro"
                label: "Create Macro"
                leadingIcon: "\ue145"
                action: () => screen.model.createMacro()
            }
        }
        Item {
            id: listArea

            Layout.fillWidth: true
            Layout.fillHeight: true
            TourAnchor { anchorId: "macro_list"; target: listArea }

            BusyIndicator {
                objectName: "macroListLoading"
                anchors.centerIn: parent
                running: visible
                visible: screen.model !== null && screen.model.loading
            }
            Column {
                anchors.centerIn: parent
                spacing: 12
                visible: screen.model !== null && screen.model.errorText !== ""
                Text { objectName: "macroListError"; text: screen.model !== null ? screen.model.errorText : "" }
                AppSecondaryButton {
                    objectName: "macroListRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: "Retry"
                    action: () => screen.model.retry()
                }
            }
            Text {
                objectName: "macroListEmpty"
                anchors.centerIn: parent
                visible: screen.model !== null && screen.model.emptyText !== ""
                text: screen.model !== null ? screen.model.emptyText : ""
                color: Styles.secondaryText
            }
            MacroLibraryTable {
                id: table
                anchors.fill: parent
                visible: screen.model !== null && !screen.model.loading && screen.model.errorText === ""
                         && screen.model.emptyText === ""
                model: screen.model
            }
        }
    }
}
