import QtQuick
import Ovelin.Shell

// A macro as the practice shows it: one flowing paragraph 18 in from the
// sides and 16 from the top and bottom, its text at a line height of 2.2
// and each field a chip standing in the line, vertically centred (the
// practice form's pieces, with their pulse, editor and taps).
Item {
    id: preview

    property var segments: []
    property bool editable: true
    property string editorText: ""
    property real pulse: 0
    readonly property real lineHeight: 2.2 * Styles.typography.body.pixelSize

    signal fieldTapped(int index)
    signal fieldEdited(string text)

    implicitHeight: line.height + 32

    PracticeFormLine {
        id: line

        x: 18
        y: 16
        width: preview.width - 36
        lineHeight: preview.lineHeight
        segments: preview.segments
        editable: preview.editable
        editorText: preview.editorText
        pulse: preview.pulse
        onFieldTapped: index => preview.fieldTapped(index)
        onFieldEdited: text => preview.fieldEdited(text)
    }
}
