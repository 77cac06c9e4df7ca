// The real still strategies behind the dispatch.
#include "Services/Stills/StillStrategies.h"

#include "Services/Raw/AppRawLibraryRegistry.h"
#include "Services/Raw/BlackmagicRAWAdapter.h"
#include "Services/Stills/FFmpegVideoStills.h"
#include "Services/Stills/ImageSequenceStills.h"
#include "Services/Stills/KitStills.h"
#include "Services/Stills/MediaFrameworkStills.h"
#include "Services/Stills/MetadataPosters.h"
#include "Services/Stills/SonyMXFStills.h"
#include "Services/Stills/ZORVMXFStills.h"

namespace kb {

// Binds each step the dispatch can choose to the code that carries it out, and adds no decisions
// of its own beyond defaults for what is not set. The constructor settles the tool environment,
// the kit factory and the Blackmagic function once; the methods then pass their arguments on, with
// env_ where the strategy needs tools. Errors go through unchanged, because the generator chooses
// its next step by whether a call threw or came back empty.
DefaultStillStrategies::DefaultStillStrategies(StillEnvironment env, RegistryFactory registry,
                                               BlackmagicStills blackmagic)
    : env_(std::move(env)), registry_(std::move(registry)), blackmagic_(std::move(blackmagic)) {
    // Without a caller's choice the application's own kits and Blackmagic RAW tools serve.
    if (!registry_)
        registry_ = [] { return AppRawLibraryRegistry::make({}); };
    // Each function is replaced on its own, so a test can fake the Blackmagic stills and keep the
    // real kits, or the reverse.
    if (!blackmagic_)
        blackmagic_ = [](const std::filesystem::path& clip, const std::filesystem::path& into,
                         std::int64_t count, double offset) {
            return BlackmagicRAWAdapter{}.generatePreviews(clip, into, static_cast<int>(count), offset);
        };
}

// Runs the factory on every call, so nothing is kept between clips. The caller must hold on to the
// returned list while it uses a kit out of it.
RawLibraryRegistry DefaultStillStrategies::kitRegistry() const {
    return registry_ ? registry_() : RawLibraryRegistry{};
}

// An empty list says that the clip is not a Sony MXF recording; a missing ffprobe or ffmpeg is
// thrown.
StillList DefaultStillStrategies::sonyMXF(const std::filesystem::path& clip,
                                          const std::filesystem::path& into, std::int64_t count,
                                          double offset) const {
    return SonyMXFStills::generate(env_, clip, into, count, offset);
}

// When this comes back empty, the generator asks zorvPosters next; when it throws, those posters
// are passed over.
StillList DefaultStillStrategies::zorvMXF(const std::filesystem::path& clip,
                                          const std::filesystem::path& into, std::int64_t count,
                                          double offset) const {
    return ZORVMXFStills::generate(env_, clip, into, count, offset);
}

// Needs neither env_ nor an offset: clip, count and reason are all that the posters are made from.
StillList DefaultStillStrategies::zorvPosters(const std::filesystem::path& clip,
                                              const std::filesystem::path& into, std::int64_t count,
                                              const std::string& reason) const {
    return MetadataPosters::generateZORVPosters(clip, into, count, reason);
}

// There is no offset to pass on, so the caller's outer offset has no effect on image sequences.
StillList DefaultStillStrategies::imageSequence(const std::filesystem::path& clip,
                                                const std::filesystem::path& into, std::int64_t count) const {
    return ImageSequenceStills::generate(env_, clip, into, count);
}

// Gets no env_, so a replaced tool search does not reach this strategy.
StillList DefaultStillStrategies::mediaFramework(const std::filesystem::path& clip,
                                                 const std::filesystem::path& into, std::int64_t count,
                                                 double offset) const {
    return MediaFrameworkStills::generate(clip, into, count, offset);
}

StillList DefaultStillStrategies::ffmpegVideo(const std::filesystem::path& clip,
                                              const std::filesystem::path& into, std::int64_t count,
                                              double offset) const {
    return FFmpegVideoStills::generate(env_, clip, into, count, offset);
}

std::optional<std::filesystem::path>
DefaultStillStrategies::platformThumbnail(const std::filesystem::path& clip,
                                          const std::filesystem::path& into) const {
    // Without a thumbnail service the answer is the same as for a clip it has no picture of, and
    // the generator simply moves on.
    if (!env_.thumbnails)
        return std::nullopt;
    return PlatformThumbnailStills::generate(*env_.thumbnails, clip, into);
}

// The answer is a plain path, so the generator watches for an exception here and not for an empty
// result.
std::filesystem::path DefaultStillStrategies::metadataPoster(const std::filesystem::path& clip,
                                                             const std::filesystem::path& into) const {
    return MetadataPosters::generateMetadataPoster(clip, into);
}

StillList DefaultStillStrategies::blackmagicRaw(const std::filesystem::path& clip,
                                                const std::filesystem::path& into, std::int64_t count,
                                                double offset) const {
    return blackmagic_ ? blackmagic_(clip, into, count, offset) : StillList{};
}

// `kit` is the one the generator found for the clip, and `count` arrives already limited to 1 ...
// 6.
StillList DefaultStillStrategies::kitFrames(const RawFormatLibrary& kit, const std::filesystem::path& clip,
                                            const std::filesystem::path& into, std::int64_t count,
                                            double offset) const {
    return KitStills::generatePerFrame(kit, clip, into, count, offset);
}

// Takes no count: whatever number of stills was asked for, the kit is asked for its single
// preview.
StillList DefaultStillStrategies::kitSingle(const RawFormatLibrary& kit, const std::filesystem::path& clip,
                                            const std::filesystem::path& into, double offset) const {
    return KitStills::generateSingle(kit, clip, into, offset);
}

} // namespace kb
