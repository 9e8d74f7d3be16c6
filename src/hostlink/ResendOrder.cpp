// The order of a resend of the stored notifications and the sender's memory of them.
#include "hostlink/ResendOrder.h"

#include <functional>
#include <iterator>
#include <limits>
#include <utility>

namespace Server {

namespace {

std::size_t hashOf(const std::string& text) {
    return std::hash<std::string>()(text);
}

}  // namespace

const ResendOrder::Known* ResendOrder::find(long id, const std::string& text) const {
    const auto known = known_.find(id);
    if (known == known_.end() || known->second.textLength != text.size() ||
        known->second.textHash != hashOf(text))
        return nullptr;
    return &known->second;
}

ResendOrder::Known ResendOrder::remember(const std::string& text, Kind kind) {
    Known known{hashOf(text), text.size(), kind, 0, Clock::time_point{}};
    if (kind == Kind::Failing) {
        known.tick = ++tries_;
        known.triedAt = Clock::now();
    }
    return known;
}

bool ResendOrder::Run::next(Row& row) {
    if (queue_.empty()) return false;
    row = std::move(queue_.front());
    queue_.pop_front();
    if (newAhead_ > 0) --newAhead_;
    return true;
}

bool ResendOrder::Run::met(long id, const std::string& text) const {
    return met_.count({id, hashOf(text)}) != 0;
}

void ResendOrder::Run::queue(std::vector<Row> rows, bool asNew) {
    for (Row& row : rows) {
        if (!met_.insert({row.id, hashOf(row.text)}).second) continue;
        if (asNew) {
            queue_.insert(queue_.begin() + static_cast<long>(newAhead_), std::move(row));
            ++newAhead_;
        } else {
            queue_.push_back(std::move(row));
        }
    }
}

// The first reading of a process finds no row new: nothing was known before it, and every row
// it finds was left from before the program.
ResendOrder::Reading::Reading(ResendOrder& order, Run& run)
    : order_(order),
      run_(run),
      triedBefore_(Clock::now() - order.retryPause_),
      newAbove_(order.looked_ ? order.newestKnown() : std::numeric_limits<long>::max()) {}

void ResendOrder::Reading::keep(std::vector<Row>& group, long id, std::string& text) {
    if (group.size() < order_.batchMost_) group.push_back(Row{id, std::move(text)});
}

void ResendOrder::Reading::take(long id, std::string& text) {
    if (id > newAbove_) {
        // Known from now on only when it joins the run: the others are new at the next look.
        if (!run_.met(id, text)) keep(new_, id, text);
        return;
    }
    const Known* known = order_.find(id, text);
    const Kind kind = known != nullptr ? known->kind
                      : order_.looked_ ? Kind::SinceStart
                                       : Kind::FromBefore;
    seen_[id] = known != nullptr ? *known : order_.remember(text, kind);
    if (kind == Kind::Delivered) {
        deliveredLeft_.push_back(id);
        return;
    }
    if (run_.met(id, text) || run_.scope() == Scope::NewOnly) return;
    switch (kind) {
        case Kind::SinceStart:
            keep(sinceStart_, id, text);
            break;
        case Kind::FromBefore:
            keep(fromBefore_, id, text);
            break;
        case Kind::Failing: {
            if (run_.scope() != Scope::All || known->triedAt > triedBefore_) return;
            // The batch takes the rows tried longest ago: a later try never pushes one out.
            const std::size_t most = order_.batchMost_;
            if (failing_.size() == most && known->tick >= std::prev(failing_.end())->first) return;
            failing_.emplace(known->tick, Row{id, std::move(text)});
            if (failing_.size() > most) failing_.erase(std::prev(failing_.end()));
            break;
        }
        case Kind::Delivered:
            break;
    }
}

std::vector<long> ResendOrder::Reading::finish() {
    // A whole reading saw every row: what it did not see left the table.
    for (const Row& row : new_) seen_[row.id] = order_.remember(row.text, Kind::SinceStart);
    order_.known_ = std::move(seen_);
    order_.looked_ = true;

    std::size_t room = order_.batchMost_;
    const auto cut = [&room](std::vector<Row>& rows) {
        if (rows.size() > room) rows.resize(room);
        room -= rows.size();
    };
    std::vector<Row> again;
    for (auto& entry : failing_) again.push_back(std::move(entry.second));
    for (std::vector<Row>* group : {&new_, &sinceStart_, &fromBefore_, &again}) cut(*group);
    run_.queue(std::move(new_), true);
    run_.queue(std::move(sinceStart_), false);
    run_.queue(std::move(fromBefore_), false);
    run_.queue(std::move(again), false);
    return deliveredLeft_;
}

long ResendOrder::newestKnown() const {
    return known_.empty() ? 0 : known_.rbegin()->first;
}

void ResendOrder::takeNew(Run& run, std::vector<Row> rows) {
    for (const Row& row : rows) known_[row.id] = remember(row.text, Kind::SinceStart);
    run.queue(std::move(rows), true);
}

void ResendOrder::failed(const Row& row) {
    known_[row.id] = remember(row.text, Kind::Failing);
}

void ResendOrder::delivered(const Row& row) {
    known_[row.id] = remember(row.text, Kind::Delivered);
}

void ResendOrder::left(long id) {
    known_.erase(id);
}

}  // namespace Server
