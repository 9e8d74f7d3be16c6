// Fuzz target of the MU/VAS answer: the frame's header, check digits and length field, the link's
// decipherment of an answer frame, the worker's answer checks (triple and single DES, MU and
// gift key sets, the clear answers of the voucher closing, totals and coeliac reversal, and the
// postal answers deciphered whole), its PIN-sale, gift-card, meal-voucher and bill parsers and
// its text replacement, and the framed receive of the link and of the worker over a socket pair.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/FieldCsv.h"
#include "config/IniFlat.h"
#include "config/IniRicariche.h"
#include "fuzz/FuzzHome.h"
#include "hostlink/FramedReceive.h"
#include "hostlink/HostFrame.h"
#include "hostlink/MuServer.h"
#include "hostlink/ServerFactory.h"
#include "pacc/SocketTCP.h"
#include "support/cipher_fixture.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/host_thread.h"

namespace {

// The test host's identifiers and clear working keys (triple DES, and single DES digits).
constexpr char kMerchant[] = "000000000000001";
constexpr char kRupp[] = "0000000000000001";
constexpr char kClearKeyTdes[] = "K3yOfTheMuHost!#";
constexpr char kClearKeyDes[] = "0123456789ABCDEF";
constexpr char kAlgoTdes[] = "TDES";
constexpr char kSentFrame[] = "FRAME";
constexpr char kTag[] = "[fuzz]";
constexpr std::size_t kLengthFieldSize = 24;
// Longest input fed through a socket pair: it must fit the pair's buffer before the read.
constexpr std::size_t kMaxSocketInput = 65536;
// Receives of the framed reads: the link's and the worker's sizes.
constexpr std::size_t kLinkFirstChunk = 600;
constexpr unsigned kChunkBytes = 512;
constexpr int kQuickWaitS = 0;
// The codes whose answer parsers depend on them (gift cards of both kinds, and others).
constexpr const char* kGiftCodes[] = {"32", "31", "64", "65", "640"};
constexpr std::size_t kCodeSize = 4;
// Every meal-voucher code: their parsers read different fields and widths.
constexpr const char* kVoucherCodes[] = {"40", "41", "42", "43", "49", "50",  "51",  "52",
                                         "53", "54", "55", "56", "57", "CHI", "TOT", "SCE"};
// Every bill code: bill payments, postal bills and utility bills.
constexpr const char* kBillCodes[] = {"44", "45", "46", "47", "48", "75", "69", "70", "71"};
// Room of a postal answer beside half the received characters.
constexpr std::size_t kPosteAnswerExtra = 301;
// The replacement text of the coeliac receipt: as long as the text it replaces, and longer.
constexpr std::size_t kReplaceBuffer = 2100;

struct Host {
    std::unique_ptr<HostThread> worker;
    std::unique_ptr<Server::Mu> mu;
};

// The utility INI of the test host, read into the key table and the flat reader's globals.
void configure() {
    const std::string ini = std::string("DATI_CLIENTE=NEGOZIO\nDEBUG=N\n") +
                            "IP1=127.0.0.1\nPORT1=1\nIP2=127.0.0.1\nPORT2=1\n" +
                            "IP3=127.0.0.1\nPORT3=1\nIP4=127.0.0.1\nPORT4=1\n" + "RUPP=" + kRupp +
                            "\nMERCHANT_SERVER=" + kMerchant +
                            "\nENC_KEY=" + testsupport::wrapWorkingKey(kClearKeyTdes) +
                            "\nENCRYPTION_ALGO=TDES\nTCP_TMO=500\nTCP_RCVTMO=1\n";
    const std::string path = fuzzsupport::writeHomeFile(
        Ini::UTILITY_INI_FILE, reinterpret_cast<const std::uint8_t*>(ini.data()), ini.size());
    if (!Ini::Ricariche::leggiIni(path)) std::abort();
    tcp_tmo = Ini::Ricariche::getTcpTmo();
    tcp_rcvtmo = Ini::Ricariche::getTcpRcvTmo();
    std::snprintf(ENCRYPTION_ALGO, sizeof ENCRYPTION_ALGO, "%s", kAlgoTdes);
    std::snprintf(ENCRYPTION_ALGO_GIFT, sizeof ENCRYPTION_ALGO_GIFT, "%s", kAlgoTdes);
    std::snprintf(Enc_Key_gift, sizeof Enc_Key_gift, "%s", Ini::Ricariche::getEncKey().c_str());
}

Host& host() {
    static Host made = [] {
        Host h;
        configure();
        h.worker.reset(new HostThread());
        h.worker->preparaChiavi();
        h.mu.reset(Utility::getMu(std::make_shared<fuzzsupport::DiscardLogger>()));
        return h;
    }();
    return made;
}

std::vector<char> terminated(const std::uint8_t* data, std::size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    return text;
}

void frameChecks(const std::uint8_t* data, std::size_t size) {
    std::vector<char> frame = terminated(data, size);
    const std::size_t m = std::strlen(kMerchant);
    unsigned long total = 0;
    HostFrame::announcedTotal(frame.data(), size, m, &total);
    HostFrame::checkDigitsMatch(frame.data(), size);
    char field[kLengthFieldSize] = {};
    getFieldCSV(2, frame.data(), field, sizeof field);
    long expected = 0;
    HostFrame::lengthFieldMatches(field, size, m, &expected);
}

// A fresh copy of the answer for one parser, with the record cleared.
char* freshCopy(std::vector<char>& copy, const std::vector<char>& answer) {
    copy = answer;
    std::memset(&DatiOper, 0, sizeof DatiOper);
    return copy.data();
}

// Every answer parser of the worker on a copy of one answer text (its buffer's size).
void allParsers(HostThread& worker, const std::vector<char>& answer) {
    std::vector<char> copy;
    worker.ElabDatiRisp(freshCopy(copy, answer), &DatiOper);
    worker.ElabDatiRispTSP(freshCopy(copy, answer), &DatiOper);
    for (const char* code : kGiftCodes) {
        char codeText[kCodeSize] = {};
        std::snprintf(codeText, sizeof codeText, "%s", code);
        worker.ElabDatiRispGiftCard(codeText, freshCopy(copy, answer), &DatiOper);
        worker.ElabDatiRispEXTGC(codeText, freshCopy(copy, answer), &DatiOper);
    }
    for (const char* code : kVoucherCodes)
        worker.ElabDatiRispBuonoPasto(code, freshCopy(copy, answer), &DatiOper);
    for (const char* code : kBillCodes) {
        worker.ElabDatiRispBillPayment(code, freshCopy(copy, answer), &DatiOper);
        worker.ElabDatiRispBolletinoPoste(code, freshCopy(copy, answer), &DatiOper);
        worker.ElabDatiRispBolleteUtenza(code, freshCopy(copy, answer), &DatiOper);
    }
}

// The checks of a postal answer of any length: field 3 deciphered whole into an answer sized as
// the postal request step sizes it, then the parsers.
void postalChecks(HostThread& worker, const HostThread::KeySet& keys, const std::uint8_t* data,
                  std::size_t size) {
    std::vector<char> received = terminated(data, size);
    const std::size_t room = size / 2 + kPosteAnswerExtra + keys.merchant.size();
    std::vector<char> answer(
        room > HostThread::kDynamicFailSize ? room : HostThread::kDynamicFailSize, '\0');
    HostThread::Verifica postal{kTag};
    postal.wholeBody = true;
    if (worker.controllaRisposta(1, received.data(), static_cast<unsigned>(size), kSentFrame, keys,
                                 answer.data(), answer.size(), postal) == 1)
        allParsers(worker, answer);
}

// The in-place replacement on the bytes as a text (the same length and a longer replacement).
void replacements(const std::uint8_t* data, std::size_t size) {
    std::vector<char> text(kReplaceBuffer, '\0');
    std::memcpy(text.data(), data, size < kReplaceBuffer - 1 ? size : kReplaceBuffer - 1);
    HostThread::PelReplace(text.data(), text.size(), "|", "$");
    HostThread::PelReplace(text.data(), text.size(), "$", "<>");
}

// The worker's checks under the key set, then the parsers on the rebuilt answer.
void workerChecks(HostThread& worker, const HostThread::KeySet& keys, const std::uint8_t* data,
                  std::size_t size) {
    const std::size_t kept = size < HostThread::kReceiveSize ? size : HostThread::kReceiveSize - 1;
    std::vector<char> received(HostThread::kReceiveSize, '\0');
    std::memcpy(received.data(), data, kept);
    std::vector<char> answer(HostThread::kHostAnswerSize, '\0');
    const int ok =
        worker.controllaRisposta(1, received.data(), static_cast<unsigned>(kept), kSentFrame, keys,
                                 answer.data(), answer.size(), HostThread::Verifica{kTag});
    if (ok == 1) allParsers(worker, answer);
    // The same bytes as a clear answer.
    HostThread::Verifica clearChecks{kTag};
    clearChecks.clearAnswer = true;
    std::vector<char> clear(HostThread::kHostAnswerSize, '\0');
    if (worker.controllaRisposta(1, received.data(), static_cast<unsigned>(kept), kSentFrame, keys,
                                 clear.data(), clear.size(), clearChecks) == 1)
        allParsers(worker, clear);
}

// The parsers on the bytes as an answer text of the worker's answer buffer.
void parsers(HostThread& worker, const std::uint8_t* data, std::size_t size) {
    const std::size_t kept =
        size < HostThread::kHostAnswerSize ? size : HostThread::kHostAnswerSize - 1;
    std::vector<char> answer(HostThread::kHostAnswerSize, '\0');
    std::memcpy(answer.data(), data, kept);
    allParsers(worker, answer);
}

// A connection whose peer sent the bytes and closed: a read never waits for more.
std::unique_ptr<PACC::Socket::TCP> sentAndClosed(const std::uint8_t* data, std::size_t size) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    std::size_t at = 0;
    while (at < size) {
        const ssize_t n = ::write(fds[1], data + at, size - at);
        if (n <= 0) std::abort();
        at += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
    return std::unique_ptr<PACC::Socket::TCP>(new PACC::Socket::TCP(fds[0]));
}

// The link's read: the header on the first receive, the answer moved to an array of its total.
void linkReceive(const std::uint8_t* data, std::size_t size) {
    auto socket = sentAndClosed(data, size);
    char chunk[kLinkFirstChunk] = {};
    std::vector<char> answer;
    FramedReceive::Plan plan;
    plan.data = chunk;
    plan.room = sizeof chunk - 1;
    plan.waitSeconds = kQuickWaitS;
    plan.chunkBytes = kChunkBytes;
    plan.maxTotal = Server::FrameLink::kMaxAnswerBytes - 1;
    plan.headerOnFirstReceive = true;
    FramedReceive::Steps steps;
    steps.moveTo = [&answer](const FramedReceive::Progress& p) {
        answer.assign(p.total + 1, '\0');
        return answer.data();
    };
    const FramedReceive::Result r = FramedReceive::receive(
        *socket, plan, FramedReceive::merchantHeader(std::strlen(kMerchant)), steps);
    if (r.end == FramedReceive::End::Complete) {
        const std::string frame(answer.data(), strnlen(answer.data(), r.progress.total));
        std::string body;
        host().mu->decryptMessage(frame, body);
    }
}

// The worker's reads: into its receive buffer, and into an array of the announced size.
void workerReceive(const std::uint8_t* data, std::size_t size) {
    {
        auto socket = sentAndClosed(data, size);
        std::vector<char> received(HostThread::kReceiveSize, '\0');
        FramedReceive::Plan plan;
        plan.data = received.data();
        plan.room = received.size() - 1;
        plan.waitSeconds = kQuickWaitS;
        plan.chunkBytes = HostThread::kChunkBytes;
        plan.maxReceives = HostThread::kMaxReceives;
        plan.maxTotal = plan.room;
        FramedReceive::receive(*socket, plan,
                               FramedReceive::merchantHeader(std::strlen(kMerchant)));
    }
    auto socket = sentAndClosed(data, size);
    char first[kLinkFirstChunk] = {};
    std::unique_ptr<char[]> array;
    FramedReceive::Plan plan;
    plan.data = first;
    plan.room = sizeof first - 1;
    plan.waitSeconds = kQuickWaitS;
    plan.chunkBytes = HostThread::kChunkBytes;
    plan.unreadableHeaderIsWhole = true;
    FramedReceive::Steps steps;
    steps.moveTo = [&array](const FramedReceive::Progress& p) {
        array.reset(new char[p.total + 1]());
        return array.get();
    };
    FramedReceive::receive(*socket, plan, FramedReceive::merchantHeader(std::strlen(kMerchant)),
                           steps);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Host& h = host();
    frameChecks(data, size);

    std::string body;
    h.mu->decryptMessage(std::string(reinterpret_cast<const char*>(data), size), body);

    const HostThread::KeySet tdes = h.worker->keySetMu();
    workerChecks(*h.worker, tdes, data, size);
    HostThread::KeySet des = tdes;
    des.tdes = false;
    des.desKey = kClearKeyDes;
    workerChecks(*h.worker, des, data, size);
    workerChecks(*h.worker, h.worker->keySetGift(), data, size);
    postalChecks(*h.worker, tdes, data, size);
    postalChecks(*h.worker, des, data, size);
    parsers(*h.worker, data, size);
    replacements(data, size);

    if (size <= kMaxSocketInput) {
        linkReceive(data, size);
        workerReceive(data, size);
    }
    return 0;
}
