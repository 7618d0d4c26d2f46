import QtQuick
import QtQuick.Controls.Basic
import Veln

// A page in the application theme: white background; put an AppBar in `header`.
Page {
    background: Rectangle {
        color: AppTheme.pageBackground
    }
}
