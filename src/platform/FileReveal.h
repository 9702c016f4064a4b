#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QDBusConnection;

// Shows a file selected in the desktop's file manager: org.freedesktop.FileManager1.ShowItems with
// the file's URI on the session bus. When no file manager answers (no such service, an error), the
// folder holding the file is opened with the desktop's default handler instead. The call is
// asynchronous; nothing waits for the file manager. Main thread.
namespace FileReveal {

using OpenFolder = std::function<void(const QUrl& folder)>;

void reveal(const QString& path);
// The same over another bus and folder opener, for tests.
void reveal(const QString& path, const QDBusConnection& bus, OpenFolder openFolder);

}
