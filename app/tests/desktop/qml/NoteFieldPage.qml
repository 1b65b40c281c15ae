// A page of the tests' own for the main window: one multi-line text field,
// as a note field of a form is, named for the accessibility bus.
import QtQuick
import QtQuick.Controls

Rectangle {
    anchors.fill: parent
    color: "white"

    TextArea {
        objectName: "noteField"
        Accessible.name: "Note"
        x: 40
        y: 40
        width: 720
        height: 240
        wrapMode: TextEdit.Wrap
        font.pixelSize: 16
        placeholderText: "Note"
    }
}
