import QtQuick
import Ovelin.Shell

// The practice form drawn from its segments: plain text runs and field
// chips ({text} or {key, value, active}), wrapping as one line of text
// whose lines are `lineHeight` high, each chip centred in its line.
// Editable, every field is tappable and the current one is the one-line
// editor holding `editorText`. The pieces stay while the segments change
// (one per segment), so that the editor keeps the focus as the user types.
// A screen reader reads the line as the one sentence it shows (an empty
// field by its name), the fields' controls beside it.
Flow {
    id: line

    property var segments: []
    property bool editable: true
    property string editorText: ""
    property real pulse: 0
    property real lineHeight: 22

    signal fieldTapped(int index)
    signal fieldEdited(string text)

    // The line as it reads: the text runs and each field's value, or its
    // name while it is empty.
    readonly property string spokenText: segments.map(s => s.key === undefined ? s.text
                                                             : s.value !== "" ? s.value
                                                             : s.key.replace(/_/g, " ")).join("")

    objectName: "practiceFormLine"
    spacing: 0
    Accessible.role: Accessible.StaticText
    Accessible.name: spokenText

    Repeater {
        model: line.segments.length
        delegate: Loader {
            required property int index
            property var segment: line.segments[index] || ({text: ""})
            sourceComponent: segment.key !== undefined ? chipPart : textPart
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
            // Read with the whole line.
            Accessible.ignored: true
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.onSurface
            height: line.lineHeight
            verticalAlignment: Text.AlignVCenter
        }
    }
    Component {
        id: chipPart
        Item {
            id: chipLine
            readonly property var segment: parent.segment
            readonly property int fieldOrdinal: parent.fieldOrdinal
            width: chip.width
            height: Math.max(line.lineHeight, chip.height)
            PracticeFieldChip {
                id: chip
                anchors.verticalCenter: parent.verticalCenter
                fieldKey: chipLine.segment.key
                value: chipLine.segment.value
                active: line.editable && chipLine.segment.active
                highlighted: line.editable && chipLine.segment.active
                pulse: line.pulse
                editing: line.editable
                tappable: line.editable
                editorText: line.editorText
                onTapped: if (line.editable) line.fieldTapped(chipLine.fieldOrdinal)
                onEdited: function(text) { line.fieldEdited(text) }
            }
        }
    }
}
