import QtQuick
import Veln

// The routed application inside the frame: the router's pages and dialogs, and the notices
// above them. A file of its own so that the modules it needs (Qt Quick Controls) are loaded
// only when the frame asks for it, not for the first frame.
Item {
    RouterView {
        objectName: "routerView"
        anchors.fill: parent
    }

    SnackBarHost {
        objectName: "snackBarHost"
        rootMessenger: true
    }
}
