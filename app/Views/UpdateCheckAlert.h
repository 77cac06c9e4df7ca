// What a software-update check found, shown to the user in a message box.
#pragma once

#include "Support/FeedUpdater.h"

namespace kb {

// A modal message box over the active window; an available update offers its release page. Needs a
// QApplication.
void showUpdateCheckOutcome(const UpdateCheckOutcome& outcome);

} // namespace kb
