// main() for tests of Qt code: a QApplication on the offscreen platform, whose one screen is a
// full HD desktop (the platform's own default, 800x600, is smaller than any window of ours).
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string screenFile;
    // ctest asks for the plain offscreen platform; it gets the full HD screen too.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) == "offscreen") {
        screenFile = "/tmp/kb-offscreen-" + std::to_string(::getpid()) + ".json";
        std::ofstream(screenFile) << R"({"screens":[{"name":"HD","x":0,"y":0,"width":1920,"height":1080,)"
                                     R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
        ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screenFile).c_str(), 1);
    }
    QApplication app(argc, argv);
    if (!screenFile.empty()) {
        // Read once by the platform; programs the tests start get the plain offscreen platform.
        std::remove(screenFile.c_str());
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
