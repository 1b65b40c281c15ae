import QtQuick
import QtQuick.Controls

// A multi-line field of a form: Tab (with Ctrl too) goes on to the next
// control and Shift+Tab back, as from the form's other fields; a tab is no
// text a note or a comment takes, and a keyboard user is never kept in
// the field. Enter still breaks the line where the field's own keys do
// not say otherwise.
TextArea {
    Keys.onTabPressed: event => {
        const next = nextItemInFocusChain(!(event.modifiers & Qt.ShiftModifier))
        if (next !== null && next !== this)
            next.forceActiveFocus((event.modifiers & Qt.ShiftModifier) ? Qt.BacktabFocusReason : Qt.TabFocusReason)
        event.accepted = true
    }
}
