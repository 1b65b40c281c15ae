import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// One line of voice-command chips. Each chip explains its command on
// hover; when the chips overflow, arrows scroll the list by 80 % of the
// row's width, each enabled while the row can move that way.
Item {
    id: row

    // Each {label, description}.
    property var commands: []
    // The row's category ("Navigation"), which names its arrows for a
    // screen reader: five rows each have a pair.
    property string category: ""
    readonly property real maxExtent: Math.max(0, Math.round(list.contentWidth - list.width))
    readonly property var flags: ControlGeometry.chipRowFlags(Math.round(list.contentX), maxExtent)
    readonly property bool hasOverflow: flags.hasOverflow
    readonly property bool canScrollBack: flags.canScrollBack
    readonly property bool canScrollForward: flags.canScrollForward
    readonly property alias listView: list

    function scrollBy(forward) {
        scroll.to = ControlGeometry.chipRowTarget(list.contentX, maxExtent, row.width, forward)
        scroll.restart()
    }

    implicitHeight: 32
    implicitWidth: 600

    NumberAnimation { id: scroll; target: list; property: "contentX"; duration: 250; easing.type: Easing.InOutCubic }

    RowLayout {
        anchors.fill: parent
        spacing: 4
        AppIconButton {
            objectName: "chipRowBack"
            visible: row.hasOverflow
            icon: "\ue5cb"
            semanticLabel: row.category !== "" ? row.category + ": Scroll back" : "Scroll back"
            size: "small"
            buttonEnabled: row.canScrollBack
            opacity: row.canScrollBack ? 1 : 0.38
            action: () => row.scrollBy(false)
        }
        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: row.commands
            delegate: MacroEditorActionTile {
                required property var modelData
                title: modelData.label
                description: modelData.description
                height: 32
                Rectangle {
                    width: chipLabel.implicitWidth + 20
                    height: 28
                    y: 2
                    radius: 8
                    color: "#F2F2F5"
                    Text {
                        id: chipLabel
                        anchors.centerIn: parent
                        text: modelData.label
                        // What the hover bubble explains.
                        Accessible.description: modelData.description
                        textFormat: Text.PlainText
                        font.pixelSize: Styles.typography.caption.pixelSize
                        color: Styles.onSurface
                    }
                }
            }
        }
        AppIconButton {
            objectName: "chipRowForward"
            visible: row.hasOverflow
            icon: "\ue5cc"
            semanticLabel: row.category !== "" ? row.category + ": Scroll forward" : "Scroll forward"
            size: "small"
            buttonEnabled: row.canScrollForward
            opacity: row.canScrollForward ? 1 : 0.38
            action: () => row.scrollBy(true)
        }
    }
}
