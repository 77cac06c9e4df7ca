// Production preset option catalogue: table sizes, the natural order with case-insensitive
// de-duplication, and the narrowing of options and selections by camera maker.
#include "Views/ProductionPresetOptionCatalog.h"

#include <gtest/gtest.h>

using namespace kb;
namespace catalog = kb::ProductionPresetOptionCatalog;

namespace {

// Counts every listed value, so one shared by several makers counts once for each of them. That is
// what sets this apart from flattened(): the codec table holds 53 entries here but flattens to 21.
qsizetype totalEntries(const catalog::MakerTable& table) {
    qsizetype n = 0;
    for (const auto& [maker, values] : table)
        n += values.size();
    return n;
}

} // namespace

TEST(ProductionPresetOptionCatalog, TablesHoldEveryMakerAndTheTranscribedCounts) {
    EXPECT_EQ(catalog::cameraManufacturers(),
              (QStringList{"ZORV", "Blackmagic Design", "Canon", "DJI", "Fujifilm", "Kinefinity", "Nikon",
                           "Panasonic", "RED", "Sony"}));
    EXPECT_EQ(catalog::encoderSoftware().size(), 8);

    struct Case {
        const char* name;
        const catalog::MakerTable& table;
        // entries includes repeats and distinct is the size after flattening. The two are equal
        // for models (173 and 173), so no model may appear under two makers, while the other three
        // tables share values between makers.
        qsizetype entries, distinct;
    };
    const Case cases[] = {
        {"models", catalog::cameraModelsByManufacturer(), 173, 173},
        {"codecs", catalog::codecOrRawFormatsByManufacturer(), 53, 21},
        {"gammas", catalog::gammasByManufacturer(), 32, 17},
        {"gamuts", catalog::gamutsByManufacturer(), 25, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(totalEntries(c.table), c.entries);
        EXPECT_EQ(catalog::flattened(c.table).size(), c.distinct);
        // Every table is keyed by exactly the ten makers, spelled as the maker list spells them.
        QStringList keys;
        for (const auto& [maker, values] : c.table)
            keys.append(maker);
        // List equality also checks the order: the table must iterate with ZORV first, although it
        // would sort last by name.
        EXPECT_EQ(keys, catalog::cameraManufacturers());
    }
}

TEST(ProductionPresetOptionCatalog, UniqueSortedKeepsTheFirstSpellingAndSortsDigitRunsByValue) {
    // "Rec.709" comes before "rec.709" in the input, so its spelling is the one kept; sorting then
    // puts "HLG" in front.
    EXPECT_EQ(catalog::uniqueSorted({"Rec.709", "rec.709", "HLG"}), (QStringList{"HLG", "Rec.709"}));
    // Digit runs compare as numbers, so 709 comes before 2020. Comparing character by character
    // would put "2020" first, because "2" is less than "7".
    EXPECT_EQ(catalog::uniqueSorted({"Rec.2020", "Rec.709"}), (QStringList{"Rec.709", "Rec.2020"}));
    EXPECT_EQ(catalog::uniqueSorted({"b", "A", "a"}), (QStringList{"A", "b"}));
    EXPECT_TRUE(catalog::uniqueSorted({}).isEmpty());

    const QStringList zorv = catalog::filteredOptions(catalog::cameraModelsByManufacturer(), {"ZORV"});
    ASSERT_GE(zorv.size(), 4);
    // By value the order is 47, 83, 291; as plain text 291 would lead. Names that go on with
    // digits come before the one that goes on with a letter.
    EXPECT_EQ(zorv.mid(0, 4), (QStringList{"CORVEN 47", "CORVEN 83", "CORVEN 291", "CORVEN Cendra"}));
}

TEST(ProductionPresetOptionCatalog, FilteredOptionsFollowTheMakersIgnoringCase) {
    const auto& gamuts = catalog::gamutsByManufacturer();
    EXPECT_EQ(catalog::filteredOptions(gamuts, {"Kinefinity", "sONY"}),
              (QStringList{"Rec.709", "Rec.2020", "Sony S-Gamut3", "Sony S-Gamut3.Cine"}));
    // Makers that match nothing give an empty list. This differs from passing no makers at all,
    // which below means no narrowing and returns the whole flattened table.
    EXPECT_TRUE(catalog::filteredOptions(gamuts, {"Arri", "Nobody"}).isEmpty());
    EXPECT_EQ(catalog::filteredOptions(gamuts, {"Arri", "RED"}), (QStringList{"Rec.709", "REDWideGamutRGB"}));
    EXPECT_EQ(catalog::filteredOptions(gamuts, {}), catalog::flattened(gamuts));
}

TEST(ProductionPresetOptionCatalog, FilteredSelectionDropsOnlyCatalogueValuesNoLongerAllowed) {
    const auto& models = catalog::cameraModelsByManufacturer();
    // A value is dropped when it is in known but not in sonyOnly. "Canon EOS C70" meets both
    // conditions and goes; "My Camera" is in neither list and stays.
    const QStringList known = catalog::flattened(models);
    const QStringList sonyOnly = catalog::filteredOptions(models, {"Sony"});

    struct Case {
        const char* name;
        QStringList selection, expected;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"custom value survives any maker", {"My Camera"}, {"My Camera"}},
        {"other maker's model dropped",
         {"Sony VENICE", "Canon EOS C70", "My Camera"},
         {"Sony VENICE", "My Camera"}},
        {"letter case of an allowed value", {"sony venice"}, {"sony venice"}},
        {"order kept", {"Z custom", "Sony F55", "A custom"}, {"Z custom", "Sony F55", "A custom"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(catalog::filteredSelection(c.selection, sonyOnly, known), c.expected);
    }
}
