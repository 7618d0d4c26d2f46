import QtQuick
import Veln

// The card near the bottom of the home tab: the chosen server above the connection button, and
// above both, while traffic is held back for a tunnel that is not up, the notice that says so.
ShadowBox {
    objectName: "connectionCard"
    radius: ScreenScale.r(24)

    Column {
        width: parent.width
        spacing: ScreenScale.h(16)

        BlockedNotice {
            width: parent.width
        }

        ServerInfo {
            width: parent.width
        }

        ConnectionButton {
            width: parent.width
        }
    }
}
