import QtQuick

// A control's own copy of the value its element was created with: `value`
// takes `initialValue` once, at the start, and keeps it; later changes of
// `initialValue` do not reach it, while the control may change `value`
// itself. A list or an object is copied, not shared.
QtObject {
    property var initialValue
    property var value

    Component.onCompleted: {
        const given = initialValue
        if (Array.isArray(given))
            value = given.slice()
        else if (given !== null && typeof given === "object")
            value = Object.assign({}, given)
        else
            value = given
    }
}
