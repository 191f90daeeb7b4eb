import QtQuick
import Calvex

// A piece of a message row made from its own file only while `active`, in the same frame as the
// data that asks for it, and given the row as its `message`. The piece binds to the row itself, so
// a reused row shows its new message in a piece it keeps.
Loader {
    id: piece

    required property MessageRow row
    required property string file

    visible: active
    Component.onCompleted: setSource(piece.file, {
                                         "message": piece.row
                                     })
}
