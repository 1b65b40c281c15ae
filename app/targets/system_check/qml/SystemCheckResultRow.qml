import QtQuick
import Ovelin.Shell

// One result of the check page, collapsed to its mark, title and subtitle.
// A click asks to open or close it (the page keeps which rows are open);
// open, it shows the detail, the remedy of a failed row, and for a missing
// MEDITECH extension the link to the extension's store page. The line that
// opens it is in the Tab order and opens or closes it by Enter or Space; a
// screen reader reads it as a button named by the check and its status
// that tells whether the row is open, and the detail under it once it is.
Item {
    id: row

    // {id, title, subtitle, mark, detail, remedy, offersExtension}
    property var result: ({})
    property url extensionStoreUrl: ""
    property bool expanded: false
    signal toggled()
    readonly property bool expandable: result.detail !== "" || result.remedy !== "" || result.offersExtension
    readonly property alias toggle: toggle

    objectName: "resultRow(" + result.id + ")"
    implicitHeight: column.implicitHeight + 20

    Column {
        id: column

        y: 10
        width: row.width
        spacing: 6
        Item {
            id: toggle

            // Read by the program's accessible form of a plain control: a
            // row that opens tells whether it is open.
            readonly property int accessibleRole: row.expandable ? Accessible.Button : Accessible.StaticText
            readonly property var accessibleExpanded: row.expandable ? row.expanded : undefined
            function flip() { if (row.expandable) row.toggled() }

            objectName: "resultRowLine"
            width: parent.width
            height: line.implicitHeight
            activeFocusOnTab: true
            Accessible.role: accessibleRole
            Accessible.name: (row.result.title || "") + ": " + (row.result.subtitle || "")
            Accessible.onPressAction: toggle.flip()
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    toggle.flip()
                    event.accepted = true
                }
            }
            FocusRing { radius: 6 }
            MouseArea {
                objectName: "resultRowToggle"
                anchors.fill: parent
                anchors.margins: -10
                cursorShape: row.expandable ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: toggle.flip()
            }
            Row {
                id: line
                width: parent.width
                spacing: 12
                SystemCheckMark {
                    anchors.verticalCenter: parent.verticalCenter
                    kind: row.result.mark
                }
                Column {
                    width: parent.width - 32 - 32
                    spacing: 2
                    Text {
                        objectName: "resultTitle"
                        width: parent.width
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: row.result.title
                        font.pixelSize: Styles.typography.body.pixelSize
                        font.weight: Font.DemiBold
                        color: Styles.onSurface
                    }
                    Text {
                        objectName: "resultSubtitle"
                        width: parent.width
                        textFormat: Text.PlainText
                        text: row.result.subtitle
                        font.pixelSize: 12
                        color: Styles.secondaryText
                    }
                }
                Text {
                    visible: row.expandable
                    anchors.verticalCenter: parent.verticalCenter
                    font.family: Styles.iconFont
                    font.pixelSize: 20
                    text: row.expanded ? "\ue5ce" : "\ue5cf"
                    color: Styles.secondaryText
                    Accessible.ignored: true
                }
            }
        }
        Column {
            objectName: "resultDetails"
            visible: row.expanded
            x: 32
            width: parent.width - 32
            spacing: 6
            Text {
                objectName: "resultDetail"
                visible: row.result.detail !== ""
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: row.result.detail
                font.pixelSize: 13
                color: Styles.onSurface
            }
            Text {
                objectName: "resultRemedy"
                visible: row.result.remedy !== ""
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: row.result.remedy
                font.pixelSize: 13
                color: Styles.secondaryText
            }
            AppSecondaryButton {
                objectName: "extensionStoreButton"
                visible: row.result.offersExtension === true
                x: -8
                size: "small"
                label: "Get the Ovelin Orbisk browser extension"
                leadingIcon: "\ue89e"
                buttonEnabled: row.extensionStoreUrl.toString() !== ""
                action: () => Qt.openUrlExternally(row.extensionStoreUrl)
            }
        }
    }
}
