import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The assistant's message field: one line growing to five, then
// scrolling; Enter sends when the composer may, Shift+Enter breaks the
// line at the selection's base, keeps the selected text and leaves the
// caret just after the break; the send button is
// live exactly when Enter would send. Its frame takes a purple-to-blue
// border while the field has the focus. While a reply is written the field
// is off: the keyboard it had stays in the composer, which a screen reader
// then names by its hint ("Assistant is typing..."), and goes back into the
// field once the reply is done.
Rectangle {
    id: composer

    // The panel's model (AssistantPanelModel or a stand-in), or null.
    property var model: null
    property string hint: "Ask a question"
    property bool sending: false
    readonly property bool generating: model !== null && model.isGenerating
    readonly property bool maySend: model !== null && model.maySend(field.text, sending)
    readonly property alias text: field.text

    function send() {
        if (!maySend) return
        const typed = field.text
        sending = true
        field.clear()
        model.send(typed)
    }
    function breakLine() {
        if (field.selectionStart < 0) return
        // The selection's base is where it began: the end the caret is not at.
        const base = field.cursorPosition === field.selectionStart ? field.selectionEnd : field.selectionStart
        field.insert(base, "\n")
        field.cursorPosition = base + 1
    }

    // The field had the keyboard when it was turned off, or was to take it
    // while it was off.
    property bool keysWaiting: false
    function takeKeys() {
        if (field.enabled) {
            keysWaiting = false
            field.forceActiveFocus()
        } else {
            keysWaiting = true
            busyHolder.forceActiveFocus()
        }
    }

    objectName: "assistantComposer"
    implicitHeight: Math.min(field.implicitHeight, 5 * 22 + 16) + 16
    radius: 10
    color: "#FFFFFF"
    border.width: field.activeFocus ? 0 : 1
    border.color: Styles.divider

    // The focused frame's border: the brand gradient, 1.5 px inside the
    // frame's rounded edge.
    GradientBorder {
        objectName: "assistantComposerFocusBorder"
        anchors.fill: parent
        visible: field.activeFocus
        borderWidth: 1.5
        radius: composer.radius
    }
    Connections {
        target: composer.model
        ignoreUnknownSignals: true
        function onSendEnded() { composer.sending = false }
    }
    // Holds the keyboard while the field is off.
    Item {
        id: busyHolder

        objectName: "assistantComposerBusy"
        anchors.fill: parent
        Accessible.role: Accessible.StaticText
        Accessible.name: field.placeholderText
        Accessible.ignored: field.enabled
        FocusRing { radius: composer.radius + 2 }
    }
    ScrollView {
        id: scroller

        x: 12
        y: 8
        width: parent.width - 12 - sendButton.width - 12
        height: parent.height - 16
        FormTextArea {
            id: field

            objectName: "assistantComposerField"
            enabled: !composer.generating
            wrapMode: TextEdit.Wrap
            placeholderText: composer.generating ? "Assistant is typing..." : composer.hint
            // The composer's hint is its label, also while the placeholder
            // says that the assistant is typing; it takes text through its
            // editable text.
            readonly property string accessibleName: composer.hint
            Accessible.name: accessibleName
            font.pixelSize: Styles.typography.body.pixelSize
            background: null
            padding: 0
            focus: true
            onEnabledChanged: {
                if (!enabled && composer.keysWaiting)
                    busyHolder.forceActiveFocus()
                else if (enabled && composer.keysWaiting && (busyHolder.activeFocus || composer.Window.activeFocusItem === null))
                    composer.takeKeys()
            }
            onActiveFocusChanged: {
                // Turned off with the keyboard: it waits for the field.
                if (activeFocus)
                    composer.keysWaiting = true
                else if (enabled)
                    composer.keysWaiting = false
            }
            Keys.onPressed: (event) => {
                // The main Enter key only: the keypad's types a line break.
                if (event.key !== Qt.Key_Return) return
                if (event.modifiers === Qt.NoModifier) {
                    event.accepted = true
                    composer.send()
                } else if (event.modifiers === Qt.ShiftModifier) {
                    event.accepted = true
                    composer.breakLine()
                }
            }
        }
    }
    AppIconButton {
        id: sendButton

        objectName: "assistantSendButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        icon: "\ue163"
        size: "small"
        tooltip: "Send"
        buttonEnabled: composer.maySend
        color: composer.maySend ? "#1132EE" : "#B0B0B0"
        action: () => composer.send()
    }
    // Shown, after that frame, it takes the keyboard; a composer made
    // hidden (its chat's messages still loading) takes it once it shows.
    property bool shownOnce: false
    function firstShown() {
        if (shownOnce || !visible)
            return
        shownOnce = true
        Qt.callLater(() => { if (composer.visible) composer.takeKeys() })
    }
    onVisibleChanged: firstShown()
    Component.onCompleted: firstShown()
}
