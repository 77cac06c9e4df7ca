// A file that cannot be deleted while the guard lives: immutable for root, in a read-only folder for
// anyone else.
#pragma once

#include "Fixtures.h"

#include <filesystem>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace kbtest {

class Undeletable {
public:
    explicit Undeletable(std::filesystem::path file) : file_(std::move(file)) {
        if (::geteuid() == 0)
            ok_ = haveTool("chattr") && runProgram({"chattr", "+i", file_.string()}) == 0;
        else
            ok_ = ::chmod(file_.parent_path().c_str(), 0555) == 0;
    }
    ~Undeletable() { release(); }
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;

    bool ok() const { return ok_; }
    // Makes the file deletable again before the guard ends.
    void release() {
        if (!ok_)
            return;
        if (::geteuid() == 0)
            runProgram({"chattr", "-i", file_.string()});
        else
            ::chmod(file_.parent_path().c_str(), 0755);
        ok_ = false;
    }

private:
    std::filesystem::path file_;
    bool ok_ = false;
};

} // namespace kbtest
