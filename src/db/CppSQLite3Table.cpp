// In-memory result table of SQLite's table query.
#include "db/CppSQLite3Table.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "db/CppSQLite3Throw.h"

CppSQLite3Table::CppSQLite3Table() : cols_(0), rows_(0), currentRow_(0), results_(nullptr) {}

// The array belongs to this table from here on and is released with sqlite3_free_table.
CppSQLite3Table::CppSQLite3Table(char** results, int rows, int cols)
    : cols_(cols), rows_(rows), currentRow_(0), results_(results) {}

CppSQLite3Table::CppSQLite3Table(const CppSQLite3Table& other) : CppSQLite3Table() {
    // Ownership moves with the copy, as the layer's objects have always done.
    takeFrom(const_cast<CppSQLite3Table&>(other));
}

CppSQLite3Table& CppSQLite3Table::operator=(const CppSQLite3Table& other) {
    if (this != &other) {
        // The current array is released before the other's is taken over.
        finalize();
        takeFrom(const_cast<CppSQLite3Table&>(other));
    }
    return *this;
}

CppSQLite3Table::~CppSQLite3Table() {
    finalize();
}

void CppSQLite3Table::takeFrom(CppSQLite3Table& other) {
    results_ = other.results_;
    rows_ = other.rows_;
    cols_ = other.cols_;
    currentRow_ = other.currentRow_;
    // The source keeps its counts but, with no array, fails every results check.
    other.results_ = nullptr;
}

void CppSQLite3Table::checkResults() const {
    if (results_ == nullptr) CppSQLite3Throw::layerError(CppSQLite3Text::kNullResults);
}

int CppSQLite3Table::numFields() {
    checkResults();
    return cols_;
}

int CppSQLite3Table::numRows() {
    checkResults();
    return rows_;
}

// Does not check results_ itself; each public caller runs checkResults first. The column names are
// the first cols_ entries of the array.
int CppSQLite3Table::fieldIndex(const char* name) const {
    if (name != nullptr) {
        for (int i = 0; i < cols_; i++) {
            if (results_[i] != nullptr && std::strcmp(name, results_[i]) == 0) return i;
        }
    }
    CppSQLite3Throw::layerError(CppSQLite3Text::kInvalidFieldName);
}

const char* CppSQLite3Table::fieldName(int i) {
    checkResults();
    if (i < 0 || i >= cols_) CppSQLite3Throw::layerError(CppSQLite3Text::kInvalidFieldIndex);
    return results_[i];
}

const char* CppSQLite3Table::fieldValue(int i) {
    checkResults();
    if (i < 0 || i >= cols_) CppSQLite3Throw::layerError(CppSQLite3Text::kInvalidFieldIndex);
    // A table without rows has no current row to read from.
    if (currentRow_ < 0 || currentRow_ >= rows_) {
        CppSQLite3Throw::layerError(CppSQLite3Text::kInvalidRowIndex);
    }
    // The first cols_ entries hold the names, so row r starts at (r + 1) * cols_; with 3 columns,
    // row 1 column 2 is entry 2 * 3 + 2 = 8.
    return results_[(currentRow_ + 1) * cols_ + i];
}

const char* CppSQLite3Table::fieldValue(const char* name) {
    checkResults();
    return fieldValue(fieldIndex(name));
}

int CppSQLite3Table::getIntField(int i, int nullValue) {
    const char* value = fieldValue(i);
    if (value == nullptr) return nullValue;
    // Text that is not a number gives 0.
    long number = std::strtol(value, nullptr, 10);
    // A value outside int is clamped: where long is wider than int, "3000000000" comes back as
    // INT_MAX.
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return static_cast<int>(number);
}

int CppSQLite3Table::getIntField(const char* name, int nullValue) {
    checkResults();
    return getIntField(fieldIndex(name), nullValue);
}

double CppSQLite3Table::getFloatField(int i, double nullValue) {
    const char* value = fieldValue(i);
    // Text that is not a number gives 0.0.
    return value == nullptr ? nullValue : std::strtod(value, nullptr);
}

double CppSQLite3Table::getFloatField(const char* name, double nullValue) {
    checkResults();
    return getFloatField(fieldIndex(name), nullValue);
}

const char* CppSQLite3Table::getStringField(int i, const char* nullValue) {
    const char* value = fieldValue(i);
    return value == nullptr ? nullValue : value;
}

const char* CppSQLite3Table::getStringField(const char* name, const char* nullValue) {
    checkResults();
    return getStringField(fieldIndex(name), nullValue);
}

bool CppSQLite3Table::fieldIsNull(int i) {
    return fieldValue(i) == nullptr;
}

bool CppSQLite3Table::fieldIsNull(const char* name) {
    checkResults();
    return fieldIsNull(fieldIndex(name));
}

void CppSQLite3Table::setRow(int row) {
    checkResults();
    // Valid rows run from 0 to rows_ - 1, so a table without rows refuses every row.
    if (row < 0 || row >= rows_) CppSQLite3Throw::layerError(CppSQLite3Text::kInvalidRowIndex);
    currentRow_ = row;
}

void CppSQLite3Table::finalize() {
    // A second call does nothing; afterwards every accessor throws kNullResults.
    if (results_ != nullptr) sqlite3_free_table(results_);
    results_ = nullptr;
}
