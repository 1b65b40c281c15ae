import QtQuick
import Ovelin.Shell

// The start-up splash alone: the logo and the product's name with no status
// line, the message-less twin of the frame shown while the engine comes up.
// The shell decides when it is mounted.
LoadingScreen {
    objectName: "bareSplashFrame"
    message: ""
}
