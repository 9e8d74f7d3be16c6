// The order of a resend run of the stored notifications.
#include "hostlink/ResendOrder.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace Server {

namespace {

std::size_t hashOf(const std::string& text) {
    return std::hash<std::string>()(text);
}

}  // namespace

ResendOrder::ResendOrder(std::size_t runMost, std::size_t rememberMost)
    : runMost_(runMost), rememberMost_(rememberMost) {}

const ResendOrder::Known* ResendOrder::find(const std::map<long, Known>& rows, long id,
                                            const std::string& text) {
    const auto known = rows.find(id);
    if (known == rows.end() || known->second.textLength != text.size() ||
        known->second.textHash != hashOf(text))
        return nullptr;
    return &known->second;
}

bool ResendOrder::Gathering::take(long id, std::string& text) {
    if (find(order_.delivered_, id, text) != nullptr) {
        deliveredLeft_.push_back(id);
    } else if (const Known* failing = find(order_.failing_, id, text)) {
        if (!freshOnly_) again_.push_back({failing->triedAt, Row{id, std::move(text)}});
    } else if (fresh_.size() < order_.runMost_) {
        fresh_.push_back(Row{id, std::move(text)});
    }
    readAll_ = fresh_.size() < order_.runMost_;
    return readAll_;
}

std::vector<ResendOrder::Row> ResendOrder::Gathering::run() {
    // A delivered row not read left the table, unless the reading stopped before it.
    if (readAll_) order_.forgetDeliveredUnread(deliveredLeft_);
    std::stable_sort(again_.begin(), again_.end(),
                     [](const std::pair<unsigned long, Row>& a,
                        const std::pair<unsigned long, Row>& b) { return a.first < b.first; });
    std::vector<Row> order = std::move(fresh_);
    fresh_.clear();
    for (auto& row : again_) {
        if (order.size() >= order_.runMost_) break;
        order.push_back(std::move(row.second));
    }
    again_.clear();
    return order;
}

ResendOrder::Run::Run(std::vector<Row> rows) {
    for (Row& row : rows) {
        met_.insert({row.id, hashOf(row.text)});
        queue_.push_back(std::move(row));
    }
}

bool ResendOrder::Run::next(Row& row) {
    if (queue_.empty()) return false;
    row = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

void ResendOrder::Run::putFirst(std::vector<Row> gathered) {
    std::vector<Row> unmet;
    for (Row& row : gathered) {
        if (met_.insert({row.id, hashOf(row.text)}).second) unmet.push_back(std::move(row));
    }
    for (auto it = unmet.rbegin(); it != unmet.rend(); ++it) queue_.push_front(std::move(*it));
}

void ResendOrder::remember(std::map<long, Known>& rows, const Row& row) {
    rows[row.id] = {hashOf(row.text), row.text.size(), ++tries_};
    if (rows.size() <= rememberMost_) return;
    const auto oldest = std::min_element(
        rows.begin(), rows.end(),
        [](const std::pair<const long, Known>& a, const std::pair<const long, Known>& b) {
            return a.second.triedAt < b.second.triedAt;
        });
    rows.erase(oldest);
}

void ResendOrder::failed(const Row& row) {
    remember(failing_, row);
}

void ResendOrder::delivered(const Row& row) {
    failing_.erase(row.id);
    remember(delivered_, row);
}

void ResendOrder::forget(long id) {
    failing_.erase(id);
    delivered_.erase(id);
}

void ResendOrder::forgetDeliveredUnread(const std::vector<long>& read) {
    for (auto it = delivered_.begin(); it != delivered_.end();) {
        if (std::find(read.begin(), read.end(), it->first) == read.end())
            it = delivered_.erase(it);
        else
            ++it;
    }
}

}  // namespace Server
