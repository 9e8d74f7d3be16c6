// Loopback cash-register client of the tests: one request, one answer, one connection.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

constexpr unsigned VANTOR_PORT = 30101;
constexpr unsigned KELSID_PORT = 30000;

// body followed by its two checksum characters (CalcolaCK over body).
std::string withChecksum(const std::string& body);

// Connects to 127.0.0.1:port, sends bytes exactly as given (none when empty), then reads
// until the server closes the connection or seconds pass, and returns everything read.
// Throws PACC::Socket::Exception when the connection cannot be made.
std::string exchange(unsigned port, const std::string& bytes, double seconds = 10.0);

// exchange() of the pieces sent one after another, each send after a pause of gap (the first
// at once), as a request that reaches the server in several segments; once the server has
// closed, the pieces left are not sent.
std::string exchangeInPieces(unsigned port, const std::vector<std::string>& pieces,
                             std::chrono::milliseconds gap, double seconds = 10.0);

// text cut before each of the given positions (increasing, inside text).
std::vector<std::string> cutAt(const std::string& text, const std::vector<std::size_t>& cuts);

// exchange() of body with its checksum.
inline std::string request(unsigned port, const std::string& body, double seconds = 10.0) {
    return exchange(port, withChecksum(body), seconds);
}

}  // namespace testsupport
