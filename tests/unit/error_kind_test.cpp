#include "platform/error_kind.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "app/exit_codes.h"
#include "platform/error_text.h"

namespace tessaly {
namespace {

// Whether to retry and which exit code a run ends with come from the system's
// code: the same error, worded by a system in another language, decides the same.
TEST(ErrorKind, DecidesByTheCodeWhateverTheLanguageOfTheMessage) {
    struct Case {
        unsigned long code;
        const char* other_language;
        bool retried;
        int exit_code;
    };
    const Case cases[] = {
        {ERROR_SHARING_VIOLATION,
         "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird. (os error 32)",
         true, kExitInstallFailure},
        {ERROR_ACCESS_DENIED, "Zugriff verweigert (os error 5)", true, kExitInstallFailure},
        {ERROR_DELETE_PENDING, "删除挂起。 (os error 303)", true, kExitInstallFailure},
        {ERROR_DISK_FULL, "Espace insuffisant sur le disque. (os error 112)", false, kExitDiskFull},
        {ERROR_FILE_NOT_FOUND, "Das System kann die angegebene Datei nicht finden. (os error 2)", false,
         kExitInstallFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Error english = system_error_text(c.code);
        const Error other(c.other_language, c.code);
        EXPECT_EQ(is_passing_hold(english), c.retried);
        EXPECT_EQ(is_passing_hold(other), c.retried);
        EXPECT_EQ(exit_code_of_failure(english), c.exit_code);
        EXPECT_EQ(exit_code_of_failure(other), c.exit_code);
        // Wrapped in the message that names the file, the code stays.
        EXPECT_EQ(exit_code_of_failure(file_error("Cannot write file", L"C:\\Games\\a.pak", other)), c.exit_code);
    }
    // The text alone decides nothing: the program's own message has no code.
    EXPECT_EQ(exit_code_of_failure(Error("Cannot write file: C:\\a (os error 112)")), kExitInstallFailure);
    EXPECT_FALSE(is_passing_hold(Error("Access denied. (os error 5)")));
}

// A step held by another program is tried again over about a second; one that
// fails for another reason is not.
TEST(ErrorKind, RetriesOnlyWhileHeld) {
    struct Case {
        unsigned long code;
        int expected_attempts;
    };
    for (const Case c : {Case{ERROR_SHARING_VIOLATION, kHeldAttempts}, Case{ERROR_FILE_NOT_FOUND, 1}}) {
        SCOPED_TRACE(c.code);
        int attempts = 0;
        const Status outcome = retry_while_held([&]() -> Status {
            ++attempts;
            return failure(Error("localised text", c.code));
        });
        EXPECT_FALSE(outcome);
        EXPECT_EQ(attempts, c.expected_attempts);
    }
    int attempts = 0;
    EXPECT_TRUE(retry_while_held([&]() -> Status {
        if (++attempts < 3) return failure(system_error_text(ERROR_SHARING_VIOLATION));
        return {};
    }));
    EXPECT_EQ(attempts, 3);
}

}  // namespace
}  // namespace tessaly
