// Which machine and process made a file or folder that stands for work in progress (an export's
// staging folder, its lock, a scratch folder), so that whoever finds it later can tell whether that
// work still runs. A process number means something only on the machine that gave it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace kb::OwnerProcess {

// This machine's name as it stands in file names: letters, digits, '.' and '-' only, at most 64
// bytes, "unknown" when the machine has no name.
const std::string& machine();

// "<machine>-<process>" for this process.
std::string tag();

struct Owner {
    std::string machine;
    pid_t pid = 0;
    bool operator==(const Owner&) const = default;
};

// The owner in a text that ends with "<machine>-<process>" of some machine; none for any other text,
// however like one it looks (a process number with a leading zero, or beyond a process number's range).
std::optional<Owner> parseTag(std::string_view text);

// Whether a process of this machine has ended (also one its parent has not collected yet): never this
// process, nor one that merely belongs to another user. With `startTime` (startTime() of the process when it
// was noted), a process number given to another process since counts as ended.
bool gone(pid_t pid, std::optional<unsigned long long> startTime = std::nullopt);

// When the process started, in the system's clock ticks since boot; none when it cannot be read.
std::optional<unsigned long long> startTime(pid_t pid);

} // namespace kb::OwnerProcess
