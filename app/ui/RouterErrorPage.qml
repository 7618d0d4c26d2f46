import QtQuick
import Veln

// The router's page for a location that matches no route.
Rectangle {
    property string location
    property string message
    objectName: "routerErrorPage"
    color: "white"

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 16

        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("page_not_found")
            Accessible.role: Accessible.Heading
            Accessible.name: text
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: "#1F1F22"
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            text: location
            font.pixelSize: 14
            color: "#6B6B70"
        }
        Text {
            id: homeLink
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("home")
            font.pixelSize: 16
            font.underline: true
            color: "#1F1F22"
            Accessible.role: Accessible.Link
            Accessible.name: text
            Accessible.onPressAction: if (homeLink.enabled) Router.go("/")
            MouseArea {
                anchors.fill: parent
                anchors.margins: -8
                cursorShape: Qt.PointingHandCursor
                onClicked: Router.go("/")
            }
        }
    }
}
