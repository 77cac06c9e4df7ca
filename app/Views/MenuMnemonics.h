// Menu items a keyboard reaches: each item of a menu underlines a letter of its own. Fixed titles
// carry theirs in the text ("&Open"); items named from data (LUT files and folders, presets, the
// values of a list) are escaped, so that an '&' in a name is shown rather than taken as a marker,
// and then get the first free letter, preferring the first letters of words.
#pragma once

#include <QString>

class QMenu;

namespace kb {

// `name` as a menu item's text that shows it as it is.
QString menuText(const QString& name);
// Gives each item of `menu` without a mnemonic the first letter or digit still free in the menu,
// trying the first letters of its words first; an item left without one has no free letter.
void assignMnemonics(QMenu* menu);

} // namespace kb
