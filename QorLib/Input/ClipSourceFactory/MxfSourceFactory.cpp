// Registry entry for camera MXF clips: ".mxf" files (any case) on which a source can be built, and the
// hint for an MXF clip saved under another name.
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "Input/FileReader.h"
#include "Input/IClipSourceFactory.h"
#include "Input/MxfEssenceLabels.h"
#include "Input/MxfSource.h"
#include "Input/ReadFile.h"
#include "Logger.h"
#include "Utils/IoUtils.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace {

using namespace QorLib;
using namespace QorLib::Input;

class MxfSourceFactory : public IClipSourceFactory {
public:
    std::unique_ptr<IClipSource> create(std::string_view path) const override {
        return std::make_unique<MxfSource>(path);
    }

    // Opens the whole clip to be sure. An unfinished clip passes: it opens waiting for recovery.
    bool supports(std::string_view path) const override {
        try {
            return openIfSupported(path) != nullptr;
        } catch (const std::exception& e) {
            QORLIB_LOG(LogLevel::Debug, "MXF Source could not be created: " << e.what());
            return false;
        }
    }

    // No other source reads ".mxf" files: one that does not open raises its own reason, which the
    // registry's "file type not supported" would hide.
    std::unique_ptr<IClipSource> openIfSupported(std::string_view path) const override {
        if (getExtension(path) != ".mxf")
            return nullptr;
        return std::make_unique<MxfSource>(path);
    }

    // Card-recovery tools name the clips they save "clip", "clip.bin" or "clip.mxf.part".
    std::string whyNotRead(std::string_view path) const override {
        if (getExtension(path) == ".mxf" || notRegularFileKind(path))
            return {};
        FileReader file(path);
        if (!file.isOpen())
            return {};
        std::vector<std::uint8_t> head(std::min<std::uint64_t>(file.size(), kMxfHeadSize));
        file.read({reinterpret_cast<char*>(head.data()), head.size()});
        head.resize(file ? file.gcount() : 0);
        if (!beginsAsMxf(head))
            return {};
        return "it holds an MXF clip, but MXF clips are read from files named *.mxf: give it such a name (or "
               "a link with one) to read it";
    }
};

const ClipSourceFactoryRegistrar gMxfSourceFactoryRegistrar("MxfSourceFactory",
                                                            std::make_unique<MxfSourceFactory>());

} // namespace
