// Opening files with the default application or a chosen player.
#include "Support/Workspace.h"

#include <QDesktopServices>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

namespace kb {

namespace {

// The Exec value split into arguments, quoting undone; none when a quote is left open.
std::optional<QStringList> splitExec(const QString& exec) {
    QStringList args;
    QString current;
    // inArg is kept apart from current because an argument can be empty: a "" b gives three
    // arguments, the middle one empty, while a run of spaces adds none.
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Inside quotes a backslash is dropped only before a double quote, backtick, dollar
            // sign or another backslash; before other characters it stays as text. Outside quotes
            // it has no special meaning.
            if (c == u'\\' && i + 1 < exec.size() && QStringLiteral("\"`$\\").contains(exec[i + 1]))
                current += exec[++i];
            else if (c == u'"')
                quoted = false;
            else
                current += c;
        } else if (c == u'"') {
            // A quote may open in the middle of an argument and doesn't end it: a"b c"d comes out
            // as the single argument ab cd.
            quoted = inArg = true;
        } else if (c == u' ' || c == u'\t') {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArg)
        args << current;
    return args;
}

// An absolute program: a bare name is looked up in PATH only, never in the working folder.
std::optional<QString> resolveProgram(const QString& program) {
    // A slash makes this a path rather than a name to search for. A relative path is refused, and
    // an absolute one is returned without checking that it exists, so a missing program shows up
    // only when the start fails.
    if (program.contains(u'/'))
        return QFileInfo(program).isAbsolute() ? std::optional(program) : std::nullopt;
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty() || !QFileInfo(found).isAbsolute())
        return std::nullopt;
    return found;
}

// The Exec value of the file's [Desktop Entry] group, with the entry file's own escapes undone.
QString desktopEntryExec(const QString& entryFile) {
    QFile file(entryFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Each group header switches the flag on or off, so an Exec line in another group, such as
        // a desktop action's, is passed over.
        if (line.startsWith(u'['))
            inEntry = line == u"[Desktop Entry]";
        if (!inEntry || !line.startsWith(QStringLiteral("Exec")))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // The prefix test above also lets longer keys through; comparing the whole key rejects
        // those and still accepts spaces around the equals sign.
        if (eq < 0 || line.left(eq).trimmed() != u"Exec")
            continue;
        const QString raw = line.mid(eq + 1).trimmed();
        QString value;
        // This is the first of two unescaping passes and has to run before splitExec. The file
        // text "\\$x" becomes "\$x" here, and splitExec then turns that into $x. A backslash at
        // the very end is kept as it is.
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != u'\\' || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            const QChar next = raw[++i];
            value += next == u's'   ? QChar(u' ')
                     : next == u'n' ? QChar(u'\n')
                     : next == u't' ? QChar(u'\t')
                     : next == u'r' ? QChar(u'\r')
                                    : next;
        }
        return value;
    }
    return {};
}

} // namespace

// The value is split before any file is put in, so a file name with spaces or quotes remains one
// argument. An unreadable or empty value gives no commands.
std::vector<QStringList> desktopEntryCommands(const QString& exec, const QStringList& files) {
    const auto args = splitExec(exec);
    if (!args || args->isEmpty())
        return {};
    // single decides between one launch per file and one launch for all; any records whether the
    // files have a place of their own in the command.
    bool single = false, any = false;
    for (const QString& arg : *args) {
        single = single || arg == u"%f" || arg == u"%u";
        any = any || single || arg == u"%F" || arg == u"%U";
    }
    auto expand = [&](const QStringList& theseFiles) {
        QStringList out;
        for (const QString& arg : *args) {
            if (arg == u"%F" || arg == u"%U" || arg == u"%f" || arg == u"%u") {
                out << theseFiles;
                continue;
            }
            QString text;
            // Two percent signs give one, so 100%% becomes 100%, and a lone one at the end is
            // kept. Another code loses both its characters.
            for (qsizetype i = 0; i < arg.size(); ++i) {
                if (arg[i] != u'%' || i + 1 == arg.size()) {
                    text += arg[i];
                } else if (arg[++i] == u'%') {
                    text += u'%';
                }
                // Other field codes (%i, %c, %k...) stand for nothing here.
            }
            // An argument made up only of dropped codes, such as %i, disappears, whereas one that
            // was written as an empty string is still passed.
            if (!text.isEmpty() || arg.isEmpty())
                out << text;
        }
        if (!any)
            out << theseFiles;
        return out;
    };
    std::vector<QStringList> commands;
    // With a.mov and b.mov, "player %f" gives two commands and "player %F" gives one holding both
    // names. An empty file list gives no command in the first case and one command in the second.
    if (single) {
        for (const QString& file : files)
            commands.push_back(expand({file}));
    } else {
        commands.push_back(expand(files));
    }
    return commands;
}

bool hasRegisteredApplication(const QString& file) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    // An application may register under an alias or a more general parent type, so all these names
    // count as a match.
    QSet<QString> types{type.name()};
    for (const QString& name : type.aliases() + type.allAncestors())
        types.insert(name);
    const QStringList applicationDirs =
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    // An association counts only if its desktop entry is found in an application folder; one left
    // behind by a removed application does not.
    const auto entryExists = [&](const QString& entry) {
        // A desktop file ID "a-b.desktop" may also live at a/b.desktop.
        const QString nested = QString(entry).replace(u'-', u'/');
        for (const QString& dir : applicationDirs)
            if (QFileInfo::exists(dir + u'/' + entry) || QFileInfo::exists(dir + u'/' + nested))
                return true;
        return false;
    };
    // The user's and the system's choices and additions.
    QStringList lists;
    for (const QString& dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation) + applicationDirs)
        lists << dir + QStringLiteral("/mimeapps.list");
    for (const QString& path : lists) {
        QFile list(path);
        if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        bool inAssociations = false;
        while (!list.atEnd()) {
            const QString line = QString::fromUtf8(list.readLine()).trimmed();
            if (line.startsWith(u'[')) {
                inAssociations = line == u"[Default Applications]" || line == u"[Added Associations]";
                continue;
            }
            const qsizetype equals = line.indexOf(u'=');
            if (!inAssociations || equals < 0 || !types.contains(line.left(equals).trimmed()))
                continue;
            // These lists usually end in a semicolon, as in a.desktop;b.desktop; and the empty
            // last part is skipped.
            for (const QString& entry : line.mid(equals + 1).split(u';', Qt::SkipEmptyParts))
                if (entryExists(entry.trimmed()))
                    return true;
        }
    }
    // Every installed desktop entry that declares one of the types.
    for (const QString& dir : applicationDirs) {
        QDirIterator entries(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            QFile entry(entries.next());
            if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            // The whole entry is read before deciding, because Hidden=true may come after the
            // MimeType line.
            bool hidden = false, declares = false;
            while (!entry.atEnd()) {
                const QString line = QString::fromUtf8(entry.readLine()).trimmed();
                if (line == u"Hidden=true")
                    hidden = true;
                else if (line.startsWith(QStringLiteral("MimeType=")))
                    for (const QString& name : line.mid(9).split(u';', Qt::SkipEmptyParts))
                        declares = declares || types.contains(name.trimmed());
            }
            if (declares && !hidden)
                return true;
        }
    }
    return false;
}

bool DesktopWorkspace::openWithDefaultApplication(const QString& file) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // The desktop's opener starts whether or not anything can take the file and then fails where
    // no one sees it: a file no application is registered for is refused here. The opener is run
    // directly (as Qt's desktop services would), so the answer does not depend on the platform
    // plugin.
    if (!hasRegisteredApplication(file))
        return false;
    // A true result means that the opener was started, not that an application has shown the file.
    // Without xdg-open in PATH, control falls through to Qt's desktop services below.
    if (const auto opener = resolveProgram(QStringLiteral("xdg-open")))
        return QProcess::startDetached(*opener, {file});
#endif
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// Builds all command lines first, then starts them in order. Each path calls done exactly once, on
// the calling thread and before this method returns.
void DesktopWorkspace::open(const QStringList& files, const QString& application,
                            std::function<void(std::optional<QString> error)> done) {
    std::vector<QStringList> commands;
    if (application.endsWith(QStringLiteral(".desktop"))) {
        commands = desktopEntryCommands(desktopEntryExec(application), files);
        if (commands.empty())
            return done(QStringLiteral("The application \"%1\" has no command to run.").arg(application));
    } else {
        commands.push_back(QStringList{application} + files);
    }
    // The first failure ends the loop: later commands are not started, and players already
    // launched keep running because they are detached.
    for (QStringList& command : commands) {
        // Taking the program off the front leaves just its arguments, which is the form
        // startDetached expects.
        const QString given = command.takeFirst();
        const auto program = resolveProgram(given);
        if (!program)
            return done(QStringLiteral("The application \"%1\" could not be found.").arg(given));
        if (!QProcess::startDetached(*program, command))
            return done(QStringLiteral("The application \"%1\" could not be started.").arg(*program));
    }
    done(std::nullopt);
}

} // namespace kb
