// Opening files with another application, behind an interface tests can script: each file with its
// default application, or a list of files with a chosen player (an executable or a desktop entry).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kb {

class Workspace {
public:
    virtual ~Workspace() = default;
    // Whether a default application took the file.
    virtual bool openWithDefaultApplication(const QString& file) = 0;
    // Hands every file to `application`; `done` gets the reason when it could not be started,
    // none on success. `done` may be called on any thread.
    virtual void open(const QStringList& files, const QString& application,
                      std::function<void(std::optional<QString> error)> done) = 0;
};

// The desktop's default applications (QDesktopServices) and detached player processes. Files are
// passed as separate arguments, never through a shell.
class DesktopWorkspace : public Workspace {
public:
    bool openWithDefaultApplication(const QString& file) override;
    void open(const QStringList& files, const QString& application,
              std::function<void(std::optional<QString> error)> done) override;
};

// Whether an installed application says it opens the file's type (or a type it derives from),
// through a desktop entry's MimeType or a mimeapps.list association, in the XDG locations.
bool hasRegisteredApplication(const QString& file);

// One command line per launch of a desktop entry's Exec value with `files`: quoting undone and
// field codes expanded without a shell. %F and %U take every file, %f and %u one file per launch,
// other codes are dropped; with no file code the files follow the command. Empty when the value
// cannot be read.
std::vector<QStringList> desktopEntryCommands(const QString& exec, const QStringList& files);

} // namespace kb
