// zorvmxf result codes as library error records: which codes pass, and the text a failure carries.
#include "Mxf/MxfError.h"

#include "zorvmxf/zorvmxf.h"

#include <gtest/gtest.h>

#include <string>

using namespace QorLib;

TEST(MxfError, NegativeCodesThrowWithTheLibrarysText) {
    for (const int32_t code :
         {ZORVMXF_ERR_PARAM, ZORVMXF_ERR_NO_MXF, ZORVMXF_ERR_WRITE, ZORVMXF_ERR_CP_INCOMPLETE}) {
        SCOPED_TRACE(code);
        try {
            checkMxf(code, "zorvmxf_add_frame");
            // This line is reached only when checkMxf returned instead of throwing.
            ADD_FAILURE() << "no error";
        } catch (const ErrorValue& e) {
            EXPECT_EQ(e.errorCode(), ErrorCode::MXF_ERROR);
            EXPECT_EQ(std::string(e.msg()), std::string("zorvmxf_add_frame failed: ") +
                                                zorvmxf_strerror(code) + " (" + std::to_string(code) + ")");
            // The record names the file of the caller, not the one that defines checkMxf, so an
            // error points to the failed call.
            EXPECT_STREQ(e.file(), __FILE__);
        }
    }
}

TEST(MxfError, SuccessAndRecoveryNeededPassThrough) {
    // The code is handed back unchanged, so a caller can still tell a clean open from one that
    // needs recovery.
    EXPECT_EQ(checkMxf(ZORVMXF_OK, "zorvmxf_open"), ZORVMXF_OK);
    EXPECT_EQ(checkMxf(ZORVMXF_RECOVERY_NEEDED, "zorvmxf_open"), ZORVMXF_RECOVERY_NEEDED);
}
