import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// A 36 px search field; every change of its text is reported as it is
// typed (not trimmed), and its clear button empties it.
TextField {
    id: field

    signal queryChanged(string query)

    implicitHeight: 36
    leftPadding: 32
    rightPadding: 32
    selectByMouse: true
    // The hint is the field's only label.
    Accessible.name: placeholderText
    onTextChanged: field.queryChanged(text)

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: "\ue8b6"
        font.family: Styles.iconFont
        font.pixelSize: 16
        color: Styles.secondaryText
    }
    AppIconButton {
        objectName: "searchClear"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: field.text !== ""
        size: "small"
        icon: "\ue5cd"
        tooltip: "Clear"
        action: () => field.clear()
    }
}
