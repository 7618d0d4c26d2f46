import QtQuick
import Veln

// The routed application inside the frame: the router's pages and dialogs (with the update
// prompt around them), and the notices above them. A file of its own so that the first frame
// does not wait for it: it is compiled in the background while the services start and built
// when they are there.
Item {
    DelayedUpdateDialog {
        objectName: "delayedUpdateDialog"
        anchors.fill: parent
        focus: true

        RouterView {
            objectName: "routerView"
            anchors.fill: parent
        }
    }

    SnackBarHost {
        objectName: "snackBarHost"
        rootMessenger: true
    }
}
