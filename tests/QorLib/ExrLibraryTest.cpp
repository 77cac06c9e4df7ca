// The EXR module is opened by the first EXR writer a program makes, from the lib/kestrelbay folder of
// the program's own tree, not when a sink is chosen by its file name.
#include "Utils/ExrLibrary.h"
#include "Fixtures.h"
#include "FreshProcess.h"
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Whether the file at `path` is mapped into this process.
bool mapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.size() > path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
            return true;
    return false;
}

TEST(ExrLibraryTest, TheModuleIsOpenedByTheFirstExrWriterOnly) {
    const std::string module = (kbtest::buildDir() / "lib/kestrelbay/qorlib_openexr.so").string();
    // Opened before the first test of the process is a fault; opened by an earlier test is not.
    if (QorLib::Exr::loaded() && !kbtest::freshProcess())
        GTEST_SKIP()
            << "an earlier test of this process opened the EXR module: run this test in a process of "
               "its own (as ctest does) to see what opens it";
    ASSERT_FALSE(QorLib::Exr::loaded());
    EXPECT_FALSE(mapped(module));
    kbtest::TempDir dir;
    // Every factory's supports() is asked before the TIFF one answers.
    auto& sinks = QorLib::Output::ClipSinkFactory::instance();
    EXPECT_NE(sinks.open((dir / "still.tif").string(), ""), nullptr);
    EXPECT_FALSE(QorLib::Exr::loaded());
    EXPECT_FALSE(mapped(module));

    const auto writer = sinks.open((dir / "frame.exr").string(), "exr_piz/f32");
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->path(), (dir / "frame.exr").string());
    EXPECT_TRUE(QorLib::Exr::loaded());
    EXPECT_TRUE(mapped(module));
}

} // namespace
