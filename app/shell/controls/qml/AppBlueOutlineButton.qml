import QtQuick

// One of the shared text buttons; its look is the style table's "AppBlueOutlineButton".
AppTextButton {
    variant: "AppBlueOutlineButton"
}
