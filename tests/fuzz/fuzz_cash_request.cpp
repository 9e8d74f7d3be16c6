// libFuzzer target: the bytes as one cash-register request served by vantor's listener (one
// receive, length and checksum tests, dispatch on the table, the handler, the answer, the
// close) over a socket pair; a malformed request must get exactly the bare "1011".
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "front/CashAnswer.h"
#include "front/RequestListener.h"
#include "pacc/SocketException.h"
#include "vantor/lib_thread.h"

// Defined by vantor's start-up unit, which the target does not link.
pthread_mutex_t msg_in_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

constexpr std::size_t kMaxInput = 4096;  // the listener's one receive takes 512 of them
constexpr std::size_t kAnswerRoom = 8192;

// vantor's listener with its serving step opened to the target; its pool never runs.
class ServedListener : public SckSvr {
  public:
    ServedListener() : SckSvr(0, 0) {}
    void serve(int descriptor) { main(descriptor, nullptr); }
};

ServedListener& listener() {
    static ServedListener instance;
    return instance;
}

// What the listener judges: the bytes of its one receive, up to the first NUL.
bool malformed(const std::uint8_t* data, std::size_t size) {
    std::size_t len = size < MAX_REQUEST_BYTES ? size : MAX_REQUEST_BYTES;
    const void* nul = std::memchr(data, '\0', len);
    if (nul != nullptr)
        len = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data);
    return len < Front::kMinRequestLength ||
           !Front::endsWithChecksum(reinterpret_cast<const char*>(data), len);
}

// Reads the answer to the close; its length.
std::size_t readAnswer(int descriptor, char* answer) {
    std::size_t total = 0;
    while (total < kAnswerRoom) {
        const ssize_t n = ::read(descriptor, answer + total, kAnswerRoom - total);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > kMaxInput) return 0;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
    const int cashRegister = ends[1];
    if (::write(cashRegister, data, size) != static_cast<ssize_t>(size)) __builtin_trap();
    try {
        listener().serve(ends[0]);  // owns and closes ends[0]
    } catch (const PACC::Socket::Exception&) {
        __builtin_trap();  // the peer is open and has sent: nothing may fail on the socket
    }
    static char answer[kAnswerRoom + 1];
    const std::size_t length = readAnswer(cashRegister, answer);
    ::close(cashRegister);
    if (malformed(data, size) && (length != std::strlen(Front::kBare1011) ||
                                  std::memcmp(answer, Front::kBare1011, length) != 0)) {
        __builtin_trap();
    }
    return 0;
}
