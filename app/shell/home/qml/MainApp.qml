import QtQuick
import Ovelin.Shell

// The main window's application: the router's current page, full-window
// for the sign-in pages and the error page, inside the home shell for the
// signed-in application; snackbars above everything. `shell` is the
// window's view models (ShellViewModels).
Rectangle {
    id: app

    property var shell: null
    readonly property var router: shell ? shell.router : null

    objectName: "mainApp"
    color: Styles.pageBackground

    // The first navigation, to "/", once the view models are handed in;
    // the redirect decides where it ends. It follows `router` itself, not
    // `shell`: a handler of the shell's change may run before the binding
    // of `router` has seen it.
    function startRouting() {
        if (router !== null && router.location === "")
            router.goTo("/")
    }
    Component.onCompleted: startRouting()
    onRouterChanged: startRouting()

    HomeShell {
        id: homeShell

        anchors.fill: parent
        visible: app.router !== null && app.router.inShell
        shell: app.shell
    }
    Loader {
        id: fullWindow

        anchors.fill: parent
        active: app.router !== null && !app.router.inShell
        sourceComponent: app.router !== null && app.router.isError ? errorPage : signInPage
    }
    Component {
        id: errorPage
        RouterErrorPage { errorText: app.router.errorText }
    }
    Component {
        id: signInPage
        SignInPages {
            router: app.router
            signIn: app.shell ? app.shell.signIn : null
        }
    }
    ToastOverlay {
        presenter: app.shell ? app.shell.toasts : null
    }
    KeyboardFocusKeeper {}
    AppShortcuts { objectName: "appShortcuts" }
}
