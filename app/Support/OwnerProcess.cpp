// Owner processes: this machine's name, the tag in file names, and whether a process is gone.
#include "Support/OwnerProcess.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <sstream>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace kb::OwnerProcess {

const std::string& machine() {
    static const std::string token = [] {
        char name[256] = {};
        std::string text = ::gethostname(name, sizeof name - 1) == 0 ? name : "";
        if (text.empty())
            text = "unknown";
        for (char& c : text)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
                c = '_';
        return text.substr(0, 64);
    }();
    return token;
}

std::string tag() {
    return machine() + "-" + std::to_string(::getpid());
}

std::optional<Owner> parseTag(std::string_view text) {
    const auto dash = text.rfind('-');
    if (dash == std::string_view::npos || dash == 0)
        return std::nullopt;
    const std::string_view digits = text.substr(dash + 1);
    if (digits.empty() || digits.size() > 10 || digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long pid = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (pid > INT_MAX)
        return std::nullopt;
    return Owner{std::string(text.substr(0, dash)), pid_t(pid)};
}

namespace {

// The fields of /proc/<pid>/stat that follow the command name, from the state on; empty when there is
// no such process. The name, in parentheses, may hold blanks and parentheses itself: the fields
// follow the last ')'.
std::vector<std::string> statusFields(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream text;
    text << file.rdbuf();
    const std::string line = text.str();
    const auto close = line.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream words(line.substr(close + 1));
    for (std::string word; words >> word;)
        fields.push_back(word);
    return fields;
}

} // namespace

std::optional<unsigned long long> startTime(pid_t pid) {
    // The start time is the 22nd field; the state, the first after the name, is the 3rd.
    const auto fields = statusFields(pid);
    if (fields.size() < 20 || fields[19].find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(fields[19]);
}

bool gone(pid_t pid, std::optional<unsigned long long> noted) {
    if (pid == ::getpid())
        return false;
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    // Ended, but not yet collected by its parent (a zombie): gone all the same.
    if (const auto fields = statusFields(pid); !fields.empty() && (fields[0] == "Z" || fields[0] == "X"))
        return true;
    if (!noted)
        return false;
    const auto now = startTime(pid);
    return now && *now != *noted;
}

} // namespace kb::OwnerProcess
