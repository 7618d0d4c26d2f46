import QtQuick

// Replaces the whole interface when a translation table cannot be loaded: the message, plain.
Rectangle {
    property string message

    color: "white"

    Text {
        textFormat: Text.PlainText
        anchors.fill: parent
        anchors.margins: 24
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        color: "#1F1F22"
        font.pixelSize: 16
        text: parent.message
    }
}
