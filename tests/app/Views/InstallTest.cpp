// The installed tree: `cmake --install` into a temporary prefix lays out the programs, the helpers
// Kestrelbay runs, the R3D stand-in's decoder, the EXR module, the desktop entry and the icon in
// every size, and the installed programs run from there: the helpers answer, qor-cmd writes EXR
// frames, and Kestrelbay starts offscreen with its icon on the window and stays up until it is told
// to quit.
#include "ViewTestSupport.h"

#include "Fixtures.h"
#include "TempDir.h"

#include <QImage>
#include <QProcess>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Runs a program to its end; its exit code, or -1 when it could not run or took too long.
int run(const fs::path& program, const QStringList& arguments, QString* output = nullptr,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(program.string()), arguments);
    if (!process.waitForFinished(180'000))
        return -1;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool isExecutable(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec) &&
           (fs::status(file, ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

} // namespace

TEST(Install, TheInstalledTreeRunsFromItsPrefix) {
    kbtest::TempDir dir;
    const fs::path prefix = dir / "prefix with space";
    QString log;
    ASSERT_EQ(run("cmake",
                  {QStringLiteral("--install"), QString::fromStdString(kbtest::buildDir().string()),
                   QStringLiteral("--prefix"), QString::fromStdString(prefix.string())},
                  &log),
              0)
        << log.toStdString();

    for (const char* program :
         {"bin/kestrelbay", "bin/lookpack", "libexec/kestrelbay/qor-cmd", "libexec/kestrelbay/r3d-bridge"})
        EXPECT_TRUE(isExecutable(prefix / program)) << program;
    EXPECT_FALSE(fs::exists(prefix / "bin" / "qor-cmd"));
    EXPECT_FALSE(fs::exists(prefix / "bin" / "r3d-bridge"));
    EXPECT_TRUE(fs::is_regular_file(prefix / "lib/kestrelbay/R3DSDK/REDR3D.so"));
    EXPECT_TRUE(fs::is_regular_file(prefix / "lib/kestrelbay/qorlib_openexr.so"));
    EXPECT_TRUE(fs::is_directory(prefix / "share/kestrelbay"));

    // The desktop entry names the installed program and the icon, and the desktop's checker
    // accepts it.
    const fs::path entry = prefix / "share/applications/kestrelbay.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry));
    const std::string entryText = kbtest::readFile(entry);
    EXPECT_NE(entryText.find("\nExec=kestrelbay"), std::string::npos);
    EXPECT_NE(entryText.find("\nIcon=kestrelbay\n"), std::string::npos);
    if (kbtest::haveTool("desktop-file-validate"))
        EXPECT_EQ(run("desktop-file-validate", {QString::fromStdString(entry.string())}, &log), 0)
            << log.toStdString();
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const fs::path png = prefix / "share/icons/hicolor" /
                             (std::to_string(size) + "x" + std::to_string(size)) / "apps/kestrelbay.png";
        const QImage image(QString::fromStdString(png.string()));
        EXPECT_EQ(image.size(), QSize(size, size)) << png;
        EXPECT_TRUE(image.hasAlphaChannel()) << png;
    }
    const std::string svg = kbtest::readFile(prefix / "share/icons/hicolor/scalable/apps/kestrelbay.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);

    // The helpers run from the installed tree: qor-cmd and lookpack answer, and r3d-bridge loads
    // the installed decoder.
    EXPECT_EQ(run(prefix / "libexec/kestrelbay/qor-cmd", {QStringLiteral("--version")}, &log), 0)
        << log.toStdString();
    EXPECT_EQ(run(prefix / "bin/lookpack", {QStringLiteral("--version")}, &log), 0) << log.toStdString();
    EXPECT_EQ(
        run(prefix / "libexec/kestrelbay/r3d-bridge",
            {QStringLiteral("version"), QString::fromStdString((prefix / "lib/kestrelbay/R3DSDK").string())},
            &log),
        0)
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"ok\":true"))) << log.toStdString();

    // The installed qor-cmd writes EXR frames through the installed EXR module.
    const fs::path clip = dir / "A001.mxf";
    ASSERT_EQ(run(kbtest::buildDir() / "tests/kb_make_mxf_clip",
                  {QString::fromStdString(clip.string()), QStringLiteral("--frames"), QStringLiteral("1"),
                   QStringLiteral("--gmx4")},
                  &log),
              0)
        << log.toStdString();
    EXPECT_EQ(run(prefix / "libexec/kestrelbay/qor-cmd",
                  {QStringLiteral("process"), QString::fromStdString(clip.string()),
                   QStringLiteral("--video-codec"), QStringLiteral("exr_piz/f16"), QStringLiteral("--output"),
                   QString::fromStdString((dir / "exr").string()), QStringLiteral("--logpath"), QString()},
                  &log),
              0)
        << log.toStdString();
    EXPECT_TRUE(fs::is_regular_file(dir / "exr/A001/0000000.exr")) << log.toStdString();

    // The installed application starts offscreen with its own settings and caches, shows its
    // window and keeps running.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.insert(QString::fromLatin1(name), QString::fromStdString((dir / name).string()));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QString::fromStdString((prefix / "bin/kestrelbay").string()), {});
    ASSERT_TRUE(app.waitForStarted(10'000));
    EXPECT_FALSE(app.waitForFinished(4'000))
        << "the installed application quit: " << app.readAll().toStdString();
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(app.processId()) + "/exe"),
              prefix / "bin/kestrelbay");
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(10'000));
}
