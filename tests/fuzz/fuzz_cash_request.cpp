// libFuzzer target: a cash-register request served by vantor's listener over a socket pair,
// sent in up to three pieces (gathering, length and checksum tests, dispatch on the table, the
// handler, the answer, the close). The first two bytes say where to cut the request, the rest
// is the request. A request judged malformed (too short, a wrong checksum, fewer fields than its
// code needs) must get exactly the bare "1011"; every answer is the bare "1011" or a text closed
// by its checksum.
#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzHome.h"
#include "fuzz/PiecedRequest.h"
#include "vantor/front/RequestFields.h"
#include "vantor/front/lib_thread.h"

// Defined by vantor's start-up unit, which the target does not link.
pthread_mutex_t msg_in_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

constexpr std::size_t kMaxRequest = 4096;  // the listener takes 512 of them
constexpr std::size_t kAnswerRoom = 8192;

using Listener = fuzzsupport::SteppedListener<SckSvr>;

Listener& listener() {
    static Listener instance(0, 0);
    return instance;
}

// True when the judged text closes fewer fields than its code needs.
bool shortOfFields(const std::uint8_t* request, std::size_t length) {
    return !RequestFields::closesNeeded(reinterpret_cast<const char*>(request), length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzzsupport::kCutBytes;
    if (size <= kCutBytes || size - kCutBytes > kMaxRequest) return 0;
    const std::uint8_t* request = data + kCutBytes;
    const std::size_t requestSize = size - kCutBytes;
    static char answer[kAnswerRoom];
    const fuzzsupport::PiecedOutcome outcome = fuzzsupport::serveInPieces(
        listener(), request, requestSize, data[0], data[1], answer, sizeof answer);

    const std::size_t judged = fuzzsupport::judgedLength(request, outcome.sent, MAX_REQUEST_BYTES);
    if (fuzzsupport::malformed(request, judged) || shortOfFields(request, judged)) {
        fuzzsupport::require(fuzzsupport::isBare1011(answer, outcome.answerLength));
    }
    fuzzsupport::require(fuzzsupport::wellFormedAnswer(answer, outcome.answerLength));
    return 0;
}
