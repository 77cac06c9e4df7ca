// A GUI application for test programs with GoogleTest's own main: drawing text needs one
// (offscreen under ctest). Include it in one file of the program and register it once:
//   const auto* const kGui = testing::AddGlobalTestEnvironment(new kbtest::GuiApplication);
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace kbtest {

class GuiApplication : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "kb-test";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0); // a test program run by hand has no display either
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};

} // namespace kbtest
