// What libvantor's operations add to the shared call sequence: their buffer sizes, vantor's
// request limit and route, and the product field of the top-up requests.
#pragma once

#include "client/common/ClientCall.h"
#include "client/common/ClientConsole.h"
#include "client/vantor/VantorRuntime.h"
#include "wire/FieldLimits.h"
#include "wire/OperationCodes.h"

namespace vantorlib {

// The operation codes of the cash-register protocol, by their names.
using namespace OperationCodes;

// The shared call sequence and result rule, under the names the operations use.
using client::ExchangeTexts;
using client::kBadAmountText;
using client::kDataField;
using client::kDone;
using client::kExchangeFailed;
using client::kFieldMissing;
using client::kResultErrorText;
using client::kResultField;
using client::kSentText;
using client::kSplitTextText;
using client::reportingTexts;
using client::textOf;

// Working buffers of an operation; the work buffer takes the data field of an answer.
constexpr int kRequestSize = 5000;
constexpr int kAnswerSize = 50000;
constexpr int kWorkSize = static_cast<int>(FieldLimits::kOperationDataFieldChars) + 1;
// vantor reads a request with one receive of this many bytes: a longer one would arrive cut.
constexpr int kMaxRequestLength = 512;
// Size of a product field: it never needs more than a whole request.
constexpr int kProductFieldSize = kMaxRequestLength + 1;

// Writes one library log line built from a printf format: masked whole, then cut to its
// bound.
void logLine(int force, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Console texts of the operations, on the caller's standard output, masked.
using client::console;

// Builds the product field of the request with code opCode from the caller's product code,
// through the product-code mapping when it is enabled. False when it does not fit out.
bool productField(const char* opCode, const char* productCode, char* out, int outSize);

// The sub-field separators vantor's receivers split on: the '|' of the product field, the
// voucher lists, the bill codes and the gift tags; the '-' of the external gift tag; the '$'
// of the utility bill's reference and of the terminal's PagoPA data; the notification
// record's "&&&".
constexpr const char* kBar = "|";
constexpr const char* kExternalTag = "|-";
constexpr const char* kDollar = "$";
constexpr const char* kAmpersand = "&";

// The widest amounts vantor's fields carry: 8 digits (top-ups, first-generation gift cards,
// amounts paid on the PIN pad) and 9 (the other amounts vantor keeps 9 characters of).
constexpr long long kEightDigitMax = 99999999LL;
constexpr long long kNineDigitMax = 999999999LL;
// A bill amount text: vantor keeps 24 characters of it.
constexpr int kBillAmountChars = 24;

// The exchange of libvantor's operations with vantor: InviaDati's, with the whole answer read
// into an answer buffer of answerSize bytes.
client::ExchangeEnd exchangeWhole(const char* request, char* answer, int answerSize);
// vantor's route: that exchange and the length of vantor's single receive.
extern const client::CallRoute kRoute;

// One operation's working buffers and its exchange with vantor; a request longer than
// kMaxRequestLength is never sent. AnswerSize: the answer buffer, kAnswerSize unless the
// operation reads a longer answer.
template <int AnswerSize>
class CallWithAnswer : public client::CallBuffers<kRequestSize, AnswerSize> {
  public:
    // operation: the name the operation's forced log lines give.
    explicit CallWithAnswer(const char* operation)
        : client::CallBuffers<kRequestSize, AnswerSize>(context(), kRoute, operation) {}
};
class Call : public CallWithAnswer<kAnswerSize> {
  public:
    using CallWithAnswer::CallWithAnswer;
};

}  // namespace vantorlib
