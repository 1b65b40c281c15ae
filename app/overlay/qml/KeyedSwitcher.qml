import QtQuick

// Shows one piece per key: a new key brings a new piece in while the old one
// goes out, both at once; the same key again changes nothing. An empty key
// shows no piece. With grow set, each piece grows or shrinks vertically from
// its top while it fades, and the switcher is as tall as its tallest piece;
// otherwise the pieces only fade and the switcher's height follows the
// current piece over the same time. The piece shown when the switcher is
// made does not animate.
//
// The delegate's root declares `property string pieceKey`; it is given the
// key it was made for, so a piece going out keeps showing its own content.
Item {
    id: switcher

    property string key: ""
    property Component delegate
    property int duration: 260
    property int inEasing: Easing.OutCubic
    property int outEasing: Easing.InCubic
    property bool grow: true
    // Space under each piece, part of it (it grows and fades with it).
    property real gap: 0
    // The piece being shown (not the ones going out), and its delegate item.
    readonly property Item current: pieces.length > 0 && !pieces[pieces.length - 1].leaving ? pieces[pieces.length - 1] : null
    readonly property Item currentItem: current ? current.content : null
    readonly property int leavingCount: pieces.filter(piece => piece.leaving).length
    // No piece moving: the current one fully in (or none) and none going out.
    readonly property bool settled: leavingCount === 0 && (current === null || current.reveal === 1)
                                    && (grow || !heightAnimation.running)

    property var pieces: []
    property bool ready: false

    implicitWidth: pieces.reduce((widest, piece) => Math.max(widest, piece.width), 0)
    implicitHeight: grow ? pieces.reduce((tallest, piece) => Math.max(tallest, piece.height), 0)
                         : shownHeight
    // The current piece's full height; the fading form animates towards it.
    property real shownHeight: current ? current.fullHeight : 0
    Behavior on shownHeight {
        enabled: switcher.ready && !switcher.grow
        NumberAnimation {
            id: heightAnimation
            duration: switcher.duration
            easing.type: Easing.OutCubic
        }
    }

    function makePiece(forKey, revealed) {
        const piece = holder.createObject(switcher, { "pieceKey": forKey, "reveal": revealed ? 1 : 0 })
        pieces = pieces.concat([piece])
        if (!revealed)
            piece.enter()
        return piece
    }
    function forget(piece) {
        pieces = pieces.filter(other => other !== piece)
        piece.destroy()
    }
    // The current piece goes at once, without its animation.
    function dropCurrent() {
        if (current !== null)
            forget(current)
    }
    function switchTo(newKey) {
        const old = current
        if (old !== null && old.pieceKey === newKey)
            return
        if (old !== null)
            old.leave()
        if (newKey !== "")
            makePiece(newKey, false)
    }

    onKeyChanged: if (ready) switchTo(key)
    Component.onCompleted: {
        if (key !== "")
            makePiece(key, true)
        ready = true
    }

    Component {
        id: holder
        Item {
            id: piece

            property string pieceKey
            property real reveal: 0
            property bool leaving: false
            readonly property Item content: loader.item
            readonly property real fullHeight: content ? content.height + switcher.gap : 0

            x: Math.round((switcher.width - width) / 2)
            width: content ? content.width : 0
            height: switcher.grow ? fullHeight * reveal : fullHeight
            opacity: reveal
            clip: switcher.grow && reveal < 1

            function enter() {
                motion.stop()
                motion.from = reveal
                motion.to = 1
                motion.easing.type = switcher.inEasing
                motion.duration = switcher.duration * (1 - reveal)
                motion.start()
            }
            function leave() {
                leaving = true
                motion.stop()
                motion.from = reveal
                motion.to = 0
                motion.easing.type = switcher.outEasing
                motion.duration = switcher.duration * reveal
                motion.start()
            }

            Loader {
                id: loader
                sourceComponent: switcher.delegate
                onLoaded: item.pieceKey = piece.pieceKey
            }
            NumberAnimation {
                id: motion
                target: piece
                property: "reveal"
                onFinished: if (piece.leaving) switcher.forget(piece)
            }
        }
    }
}
