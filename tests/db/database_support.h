// Test helpers of the database layer: a per-test directory of database files and checks on
// the exception a call raises.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

// A fresh directory for each test, removed with everything in it afterwards.
class TempDbDir : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string dbPath(const std::string& name = "test.db") const;

  private:
    std::string dir_;
};

// Expects call to raise CppSQLite3Exception with exactly this code and message.
void expectDbError(const std::function<void()>& call, int code, const std::string& message);

// The message of a layer error: "CPPSQLITE_ERROR[1000]: " followed by text.
std::string layerMessage(const std::string& text);
