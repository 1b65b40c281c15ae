import QtQuick
import Ovelin.Shell

// The practice form drawn from its segments: plain text runs and field
// chips ({text} or {key, value, active}), wrapping as one line of text.
Flow {
    id: line

    property var segments: []
    property bool editable: true
    property real pulse: 0

    signal fieldTapped(int index)

    objectName: "practiceFormLine"
    spacing: 0

    Repeater {
        model: line.segments
        delegate: Loader {
            required property var modelData
            required property int index
            sourceComponent: modelData.key !== undefined ? chipPart : textPart
            property var segment: modelData
            property int fieldOrdinal: {
                let n = 0
                for (let i = 0; i < index; ++i)
                    if (line.segments[i].key !== undefined) ++n
                return n
            }
        }
    }
    Component {
        id: textPart
        Text {
            text: parent.segment.text
            textFormat: Text.PlainText
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.onSurface
            height: 22
            verticalAlignment: Text.AlignVCenter
        }
    }
    Component {
        id: chipPart
        PracticeFieldChip {
            fieldKey: parent.segment.key
            value: parent.segment.value
            active: line.editable && parent.segment.active
            highlighted: line.editable && parent.segment.active
            pulse: line.pulse
            onTapped: if (line.editable) line.fieldTapped(parent.fieldOrdinal)
        }
    }
}
