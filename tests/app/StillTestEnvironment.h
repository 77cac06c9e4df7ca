// A still environment for tests: fake tools in a temporary folder (the real Debian tools where
// asked for), a private tool-result cache and no platform thumbnails.
#pragma once

#include "Services/Stills/StillEnvironment.h"

#include "FakeToolFolder.h"
#include "TempDir.h"

#include <QImage>

#include <set>
#include <string>

namespace kbtest {

class StillTestEnvironment {
public:
    explicit StillTestEnvironment(std::set<std::string> realTools = {}) : realTools_(std::move(realTools)) {
        cache_ = std::make_unique<kb::MetadataToolResultCache>(cacheDir_.path());
        QImage picture(1280, 720, QImage::Format_RGB888);
        picture.fill(QColor(200, 40, 40));
        jpeg_ = (cacheDir_ / "fixture.jpg").string();
        tiff_ = (cacheDir_ / "fixture.tif").string();
        picture.save(QString::fromStdString(jpeg_), "JPEG");
        picture.save(QString::fromStdString(tiff_), "TIFF");
    }

    FakeToolFolder tools;

    // A fake tool that logs its arguments (one a line, "---" after each run) and copies the fixture
    // picture (JPEG, or TIFF for ".tif" patterns) to its output (the argument after "--output", else
    // the last) on the calls listed in
    // `writeOn` ("all", or call numbers such as "1 3"), then exits with `status`.
    void addFake(const std::string& name, const std::string& writeOn = "all", int status = 0,
                 const std::string& stdoutText = "") {
        const auto log = (tools.path() / (name + ".args")).string();
        const auto count = (tools.path() / (name + ".count")).string();
        const auto out = writeFile(tools.path() / (name + ".out"), stdoutText).string();
        tools.add(name, "out=; prev=\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log +
                            "'; [ \"$prev\" = --output ] && out=\"$a\"; prev=\"$a\"; last=\"$a\"; done\n" +
                            "[ -n \"$out\" ] && last=\"$out\"\n" + "echo --- >> '" + log + "'\n" +
                            "n=$(cat '" + count + "' 2>/dev/null || echo 0)\n" + "n=$((n+1)); echo $n > '" +
                            count + "'\n" + "case \" " + writeOn + " \" in *\" $n \"*|*\" all \"*)\n" +
                            "  case \"$last\" in\n" + "    *%07d.tif) cp '" + tiff_ +
                            "' \"$(echo \"$last\" | sed 's/%07d/0000042/')\" ;;\n" + "    *) cp '" + jpeg_ +
                            "' \"$last\" ;;\n" + "  esac ;;\nesac\n" + "cat '" + out + "'\nexit " +
                            std::to_string(status) + "\n");
    }

    // Each run's arguments, in order.
    std::vector<std::vector<std::string>> runs(const std::string& name) const {
        std::vector<std::vector<std::string>> all(1);
        std::string line;
        for (char c : tools.loggedArguments(name)) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line == "---")
                all.emplace_back();
            else
                all.back().push_back(line);
            line.clear();
        }
        all.pop_back();
        return all;
    }

    kb::StillEnvironment env() const {
        kb::StillEnvironment e;
        const auto folder = tools.path();
        const auto real = realTools_;
        e.availability = [folder, real] {
            std::vector<kb::ToolAvailability> list;
            const kb::RawCLIProvider system;
            for (auto tool : kb::kAllExternalTools) {
                const std::string name(kb::rawValue(tool));
                kb::ToolAvailability entry{tool, std::nullopt};
                if (kb::isExecutableFile(folder / name))
                    entry.path = (folder / name).string();
                else if (real.count(name))
                    if (auto found = system.url(name))
                        entry.path = found->string();
                list.push_back(entry);
            }
            return list;
        };
        e.cache = cache_.get();
        e.resourcesFolder = std::nullopt;
        e.qorCmdSearch = [folder]() -> std::optional<std::filesystem::path> {
            if (kb::isExecutableFile(folder / "qor-cmd"))
                return folder / "qor-cmd";
            return std::nullopt;
        };
        e.thumbnails = nullptr;
        return e;
    }

private:
    std::set<std::string> realTools_;
    TempDir cacheDir_;
    std::unique_ptr<kb::MetadataToolResultCache> cache_;
    std::string jpeg_;
    std::string tiff_;
};

} // namespace kbtest
