import QtQuick

Item {
    Text {
        anchors.top: parent.top
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Veln VPN"
        font.pixelSize: 18
        color: "#1F1F22"
    }
    AnimatedImage {
        anchors.centerIn: parent
        source: "qrc:/assets/images/capybara_with_oranges.gif"
    }
}
