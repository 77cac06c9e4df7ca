// Qt's log caught in memory for the length of a test instead of reaching the terminal: every message,
// from any thread, in the order it came. The message handler and the filter rules from before come
// back when the object goes, also when the test stopped early. One at a time.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kbtest {

class CaughtLog {
public:
    struct Message {
        QtMsgType type;
        std::string category;
        std::string text;
    };

    // With `rules`, QLoggingCategory's filter rules while the log is caught (setRules).
    explicit CaughtLog(const QString& rules = {}) : previous_(qInstallMessageHandler(keep)) {
        take();
        if (!rules.isEmpty())
            setRules(rules);
    }
    ~CaughtLog() {
        if (ruled_)
            QLoggingCategory::setFilterRules({});
        qInstallMessageHandler(previous_);
    }
    CaughtLog(const CaughtLog&) = delete;
    CaughtLog& operator=(const CaughtLog&) = delete;

    // Filter rules from now on ("kestrelbay.ffmpeg*=true"); none again once the log goes.
    void setRules(const QString& rules) {
        QLoggingCategory::setFilterRules(rules);
        ruled_ = true;
    }

    // The messages caught since the last take, taken.
    std::vector<Message> take() {
        const std::lock_guard lock(mutex());
        return std::exchange(messages(), {});
    }
    // The texts caught since the last take, of one category or of one type.
    std::vector<std::string> texts(std::string_view category) const {
        return textsWhere([&](const Message& m) { return m.category == category; });
    }
    std::vector<std::string> texts(QtMsgType type) const {
        return textsWhere([&](const Message& m) { return m.type == type; });
    }

private:
    static std::mutex& mutex() {
        static std::mutex caught;
        return caught;
    }
    static std::vector<Message>& messages() {
        static std::vector<Message> caught;
        return caught;
    }
    static void keep(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        const std::lock_guard lock(mutex());
        messages().push_back({type, context.category ? context.category : "", text.toStdString()});
    }
    template <class Test> static std::vector<std::string> textsWhere(const Test& test) {
        const std::lock_guard lock(mutex());
        std::vector<std::string> texts;
        for (const Message& message : messages())
            if (test(message))
                texts.push_back(message.text);
        return texts;
    }

    QtMessageHandler previous_;
    bool ruled_ = false;
};

} // namespace kbtest
