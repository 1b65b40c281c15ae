import QtQuick
import Ovelin.Shell

// One result of the check page, collapsed to its mark, title and subtitle.
// A click asks to open or close it (the page keeps which rows are open);
// open, it shows the detail, the remedy of a failed row, and for a missing
// MEDITECH extension the link to the extension's store page.
Item {
    id: row

    // {id, title, subtitle, mark, detail, remedy, offersExtension}
    property var result: ({})
    property url extensionStoreUrl: ""
    property bool expanded: false
    signal toggled()
    readonly property bool expandable: result.detail !== "" || result.remedy !== "" || result.offersExtension

    objectName: "resultRow(" + result.id + ")"
    implicitHeight: column.implicitHeight + 20
    // A screen reader reads the check and its status, and once the row is
    // open its detail and remedy; pressed, the row opens or closes.
    Accessible.role: Accessible.ListItem
    Accessible.name: (result.title || "") + ": " + (result.subtitle || "")
    Accessible.description: expanded ? [result.detail, result.remedy].filter(t => !!t).join(" ") : ""
    Accessible.onPressAction: if (row.expandable) row.toggled()

    MouseArea {
        objectName: "resultRowToggle"
        anchors.fill: parent
        cursorShape: row.expandable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (row.expandable) row.toggled()
    }
    Column {
        id: column

        y: 10
        width: row.width
        spacing: 6
        Row {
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
