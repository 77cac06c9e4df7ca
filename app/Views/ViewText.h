// Text conversions the views share: the models keep UTF-8 standard strings, Qt shows QString.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

namespace kb {

// The application's name as its windows show it.
inline QString applicationName() {
    return QStringLiteral("Kestrelbay");
}

// A window's title: what the window is for, then the application's name ("Settings — Kestrelbay"),
// so that a window list or a task bar tells which application it belongs to.
inline QString windowTitleFor(const QString& what) {
    return what.isEmpty() ? applicationName() : what + QStringLiteral(" \u2014 ") + applicationName();
}

inline QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QStringList qtexts(const std::vector<std::string>& texts) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& text : texts)
        list.append(qtext(text));
    return list;
}

inline std::vector<std::string> stdTexts(const QStringList& texts) {
    std::vector<std::string> list;
    list.reserve(static_cast<size_t>(texts.size()));
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

} // namespace kb
