// Which operation the result store's record belongs to.
#include "kelsid/front/RecordOwner.h"

#include <mutex>

#include "base/BoundedCopy.h"

namespace RecordOwner {

namespace {

std::mutex gMutex;
Owner gOwner;  // under gMutex

}  // namespace

void takeOver(const char* ticket) {
    std::lock_guard<std::mutex> lock(gMutex);
    // Each takeover moves the sequence on, so an Owner taken earlier no longer matches in
    // whileOwner.
    ++gOwner.sequence;
    copyText(gOwner.ticket, sizeof gOwner.ticket, ticket != nullptr ? ticket : "");
}

Owner current() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gOwner;
}

// write runs while gMutex is held, so it must not call takeOver or current; std::mutex is not
// recursive.
bool whileOwner(const Owner& owner, const std::function<void()>& write) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gOwner.sequence != owner.sequence) return false;
    write();
    return true;
}

}  // namespace RecordOwner
