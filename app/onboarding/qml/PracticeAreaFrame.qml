import QtQuick
import Ovelin.Shell

// The frame of a tour's practice inside the main window: 460 wide and 340
// high, 48 from the layer's left and 96 from its bottom. With a side box
// (the Autofill box) it is 460 high: the content, a gap of 8 and the box
// of 112, and sits 16 from the bottom.
Item {
    id: frame

    property Component content: null
    property Component sideBox: null
    // The dictation status is active: the surface glows.
    property bool dictating: false

    readonly property bool hasSideBox: sideBox !== null

    objectName: "practiceAreaFrame"
    x: 48
    y: parent ? parent.height - height - (hasSideBox ? 16 : 96) : 0
    width: 460
    height: hasSideBox ? 460 : 340

    // The practice field the practice steps' cards sit beside.
    TourAnchor { anchorId: "scratchpad_field"; target: surface }
    Rectangle {
        id: surface

        objectName: "practiceSurface"
        width: parent.width
        height: 340
        radius: 12
        color: "white"
        border.width: frame.dictating ? 2 : 1
        border.color: frame.dictating ? Styles.primary : Styles.divider
        clip: true
        Loader {
            objectName: "practiceContent"
            anchors.fill: parent
            sourceComponent: frame.content
        }
    }
    Loader {
        objectName: "practiceSideBox"
        y: 340 + 8
        width: parent.width
        height: 112
        sourceComponent: frame.sideBox
    }
}
