// Port values of SERIALE texts.
#include "serial/SerialName.h"

#include <cstring>

namespace SerialName {

namespace {
constexpr std::size_t NAME_LETTERS = 3;  // "COM", "USB", "ACM"
constexpr int MAX_PORT_DIGITS = 6;       // SERIALE holds at most 6 characters
constexpr int DECIMAL = 10;
}  // namespace

int portValueOf(const char* seriale) {
    int number = 0;
    if (seriale != nullptr && strnlen(seriale, NAME_LETTERS) == NAME_LETTERS) {
        const char* digits = seriale + NAME_LETTERS;
        for (int i = 0; i < MAX_PORT_DIGITS && digits[i] >= '0' && digits[i] <= '9'; ++i)
            number = number * DECIMAL + (digits[i] - '0');
    }
    return number - 1;
}

bool opensDevice(int portValue) {
    return portValue >= 0 && portValue <= MAX_PORT_VALUE;
}

}  // namespace SerialName
