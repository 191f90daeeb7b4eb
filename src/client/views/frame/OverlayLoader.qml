import QtQuick

// One of the frame's menus or dialogs, made while `open` holds and let go when it clears, so that
// every opening starts afresh; a `kept` one is made the first time it opens and kept from then on,
// so that it keeps its state between openings (it follows `open` through its own binding). `file` is the overlay's QML file, `properties` its initial (and
// required) properties; its closeRequested and navigate(path) come out of the loader. It is let go
// once the event that closed it is done, so that what the overlay says after asking to close (a
// dialog asks to close, then to open what it made) still comes out.
Loader {
    id: loader

    required property bool open
    required property string file
    property var properties: ({})
    property bool kept: false

    signal closeRequested
    signal navigate(string path)

    function refresh() {
        if (kept) {
            if (open && !item)
                setSource(file, properties);
            return;
        }
        if (open)
            setSource(file, properties);
        else
            release.start();
    }

    onOpenChanged: refresh()
    Component.onCompleted: if (open)
        refresh()

    Timer {
        id: release
        interval: 0
        onTriggered: if (!loader.open)
            loader.source = ""
    }

    Connections {
        target: loader.item
        ignoreUnknownSignals: true

        function onCloseRequested() {
            loader.closeRequested();
        }
        function onNavigate(path: string) {
            loader.navigate(path);
        }
    }
}
