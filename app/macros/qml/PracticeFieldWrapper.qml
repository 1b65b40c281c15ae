import QtQuick

// Wraps the tour's practice field: follows its focus, records each change
// and tells the practice controller when the focus was gained; wrapping
// the editable field (no fixed preview given), it takes the focus after
// the first frame while still mounted.
FocusScope {
    id: wrapper

    // The practice controller: an object with `focusGained()`, or null.
    property var controller: null
    // A fixed preview in place of the editable field, or null.
    property Component preview: null
    property Component field: null
    property bool fieldFocused: false

    objectName: "practiceFieldWrapper"
    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    onActiveFocusChanged: {
        if (fieldFocused === activeFocus) return
        fieldFocused = activeFocus
        if (activeFocus && controller && typeof controller.focusGained === "function") controller.focusGained()
    }

    Loader {
        id: content
        anchors.fill: parent
        focus: true
        sourceComponent: wrapper.preview !== null ? wrapper.preview : wrapper.field
    }

    Component.onCompleted: {
        if (wrapper.preview !== null) return
        // After the first frame: a focus taken while the tour is still
        // being laid out would be lost.
        Qt.callLater(function() {
            if (wrapper.parent !== null) wrapper.forceActiveFocus()
        })
    }
}
