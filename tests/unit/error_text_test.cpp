/*
 * Checks the wording of system errors, which end in their code, and of file errors, which give the
 * action, the path as UTF-8 and the reason in brackets.
 */
#include "platform/error_text.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(ErrorText, SystemMessageWithoutLineBreakThenTheCode) {
    EXPECT_EQ(system_error_text(ERROR_FILE_NOT_FOUND), "File not found. (os error 2)");
    EXPECT_EQ(system_error_text(ERROR_ACCESS_DENIED), "Access denied. (os error 5)");
    EXPECT_EQ(system_error_text(0x2FFFFFFF), "Unknown error (os error 805306367)");
}

TEST(ErrorText, FileErrorsShareOneForm) {
    EXPECT_EQ(file_error("Cannot remove file", L"C:\\Games\\\u5378\u8F7D Tessaly.exe", "Access denied. (os error 5)"),
              "Cannot remove file: C:\\Games\\\xE5\x8D\xB8\xE8\xBD\xBD Tessaly.exe (Access denied. (os error 5))");
    // A lone surrogate has no UTF-8 form, so it becomes U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(file_error("Cannot create directory", std::wstring(L"C:\\\xD800"), "Invalid checksum"),
              "Cannot create directory: C:\\\xEF\xBF\xBD (Invalid checksum)");
}

}  // namespace
}  // namespace tessaly
