import QtQuick

// Stands in for a screen that is not built yet: a plain page with the route's screen name.
Rectangle {
    property string routeName
    objectName: "routerPlaceholderPage"
    color: "white"

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: parent.routeName
        font.pixelSize: 18
        color: "#1F1F22"
    }
}
