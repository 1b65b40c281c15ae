import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The dictionary's quick search: a query over both tables (trimmed, the
// page's own searches play no part), a heading before each table's
// results, Enter for the first result, Escape or a click outside for none,
// Ctrl+F back into the field. `chosen` carries the result.
Popup {
    id: dialog

    property var model: null
    property string query: ""
    // Read again when the query or the rows change (the row count stands
    // for the list's changes).
    readonly property var items: model !== null && visible && model.rowCount >= 0 ? model.searchItems(query) : []

    signal chosen(int entryId, bool siteManaged)

    function choose(item) {
        chosen(item.entryId, item.siteManaged)
        close()
    }
    function chooseFirst() {
        for (const item of items) {
            if (item.heading === undefined) {
                choose(item)
                return
            }
        }
    }

    objectName: "dictionaryQuickSearch"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(560, parent !== null ? parent.width - 48 : 560)
    height: Math.min(480, column.implicitHeight + 24)
    x: parent !== null ? (parent.width - width) / 2 : 0
    y: parent !== null ? Math.max(24, parent.height * 0.4 - height / 2) : 0
    padding: 12
    Overlay.modal: DialogBarrier {
        Accessible.name: "Search personal dictionary"
    }
    readonly property DialogTransition presentation: DialogTransition { popup: dialog }
    enter: presentation.enter
    exit: presentation.exit
    // The search starts empty, and its field asks for the keyboard once
    // the dialog's first frame is drawn, while the dialog is still shown.
    onAboutToShow: {
        field.text = ""
        query = ""
        Qt.callLater(() => {
            if (dialog.visible)
                field.forceActiveFocus()
        })
    }
    background: Rectangle {
        radius: 12
        color: "#FFFFFF"
        border.color: Styles.divider
    }

    DialogName {
        popup: dialog
        name: "Search personal dictionary"
    }

    Shortcut {
        enabled: dialog.opened
        sequence: "Ctrl+F"
        onActivated: field.forceActiveFocus()
    }

    ColumnLayout {
        id: column

        anchors.fill: parent
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "\ue8b6"
                font.family: Styles.iconFont
                font.pixelSize: 18
                color: Styles.secondaryText
            }
            TextField {
                id: field
                objectName: "dictionary-quick-search-field"
                Layout.fillWidth: true
                placeholderText: "Search dictionary…"
                // The hint is the field's only label.
                Accessible.name: placeholderText
                background: Item {}
                onTextChanged: dialog.query = text.trim()
                onAccepted: dialog.chooseFirst()
            }
            Text {
                textFormat: Text.PlainText
                text: "Esc"
                font.pixelSize: Styles.typography.body.pixelSize - 2
                color: Styles.secondaryText
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Styles.divider }
        Text {
            objectName: "quickSearchEmpty"
            Layout.alignment: Qt.AlignHCenter
            visible: dialog.items.length === 0
            textFormat: Text.PlainText
            text: dialog.query !== "" ? "No entries match \"" + dialog.query + "\"" : "No dictionary entries yet."
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.secondaryText
        }
        Flickable {
            id: list
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(360, results.implicitHeight)
            visible: dialog.items.length > 0
            clip: true
            contentHeight: results.implicitHeight
            Column {
                id: results
                width: list.width
                Repeater {
                    model: dialog.items
                    delegate: Loader {
                        required property var modelData
                        width: results.width
                        sourceComponent: modelData.heading !== undefined ? heading : result
                        Component {
                            id: heading
                            RowLayout {
                                objectName: "quickSearchHeading"
                                property string title: modelData.heading
                                height: 32
                                Text {
                                    text: modelData.practice ? "\ue897" : "\ue7fd"
                                    font.family: Styles.iconFont
                                    font.pixelSize: 16
                                    color: Styles.secondaryText
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    text: modelData.heading
                                    font.pixelSize: Styles.typography.body.pixelSize
                                    font.weight: Font.Bold
                                    color: Styles.onSurface
                                }
                                Item { Layout.fillWidth: true }
                            }
                        }
                        Component {
                            id: result
                            Item {
                                objectName: "quickSearchResult"
                                property var item: modelData
                                implicitHeight: 36
                                // What the entry replaces and with what; its
                                // Press chooses it as a click does.
                                Accessible.role: Accessible.Button
                                Accessible.name: modelData.matched + " \u2192 " + modelData.correct
                                Accessible.onPressAction: dialog.choose(modelData)
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: dialog.choose(modelData)
                                }
                                RowLayout {
                                    anchors.fill: parent
                                    anchors.leftMargin: 24
                                    Text {
                                        objectName: "resultMatched"
                                        textFormat: Text.PlainText
                                        text: modelData.matched
                                        font.pixelSize: Styles.typography.body.pixelSize
                                        color: Styles.onSurface
                                    }
                                    Text {
                                        text: "\ue5c8"
                                        font.family: Styles.iconFont
                                        font.pixelSize: 14
                                        color: Styles.secondaryText
                                    }
                                    Text {
                                        objectName: "resultCorrect"
                                        Layout.fillWidth: true
                                        elide: Text.ElideRight
                                        textFormat: Text.PlainText
                                        text: modelData.correct
                                        font.pixelSize: Styles.typography.body.pixelSize
                                        color: Styles.onSurface
                                    }
                                    Item {
                                        implicitWidth: 16
                                        Text {
                                            anchors.centerIn: parent
                                            visible: modelData.siteManaged
                                            text: "\ue897"
                                            font.family: Styles.iconFont
                                            font.pixelSize: 14
                                            color: Styles.secondaryText
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
