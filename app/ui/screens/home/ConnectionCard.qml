import QtQuick
import Veln

// The card near the bottom of the home tab: the chosen server above the connection button.
ShadowBox {
    objectName: "connectionCard"
    radius: ScreenScale.r(24)

    Column {
        width: parent.width
        spacing: ScreenScale.h(16)

        ServerInfo {
            width: parent.width
        }

        ConnectionButton {
            width: parent.width
        }
    }
}
