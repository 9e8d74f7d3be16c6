// The natives of the Java class LibPelvoria served by libkelsid-jni: card payments, reversals,
// queries, totals and closings, reprints, fidelity, wallet and meal-voucher payments. Each turns
// its Java arrays into texts, calls its wrapper and copies the outputs back.
#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jni/common/JavaText.h"
#include "jni/kelsid/KelsidBridge.h"
#include "wire/FieldLimits.h"

using bridge::kKelsidBridge;
using bridge::NativeCall;
using bridge::Output;
using bridge::Room;
using Buffer = std::vector<char>;

// Pastes name onto the JNI symbol prefix, so each native binds to the static method of that name
// in LibPelvoria. extern "C" keeps the symbol unmangled so the virtual machine can find it by that
// name.
#define KELSID_NATIVE(name) \
    extern "C" JNIEXPORT jint JNICALL Java_torvinek_pelvoria_nativeInterface_LibPelvoria_##name

namespace {

// Log buffers of the natives.
constexpr std::size_t kLogSmall = 250;
// Each native's NativeCall gets one of these sizes, and logf cuts every formatted line to it. A
// long text logged by a native given kLogSmall is therefore shortened sooner than under
// kLogMedium.
constexpr std::size_t kLogMedium = 500;
constexpr std::size_t kLogLarge = 1000;
// The largest size goes to the natives that log a whole voucher buffer or closing receipt:
// ChiusuraBPE, BalanceBPE and GetScontrinoChiBPE.
constexpr std::size_t kLogReceipt = 5000;

// What libkelsid may write into an output (characters, terminator excluded).
constexpr std::size_t kTicketChars = 10;
// Eleven bytes: the ten ticket characters and a terminator. GetScontrinoChiBPE converts the
// caller's ticket into a buffer of this size.
constexpr std::size_t kTicketBuffer = kTicketChars + 1;
using FieldLimits::kAdditionalDataChars;
using FieldLimits::kClosingReceiptChars;
using FieldLimits::kKelsidCodeChars;
using FieldLimits::kReceiptChars;
using FieldLimits::kVantorStateChars;

// The payment kind libkelsid receives in place of Pagamento's fourth Java argument.
constexpr int kPaymentKind = 30;

// The ten digits of a ticket that an entry draws into a native's array.
constexpr jsize kTicketLength = static_cast<jsize>(kTicketChars);

// Binds every native of this file to libkelsid-jni's profile, so refusal lines, log lines and the
// closing line all go to its day log. The outputs are checked before body runs.
template <typename Body>
jint run(JNIEnv* env, std::size_t logSize, const char* native, const bridge::Outputs& outputs,
         Body body) {
    return bridge::runNative(env, kKelsidBridge, logSize, native, outputs, body);
}

// The ticket an entry draws into a buffer of room, copied back into what its array holds.
Output drawnTicket(jcharArray ticket, Room room = Room::Measured) {
    // The array must hold at least ten characters before the query, or the native ends with -1 and
    // the array is left untouched. The copy-back fills the whole array: a ten-character ticket in
    // an array of 12 leaves two U+0000 at its end.
    return bridge::drawnTicket(ticket, kTicketLength, room, kTicketChars);
}

// A payment or voucher native whose entry draws a ticket (bridge::drawingTicket): its inputs
// converted and logged in order, the ticket measured and copied back into what its array holds.
template <typename Entry>
jint ticketNative(JNIEnv* env, const char* native, const char* opening,
                  std::initializer_list<bridge::Input> inputs, const char* ticketLine,
                  jcharArray ticket, Entry entry) {
    // drawn lives in this frame, outside the call, because finish copies back through pointers to
    // the prepared outputs. An Output must therefore outlive runNative.
    Output drawn = drawnTicket(ticket);
    return bridge::drawingTicket(env, kKelsidBridge, kLogSmall, native, opening, inputs, ticketLine,
                                 drawn, entry);
}

// A query of the running card operation: ticket converted, one output measured (label: its
// name in the log line of a missing array) and copied back with N = the array's length.
template <typename Wrapper>
jint cardQuery(JNIEnv* env, std::size_t logSize, const char* name, jint cassa, jcharArray ticket,
               const char* label, jcharArray out, Wrapper wrapper) {
    // Any array but a missing one passes the check. The buffer is as long as the array plus one,
    // and at least kKelsidCodeChars + 1 bytes. A text longer than the array turns a result of 0
    // into 1010.
    Output answer = bridge::answer(label, out, kKelsidCodeChars);
    return run(env, logSize, name, {answer}, [&](NativeCall& call) {
        // Input only and never checked: a missing array becomes an empty text, and the buffer's
        // extra byte keeps the text terminated.
        Buffer ticketText = call.converted(ticket);
        call.log(name);
        // The wrapper's result goes through finish, which copies the answer back unless the result
        // is the library's 1010.
        return call.finish(wrapper(cassa, ticketText.data(), answer.data()));
    });
}

// A meal-voucher request whose only argument is the ticket buffer, measured (fresh ticket) or
// converted (the entry overwrites the first ten characters of the caller's text).
template <typename Wrapper>
jint voucherTicket(JNIEnv* env, std::size_t logSize, const char* name, bool convert,
                   jcharArray ticket, Wrapper wrapper) {
    // Converted hands the caller's text to the entry, which overwrites its first ten characters.
    // Measured gives a zeroed buffer for a fresh ticket. Either way the array must hold ten
    // characters to pass the check.
    Output drawn = drawnTicket(ticket, convert ? Room::Converted : Room::Measured);
    return run(env, logSize, name, {drawn}, [&](NativeCall& call) {
        call.log(name);
        // This runs past the check, so the logged length is at least 10.
        call.logf("%s_szTicker_Size: %d", name, call.length(ticket));
        const int result = wrapper(drawn.data());
        // Copied into a string so the log reads the buffer only up to its first NUL, never past
        // it.
        const std::string text = drawn.text();
        call.logf("%s_CharTicket: %s", name, text.c_str());
        // A drawn ticket is copied back even after the library's 1010, so the till keeps its
        // handle on the operation.
        return call.finish(result);
    });
}

}  // namespace

KELSID_NATIVE(Pagamento)
(JNIEnv* env, jclass, jint numScontrino, jint cassa, jlong importo, jint, jcharArray ticket) {
    // Fixed room means eleven zeroed bytes whatever the array's length. The length is read only
    // for the check and for the copy-back's N.
    Output drawn = drawnTicket(ticket, Room::Fixed);
    return run(env, kLogSmall, "JNI_Pagamento", {drawn}, [&](NativeCall& call) {
        // The opening line's spelling differs from the native name, which appears only in a
        // refusal line.
        call.log("JNI_PAGAMENTO");
        call.logf("JNI_PAGAMENTO_szTicker_Size: %d", call.length(ticket));
        // The unnamed fourth Java argument is dropped; libkelsid always receives kPaymentKind (30)
        // in its place.
        const int result = Pagamento(numScontrino, cassa, importo, kPaymentKind, drawn.data());
        // Logs the drawn ticket, then finish copies it back after any result, the library's 1010
        // included.
        return call.finishWith("JNI_PAGAMENTO_TICKET_SERVER: %s", drawn, result);
    });
}

KELSID_NATIVE(PagamentoPlus)
(JNIEnv* env, jclass, jint numScontrino, jint cassa, jlong importo, jint, jcharArray ticket,
 jcharArray transIdent) {
    Output drawn = drawnTicket(ticket, Room::Fixed);
    return run(env, kLogMedium, "JNI_PagamentoPlus", {drawn}, [&](NativeCall& call) {
        call.log("JNI_PAGAMENTO_PLUS");
        call.logf("JNI_PAGAMENTO_szTicker_Size: %d", call.length(ticket));
        // transIdent is input only: a missing array is not refused but becomes an empty text,
        // logged right after conversion.
        Buffer ident = call.convertedLogged(transIdent, "JNI_PAGAMENTO_PLUS_TRANS_IDENT: %s");
        const int result =
            PagamentoPlus(numScontrino, cassa, importo, kPaymentKind, drawn.data(), ident.data());
        return call.finishWith("JNI_PAGAMENTO_TICKET_SERVER: %s", drawn, result);
    });
}

// No outputs: the check has nothing to test, and finish returns Conferma's result unchanged after
// the closing line.
KELSID_NATIVE(Conferma)(JNIEnv* env, jclass, jint numScontrino, jint cassa, jcharArray ticket) {
    return run(env, kLogMedium, "JNI_Conferma", {}, [&](NativeCall& call) {
        Buffer text = call.converted(ticket);
        call.log("JNI_Conferma");
        return call.finish(Conferma(numScontrino, cassa, text.data()));
    });
}

KELSID_NATIVE(Storno)
(JNIEnv* env, jclass, jint numScontrino, jint cassa, jcharArray ticket, jint unused) {
    // Never refused: a missing array gives Storno an empty text. The buffer holds the caller's
    // whole text plus a terminator, and the array gets back whatever Storno leaves there, except
    // after a result of 1010.
    Output given = bridge::givenBack(ticket, Room::Converted, 0);
    return run(env, kLogSmall, "JNI_Storno", {given}, [&](NativeCall& call) {
        call.log("JNI_STORNO");
        call.logf("JNI_STORNO_szTicker_Size: %d", call.length(ticket));
        const int result = Storno(numScontrino, cassa, given.data(), unused);
        return call.finishWith("JNI_STORNO_TICKET_SERVER: %s", given, result);
    });
}

KELSID_NATIVE(StornoPlus)
(JNIEnv* env, jclass, jint numScontrino, jint cassa, jcharArray ticket, jint unused,
 jcharArray transIdent) {
    // The ticket buffer holds ten characters: a longer array is cut there.
    Output given = bridge::givenBack(ticket, Room::ConvertedCut, kTicketChars);
    // For example, an array of 14 hands over its first ten characters. With N = 14, it gets back
    // the buffer's text followed by U+0000, so characters 11 to 14 are cleared, except after the
    // library's 1010.
    return run(env, kLogMedium, "JNI_StornoPlus", {given}, [&](NativeCall& call) {
        call.log("JNI_STORNO");
        call.logf("JNI_STORNO_szTicker_Size: %d", call.length(ticket));
        // Converted without a log line, unlike PagamentoPlus's identifier.
        Buffer ident = call.converted(transIdent);
        const int result = StornoPlus(numScontrino, cassa, given.data(), unused, ident.data());
        return call.finishWith("JNI_STORNO_TICKET_SERVER: %s", given, result);
    });
}

KELSID_NATIVE(GetScontrino)
(JNIEnv* env, jclass, jint cassa, jcharArray ticket, jcharArray receipt) {
    // An array of any length passes the check. A receipt longer than the array leaves the array as
    // it was and turns 0 into 1010.
    Output receiptText = bridge::answer("receipt", receipt, kReceiptChars);
    return run(env, kLogLarge, "JNI_GetScontrino", {receiptText}, [&](NativeCall& call) {
        Buffer ticketText = call.converted(ticket);
        call.log("JNI_GetScontrino");
        return call.finish(GetScontrino(cassa, ticketText.data(), receiptText.data()));
    });
}

KELSID_NATIVE(GetScontrinoDatiAgg)
(JNIEnv* env, jclass, jint cassa, jcharArray ticket, jcharArray receipt, jcharArray extra) {
    Output receiptText = bridge::answer("receipt", receipt, kReceiptChars);
    Output extraText = bridge::answer("extra", extra, kAdditionalDataChars);
    // Both arrays are checked in order, and a refusal names the first missing one. Copy-back is
    // all or none, so an extra text that does not fit leaves the receipt array unchanged too.
    return run(env, kLogLarge, "JNI_GetScontrinoDatiAgg", {receiptText, extraText},
               [&](NativeCall& call) {
                   Buffer ticketText = call.converted(ticket);
                   call.log("JNI_GetScontrinoDatiAgg");
                   return call.finish(GetScontrinoDatiAgg(cassa, ticketText.data(),
                                                          receiptText.data(), extraText.data()));
               });
}

KELSID_NATIVE(GetStato)(JNIEnv* env, jclass, jint cassa, jcharArray ticket, jcharArray state) {
    Output stateText = bridge::answer("state", state, kKelsidCodeChars);
    return run(env, kLogSmall, "JNI_GetStato", {stateText}, [&](NativeCall& call) {
        // Logs the ticket's length before converting it; a missing ticket logs 0 and passes on as
        // an empty text.
        call.logf("JNI_GetStato_szTicker_Size: %d", call.length(ticket));
        Buffer ticketText = call.converted(ticket);
        call.log("JNI_GetStato");
        return call.finish(GetStato(cassa, ticketText.data(), stateText.data()));
    });
}

KELSID_NATIVE(GetMsgErrore)(JNIEnv* env, jclass, jint cassa, jcharArray ticket, jcharArray text) {
    // The native's name serves as both the opening line and the name in a refusal line; "text"
    // names the output array there.
    return cardQuery(env, kLogLarge, "JNI_GetMsgErrore", cassa, ticket, "text", text, GetMsgErrore);
}

KELSID_NATIVE(GetNumErrore)(JNIEnv* env, jclass, jint cassa, jcharArray ticket, jcharArray code) {
    // As with GetMsgErrore, with "code" naming the output array in a refusal line.
    return cardQuery(env, kLogLarge, "JNI_GetNumErrore", cassa, ticket, "code", code, GetNumErrore);
}

KELSID_NATIVE(RichiestaTotali)
(JNIEnv* env, jclass, jint cassa, jcharArray code, jboolean withDetail) {
    return run(env, kLogLarge, "JNI_RichiestaTotali", {}, [&](NativeCall& call) {
        Buffer codeText = call.converted(code);
        call.log("JNI_RichiestaTotali");
        // Any nonzero jboolean reaches libkelsid as exactly 1.
        const unsigned char flag = withDetail ? 1 : 0;
        return call.finish(RichiestaTotali(cassa, codeText.data(), flag));
    });
}

// No arrays at all: the native logs, calls Chiusura and returns its result through finish.
KELSID_NATIVE(Chiusura)(JNIEnv* env, jclass, jint numero, jint cassa) {
    return run(env, kLogLarge, "JNI_Chiusura", {}, [&](NativeCall& call) {
        call.log("JNI_CHIUSURA");
        return call.finish(Chiusura(numero, cassa));
    });
}

KELSID_NATIVE(PagamentoDTP)
(JNIEnv* env, jclass, jlong importo, jcharArray transId, jcharArray fidelityCard,
 jcharArray description, jcharArray ticket) {
    // t follows the order of the input list: t[0] is transId, t[1] is fidelityCard and t[2] is
    // description, each logged right after its conversion.
    return ticketNative(
        env, "JNI_PagamentoDTP", "JNI_PAGAMENTODTP",
        {{transId, "JNI_PAGAMENTO_DTP_TRANSID: %s"},
         {fidelityCard, "JNI_PAGAMENTO_DTP_FidelityCard: %s"},
         {description, "JNI_PAGAMENTO_DTP_Description: %s"}},
        "JNI_PAGAMENTO_DTP_TICKET_SERVER: %s", ticket, [&](bridge::Texts& t, char* drawn) {
            return PagamentoDTP(importo, t[0].data(), t[1].data(), t[2].data(), drawn);
        });
}

KELSID_NATIVE(PaymentBPE)
(JNIEnv* env, jclass, jlong importo, jcharArray transactionIdentifier, jcharArray ticket) {
    // One input. The ticket is drawn into a measured buffer of at least 11 bytes.
    return ticketNative(
        env, "JNI_PaymentBPE", "JNI_PAYMENTBPE",
        {{transactionIdentifier, "JNI_PAGAMENTO_BPE_transaction_identifier: %s"}},
        "JNI_PAYMENT_BPE_TICKET_SERVER: %s", ticket,
        [&](bridge::Texts& t, char* drawn) { return PaymentBPE(importo, t[0].data(), drawn); });
}

KELSID_NATIVE(RiStampaScontrinoBPE)(JNIEnv* env, jclass, jcharArray ticket) {
    // As in Storno: never refused, with the caller's ticket handed in and given back with N equal
    // to the array's length.
    Output given = bridge::givenBack(ticket, Room::Converted, 0);
    return run(env, kLogSmall, "JNI_RiStampaScontrinoBPE", {given}, [&](NativeCall& call) {
        call.log("JNI_RiStampaScontrinoBPE");
        call.logf("JNI_RiStampaScontrinoBPE_szTicker_Size: %d", call.length(ticket));
        const int result = RiStampaScontrinoBPE(given.data());
        return call.finishWith("JNI_RiStampaScontrinoBPE_CharTicket: %s", given, result);
    });
}

KELSID_NATIVE(ChiusuraBPE)(JNIEnv* env, jclass, jcharArray ticket) {
    // With convert false, the entry draws the ticket into a fresh zeroed buffer.
    return voucherTicket(env, kLogReceipt, "JNI_ChiusuraBPE", false, ticket, ChiusuraBPE);
}

KELSID_NATIVE(TotaliBPE)(JNIEnv* env, jclass, jcharArray ticket) {
    // With convert true, the caller's text is handed to TotaliBPE in the buffer it writes the
    // ticket into.
    return voucherTicket(env, kLogSmall, "JNI_TotaliBPE", true, ticket, TotaliBPE);
}

KELSID_NATIVE(BalanceBPE)(JNIEnv* env, jclass, jcharArray ticket) {
    return voucherTicket(env, kLogReceipt, "JNI_BalanceBPE", true, ticket, BalanceBPE);
}

KELSID_NATIVE(GetStatoChiBPE)
(JNIEnv* env, jclass, jcharArray cassa, jcharArray ticket, jcharArray state) {
    // The cassa here is a character array converted like the ticket, unlike the int cassa of
    // GetStato.
    Output stateText = bridge::answer("state", state, kVantorStateChars);
    return run(env, kLogSmall, "JNI_GetStatoChiBPE", {stateText}, [&](NativeCall& call) {
        call.log("JNI_GetStatoChiBPE");
        call.logf("JNI_GetStatoChiBPE_szTicker_Size: %d", call.length(ticket));
        Buffer cassaText = call.converted(cassa);
        Buffer ticketText = call.converted(ticket);
        const int result = GetStatoChiBPE(cassaText.data(), ticketText.data(), stateText.data());
        // Logs the state text, then finish copies it back with N equal to the state array's
        // length.
        return call.finishWith("JNI_GetStatoChiBPE_CharStato: %s", stateText, result);
    });
}

KELSID_NATIVE(GetScontrinoChiBPE)
(JNIEnv* env, jclass, jlong unused, jcharArray ticket, jcharArray receipt) {
    // Only the receipt's own characters are written: N is the length of its text.
    Output receiptText =
        bridge::answer("receipt", receipt, kClosingReceiptChars, bridge::kTextLength);
    // For example, a 4000-character array and a 1200-character receipt: characters 0 to 1199 are
    // written and the other 2800 kept. A receipt longer than the array turns 0 into 1010 and
    // leaves the array untouched.
    return run(env, kLogReceipt, "JNI_GetScontrinoChiBPE", {receiptText}, [&](NativeCall& call) {
        call.log("JNI_GetScontrinoChiBPE");
        call.logf("JNI_GetScontrinoChiBPE_szTicker_Size: %d", call.length(ticket));
        call.log("JNI_GetScontrinoChiBPE_Getting Len of Scontrino");
        call.logf("JNI_GetScontrinoChiBPE_Scontrino_Size: %d", call.length(receipt));
        call.log("JNI_GetScontrinoChiBPE_ Converting jcharArray to char array");
        // At most ten characters of the ticket go into eleven zeroed bytes, so the text always
        // ends in a NUL; a shorter array gives fewer characters.
        Buffer ticketText = call.convertedInto(ticket, kTicketChars, kTicketBuffer);
        call.logf("JNI_GetScontrinoChiBPE_Converted value is of CharTicket: %s", ticketText.data());
        // low32 keeps the low 32 bits of the long, so 0x100000005 becomes 5.
        const int result =
            GetScontrinoChiBPE(bridge::low32(unused), ticketText.data(), receiptText.data());
        return call.finishWith("JNI_GetScontrinoChiBPE_szScontrino: %s", receiptText, result);
    });
}

KELSID_NATIVE(RiStampaScontrino)(JNIEnv* env, jclass, jcharArray ticket) {
    // No output: the ticket is only read.
    return run(env, kLogSmall, "JNI_RiStampaScontrino", {}, [&](NativeCall& call) {
        call.logf("JNI_RiStampaScontrino_szTicker_Size: %d", call.length(ticket));
        Buffer text = call.converted(ticket);
        call.log("JNI_RiStampaScontrino");
        return call.finish(RiStampaScontrino(text.data()));
    });
}

KELSID_NATIVE(PagamentoADV)
(JNIEnv* env, jclass, jint tipo, jlong importo, jcharArray codiceFidelity, jcharArray rfu1,
 jcharArray rfu2, jcharArray ticket) {
    // Inputs in list order: t[0] is codiceFidelity, t[1] is rfu1 and t[2] is rfu2.
    return ticketNative(
        env, "JNI_PagamentoADV", "JNI_PagamentoADV",
        {{codiceFidelity, "JNI_PagamentoADV codiceFidelity: %s"},
         {rfu1, "JNI_PagamentoADV RFU1: %s"},
         {rfu2, "JNI_PagamentoADV RFU2: %s"}},
        "JNI_PagamentoADV TICKET_SERVER: %s", ticket, [&](bridge::Texts& t, char* drawn) {
            return PagamentoADV(tipo, importo, t[0].data(), t[1].data(), t[2].data(), drawn);
        });
}

KELSID_NATIVE(StornoADV)
(JNIEnv* env, jclass, jint tipo, jlong importo, jcharArray codiceFidelity, jcharArray transId,
 jcharArray idQrCode, jcharArray rfu1, jcharArray ticket) {
    // Four inputs, t[0] to t[3] in list order, with the drawn ticket passed last.
    return ticketNative(env, "JNI_StornoADV", "JNI_StornoADV",
                        {{codiceFidelity, "JNI_StornoADV codiceFidelity: %s"},
                         {transId, "JNI_StornoADV TransID: %s"},
                         {idQrCode, "JNI_StornoADV IdQrCode: %s"},
                         {rfu1, "JNI_StornoADV RFU1: %s"}},
                        "JNI_StornoADV TICKET_SERVER: %s", ticket,
                        [&](bridge::Texts& t, char* drawn) {
                            return StornoADV(tipo, importo, t[0].data(), t[1].data(), t[2].data(),
                                             t[3].data(), drawn);
                        });
}

KELSID_NATIVE(PagamentoADVGetResult)
(JNIEnv* env, jclass, jint tipo, jlong importo, jcharArray third, jcharArray fourth,
 jcharArray idPagamento, jcharArray ticket) {
    // third and fourth are converted but, having no format, are not logged; only idPagamento gets
    // a log line.
    return ticketNative(env, "JNI_PagamentoADVGetResult", "JNI_PagamentoADVGetResult",
                        {{third, nullptr},
                         {fourth, nullptr},
                         {idPagamento, "JNI_PagamentoADVGetResult IdPagamento: %s"}},
                        "JNI_PagamentoADVGetResult TICKET_SERVER: %s", ticket,
                        [&](bridge::Texts& t, char* drawn) {
                            return PagamentoADVGetResult(tipo, importo, t[0].data(), t[1].data(),
                                                         t[2].data(), drawn);
                        });
}

KELSID_NATIVE(VoidBPE)
(JNIEnv* env, jclass, jlong importo, jcharArray transactionIdentifier, jcharArray ticket) {
    // Same shape as PaymentBPE: one identifier in, a ticket drawn out.
    return ticketNative(
        env, "JNI_VoidBPE", "JNI_VoidBPE",
        {{transactionIdentifier, "JNI_VoidBPE Transaction_identifier: %s"}},
        "JNI_VoidBPE TICKET_SERVER: %s", ticket,
        [&](bridge::Texts& t, char* drawn) { return VoidBPE(importo, t[0].data(), drawn); });
}

KELSID_NATIVE(PaymentCeliachia)
(JNIEnv* env, jclass, jlong importo, jcharArray receiptNumber, jcharArray transactionIdentifier,
 jcharArray listEan, jcharArray rfu, jcharArray ticket) {
    // Four inputs, t[0] to t[3] in list order, with the ticket drawn into a measured buffer.
    return ticketNative(env, "JNI_PaymentCeliachia", "JNI_PaymentCeliachia",
                        {{receiptNumber, "JNI_PaymentCeliachia ReceiptNumber: %s"},
                         {transactionIdentifier, "JNI_PaymentCeliachia transaction_identifier: %s"},
                         {listEan, "JNI_PaymentCeliachia ListEan: %s"},
                         {rfu, "JNI_PaymentCeliachia RFU: %s"}},
                        "JNI_PaymentCeliachia TICKET_SERVER: %s", ticket,
                        [&](bridge::Texts& t, char* drawn) {
                            return PaymentCeliachia(importo, t[0].data(), t[1].data(), t[2].data(),
                                                    t[3].data(), drawn);
                        });
}

KELSID_NATIVE(StornoCeliachia)(JNIEnv* env, jclass, jcharArray transId, jcharArray rfu1) {
    // No outputs: both texts are converted and logged in order, and a missing array becomes an
    // empty text.
    return run(env, kLogSmall, "JNI_StornoCeliachia", {}, [&](NativeCall& call) {
        call.log("JNI_StornoCeliachia");
        Buffer id = call.convertedLogged(transId, "JNI_StornoCeliachia TransID: %s");
        Buffer first = call.convertedLogged(rfu1, "JNI_StornoCeliachia RFU1: %s");
        return call.finish(StornoCeliachia(id.data(), first.data()));
    });
}
