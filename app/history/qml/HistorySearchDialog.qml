import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The history search over a HistorySearchDialogModel: a field whose text
// is searched 220 ms after the last change, the matching dictations with
// their snippets marked, more hits near the end of the list, "Search older
// history" when nothing matched yet. Enter in the field opens the first
// hit, a click the hit clicked; Escape or a click outside closes without
// one. Tab goes on from the field to the hits, Down and Up from hit to hit,
// and Enter or Space opens the hit that has the keyboard.
// `closeHandler(index)` closes (-1: no hit). Snippets are plain text.
Popup {
    id: dialog

    property QtObject model: null
    property var closeHandler: null
    readonly property string body: model !== null ? model.body : "hint"
    readonly property alias field: field
    property bool handedBack: false

    function finish(index) {
        if (handedBack)
            return
        handedBack = true
        if (dialog.closeHandler !== null)
            dialog.closeHandler(index)
        close()
    }
    function chooseFirst() {
        if (model !== null && model.hits.length > 0)
            finish(0)
    }
    // The hit at `index` takes the keyboard, scrolled into view.
    function focusHit(index) {
        if (index < 0 || index >= results.count)
            return
        results.positionViewAtIndex(index, ListView.Contain)
        const tile = results.itemAtIndex(index)
        if (tile !== null)
            tile.forceActiveFocus(Qt.TabFocusReason)
    }

    objectName: "historySearchDialog"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(560, parent !== null ? parent.width - 48 : 560)
    height: Math.min(480, column.implicitHeight + 24)
    x: parent !== null ? (parent.width - width) / 2 : 0
    // 35 % of the way from the centre towards the top.
    y: parent !== null ? Math.max(12, (parent.height - height) / 2 * 0.65) : 0
    padding: 12
    Overlay.modal: DialogBarrier {
        Accessible.name: "Search dictation history"
    }
    readonly property DialogTransition presentation: DialogTransition { popup: dialog }
    enter: presentation.enter
    exit: presentation.exit
    onOpened: field.forceActiveFocus()
    onClosed: finish(-1)
    // A rounded card raised well above the page: a wide soft shadow and a
    // close thin one under it.
    background: Rectangle {
        id: card
        radius: 16
        color: "#FFFFFF"
        border.color: Styles.divider
        RingShadow {
            objectName: "searchWideShadow"
            box: card
            z: -1
            color: Qt.rgba(0, 0, 0, 0.16)
            offsetY: 12
            blur: 40
            rings: 8
        }
        RingShadow {
            objectName: "searchCloseShadow"
            box: card
            z: -1
            color: Qt.rgba(0, 0, 0, 0.06)
            offsetY: 2
            blur: 6
            rings: 2
        }
    }

    DialogName {
        popup: dialog
        name: "Search dictation history"
    }

    Shortcut {
        enabled: dialog.opened
        sequences: ["Ctrl+F", "Ctrl+P", "Ctrl+K"]
        onActivated: {
            field.forceActiveFocus()
            field.selectAll()
        }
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
                objectName: "historySearchField"
                Layout.fillWidth: true
                placeholderText: "Search dictation history\u2026"
                // The hint is the field's only label.
                Accessible.name: placeholderText
                background: Item {}
                onTextChanged: { if (dialog.model !== null) dialog.model.typed(text) }
                onAccepted: dialog.chooseFirst()
                Keys.onEscapePressed: dialog.finish(-1)
            }
            Text {
                text: "Esc"
                font.pixelSize: 12
                color: Styles.secondaryText
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Styles.divider }
        Item {
            id: bodyBox
            Layout.fillWidth: true
            implicitHeight: dialog.body === "list" ? 360 : dialog.body === "warming" ? 56
                          : dialog.body === "hint" ? hint.implicitHeight + 16 : bodyContent.implicitHeight + 16
            Behavior on implicitHeight { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
            clip: true

            Text {
                id: hint
                objectName: "searchHint"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.topMargin: 8
                visible: dialog.body === "hint"
                wrapMode: Text.WordWrap
                text: "Type to search \u2014 the active week ranks first. Scroll results to search older dictations."
                font.pixelSize: 12
                color: Styles.secondaryText
            }
            LoadingSpinner {
                objectName: "searchWarming"
                anchors.centerIn: parent
                visible: dialog.body === "warming"
            }
            ColumnLayout {
                id: bodyContent
                objectName: "searchNone"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: 8
                visible: dialog.body === "none"
                Text {
                    objectName: "searchNoneText"
                    Layout.alignment: Qt.AlignHCenter
                    text: dialog.model !== null ? dialog.model.noneText : ""
                    color: Styles.secondaryText
                }
                AppOutlineButton {
                    objectName: "searchOlder"
                    Layout.alignment: Qt.AlignHCenter
                    visible: dialog.model !== null && dialog.model.canSearchOlder
                    label: "Search older history"
                    action: () => dialog.model.searchOlderHistory()
                }
            }
            ListView {
                id: results
                objectName: "searchResults"
                anchors.fill: parent
                visible: dialog.body === "list"
                clip: true
                model: dialog.model !== null ? dialog.model.hits : []
                onContentYChanged: {
                    if (dialog.model !== null && visible)
                        dialog.model.loadMoreOnScroll(Math.max(0, contentHeight - height), contentY)
                }
                delegate: Rectangle {
                    id: tile
                    required property var modelData
                    required property int index
                    objectName: "searchHit" + index
                    readonly property alias marks: hitMarks
                    width: ListView.view.width
                    implicitHeight: tileColumn.implicitHeight + 16
                    radius: 8
                    color: tileHover.hovered ? "#F5F7FF" : "transparent"
                    // The hit as a screen reader offers it: its date and the
                    // matching text, opened by its Press as by a click, and
                    // by Enter or Space once the keyboard reaches it.
                    Accessible.role: Accessible.Button
                    Accessible.name: tile.modelData.title + " " + tile.modelData.snippet
                    Accessible.onPressAction: dialog.finish(tile.index)
                    activeFocusOnTab: true
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                            dialog.finish(tile.index)
                            event.accepted = true
                        }
                    }
                    Keys.onUpPressed: dialog.focusHit(tile.index - 1)
                    Keys.onDownPressed: dialog.focusHit(tile.index + 1)
                    FocusRing { anchors.margins: 1; radius: 8 }
                    HoverHandler { id: tileHover }
                    ColumnLayout {
                        id: tileColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 8
                        spacing: 4
                        Text {
                            text: tile.modelData.title
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Styles.secondaryText
                        }
                        // At most four lines, a longer snippet cut with
                        // an ellipsis.
                        TextEdit {
                            id: snippet
                            objectName: "hitSnippet"
                            Layout.fillWidth: true
                            readOnly: true
                            activeFocusOnPress: false
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.WordWrap
                            text: hitMarks.shownText
                            color: Styles.onSurface
                        }
                        MatchHighlighter {
                            id: hitMarks
                            document: snippet.textDocument
                            text: tile.modelData.snippet
                            maximumLineCount: 4
                            lineWidth: snippet.width
                            query: dialog.model !== null ? dialog.model.query : ""
                            accent: Styles.primary
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: dialog.finish(tile.index)
                    }
                }
                footer: Item {
                    width: results.width
                    height: dialog.model !== null && dialog.model.busy ? 36 : 0
                    LoadingSpinner { anchors.centerIn: parent; visible: parent.height > 0 }
                }
            }
        }
    }
}
