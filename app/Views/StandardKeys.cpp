// Standard command keys with their Linux fallbacks.
#include "Views/StandardKeys.h"

namespace kb {

QList<QKeySequence> mergedKeys(const QList<QKeySequence>& themeKeys, const QList<QKeySequence>& linuxKeys) {
    QList<QKeySequence> keys;
    for (const QList<QKeySequence>* list : {&themeKeys, &linuxKeys})
        for (const QKeySequence& key : *list)
            if (!key.isEmpty() && !keys.contains(key))
                keys << key;
    return keys;
}

QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const QList<QKeySequence>& linuxKeys) {
    return mergedKeys(QKeySequence::keyBindings(key), linuxKeys);
}

} // namespace kb
