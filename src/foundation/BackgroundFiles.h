#pragma once

#include <QString>
#include <optional>

// The files of the island's backdrop inside the data folder's "background" folder.
namespace BackgroundFiles {

// <data folder>/background
QString folder();

// The name an import made at `seconds` (since 1970) gets before any clash: the kind's raw text, "-",
// the whole seconds, and the chosen file's extension in lower case when it has one
// ("image-1700000000.png").
QString importName(const QString& kindRaw, double seconds, const QString& chosenFile);

struct Copy {
    std::optional<QString> fileName;
    QString error;
};

// Copies `source` into `folder` (created with its parents when missing) under `name`; anything but a
// regular file is refused without waiting on it. Blocks for as long as the copy takes: call it off the
// main thread. When that name is
// taken, "-2", "-3", … go before the extension, so two imports within one second neither overwrite nor
// later delete each other's file. The target appears whole or not at all.
Copy copyIn(const QString& source, const QString& folder, const QString& name);

// Deletes `name` from `folder`; a name that would leave the folder is refused. Failures are ignored: a
// replaced backdrop that lingers costs only disk space.
void removeReplaced(const QString& folder, const QString& name);

}
