// MXF outputs through the sink registry: copies without codec get the MXF writer, ProRes codecs the ProRes
// writer.
#include "ErrorCapture.h"

#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "Output/MxfWriter.h"
#include "Output/ProResWriter.h"

#include <gtest/gtest.h>

#include <string>

using namespace QorLib;
using QorLib::Testing::catchError;

namespace {

// Checks which writer the sink registry picks for a path and codec name. Each table row carries
// the expected Route: for None the open must throw, for the others the dynamic type of the
// returned writer decides. The writer must also keep its path and not be open yet.
enum class Route { Mxf, ProRes, None };

TEST(MxfSinkFactoryTest, MxfPathsRouteByCodec) {
    struct Case {
        const char* path;
        const char* codec;
        Route route;
    };
    // The rows vary the case of the extension, and pair a ProRes codec with ".mov" to show that
    // the codec alone does not select a writer here.
    const Case cases[] = {
        {"out.mxf", "", Route::Mxf},
        {"out.MXF", "", Route::Mxf},
        {"out.mxf", "Apple ProRes 422 HQ", Route::ProRes},
        {"out.MXF", "Apple ProRes 422 HQ", Route::ProRes},
        {"out.Mxf", "Apple ProRes 4444 XQ", Route::ProRes},
        {"out.mxf", "Apple ProRes 422 Proxy", Route::ProRes},
        {"out.mxf", "ZORVCORE CBE Standard Profile", Route::None},
        {"out.mxf", "ZORVRAW HDE", Route::None},
        {"out.mxf", "no such codec", Route::None},
        {"out.mov", "", Route::None},
        {"out.mov", "Apple ProRes 422 HQ", Route::None},
        {"out", "", Route::None},
    };
    auto& registry = Output::ClipSinkFactory::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " / " + c.codec);
        if (c.route == Route::None) {
            EXPECT_EQ(catchError([&] { registry.open(c.path, c.codec); }).errorCode(),
                      ErrorCode::TYPE_NOT_SUPPORTED);
            continue;
        }
        const auto writer = registry.open(c.path, c.codec);
        // dynamic_cast gives null for a writer of another type, so a non-null result proves the
        // route.
        if (c.route == Route::Mxf)
            EXPECT_NE(dynamic_cast<Output::MxfWriter*>(writer.get()), nullptr);
        else
            EXPECT_NE(dynamic_cast<Output::ProResWriter*>(writer.get()), nullptr);
        // The path must come back as spelled in the row, with its extension's case unchanged.
        EXPECT_EQ(writer->path(), c.path);
        EXPECT_FALSE(writer->isOpen());
    }
}

} // namespace
