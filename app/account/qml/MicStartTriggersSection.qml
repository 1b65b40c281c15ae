import QtQuick
import QtQuick.Controls.Basic
import Ovelin.Shell

// How the Record button starts dictation: a three-segment choice, always
// enabled, with the current value's line under it. Choosing a segment
// hands its member to the page.
Column {
    id: section

    // "pressHold", "tap" or "both".
    property string value: "both"
    property string line: ""
    // function(member).
    property var choose: null

    objectName: "micStartTriggersSection"
    spacing: 8

    Row {
        spacing: 8
        Text {
            font.family: Styles.iconFont
            font.pixelSize: 20
            text: "\ue029"
            color: Styles.primary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Mic start triggers"
            font.pixelSize: Styles.typography.body.pixelSize
            font.weight: Font.DemiBold
            color: Styles.onSurface
        }
    }
    Row {
        objectName: "micStartTriggersSegments"
        Repeater {
            model: [{member: "pressHold", label: "Press-hold",
                     tip: "Hold Record to dictate; release to stop. Short taps are ignored."},
                    {member: "tap", label: "Tap", tip: "Tap Record to start or stop. Release does not end dictation."},
                    {member: "both", label: "Both", tip: "Short tap toggles listen; longer hold is press-to-talk."}]
            Rectangle {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: section.value === modelData.member
                objectName: "micTrigger_" + modelData.member
                width: 112
                height: 36
                color: selected ? "#DCE4FF" : (mouse.containsMouse ? "#F2F2F5" : "#FFFFFF")
                border.color: selected ? Styles.primary : "#D1D1D6"
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.label
                Accessible.description: modelData.tip
                Accessible.checkable: true
                Accessible.checked: selected
                // A screen reader or the keyboard (Tab, then Enter or Space)
                // chooses it as a click does.
                Accessible.onPressAction: section.choose(segment.modelData.member)
                activeFocusOnTab: true
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        section.choose(segment.modelData.member)
                        event.accepted = true
                    }
                }
                FocusRing { radius: 2 }
                Text {
                    anchors.centerIn: parent
                    text: segment.modelData.label
                    color: segment.selected ? "#0D28BF" : Styles.onSurface
                }
                AppToolTip {
                    visible: mouse.containsMouse
                    text: segment.modelData.tip
                }
                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: section.choose(segment.modelData.member)
                }
            }
        }
    }
    Text {
        objectName: "micStartTriggersLine"
        width: parent.width
        wrapMode: Text.Wrap
        text: section.line
        font.pixelSize: 13
        color: Styles.secondaryText
    }
}
