import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The dictation history page over HistoryScreenModel: the header, today's
// three tiles, the week filter, and the list's bodies (loading, error,
// empty, seeking, an empty range, the session cards with their footer);
// the week picker, the search and the rating dialog over it while the
// model has them open. Transcripts and errors are outside text, drawn as
// plain text.
Rectangle {
    id: screen

    property QtObject model: null
    property var backHandler: null
    // The session page of a row; the model's own by default.
    property var openSessionHandler: id => { if (screen.model !== null) screen.model.openSession(id) }
    readonly property var ratingDialogs: model !== null ? model.ratingDialogs : null

    function openSearch() {
        if (screen.model !== null)
            screen.model.openSearch()
    }
    // The card `step` cards after the one at `index` (past the day
    // headers) takes the keyboard, scrolled into view; none past the ends.
    function focusCard(index, step) {
        const items = screen.model !== null ? screen.model.items : []
        for (let i = index + step; i >= 0 && i < items.length; i += step) {
            if (items[i].kind === "header")
                continue
            list.positionViewAtIndex(i, ListView.Contain)
            const holder = list.itemAtIndex(i)
            if (holder !== null && holder.item !== null)
                holder.item.keyTarget.forceActiveFocus(Qt.TabFocusReason)
            return
        }
    }
    readonly property string body: model !== null ? model.body : "loading"

    color: Styles.pageBackground
    // The page's dialogs go with it, without a choice.
    Component.onDestruction: {
        if (screen.model !== null) {
            screen.model.closeSearch(-1)
            screen.model.closeWeekPicker(false)
        }
    }

    component Tile: Rectangle {
        property string value
        property string label
        property string glyph
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 76
        radius: 12
        color: "#FFFFFF"
        border.color: Styles.divider
        RowLayout {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            Rectangle {
                width: 40; height: 40; radius: 20
                color: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.12)
                Text { anchors.centerIn: parent; font.family: Styles.iconFont; font.pixelSize: 20; text: parent.parent.parent.glyph; color: Styles.primary }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: parent.parent.parent.value
                    textFormat: Text.PlainText
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    wrapMode: Text.WordWrap
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: Styles.onSurface
                }
                Text { text: parent.parent.parent.label; font.pixelSize: 12; color: Styles.secondaryText }
            }
        }
    }

    component EmptyState: ColumnLayout {
        property string glyph
        property string title
        property string message
        property string buttonLabel: ""
        property string buttonIcon: ""
        property var buttonAction: null
        readonly property alias button: stateButton
        spacing: 10
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 56; height: 56; radius: 28
            color: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.12)
            Text { anchors.centerIn: parent; font.family: Styles.iconFont; font.pixelSize: 28; text: parent.parent.glyph; color: Styles.primary }
        }
        Text { Layout.alignment: Qt.AlignHCenter; text: parent.title; font.pixelSize: 16; font.weight: Font.DemiBold; color: Styles.onSurface }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 420
            text: parent.message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: Styles.secondaryText
        }
        AppOutlineButton {
            id: stateButton
            Layout.alignment: Qt.AlignHCenter
            visible: parent.buttonLabel !== ""
            label: parent.buttonLabel
            leadingIcon: parent.buttonIcon
            action: parent.buttonAction
        }
    }

    // The page's host: its shortcuts see the keys once the page shows.
    PagePanel {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 24
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                AppTextButton {
                    objectName: "historyBack"
                    label: "Back"
                    leadingIcon: "\ue5cb"
                    action: () => { if (screen.backHandler !== null) screen.backHandler() }
                }
                Item { Layout.fillWidth: true }
                AppTextButton {
                    objectName: "historySearch"
                    label: "Search"
                    leadingIcon: "\ue8b6"
                    action: () => screen.openSearch()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Text { text: "Dareduziv History"; font.pixelSize: 24; font.weight: Font.DemiBold; color: Styles.onSurface; Accessible.role: Accessible.Heading }
                Item { Layout.fillWidth: true }
                Text { text: "Ctrl+F"; font.pixelSize: 12; color: Styles.secondaryText }
            }
            RowLayout {
                objectName: "historyTiles"
                Layout.fillWidth: true
                visible: screen.model !== null && screen.model.showStats
                spacing: 12
                Tile { objectName: "tileDictations"; glyph: "\ue029"; value: screen.model !== null ? screen.model.dictationsTile : ""; label: "Dareduzivs" }
                Tile { objectName: "tileWords"; glyph: "\ue262"; value: screen.model !== null ? screen.model.wordsTile : ""; label: "Today's word count" }
                Tile { objectName: "tileTime"; glyph: "\ue8b5"; value: screen.model !== null ? screen.model.timeTile : ""; label: "Today's time dictating" }
            }
            HistoryWeekFilterBar {
                objectName: "historyWeekBar"
                Layout.fillWidth: true
                visible: screen.model !== null && screen.model.showWeekBar
                model: screen.model
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: 16
                color: "#FFFFFF"
                border.color: Styles.divider
                clip: true

                LoadingSpinner { anchors.centerIn: parent; visible: screen.body === "loading" }
                EmptyState {
                    objectName: "historyError"
                    anchors.centerIn: parent
                    visible: screen.body === "error"
                    glyph: "\ue000"
                    title: "Could not load history"
                    message: screen.model !== null ? screen.model.errorText : ""
                    buttonLabel: "Retry"
                    // refresh
                    buttonIcon: "\ue5d5"
                    buttonAction: () => screen.model.refresh()
                }
                EmptyState {
                    objectName: "historyEmpty"
                    anchors.centerIn: parent
                    visible: screen.body === "empty"
                    glyph: "\ue029"
                    title: "No dictations yet"
                    message: "Your dictation history will appear here."
                }
                ColumnLayout {
                    objectName: "historySeeking"
                    anchors.centerIn: parent
                    visible: screen.body === "seeking"
                    LoadingSpinner { Layout.alignment: Qt.AlignHCenter }
                    Text { text: "Loading dictations for this week\u2026"; color: Styles.secondaryText }
                }
                EmptyState {
                    objectName: "historyEmptyRange"
                    anchors.centerIn: parent
                    visible: screen.body === "emptyRange"
                    // search_off
                    glyph: "\uea76"
                    title: "No dictations in this range"
                    message: "Try a different week, or clear the filter to see everything."
                    buttonLabel: "Clear filter"
                    buttonAction: () => screen.model.clearDateFilter()
                }
                // Wheel turns over the frame's margins scroll the list.
                PointerRegionRegistration { scrollView: list }
                ListView {
                    id: list
                    objectName: "historyList"
                    anchors.fill: parent
                    anchors.margins: 16
                    visible: screen.body === "list"
                    spacing: 8
                    model: screen.model !== null ? screen.model.items : []
                    delegate: Loader {
                        required property var modelData
                        required property int index
                        width: ListView.view.width
                        sourceComponent: modelData.kind === "header" ? headerRow : sessionRow
                        property var row: modelData
                        property int rowIndex: index
                    }
                    footer: Item {
                        width: list.width
                        height: 48
                        LoadingSpinner { anchors.centerIn: parent; visible: screen.model !== null && screen.model.footer === "spinner" }
                        Text {
                            objectName: "historyFooterText"
                            anchors.centerIn: parent
                            visible: screen.model !== null && screen.model.footer === "text"
                            text: screen.model !== null ? screen.model.footerText : ""
                            color: Styles.secondaryText
                        }
                    }
                    // Pulled down past the top and let go: a refresh.
                    boundsBehavior: Flickable.DragOverBounds
                    onDragEnded: {
                        if (verticalOvershoot < -64 && screen.model !== null)
                            screen.model.refresh()
                    }
                    // The next page within 480 px of the end.
                    onContentYChanged: {
                        if (screen.model !== null)
                            screen.model.onScroll(contentY, Math.max(0, contentHeight - height))
                    }
                }
            }
        }
    }

    // A day's header: its label, the count and a rule to the end of the
    // row, over the row's bottom border.
    Component {
        id: headerRow
        Item {
            id: header
            readonly property var r: parent !== null && parent.row !== undefined ? parent.row : ({})
            objectName: "dayHeader"
            implicitHeight: headerLine.implicitHeight + 8
            RowLayout {
                id: headerLine
                width: parent.width
                spacing: 8
                Text { text: header.r.label || ""; font.pixelSize: 14; font.weight: Font.DemiBold; color: Styles.onSurface }
                Text { text: header.r.count || ""; font.pixelSize: 13; color: Styles.secondaryText }
                Rectangle { Layout.fillWidth: true; height: 1; color: Styles.divider }
            }
            Rectangle {
                objectName: "dayHeaderBorder"
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Styles.divider
            }
        }
    }
    Component {
        id: sessionRow
        SessionCard {
            id: sessionCard
            row: parent !== null && parent.row !== undefined ? parent.row : ({})
            runRating: screen.ratingDialogs !== null && screen.ratingDialogs.ratings[row.id] !== undefined
                       ? screen.ratingDialogs.ratings[row.id] : ""
            tapHandler: id => { if (screen.openSessionHandler !== null) screen.openSessionHandler(id) }
            moveHandler: step => screen.focusCard(parent.rowIndex, step)
            thumbHandler: sessionId => {
                if (screen.ratingDialogs !== null)
                    screen.ratingDialogs.rate(sessionId, "SessionCard", sessionCard)
            }
        }
    }

    // "Just now" turns into the clock time.
    Timer {
        interval: 15000
        repeat: true
        running: screen.visible && screen.body === "list"
        onTriggered: screen.model.refreshTimes()
    }

    // The dialogs are popups, which a Loader cannot hold itself.
    Loader {
        objectName: "weekPickerHost"
        active: screen.model !== null && screen.model.weekPicker !== null
        sourceComponent: Item {
            readonly property alias popup: pickerPopup
            DialogName {
                popup: pickerPopup
                name: "Pick a week"
            }
            Popup {
                id: pickerPopup
                objectName: "weekPickerPopup"
                parent: Overlay.overlay
                modal: true
                focus: true
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                x: parent !== null ? (parent.width - width) / 2 : 0
                y: parent !== null ? Math.max(24, (parent.height - height) / 2) : 0
                padding: 0
                background: Item {}
                Overlay.modal: DialogBarrier {}
                property bool chosen: false
                onClosed: screen.model.closeWeekPicker(chosen)
                contentItem: WeekPickerDialog {
                    objectName: "weekPicker"
                    model: screen.model.weekPicker
                    closeHandler: chosen => {
                        pickerPopup.chosen = chosen
                        pickerPopup.close()
                    }
                }
                Component.onCompleted: open()
            }
        }
    }
    Loader {
        objectName: "searchHost"
        active: screen.model !== null && screen.model.search !== null
        sourceComponent: Item {
            readonly property alias popup: searchPopup
            HistorySearchDialog {
                id: searchPopup
                model: screen.model.search
                closeHandler: index => screen.model.closeSearch(index)
                Component.onCompleted: open()
            }
        }
    }
    RatingDialogHost {
        objectName: "ratingHost"
        dialogs: screen.ratingDialogs
    }
}
