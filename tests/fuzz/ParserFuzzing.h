// What the fuzz targets of kelsid's answer parsers share: the checks of a parser's outputs, the
// state an operation starts an answer with, and the reading of a declared length the way the
// terminal writes it. Header only; for targets that link kelsid's units.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "fuzz/FuzzHome.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/TerminalOutcome.h"

namespace fuzzsupport {

constexpr int kDecimal = 10;

inline void requireTerminated(const std::vector<char>& buffer) {
    require(std::memchr(buffer.data(), '\0', buffer.size()) != nullptr);
}

// The driver's text buffer and the receipt store stay terminated inside their sizes.
inline void requireTextsTerminated(const Port232& driver) {
    require(std::memchr(driver.getTextBuffer(), '\0', Port232::TEXT_BUFFER_SIZE) != nullptr);
    char receipt[SCONTRINO_SIZE];
    require(std::strlen(getcScontr(receipt, sizeof receipt)) < SCONTRINO_SIZE);
}

// The totals counters, the stores and the text buffer as the worker leaves them before an
// answer.
inline void startAnswer(Port232& driver) {
    sommaQuadrature = 0;
    esitoQuadratura = true;
    setcScontr("", false);
    setcDatiAgg("", false);
    driver.beginOperation();
}

// Leading digits of the width bytes at offset of frame, none read at or after end.
inline std::size_t leadingNumber(const std::vector<char>& frame, std::size_t offset,
                                 std::size_t width, std::size_t end) {
    std::size_t value = 0;
    for (std::size_t i = offset;
         i < offset + width && i < end && frame[i] >= '0' && frame[i] <= '9'; ++i)
        value = value * kDecimal + static_cast<std::size_t>(frame[i] - '0');
    return value;
}

}  // namespace fuzzsupport
