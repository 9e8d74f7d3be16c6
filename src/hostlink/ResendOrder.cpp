// The order of a resend run of the stored notifications.
#include "hostlink/ResendOrder.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace Server {

ResendOrder::ResendOrder(std::size_t runMost, std::size_t rememberMost)
    : runMost_(runMost), rememberMost_(rememberMost) {}

bool ResendOrder::knownFailing(long id, const std::string& text, unsigned long* triedAt) const {
    const auto known = failing_.find(id);
    if (known == failing_.end() || known->second.textLength != text.size() ||
        known->second.textHash != std::hash<std::string>()(text))
        return false;
    *triedAt = known->second.triedAt;
    return true;
}

bool ResendOrder::Gathering::take(long id, std::string& text) {
    unsigned long triedAt = 0;
    if (order_.knownFailing(id, text, &triedAt)) {
        again_.push_back({triedAt, Row{id, std::move(text)}});
    } else if (fresh_.size() < order_.runMost_) {
        fresh_.push_back(Row{id, std::move(text)});
    }
    return fresh_.size() < order_.runMost_;
}

std::vector<ResendOrder::Row> ResendOrder::Gathering::run() {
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

void ResendOrder::failed(const Row& row) {
    failing_[row.id] = {std::hash<std::string>()(row.text), row.text.size(), ++tries_};
    if (failing_.size() <= rememberMost_) return;
    const auto oldest = std::min_element(
        failing_.begin(), failing_.end(),
        [](const std::pair<const long, Failing>& a, const std::pair<const long, Failing>& b) {
            return a.second.triedAt < b.second.triedAt;
        });
    failing_.erase(oldest);
}

void ResendOrder::forget(long id) {
    failing_.erase(id);
}

}  // namespace Server
