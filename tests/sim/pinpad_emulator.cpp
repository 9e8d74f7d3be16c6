// PIN pad emulator: receive thread, script thread, record (see pinpad_emulator.h).
#include "sim/pinpad_emulator.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace pinpadsim {

namespace {

// Each round of the receive thread waits this long for bytes, so it also bounds how long that
// thread goes between checks of stopping_ and of hangUpWanted_.
constexpr int kReceivePollMs = 20;  // also the quiet time after which stray bytes are a unit
// Time closeLink gives the receive thread to see hangUpWanted_ and hang up; at one check per round
// this spans many receive rounds.
constexpr int kCloseWaitMs = 2000;

std::chrono::milliseconds millis(int ms) {
    return std::chrono::milliseconds(ms);
}

// The other fields keep Step's defaults: want AnyFrame, empty bytes, whole pieces, ms 0.
Step stepOf(Step::Kind kind) {
    Step step;
    step.kind = kind;
    return step;
}

// The body only matters for Want::Body; the other expectations pass an empty text that meets()
// never reads.
Step expectation(Step::Want want, const std::string& body, int timeoutMs) {
    Step step = stepOf(Step::Kind::Expect);
    step.want = want;
    step.bytes = body;
    step.ms = timeoutMs;
    return step;
}

Step sending(const std::string& bytes, const Pieces& pieces) {
    Step step = stepOf(Step::Kind::Send);
    step.bytes = bytes;
    step.pieces = pieces;
    return step;
}

// A frame with a wrong LRC meets no frame expectation, and a Handshake or Other unit is not a
// Frame, so expectFrame after a handshake fails with "got HANDSHAKE".
bool meets(const Step& step, const Unit& unit) {
    switch (step.want) {
        case Step::Want::AnyFrame:
            return unit.kind == Unit::Kind::Frame && unit.lrcOk;
        case Step::Want::Body:
            return unit.kind == Unit::Kind::Frame && unit.lrcOk && unit.body == step.bytes;
        case Step::Want::Ack:
            return unit.kind == Unit::Kind::Ack;
        case Step::Want::Nak:
            return unit.kind == Unit::Kind::Nak;
        case Step::Want::Handshake:
            return unit.kind == Unit::Kind::Handshake;
    }
    // Reached only for a want outside the enumerators.
    return false;
}

}  // namespace

// ---- pieces and steps ----

Pieces Pieces::of(std::vector<std::size_t> pieceSizes, int pauseMs) {
    Pieces pieces;
    pieces.sizes = std::move(pieceSizes);
    pieces.gapMs = pauseMs;
    return pieces;
}

Pieces Pieces::byteByByte(int pauseMs) {
    Pieces pieces;
    pieces.eachByte = true;
    pieces.gapMs = pauseMs;
    return pieces;
}

// eachByte wins over sizes; otherwise, for example, sizes {2, 5} on 10 bytes give pieces of 2, 5
// and 3, and on 4 bytes give 2 and 2 because substr clips at the end.
std::vector<std::string> Pieces::cut(const std::string& bytes) const {
    std::vector<std::string> out;
    std::size_t at = 0;
    if (eachByte) {
        for (char c : bytes) out.emplace_back(1, c);
        return out;
    }
    for (std::size_t size : sizes) {
        // Once every byte is used, the remaining sizes give no further pieces.
        if (at >= bytes.size()) break;
        out.push_back(bytes.substr(at, size));
        at += out.back().size();
    }
    // Bytes beyond the sum of the sizes go out as one last piece; with no sizes this is the whole
    // text.
    if (at < bytes.size()) out.push_back(bytes.substr(at));
    return out;
}

Step Step::expectFrame(int timeoutMs) {
    return expectation(Want::AnyFrame, "", timeoutMs);
}

Step Step::expectFrame(const std::string& body, int timeoutMs) {
    return expectation(Want::Body, body, timeoutMs);
}

Step Step::expectAck(int timeoutMs) {
    return expectation(Want::Ack, "", timeoutMs);
}

Step Step::expectNak(int timeoutMs) {
    return expectation(Want::Nak, "", timeoutMs);
}

Step Step::expectHandshake(int timeoutMs) {
    return expectation(Want::Handshake, "", timeoutMs);
}

Step Step::sendAck(const Pieces& pieces) {
    return sending(ack(), pieces);
}

Step Step::sendNak(const Pieces& pieces) {
    return sending(nak(), pieces);
}

Step Step::sendFrame(const std::string& body, const Pieces& pieces) {
    return sending(frame(body), pieces);
}

Step Step::sendBytes(const std::string& bytes, const Pieces& pieces) {
    return sending(bytes, pieces);
}

// An empty text cuts into no piece, so send() writes nothing, yet it still keeps a Reply for this
// step.
Step Step::nothing() {
    return sending("", Pieces::whole());
}

Step Step::pause(int ms) {
    Step step = stepOf(Kind::Pause);
    step.ms = ms;
    return step;
}

Step Step::close() {
    return stepOf(Kind::Close);
}

// A Body expectation is shown as the whole frame it wants, in the same hex form describe() uses
// for a received frame.
std::string Step::describe() const {
    switch (kind) {
        case Kind::Expect:
            if (want == Want::Ack) return "expect ACK";
            if (want == Want::Nak) return "expect NAK";
            if (want == Want::Handshake) return "expect HANDSHAKE";
            if (want == Want::Body) return "expect frame " + hex(frame(bytes));
            return "expect a frame";
        case Kind::Send:
            return bytes.empty() ? "send nothing" : "send " + hex(bytes);
        case Kind::Pause:
            return "pause " + std::to_string(ms) + " ms";
        case Kind::Close:
            return "close";
    }
    return "step";
}

// ---- emulator ----

PinpadEmulator::PinpadEmulator(std::unique_ptr<Link> link, Framing framing)
    : link_(std::move(link)), splitter_(framing) {
    // Both threads start in the body, after every member is built; from here on, the shared
    // members are touched only under mutex_, except splitter_ and owedFrom_, which each belong to
    // one thread.
    receiver_ = std::thread(&PinpadEmulator::receiveLoop, this);
    scripter_ = std::thread(&PinpadEmulator::scriptLoop, this);
}

// Setting stopping_ under the lock and notifying wakes the script thread in nextStep, expect,
// closeLink or a pause; the receive thread sees the flag only between rounds, so its join may wait
// out a receive in progress.
PinpadEmulator::~PinpadEmulator() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    scripter_.join();
    receiver_.join();
}

void PinpadEmulator::play(const Step& step) {
    play(std::vector<Step>{step});
}

// Steps are appended under the lock, so steps from successive calls run in call order; the
// notification wakes nextStep if the script stood idle.
void PinpadEmulator::play(const std::vector<Step>& steps) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.insert(queue_.end(), steps.begin(), steps.end());
    }
    changed_.notify_all();
}

// Rebuilt from the timed record, so it always agrees with receivedTimed().
std::string PinpadEmulator::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string bytes;
    bytes.reserve(bytes_.size());
    for (const TimedByte& b : bytes_) bytes.push_back(static_cast<char>(b.value));
    return bytes;
}

std::vector<TimedByte> PinpadEmulator::receivedTimed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

std::vector<Unit> PinpadEmulator::units() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return units_;
}

std::vector<std::string> PinpadEmulator::failures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
}

std::vector<Reply> PinpadEmulator::replies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return replies_;
}

// Each predicate is checked under mutex_ whenever changed_ is notified, which receiveRound does
// every round, so a waiter rechecks at least once per receive poll.
bool PinpadEmulator::waitReceived(std::size_t bytes, int ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, millis(ms), [&] { return bytes_.size() >= bytes; });
}

bool PinpadEmulator::waitUnits(std::size_t count, int ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, millis(ms), [&] { return units_.size() >= count; });
}

bool PinpadEmulator::waitConnections(int count, int ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // connections() belongs to the link and is not set under mutex_; a new connection is noticed
    // at the next notification.
    return changed_.wait_for(lock, millis(ms), [&] { return link_->connections() >= count; });
}

bool PinpadEmulator::waitDone(int ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // running_ is set in the same locked section that pops the step, so there is no moment with an
    // empty queue and a step taken but not yet running.
    return changed_.wait_for(lock, millis(ms), [&] { return queue_.empty() && !running_; });
}

// Used for thread-level errors, which carry no step number.
void PinpadEmulator::fail(const std::string& failure) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_.push_back(failure);
    }
    changed_.notify_all();
}

// ---- receive thread ----

void PinpadEmulator::receiveLoop() {
    // An exception ends the receive thread only; the script keeps running, and later expectations
    // time out because no more units arrive.
    try {
        std::vector<Unit> found;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_) return;
            }
            receiveRound(found);
        }
    } catch (const std::exception& e) {
        fail(std::string("receive thread stopped: ") + e.what());
    } catch (...) {
        fail("receive thread stopped");
    }
}

// One wait for bytes: record them, split them, hang up when the script asked for it.
void PinpadEmulator::receiveRound(std::vector<Unit>& found) {
    // Counted before the receive, so a connection taken during this round is noticed below.
    int connectionsBefore = link_->connections();
    std::string chunk;
    link_->receive(chunk, kReceivePollMs);
    Clock::time_point now = Clock::now();
    found.clear();
    if (chunk.empty()) {
        // An empty round counts as quiet, so stray bytes come out as one Other unit after one idle
        // poll.
        splitter_.quiet(found);
    } else {
        splitter_.feed(chunk.data(), chunk.size(), now, found);
    }
    // A connection taken in this round comes after the bytes read in it.
    std::vector<Unit> cutOff;
    // Restarting after the feed keeps bytes read in this round with the old connection; the
    // cut-off bytes go to units_ but never to inbox_.
    if (link_->connections() != connectionsBefore) splitter_.restart(cutOff);
    bool hangUp;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every byte of one read gets the same time.
        for (char c : chunk) bytes_.push_back(TimedByte{static_cast<unsigned char>(c), now});
        units_.insert(units_.end(), found.begin(), found.end());
        units_.insert(units_.end(), cutOff.begin(), cutOff.end());  // recorded, not expected
        inbox_.insert(inbox_.end(), found.begin(), found.end());
        // Kept for expect(), whose time-out message shows what was begun but not finished.
        pending_ = splitter_.pending();
        hangUp = hangUpWanted_;
    }
    // The hang-up runs outside the lock; clearing the flag afterwards and notifying lets closeLink
    // return.
    if (hangUp) {
        link_->hangUp();
        std::lock_guard<std::mutex> lock(mutex_);
        hangUpWanted_ = false;
    }
    changed_.notify_all();
}

// ---- script thread ----

void PinpadEmulator::scriptLoop() {
    try {
        Step step;
        while (nextStep(step)) {
            std::string failure;
            // stepNumber_ counts every step taken since construction, across play() calls and
            // failures; dropped steps are not counted.
            bool ok = run(step, failure);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                running_ = false;
                if (!ok) {
                    failures_.push_back("step " + std::to_string(stepNumber_) + " (" +
                                        step.describe() + "): " + failure);
                    // Dropping the queue also makes the owedFrom_ reset below apply.
                    queue_.clear();
                }
                // A reply is owed only from what happened since the script last stood idle.
                if (queue_.empty()) owedFrom_ = Clock::time_point{};
            }
            changed_.notify_all();
        }
    } catch (const std::exception& e) {
        fail(std::string("script thread stopped: ") + e.what());
    } catch (...) {
        fail("script thread stopped");
    }
}

// Takes the next queued step; false when the emulator stops.
bool PinpadEmulator::nextStep(Step& step) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Wakes for any notification and sleeps again unless stopping or a step is queued; stopping
    // wins over queued steps.
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return false;
    step = queue_.front();
    queue_.pop_front();
    running_ = true;
    ++stepNumber_;
    return true;
}

bool PinpadEmulator::run(const Step& step, std::string& failure) {
    switch (step.kind) {
        case Step::Kind::Expect:
            return expect(step, failure);
        case Step::Kind::Send:
            return send(step, failure);
        case Step::Kind::Pause:
            if (sleepUnlessStopping(step.ms)) return true;
            failure = "stopped";
            return false;
        case Step::Kind::Close:
            return closeLink(failure);
    }
    return true;
}

// Exactly one unit is taken per expectation, oldest first, and a unit that does not meet it is
// consumed, not put back.
bool PinpadEmulator::expect(const Step& step, std::string& failure) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool arrived =
        changed_.wait_for(lock, millis(step.ms), [&] { return stopping_ || !inbox_.empty(); });
    // The wait can succeed with an empty inbox only when stopping_ ended it.
    if (!arrived || inbox_.empty()) {
        failure = stopping_ ? "stopped" : "nothing within " + std::to_string(step.ms) + " ms";
        if (!pending_.empty()) failure += " (pending " + hex(pending_) + ")";
        return false;
    }
    Unit unit = inbox_.front();
    inbox_.pop_front();
    if (meets(step, unit)) {
        // The max keeps a later send end: a unit that arrived at t=100 after a send that ended at
        // t=120 leaves owedFrom_ at 120, so the next reply is owed from 120.
        owedFrom_ = std::max(owedFrom_, unit.at);
        return true;
    }
    failure = "got " + describe(unit);
    return false;
}

bool PinpadEmulator::send(const Step& step, std::string& failure) {
    // Taken before the cut and the gaps, so pauses between pieces count as part of the reply.
    const Clock::time_point began = Clock::now();
    std::vector<std::string> pieces = step.pieces.cut(step.bytes);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // No pause before the first piece; a stop during a gap fails the step with nothing more
        // written.
        if (i > 0 && !sleepUnlessStopping(step.pieces.gapMs)) {
            failure = "stopped";
            return false;
        }
        if (!link_->send(pieces[i], kSendMs)) {
            failure = "could not send piece " + std::to_string(i + 1) + " of " +
                      std::to_string(pieces.size()) + " (no connection or no room)";
            return false;
        }
    }
    // Reached only when every piece was written, so a failed send keeps no Reply.
    keepReply(began);
    return true;
}

// The reply just written, owed from what the script last took or sent (see the header).
void PinpadEmulator::keepReply(Clock::time_point began) {
    const Clock::time_point sentAt = Clock::now();
    // With nothing owed since the script last stood idle (owedFrom_ is the zero time), the reply
    // counts from the moment this step began.
    const Clock::time_point from = owedFrom_ == Clock::time_point{} ? began : owedFrom_;
    // The next reply is owed from the end of this one, unless a later expectation takes a unit
    // that arrived after it.
    owedFrom_ = sentAt;
    // owedFrom_ is read and written before the lock because only the script thread touches it;
    // replies_ is read by other threads.
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.push_back(Reply{stepNumber_, from, sentAt});
}

// The receive thread hangs up (it alone closes the link's descriptors).
bool PinpadEmulator::closeLink(std::string& failure) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The receive thread reads this flag at the end of its current round, so the hang-up comes up
    // to one poll later.
    hangUpWanted_ = true;
    bool done =
        changed_.wait_for(lock, millis(kCloseWaitMs), [&] { return stopping_ || !hangUpWanted_; });
    if (done && !stopping_) return true;
    failure = stopping_ ? "stopped" : "the link was not closed";
    return false;
}

// False when the emulator began to stop during the sleep.
bool PinpadEmulator::sleepUnlessStopping(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Other notifications only recheck stopping_, so the sleep ends early only when the emulator
    // stops; true means it ran its full length.
    return !changed_.wait_for(lock, millis(ms), [&] { return stopping_; });
}

}  // namespace pinpadsim
