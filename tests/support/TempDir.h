#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary folder removed with the object; the tests never touch the user's real folders.
class TempDir {
public:
    TempDir();
    QString Path() const { return dir_.path(); }
    QString File(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};
