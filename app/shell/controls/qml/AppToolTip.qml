import QtQuick
import QtQuick.Controls

// The tooltip of every window of the module: a dark rounded bubble with
// white text below its control, shown once the pointer has rested on the
// control for 400 ms and kept for 2 s. Declared inside the control, which
// binds `visible` to its hover and gives `text`.
ToolTip {
    id: tip

    // The gap between the control's bottom edge and the bubble.
    property real gap: 4
    // The widest the bubble grows before its text wraps; 0: no limit.
    property real maxWidth: 0

    objectName: "appToolTip"
    delay: 400
    timeout: 2000
    width: maxWidth > 0 ? Math.min(implicitWidth, maxWidth) : implicitWidth
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height + gap : 0
    padding: 8
    topPadding: 6
    bottomPadding: 6
    margins: 4
    font.pixelSize: 12

    contentItem: Text {
        text: tip.text
        font: tip.font
        color: "#FFFFFF"
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 6
        color: "#323232"
    }
}
