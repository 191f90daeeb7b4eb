/*
 * Lets composer tests type into a real editor and read back its content, and collects the test
 * classes for one shared main function. A static TestClass adds a factory to the common list
 * before main starts, and main makes the objects from it later. EditorFixture loads the QML and
 * focuses the text area; keys then go through the QuickFixture, and content() reads the outcome.
 */
#pragma once

// A composer editor on a real QML TextEdit in an offscreen window, driven by keys.

#include "composer/ComposerEditor.h"
#include "support/QuickFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace calvex::test {

std::vector<std::function<std::unique_ptr<QObject>()>> &testClasses();

template <class T>
struct TestClass
{
    TestClass()
    {
        // Stores a factory and no object, because no application object exists yet when static
        // objects are built.
        testClasses().push_back([] { return std::make_unique<T>(); });
    }
};

#define CALVEX_COMPOSER_TEST(Class) static calvex::test::TestClass<Class> registered##Class

// A file of `size` bytes in `dir`, as a local file address for addFiles.
inline QUrl writeFile(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'x'));
    return QUrl::fromLocalFile(file.fileName());
}

class EditorFixture
{
public:
    EditorFixture()
    {
        m_ui.loadQml(R"(
import QtQuick
import Calvex
Item {
    property alias controller: controller
    TextEdit { id: area; objectName: "area"; anchors.fill: parent; textFormat: TextEdit.RichText }
    ComposerEditor { id: controller; editor: area }
}
)");
        m_ui.focus(QStringLiteral("area"));
    }

    // Null when the QML did not load; document() and content() need it to be there.
    composer::ComposerEditor *editor() const
    {
        return m_ui.root() ? m_ui.root()->property("controller").value<composer::ComposerEditor *>()
                           : nullptr;
    }
    QTextDocument *document() const { return editor()->document(); }
    QuickFixture &ui() { return m_ui; }
    QString errors() const { return m_ui.errors(); }

    void type(const QString &text) { m_ui.type(text); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { m_ui.key(key, modifiers); }
    QString content() const { return editor()->content(); }

private:
    QuickFixture m_ui;
};

} // namespace calvex::test
