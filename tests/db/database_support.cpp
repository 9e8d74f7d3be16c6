// Per-test database directories and exception checks.
#include "db/database_support.h"

#include <stdlib.h>

#include <filesystem>

#include "db/CppSQLite3Exception.h"

// mkdtemp replaces the XXXXXX in place, which is why it gets the string's writable buffer.
void TempDbDir::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pvdb-XXXXXX").string();
    // On failure dir_ stays empty, and TearDown skips removal.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
}

void TempDbDir::TearDown() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing during teardown.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::string TempDbDir::dbPath(const std::string& name) const {
    return dir_ + "/" + name;
}

// ADD_FAILURE is reached only if the call returns normally. Exceptions of any other type are not
// caught here.
void expectDbError(const std::function<void()>& call, int code, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const CppSQLite3Exception& e) {
        EXPECT_EQ(e.errorCode(), code);
        EXPECT_STREQ(e.errorMessage(), message.c_str());
    }
}

std::string layerMessage(const std::string& text) {
    return "CPPSQLITE_ERROR[1000]: " + text;
}
