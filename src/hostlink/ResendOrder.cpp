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

ResendOrder::ResendOrder(std::size_t batchMost) : batchMost_(batchMost) {}

const ResendOrder::Known* ResendOrder::find(const std::map<long, Known>& rows, long id,
                                            const std::string& text) {
    const auto known = rows.find(id);
    if (known == rows.end() || known->second.textLength != text.size() ||
        known->second.textHash != hashOf(text))
        return nullptr;
    return &known->second;
}

void ResendOrder::keepOnly(std::map<long, Known>& rows, const std::set<long>& ids) {
    for (auto it = rows.begin(); it != rows.end();)
        it = ids.count(it->first) != 0 ? std::next(it) : rows.erase(it);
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

// The first reading of a process finds no row new: nothing was known before it.
ResendOrder::Reading::Reading(ResendOrder& order, Run& run)
    : order_(order),
      run_(run),
      newAbove_(order.looked_ ? order.newestKnown() : std::numeric_limits<long>::max()) {}

void ResendOrder::Reading::take(long id, std::string& text) {
    read_.insert(id);
    if (find(order_.delivered_, id, text) != nullptr) {
        remembered_.insert(id);
        deliveredLeft_.push_back(id);
        return;
    }
    const Known* failing = find(order_.failing_, id, text);
    if (failing != nullptr) remembered_.insert(id);
    if (run_.met(id, text)) return;
    const std::size_t most = order_.batchMost_;
    if (failing != nullptr) {
        if (run_.scope() != Scope::All) return;
        // The batch takes the rows tried longest ago: a later try never pushes one out.
        if (failing_.size() == most && failing->triedAt >= std::prev(failing_.end())->first) return;
        failing_.emplace(failing->triedAt, Row{id, std::move(text)});
        if (failing_.size() > most) failing_.erase(std::prev(failing_.end()));
    } else if (id > newAbove_) {
        if (new_.size() < most) new_.push_back(Row{id, std::move(text)});
    } else if (fresh_.size() < most && run_.scope() != Scope::NewOnly) {
        fresh_.push_back(Row{id, std::move(text)});
    }
}

std::vector<long> ResendOrder::Reading::finish() {
    // A whole reading saw every row: what it did not see left the table.
    keepOnly(order_.failing_, remembered_);
    keepOnly(order_.delivered_, remembered_);
    std::set<long> present;
    for (long id : read_)
        if (id <= newAbove_) present.insert(id);
    for (const Row& row : new_) present.insert(row.id);
    order_.present_ = std::move(present);
    order_.looked_ = true;

    std::size_t room = order_.batchMost_;
    const auto cut = [&room](std::vector<Row>& rows) {
        if (rows.size() > room) rows.resize(room);
        room -= rows.size();
    };
    cut(new_);
    cut(fresh_);
    std::vector<Row> again;
    for (auto& entry : failing_) again.push_back(std::move(entry.second));
    cut(again);
    run_.queue(std::move(new_), true);
    run_.queue(std::move(fresh_), false);
    run_.queue(std::move(again), false);
    return deliveredLeft_;
}

long ResendOrder::newestKnown() const {
    return present_.empty() ? 0 : *present_.rbegin();
}

void ResendOrder::takeNew(Run& run, std::vector<Row> rows) {
    std::vector<Row> unsent;
    for (Row& row : rows) {
        present_.insert(row.id);
        if (find(delivered_, row.id, row.text) == nullptr) unsent.push_back(std::move(row));
    }
    run.queue(std::move(unsent), true);
}

void ResendOrder::failed(const Row& row) {
    failing_[row.id] = {hashOf(row.text), row.text.size(), ++tries_};
}

void ResendOrder::delivered(const Row& row) {
    failing_.erase(row.id);
    delivered_[row.id] = {hashOf(row.text), row.text.size(), ++tries_};
}

void ResendOrder::left(long id) {
    failing_.erase(id);
    delivered_.erase(id);
    present_.erase(id);
}

}  // namespace Server
