// The fixed option lists of the production preset editor (makers, models, codecs, gammas,
// gamuts, encoder software) and the list functions that narrow them to chosen makers.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace kb::ProductionPresetOptionCatalog {

// Maker name -> values that maker offers. Order carries no meaning: every list shown to the
// user goes through uniqueSorted().
using MakerTable = std::vector<std::pair<QString, QStringList>>;

// Built once on first use (thread-safe) and never changed.
const QStringList& cameraManufacturers(); // in the order the editor offers them
const QStringList& encoderSoftware();
const MakerTable& cameraModelsByManufacturer();
const MakerTable& codecOrRawFormatsByManufacturer();
const MakerTable& gammasByManufacturer();
const MakerTable& gamutsByManufacturer();

// Case-insensitive equality, as every function here except uniqueSorted's duplicate test uses it.
bool equalIgnoringCase(const QString& a, const QString& b);
bool containsIgnoringCase(const QStringList& list, const QString& value);

// Drops later entries whose lower-cased form was seen before, then sorts stably in the file
// browser's order (case ignored, digit runs by value).
QStringList uniqueSorted(const QStringList& values);
// Every value of every maker, through uniqueSorted().
QStringList flattened(const MakerTable& table);
// The values of the given makers (matched ignoring case; unknown names add nothing); every
// value of the table when no maker is given.
QStringList filteredOptions(const MakerTable& table, const QStringList& makers);
// The selection without the catalogue values that are no longer allowed: an entry stays when
// it equals an allowed value or equals no known value (a custom value), ignoring case.
QStringList filteredSelection(const QStringList& selection, const QStringList& allowed,
                              const QStringList& known);

} // namespace kb::ProductionPresetOptionCatalog
