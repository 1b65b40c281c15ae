import QtQuick

// What changes on the screen while the user looks elsewhere, said to a
// screen reader: an object of the notification role, named by what it
// says, that comes into view again at each `say`, as a screen reader
// speaks a notification the moment it is shown (from a window in front or
// not; the same words twice are said twice), the detail given with them as
// its description. It draws nothing.
Item {
    id: announcer

    // The words said last, and their detail; empty before the first.
    property string said: ""
    property string detail: ""

    function say(words, more) {
        if (words === "")
            return
        visible = false
        said = words
        detail = more !== undefined ? more : ""
        visible = true
    }

    objectName: "liveAnnouncer"
    width: 1
    height: 1
    Accessible.role: Accessible.Notification
    Accessible.name: said
    Accessible.description: detail
}
