// What the program does, line by line in its log under the category "kestrelbay.ui", for whoever
// drives it from outside and must know when the next key may go (a test on an X server, a person
// finding out where the keyboard went): where the keyboard focus goes, and when a scan, its stills
// and an export end. Silent unless asked for: QT_LOGGING_RULES="kestrelbay.ui.info=true".
//
//   focus on <control's object name, else its class> in "<window title>"
//   scan finished: <n> clips        (or "scan stopped" when it did not complete)
//   stills finished
//   export finished: <n> files      (or "export failed")
//   issue: <path>: <message>        (each entry added to the issues list)
#pragma once

class QObject;

namespace kb {

class ScanStore;

namespace SessionLog {

// Follows the application's focus and `store` while `context` lives. Needs a QApplication.
void follow(const ScanStore& store, QObject* context);

} // namespace SessionLog

} // namespace kb
