// The still strategies the dispatch chooses between, behind one interface so that the order of
// decisions can be tested with fakes. The default set runs the real strategies.
#pragma once

#include "GenericRawKit/RawFormatLibrary.h"
#include "GenericRawKit/RawLibraryRegistry.h"
#include "Services/Stills/StillEnvironment.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kb {

using StillList = std::vector<std::filesystem::path>;

// Separates the choice of a still source from the sources themselves: the generator sees only the
// interface, and the default class puts the real tools behind it. A source can answer in three
// ways, with stills, with nothing or with an exception, and the generator treats the last two
// differently depending on the step. An implementation therefore has to keep them apart. The
// methods are const, since the generator holds its strategies through a pointer to const.
class StillStrategies {
public:
    // Lets an implementation be destroyed through a pointer to this interface.
    virtual ~StillStrategies() = default;

    // The kit list asked for the clip's kit; built anew for every call.
    virtual RawLibraryRegistry kitRegistry() const = 0;
    // Asked for the Sony kit's clips, where an empty list is the final answer, and as a fallback
    // for other MXF clips, where empty and thrown both mean "go on".
    virtual StillList sonyMXF(const std::filesystem::path& clip, const std::filesystem::path& into,
                              std::int64_t count, double offset) const = 0;
    // Asked only for MXF clips of the matching kit. Return an empty list, not an exception, to
    // have zorvPosters follow.
    virtual StillList zorvMXF(const std::filesystem::path& clip, const std::filesystem::path& into,
                              std::int64_t count, double offset) const = 0;
    // Follows an empty zorvMXF; `reason` is the text that says why there are no real stills.
    virtual StillList zorvPosters(const std::filesystem::path& clip, const std::filesystem::path& into,
                                  std::int64_t count, const std::string& reason) const = 0;
    // The only source for its extensions when no kit claims the clip: what it returns or throws
    // reaches the caller as it is.
    virtual StillList imageSequence(const std::filesystem::path& clip, const std::filesystem::path& into,
                                    std::int64_t count) const = 0;
    // First in the chain for movies. Any list it returns ends the chain, even an empty one, so it
    // has to throw to give the later sources their turn. Its exception is also the one the caller
    // sees when they all fail.
    virtual StillList mediaFramework(const std::filesystem::path& clip, const std::filesystem::path& into,
                                     std::int64_t count, double offset) const = 0;
    // Last in the chain for movies; when it gives nothing or throws, the first source's error is
    // raised.
    virtual StillList ffmpegVideo(const std::filesystem::path& clip, const std::filesystem::path& into,
                                  std::int64_t count, double offset) const = 0;
    // Nothing and an exception have the same effect here: the next source is tried.
    virtual std::optional<std::filesystem::path>
    platformThumbnail(const std::filesystem::path& clip, const std::filesystem::path& into) const = 0;
    virtual std::filesystem::path metadataPoster(const std::filesystem::path& clip,
                                                 const std::filesystem::path& into) const = 0;
    // Asked when a kit has thrown on a ".braw" clip. An exception from here replaces the kit's.
    virtual StillList blackmagicRaw(const std::filesystem::path& clip, const std::filesystem::path& into,
                                    std::int64_t count, double offset) const = 0;
    // Per-frame and single kit previews.
    virtual StillList kitFrames(const RawFormatLibrary& kit, const std::filesystem::path& clip,
                                const std::filesystem::path& into, std::int64_t count,
                                double offset) const = 0;
    // The usual way for kits that have no route of their own in the generator, and the second step
    // after the platform picture for the ProRes kit.
    virtual StillList kitSingle(const RawFormatLibrary& kit, const std::filesystem::path& clip,
                                const std::filesystem::path& into, double offset) const = 0;
};

// The real strategies over `env`. `registry` builds the kit list and `blackmagic` makes the
// Blackmagic RAW adapter's stills; when not given, the application's own kits and adapter serve.
class DefaultStillStrategies : public StillStrategies {
public:
    using RegistryFactory = std::function<RawLibraryRegistry()>;
    using BlackmagicStills = std::function<StillList(const std::filesystem::path&,
                                                     const std::filesystem::path&, std::int64_t, double)>;

    // A strategy set made without arguments uses the real environment; the constructor fills in
    // empty functions, so the methods find both set.
    explicit DefaultStillStrategies(StillEnvironment env = {}, RegistryFactory registry = {},
                                    BlackmagicStills blackmagic = {});

    RawLibraryRegistry kitRegistry() const override;
    StillList sonyMXF(const std::filesystem::path& clip, const std::filesystem::path& into,
                      std::int64_t count, double offset) const override;
    StillList zorvMXF(const std::filesystem::path& clip, const std::filesystem::path& into,
                      std::int64_t count, double offset) const override;
    StillList zorvPosters(const std::filesystem::path& clip, const std::filesystem::path& into,
                          std::int64_t count, const std::string& reason) const override;
    StillList imageSequence(const std::filesystem::path& clip, const std::filesystem::path& into,
                            std::int64_t count) const override;
    StillList mediaFramework(const std::filesystem::path& clip, const std::filesystem::path& into,
                             std::int64_t count, double offset) const override;
    StillList ffmpegVideo(const std::filesystem::path& clip, const std::filesystem::path& into,
                          std::int64_t count, double offset) const override;
    std::optional<std::filesystem::path> platformThumbnail(const std::filesystem::path& clip,
                                                           const std::filesystem::path& into) const override;
    std::filesystem::path metadataPoster(const std::filesystem::path& clip,
                                         const std::filesystem::path& into) const override;
    StillList blackmagicRaw(const std::filesystem::path& clip, const std::filesystem::path& into,
                            std::int64_t count, double offset) const override;
    StillList kitFrames(const RawFormatLibrary& kit, const std::filesystem::path& clip,
                        const std::filesystem::path& into, std::int64_t count, double offset) const override;
    StillList kitSingle(const RawFormatLibrary& kit, const std::filesystem::path& clip,
                        const std::filesystem::path& into, double offset) const override;

private:
    // Its cache is a plain pointer that this object does not own, so a cache handed in by a test
    // must outlive the strategies.
    StillEnvironment env_;
    // Called once for each kitRegistry call, so it must be able to build the list repeatedly.
    RegistryFactory registry_;
    BlackmagicStills blackmagic_;
};

} // namespace kb
