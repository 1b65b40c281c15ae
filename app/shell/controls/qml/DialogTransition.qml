import QtQuick
import QtQuick.Templates as T
import Ovelin.Shell

// The entrance and exit of a modal dialog, its `enter` and `exit`: in
// 220 ms the whole dialog grows from 0.96 about its horizontal centre, 35 %
// of the half-height above the middle, and fades in on an ease-out curve;
// it leaves the same way back on an ease-in curve.
QtObject {
    id: presentation

    required property T.Popup popup
    // 0 closed, 1 open.
    property real progress: 0
    readonly property var look: Styles.dialogTransition

    readonly property Scale scale: Scale {
        origin.x: presentation.popup.width / 2
        origin.y: presentation.popup.height / 2 * (1 + presentation.look.originY)
        xScale: presentation.look.startScale + (1 - presentation.look.startScale) * presentation.progress
        yScale: xScale
    }
    readonly property Binding fade: Binding {
        target: presentation.popup
        property: "opacity"
        value: presentation.progress
    }
    readonly property Transition enter: Transition {
        SequentialAnimation {
            ScriptAction { script: presentation.scaleFrame() }
            NumberAnimation {
                target: presentation
                property: "progress"
                from: 0
                to: 1
                duration: presentation.look.durationMs
                easing.type: Easing.BezierSpline
                easing.bezierCurve: presentation.look.enterCurve
            }
        }
    }
    readonly property Transition exit: Transition {
        NumberAnimation {
            target: presentation
            property: "progress"
            from: 1
            to: 0
            duration: presentation.look.durationMs
            easing.type: Easing.BezierSpline
            easing.bezierCurve: presentation.look.exitCurve
        }
    }

    // The frame the dialog draws in holds its background and content.
    function scaleFrame() {
        const frame = popup.contentItem !== null ? popup.contentItem.parent : null
        if (frame !== null && frame.transform.length === 0)
            frame.transform = [scale]
    }
}
