import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The example text area of the scratchpad practice: a 52 high header
// "Example Text Area", the field (hint "Input your text here."), and a 40
// high footer with the dictation hint and the word count (or a trailing
// view of the caller's in its place). The field breathes (its ring and a
// glow around it) while its step is shown, more strongly while dictating,
// and takes the keyboard after its first frame.
Item {
    id: area

    property string text: ""
    property bool dictating: false
    // The breathing value, 0 to 1 and back over 2.2 s each way.
    property real breath: 0
    // Drawn at the footer's right end in place of the word count.
    property Component trailing: null

    readonly property int words: TourVisualRules.countWords(text)

    signal edited(string text)
    signal focused()
    // Tab or Shift+Tab in the field: the keyboard goes on to the next or
    // the previous control (a tab is no text a note takes).
    signal tabbed(bool forward)

    objectName: "exampleTextArea"

    // The breathing, for a test to hold still.
    readonly property alias breathing: breathing
    SequentialAnimation on breath {
        id: breathing
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 2200; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
        NumberAnimation { from: 1; to: 0; duration: 2200; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
    }

    Rectangle {
        objectName: "exampleHeader"
        width: parent.width
        height: 52
        color: "transparent"
        Text {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Example Text Area"
            font.pixelSize: Styles.typography.body.pixelSize
            font.bold: true
            color: Styles.onSurface
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Styles.divider }
    }

    // The glow around the field: faint rings outside its ring, reaching
    // further and brighter as it breathes in, more so while dictating.
    Item {
        id: glow

        readonly property real strength: (area.dictating ? 0.35 : 0.18) * (0.3 + 0.7 * area.breath)
        readonly property real reach: (area.dictating ? 8 : 5) * area.breath + 2

        objectName: "exampleGlow"
        x: ring.x
        y: ring.y
        width: ring.width
        height: ring.height
        Repeater {
            model: 4
            Rectangle {
                required property int index
                readonly property real grow: glow.reach * (index + 1) / 4

                x: -grow
                y: -grow
                width: glow.width + 2 * grow
                height: glow.height + 2 * grow
                radius: ring.radius + grow
                color: "transparent"
                border.width: Math.max(1, glow.reach / 4)
                border.color: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b,
                                      glow.strength * (1 - index / 4))
            }
        }
    }

    Rectangle {
        id: ring
        objectName: "exampleRing"
        x: 8
        y: 60
        width: parent.width - 16
        height: parent.height - 52 - 40 - 16
        radius: 8
        color: "transparent"
        border.width: 1 + (area.dictating ? 2 : 1) * area.breath
        border.color: Styles.primary
        opacity: (area.dictating ? 0.5 : 0.25) + (area.dictating ? 0.5 : 0.35) * area.breath
    }

    // The field takes the keyboard after its first frame: dictation goes
    // to it while it has the keyboard.
    Connections {
        id: firstFrame
        target: area.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            field.forceActiveFocus(Qt.OtherFocusReason)
        }
    }

    TextArea {
        id: field

        objectName: "exampleField"
        // Named by the area's header; it takes text through its editable
        // text.
        readonly property string accessibleName: "Example Text Area"
        Accessible.name: accessibleName
        Accessible.description: placeholderText
        x: 12
        y: 64
        width: parent.width - 24
        height: parent.height - 52 - 40 - 24
        background: null
        wrapMode: TextEdit.Wrap
        verticalAlignment: TextEdit.AlignTop
        placeholderText: "Input your text here."
        textFormat: TextEdit.PlainText
        text: area.text
        font.pixelSize: Styles.typography.body.pixelSize
        onTextChanged: if (text !== area.text) area.edited(text)
        onActiveFocusChanged: if (activeFocus) area.focused()
        Keys.onTabPressed: event => {
            event.accepted = true
            area.tabbed(true)
        }
        Keys.onBacktabPressed: event => {
            event.accepted = true
            area.tabbed(false)
        }
    }

    Rectangle {
        objectName: "exampleFooter"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 40
        color: "transparent"
        Rectangle { width: parent.width; height: 1; color: Styles.divider }
        Row {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            visible: !area.dictating
            Text { text: "\ue312"; font.family: Styles.iconFont; font.pixelSize: 16; color: Styles.secondaryText }
            Text {
                objectName: "exampleDictateHint"
                text: "Press Ctrl + Shift + D to dictate"
                font.pixelSize: 12
                color: Styles.secondaryText
            }
        }
        Text {
            objectName: "exampleWordCount"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            visible: area.trailing === null
            text: area.words === 1 ? "1 word" : area.words + " words"
            font.pixelSize: 12
            color: Styles.secondaryText
        }
        Loader {
            objectName: "exampleTrailing"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            active: area.trailing !== null
            sourceComponent: area.trailing
        }
    }
}
