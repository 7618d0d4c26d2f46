import QtQuick
import Veln

// The page area with the update prompt above it. For its first three seconds it is only the
// page area; then UpdatePrompt takes the application's update checker, and when the checker
// offers a newer version the dialog is laid over the pages until the user answers it.
FocusScope {
    id: root

    // The page area (the router's pages and dialogs).
    default property alias child: pageArea.data
    readonly property alias prompt: updatePrompt

    UpdatePrompt {
        id: updatePrompt
    }

    // A focus scope of its own, so that the page keeps its focused control while the dialog
    // takes the keys, and gets it back when the dialog closes.
    FocusScope {
        id: pageArea
        anchors.fill: parent
        focus: !updatePrompt.shown
        // Inert beneath the prompt: no Tab stop or screen reader press reaches a page.
        enabled: !updatePrompt.shown
    }

    Loader {
        objectName: "updateDialogLayer"
        anchors.fill: parent
        active: updatePrompt.shown
        focus: active
        sourceComponent: UpdateDialog {
            prompt: updatePrompt
        }
    }
}
