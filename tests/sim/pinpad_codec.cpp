// Terminal frame codec of the PIN pad emulator (see pinpad_codec.h).
#include "sim/pinpad_codec.h"

#include <cstdio>

#include "sim/pinpad_castles.h"

namespace pinpadsim {

namespace {

const char* const kHandshakeText = "HANDSHAKE";

std::string control(unsigned char code) {
    const char head[2] = {static_cast<char>(code), static_cast<char>(kEtx)};
    std::string bytes(head, sizeof head);
    bytes.push_back(static_cast<char>(lrc(head, sizeof head)));
    return bytes;
}

Unit unitOf(Unit::Kind kind, const std::string& bytes, Clock::time_point at) {
    Unit unit;
    unit.kind = kind;
    unit.bytes = bytes;
    unit.at = at;
    return unit;
}

}  // namespace

unsigned char lrc(const char* data, std::size_t count) {
    unsigned char value = kLrcSeed;
    for (std::size_t i = 0; i < count; ++i) value ^= static_cast<unsigned char>(data[i]);
    return value;
}

std::string frame(const std::string& body) {
    std::string bytes;
    bytes.reserve(body.size() + kFrameOverhead);
    bytes.push_back(static_cast<char>(kStx));
    bytes += body;
    bytes.push_back(static_cast<char>(kEtx));
    bytes.push_back(static_cast<char>(lrc(bytes.data(), bytes.size())));
    return bytes;
}

std::string handshake() {
    std::string bytes(1, static_cast<char>(kStx));
    bytes += kHandshakeText;
    bytes.push_back(static_cast<char>(kEtx));
    return bytes;
}

std::string ack() {
    return control(kAckCode);
}

std::string nak() {
    return control(kNakCode);
}

std::string hex(const std::string& bytes) {
    std::string text;
    char pair[4];
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        if (!text.empty()) text.push_back(' ');
        text += pair;
    }
    return text;
}

std::string describe(const Unit& unit) {
    switch (unit.kind) {
        case Unit::Kind::Frame:
            return (unit.lrcOk ? "frame " : "frame with a wrong LRC ") + hex(unit.bytes);
        case Unit::Kind::Ack:
            return "ACK";
        case Unit::Kind::Nak:
            return "NAK";
        case Unit::Kind::Handshake:
            return "HANDSHAKE";
        case Unit::Kind::Other:
            break;
    }
    return "bytes " + hex(unit.bytes);
}

void Splitter::feed(const char* data, std::size_t count, Clock::time_point at,
                    std::vector<Unit>& out) {
    buffer_.append(data, count);
    at_ = at;
    if (framing_ == Framing::Cb2) {
        while (takeCb2Frame(out)) {
        }
        return;
    }
    while (!buffer_.empty()) {
        unsigned char first = static_cast<unsigned char>(buffer_[0]);
        bool waiting = false;
        if (first == kStx) {
            waiting = !takeFrame(out);
        } else if (first == kAckCode || first == kNakCode) {
            if (buffer_.size() < kControlLength) {
                waiting = true;
            } else if (!takeControl(out)) {
                moveToStray();  // a code byte that starts no ACK or NAK
            }
        } else {
            moveToStray();
        }
        if (waiting) return;
    }
}

// A whole frame at the start of the buffer becomes a unit; false while its end is missing. The
// handshake, which ends at its ETX, is taken without waiting for a byte after it.
bool Splitter::takeFrame(std::vector<Unit>& out) {
    std::size_t etx = buffer_.find(static_cast<char>(kEtx), 1);
    if (etx == std::string::npos) return false;
    const std::string hello = handshake();
    if (buffer_.compare(0, hello.size(), hello) == 0) {
        flushStray(out);
        out.push_back(unitOf(Unit::Kind::Handshake, hello, at_));
        buffer_.erase(0, hello.size());
        return true;
    }
    if (etx + 1 >= buffer_.size()) return false;
    flushStray(out);
    std::size_t length = etx + 2;
    Unit unit = unitOf(Unit::Kind::Frame, buffer_.substr(0, length), at_);
    unit.body = buffer_.substr(1, etx - 1);
    unit.lrcOk = lrc(buffer_.data(), length - 1) == static_cast<unsigned char>(buffer_[etx + 1]);
    out.push_back(unit);
    buffer_.erase(0, length);
    return true;
}

// A whole CB2 frame at the start of the buffer becomes a unit; false while its end is missing.
// The driver sends its item count as four decimal digits (two binary-coded decimal bytes).
bool Splitter::takeCb2Frame(std::vector<Unit>& out) {
    if (buffer_.size() < castles::kHeadBytes) return false;
    const std::size_t items = castles::bcdValue(buffer_.substr(1, 2));
    const std::size_t length = castles::kHeadBytes + items + 1;
    if (buffer_.size() < length) return false;
    Unit unit = unitOf(Unit::Kind::Frame, buffer_.substr(0, length), at_);
    unit.body = buffer_.substr(0, length - 1);
    unit.lrcOk = castles::checkByte(unit.body) == static_cast<unsigned char>(buffer_[length - 1]);
    out.push_back(unit);
    buffer_.erase(0, length);
    return true;
}

// ACK or NAK at the start of the buffer (three bytes there) becomes a unit; false otherwise.
bool Splitter::takeControl(std::vector<Unit>& out) {
    std::string head = buffer_.substr(0, kControlLength);
    Unit::Kind kind = Unit::Kind::Other;
    if (head == ack()) kind = Unit::Kind::Ack;
    if (head == nak()) kind = Unit::Kind::Nak;
    if (kind == Unit::Kind::Other) return false;
    flushStray(out);
    out.push_back(unitOf(kind, head, at_));
    buffer_.erase(0, kControlLength);
    return true;
}

void Splitter::moveToStray() {
    stray_.push_back(buffer_[0]);
    buffer_.erase(0, 1);
    strayAt_ = at_;
}

void Splitter::flushStray(std::vector<Unit>& out) {
    if (stray_.empty()) return;
    out.push_back(unitOf(Unit::Kind::Other, stray_, strayAt_));
    stray_.clear();
}

void Splitter::quiet(std::vector<Unit>& out) {
    flushStray(out);
}

void Splitter::restart(std::vector<Unit>& out) {
    if (!buffer_.empty()) strayAt_ = at_;
    stray_ += buffer_;
    buffer_.clear();
    flushStray(out);
}

}  // namespace pinpadsim
