// The target colour spaces a job's one clip can be rendered to, from its look or from what the
// image SDK allows, narrowed by the output's file type.
#include "QorCmd/ListTargetColorSpaces.h"

#include "Metadata/MetadataUtils.h"
#include "Metadata/Sdk/LookTransformConstraints.h"
#include "Metadata/Sdk/ToStringSdk.h"
#include "QorCmd/Processor.h"
#include "QorCmd/RecipeSetup.h"
#include "Result.h"
#include "Transform/ImageSdkRenderer.h"
#include "Utils/IoUtils.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace QorCmd {

using QorLib::Processing::ColorSpace;
using QorLib::Processing::TransferCurve;

// Works out which target colour spaces one clip can be rendered to and prints them. The member
// function loads the clip's metadata into a renderer set up from the recipe, then takes the
// candidates from the look or, when the look yields none, from the SDK's constraints. Clips with a
// Kurv3 curve can get extra entries in front, and the output's extension then filters the whole
// list. The free function needs that call first, since it proves that there is exactly one source
// and writer pair to name.
std::vector<ColorSpace> Processor::listTargetColorSpaces() const {
    if (sourceSinkPairs.size() != 1)
        QORLIB_THROW(QorLib::ErrorCode::INVALID_ARGUMENT,
                     "listTargetColorSpaces can only be used with (exactly) one distinct source");
    const auto& [source, writer] = sourceSinkPairs.front();
    // Set-up works on a copy without the target, so the colour space the job itself asks for
    // cannot shape the list.
    Recipe withoutTarget = recipe;
    withoutTarget.targetColorspace.reset();

    QorLib::StaticMetadata metadata;
    source->staticMetadata(metadata);
    refuseUnprocessable(metadata, source->path());
    QorLib::Sdk::ImageSdkRenderer renderer;
    renderer.setClipSource(source);
    setupParamsAndLook(renderer, withoutTarget, metadata, false, source->path());

    const auto& e = QorLib::orEmpty(metadata.color).sceneColorEncoding;
    const ColorSpace encoding{e.sceneColorEncodingPrimaries, e.sceneColorEncodingWhitePoint,
                              e.sceneColorEncodingTransferCurve};
    const ColorSpace gmx4 = QorLib::fromString<ColorSpace>("GMX4/D65/Kurv4");
    const ColorSpace gmx3 = QorLib::fromString<ColorSpace>("GMX3/D65/Kurv3");

    std::vector<ColorSpace> list;
    const bool hasLook = recipe.embeddedLook || recipe.zorvLookFile;
    QorLib::Sdk::LookDescriptor look = renderer.getLookDescriptor().value_or(QorLib::Sdk::LookDescriptor{});
    if (hasLook) {
        // A look that starts from gmx4 adds no target of its own; unless it also carries custom
        // DRT LUTs, the list stays empty and the SDK's constraints decide.
        if (!(look.sourceColorSpace == gmx4))
            list.push_back(look.targetColorSpace);
        for (const auto& op : look.operatorList)
            if (const auto* transform = std::get_if<QorLib::Sdk::ColorSpaceTransform>(&op))
                if (const auto* drt = std::get_if<QorLib::Sdk::CustomDrtLuts>(transform)) {
                    list.push_back(drt->sdrLut.targetColorSpace);
                    list.push_back(drt->hdrLut3d.targetColorSpace);
                }
    } else {
        const ColorSpace linear = QorLib::fromString<ColorSpace>("AP0/D60/linear");
        // Without a look, a one-step transform to linear stands in for it, only to query the
        // constraints. Every curve other than Kurv4 starts from gmx3.
        look = QorLib::Sdk::LookDescriptor{};
        look.operatorList.emplace_back(QorLib::Sdk::ColorSpaceTransform(linear));
        look.sourceColorSpace = encoding.transferCurve == TransferCurve::Kurv4 ? gmx4 : gmx3;
        look.targetColorSpace = linear;
    }

    QorLib::Sdk::LookTransformConstraints constraints;
    renderer.calculateLookParametersConstraints(look, constraints);
    std::vector<ColorSpace> result = list.empty() ? constraints.targetColorSpace.entries : list;

    if (encoding.transferCurve == TransferCurve::Kurv3) {
        if (QorLib::imageEssenceType(metadata.clipInfo.videoCodec) == QorLib::ImageEssenceType::ProRes) {
            result.insert(result.begin(), encoding);
        } else if (!hasLook) {
            // Each insert goes to the front, so gmx3 ends up first and gmx4 second.
            result.insert(result.begin(), gmx4);
            result.insert(result.begin(), gmx3);
        }
    }

    // A verify job has no output: nothing to narrow by.
    if (writer && !writer->path().empty()) {
        const bool exr = QorLib::getExtension(writer->path()) == ".exr";
        // Keeps Linear entries for ".exr" and the others for any other extension: with a ".mov"
        // output a Linear entry gives true != false and is erased. Entries added in front above
        // are filtered too.
        std::erase_if(
            result, [exr](const ColorSpace& c) { return (c.transferCurve == TransferCurve::Linear) != exr; });
    }
    return result;
}

void listTargetColorSpaces(const Job& job) {
    const Processor processor(job);
    const std::vector<ColorSpace> list = processor.listTargetColorSpaces();
    const auto& [source, writer] = processor.getSrcSnkPair(0);
    std::cout << "Possible target color spaces for input clip '" << source->path();
    if (writer && !writer->path().empty())
        std::cout << "' on output '" << processor.outputPath(writer);
    std::cout << "':\n";
    for (const ColorSpace& colorSpace : list)
        std::cout << "    " << QorLib::toString(colorSpace) << "\n";
    std::cout.flush();
    // Checked after the flush, so the user sees the list even when the job then ends in a failure.
    if (!processor.getErrorExitReason().empty())
        throw jobFailure(processor.getErrorExitReason());
}

} // namespace QorCmd
