// The natives of the Java class LibPelvoriaGiftCard for utility bills, bill payments, postal
// bills and PagoPA notices.
#include <jni.h>

#include <string>

#include "jni/common/JavaText.h"
#include "jni/vantor/VantorBridge.h"
#include "jni/vantor/VantorNatives.h"
#include "wire/FieldLimits.h"

using bridge::NativeCall;
using bridge::Output;
using vantornatives::Buffer;
using vantornatives::run;
using vantornatives::Texts;
using vantornatives::withInputs;
using vantornatives::withTicket;

namespace {
// Size handed to withTicket and withInputs by the bill-payment and postal-bill natives. kBillLog
// and kQueryLog take the same place in run for the natives that drive NativeCall themselves.
constexpr std::size_t kLog = 250;
// Used only by VerificaUtenzaBarCode, ConfermaPagamentoBollette and AnnulloBollette, the three
// natives that open with a ruler and log several lengths and texts.
constexpr std::size_t kBillLog = 1024;
// Used by the three query natives whose outputs are built with fixedAnswer before run is entered.
constexpr std::size_t kQueryLog = 500;
// The '=' rulers that open the bill natives' log.
constexpr std::size_t kBarCodeRuler = 55;
// ruler(call, 59) logs one line of 59 '=' characters ahead of the ConfermaPagamentoBollette tag.
constexpr std::size_t kConfirmRuler = 59;
// Each bill native opens its log with a different width (55, 59, 62), so the three can be told
// apart by ruler length alone.
constexpr std::size_t kCancelRuler = 62;
// The lengths copied back by GetTransidOperation, BolletteGetMsgErr and BolletteGetScontrino;
// what libvantor may write into each output is in wire/FieldLimits.h.
constexpr jsize kTransCodeCopied = 150;
// Each copied length here is paired with its own FieldLimits constant in a fixedAnswer call.
// Changing one side of a pair does not change the other.
constexpr jsize kBillDataCopied = 250;
// Goes with FieldLimits::kBillErrorCodeChars for the code output of BolletteGetMsgErr.
constexpr jsize kBillErrorCodeCopied = 5;
// Goes with FieldLimits::kErrorTextChars, the same limit name used for error text, for the text
// output of BolletteGetMsgErr.
constexpr jsize kBillErrorTextCopied = 150;
// The largest copy in this file, 5000, is twenty times the bill-data copy of 250.
constexpr jsize kBillReceiptCopied = 5000;

// Builds a temporary string of width '=' characters and logs it. The c_str pointer stays valid
// only until the end of the full expression, which covers the log call.
void ruler(const NativeCall& call, std::size_t width) {
    call.log(std::string(width, '=').c_str());
}

}  // namespace

// The ticket is prepared outside the lambda so that it outlives the call and can be listed in
// run's output set. The six inputs are converted inside the lambda in a fixed order.
GIFTCARD_NATIVE(VerificaUtenzaBarCode)
(JNIEnv* env, jclass, jcharArray id415, jcharArray id8020, jcharArray id3902, jcharArray rfu1,
 jcharArray rfu2, jcharArray rfu3, jcharArray ticket) {
    // The ticket takes the shared vantornatives ticket sizes with a fixed room, rather than a size
    // of its own.
    Output drawn = bridge::drawnTicket(ticket, vantornatives::kTicketCopied, bridge::Room::Fixed,
                                       vantornatives::kTicketChars, vantornatives::kTicketCopied);
    // {drawn} is the only entry in run's output list; the six text arrays are handled as plain
    // inputs inside the lambda.
    return run(env, kBillLog, "JNI_VerificaUtenzaBarCode", {drawn}, [&](NativeCall& call) {
        ruler(call, kBarCodeRuler);
        call.log("JNI_VerificaUtenzaBarCode");
        // arrays, lengthLines and textLines are parallel: index k names the same input in all
        // three. A new input has to be added to each array and to the VerificaUtenzaBarCode call.
        const jcharArray arrays[] = {id415, id8020, id3902, rfu1, rfu2, rfu3};
        const char* lengthLines[] = {"JNI_VerificaUtenzaBarCode: Len lenApplicationID_415 %d",
                                     "JNI_VerificaUtenzaBarCode: Len lenApplicationID_8020 %d",
                                     "JNI_VerificaUtenzaBarCode: Len lenjApplicationID_3902 %d",
                                     "JNI_VerificaUtenzaBarCode: Len lenjRFU1 %d",
                                     "JNI_VerificaUtenzaBarCode: Len lenjRFU2 %d",
                                     "JNI_VerificaUtenzaBarCode: Len lenjRFU3 %d"};
        const char* textLines[] = {"JNI_VerificaUtenzaBarCode: ApplicationID_415 %s",
                                   "JNI_VerificaUtenzaBarCode: ApplicationID_8020 %s",
                                   "JNI_VerificaUtenzaBarCode: ApplicationID_3902 %s",
                                   "JNI_VerificaUtenzaBarCode: RFU1 %s",
                                   "JNI_VerificaUtenzaBarCode: RFU2 %s",
                                   "JNI_VerificaUtenzaBarCode: RFU3 %s"};
        Texts t;
        // Logs each length before converting its array. Pushing in array order makes t[0] id415,
        // t[1] id8020, t[2] id3902 and t[3] to t[5] rfu1 to rfu3.
        for (std::size_t k = 0; k < std::size(arrays); ++k) {
            call.logf(lengthLines[k], call.length(arrays[k]));
            t.push_back(call.converted(arrays[k]));
        }
        // Runs only after every array is converted, so all six length lines come before any text
        // line in the log.
        for (std::size_t k = 0; k < std::size(arrays); ++k) call.logf(textLines[k], t[k].data());
        // Arguments are positional: the library gets the six converted texts in the array order
        // above, then the ticket buffer to write into.
        const int result = VerificaUtenzaBarCode(t[0].data(), t[1].data(), t[2].data(), t[3].data(),
                                                 t[4].data(), t[5].data(), drawn.data());
        // The library's result is handed on together with the ticket and the format that logs the
        // ticket's text.
        return call.finishWith("JNI_VerificaUtenzaBarCode_TICKET_VALUE: %s ", drawn, result);
    });
}

// Passes an empty output list to run: nothing is prepared for copying back, and commissione goes
// to the library unchanged as jint.
GIFTCARD_NATIVE(ConfermaPagamentoBollette)
(JNIEnv* env, jclass, jcharArray transactionCode, jint commissione, jcharArray rfu1,
 jcharArray fourth) {
    return run(env, kBillLog, "JNI_ConfermaPagamentoBollette", {}, [&](NativeCall& call) {
        ruler(call, kConfirmRuler);
        call.log("JNI_ConfermaPagamentoBollette");
        // Only transactionCode and rfu1 have their lengths logged; fourth gets neither a length
        // line nor a text line.
        call.logf("JNI_ConfermaPagamentoBollette: lenTransactionCode %d",
                  call.length(transactionCode));
        call.logf("JNI_ConfermaPagamentoBollette: lenjRFU1 %d", call.length(rfu1));
        // Converted in the order code, first, last. The commission is logged after all three
        // conversions.
        Buffer code = call.convertedLogged(transactionCode,
                                           "JNI_ConfermaPagamentoBollette: TransactionCode %s");
        Buffer first = call.convertedLogged(rfu1, "JNI_ConfermaPagamentoBollette: RFU1 %s");
        Buffer last = call.converted(fourth);
        call.logf("JNI_ConfermaPagamentoBollette: CommissioneSuOperazione %d", commissione);
        return call.finish(
            ConfermaPagamentoBollette(code.data(), commissione, first.data(), last.data()));
    });
}

// Only the transaction code gets length and text log lines. second and third are converted and
// passed on in that order with no logging.
GIFTCARD_NATIVE(AnnulloBollette)
(JNIEnv* env, jclass, jcharArray transactionCode, jcharArray second, jcharArray third) {
    return run(env, kBillLog, "JNI_AnnulloBollette", {}, [&](NativeCall& call) {
        ruler(call, kCancelRuler);
        call.log("JNI_AnnulloBollette");
        call.logf("JNI_AnnulloBollette: lenTransactionCode %d", call.length(transactionCode));
        Buffer code =
            call.convertedLogged(transactionCode, "JNI_AnnulloBollette: TransactionCode %s");
        Buffer b = call.converted(second);
        Buffer c = call.converted(third);
        return call.finish(AnnulloBollette(code.data(), b.data(), c.data()));
    });
}

// Both arrays are outputs: each gets a fixedAnswer with a copy length and a FieldLimits size
// before run, and both are listed in run's output set.
GIFTCARD_NATIVE(GetTransidOperation)(JNIEnv* env, jclass, jcharArray transCode, jcharArray data) {
    Output code = bridge::fixedAnswer("transCode", transCode, kTransCodeCopied,
                                      FieldLimits::kTransactionCodeChars);
    Output bill = bridge::fixedAnswer("data", data, kBillDataCopied, FieldLimits::kBillDataChars);
    return run(env, kQueryLog, "JNI_GetTransidOperation", {code, bill}, [&](NativeCall& call) {
        call.log("JNI_GetTransidOperation");
        // The library fills both outputs here, so the transaction code and bill data can only be
        // logged after this call.
        const int result = GetTransidOperation(code.data(), bill.data());
        // The code is logged on its own line; the bill data is logged through finishWith along
        // with the result.
        call.logText("JNI_GetTransidOperation_TransactionCode: %s ", code);
        return call.finishWith("JNI_GetTransidOperation_DatiBolletta: %s ", bill, result);
    });
}

// cassa is the only input and is converted inside the lambda. code and text are outputs prepared
// before run.
GIFTCARD_NATIVE(BolletteGetMsgErr)
(JNIEnv* env, jclass, jcharArray cassa, jcharArray code, jcharArray text) {
    Output codeText =
        bridge::fixedAnswer("code", code, kBillErrorCodeCopied, FieldLimits::kBillErrorCodeChars);
    Output message =
        bridge::fixedAnswer("text", text, kBillErrorTextCopied, FieldLimits::kErrorTextChars);
    return run(env, kQueryLog, "JNI_BolletteGetMsgErr", {codeText, message}, [&](NativeCall& call) {
        call.log("JNI_BolletteGetMsgErr");
        Buffer cassaText = call.converted(cassa);
        // Argument order is cassa text, then code buffer, then message buffer.
        const int result = BolletteGetMsgErr(cassaText.data(), codeText.data(), message.data());
        // Logged after the call, since the library writes the error number into codeText.
        call.logText("JNI_BolletteGetMsgErr_numErrore: %s ", codeText);
        return call.finishWith("JNI_BolletteGetMsgErr_descrizioneErrore: %s ", message, result);
    });
}

// The receipt is finished with finish, which takes no format, so no line carrying the receipt is
// handed over for logging, unlike the other two queries.
GIFTCARD_NATIVE(BolletteGetScontrino)(JNIEnv* env, jclass, jcharArray cassa, jcharArray receipt) {
    Output text =
        bridge::fixedAnswer("receipt", receipt, kBillReceiptCopied, FieldLimits::kBillReceiptChars);
    return run(env, kQueryLog, "JNI_BolletteGetScontrino", {text}, [&](NativeCall& call) {
        call.log("JNI_BolletteGetScontrino");
        Buffer cassaText = call.converted(cassa);
        return call.finish(BolletteGetScontrino(cassaText.data(), text.data()));
    });
}

// withTicket takes inputs as (array, format) pairs. The lambda receives the converted texts in
// list order plus the ticket buffer, so t[0] here is billNumber.
GIFTCARD_NATIVE(RichiestaBillPayment)
(JNIEnv* env, jclass, jcharArray billNumber, jcharArray ticket) {
    return withTicket(
        env, kLog, "JNI_RichiestaBillPayment",
        {{billNumber, "JNI_RichiestaBillPayment_BillNumber_Cassa: %s"}},
        "JNI_RichiestaBillPayment_TICKET_Server: %s ", ticket,
        [&](const Texts& t, char* drawn) { return BillPaymentRequest(t[0].data(), drawn); });
}

// withInputs has no ticket: t[0] is billNumber and t[1] is txid, in list order.
GIFTCARD_NATIVE(ConfirmBillPayment)(JNIEnv* env, jclass, jcharArray billNumber, jcharArray txid) {
    return withInputs(env, kLog, "JNI_ConfirmBillPayment",
                      {{billNumber, "JNI_ConfirmBillPayment_BillNumber_Cassa: %s"},
                       {txid, "JNI_ConfirmBillPayment_TXID_Cassa: %s"}},
                      [&](const Texts& t) { return BillPaymentConfirm(t[0].data(), t[1].data()); });
}

// Same shape as ConfirmBillPayment, with the same input pair but calling BillPaymentRePrint.
GIFTCARD_NATIVE(RePrintBillPayment)(JNIEnv* env, jclass, jcharArray billNumber, jcharArray txid) {
    return withInputs(env, kLog, "JNI_RePrintBillPayment",
                      {{billNumber, "JNI_RePrintBillPayment_BillNumber_Cassa: %s"},
                       {txid, "JNI_RePrintBillPayment_TXID_Cassa: %s"}},
                      [&](const Texts& t) { return BillPaymentRePrint(t[0].data(), t[1].data()); });
}

// importo arrives as text, not as a number, and goes to the library as a string. Inputs map to
// t[0] idUtenza, t[1] importo and t[2] numero.
GIFTCARD_NATIVE(VerificaBollettino)
(JNIEnv* env, jclass, jcharArray idUtenza, jcharArray importo, jcharArray numero,
 jcharArray ticket) {
    return withTicket(env, kLog, "JNI_VerificaBollettino",
                      {{idUtenza, "JNI_VerificaBollettino_IdUtenza_Cassa: %s"},
                       {importo, "JNI_VerificaBollettino_ImportoBollettino_Cassa: %s"},
                       {numero, "JNI_VerificaBollettino_NumBollettino_Cassa: %s"}},
                      "JNI_VerificaBollettino_TICKET_Server: %s ", ticket,
                      [&](const Texts& t, char* drawn) {
                          // The library entry is named VerificaBolletino, while this native and
                          // its log tag use VerificaBollettino.
                          return VerificaBolletino(t[0].data(), t[1].data(), t[2].data(), drawn);
                      });
}

// One input: t[0] is the transaction code.
GIFTCARD_NATIVE(ConfermaBolletino)(JNIEnv* env, jclass, jcharArray transactionCode) {
    return withInputs(env, kLog, "JNI_ConfermaBolletino",
                      {{transactionCode, "JNI_ConfermaBolletino_TransactionCode_Cassa: %s"}},
                      [&](const Texts& t) { return ConfermaBolletino(t[0].data()); });
}

// The three inputs keep their list order in the call: transaction code, rfu1, rfu2.
GIFTCARD_NATIVE(VerificaPagamentoBollettino)
(JNIEnv* env, jclass, jcharArray transactionCode, jcharArray rfu1, jcharArray rfu2) {
    return withInputs(
        env, kLog, "JNI_VerificaPagamentoBollettino",
        {{transactionCode, "JNI_VerificaPagamentoBollettino_TransactionCode_Cassa: %s"},
         {rfu1, "JNI_VerificaPagamentoBollettino_RFU1_Cassa: %s"},
         {rfu2, "JNI_VerificaPagamentoBollettino_RFU2__Cassa: %s"}},
        [&](const Texts& t) {
            return VerificaPagamentoBollettino(t[0].data(), t[1].data(), t[2].data());
        });
}

// All nine arguments are forwarded in order to vantornatives::pagamentoPa. amount stays a jint and
// ticket is passed as the raw Java array.
GIFTCARD_NATIVE(PagamentoPa)
(JNIEnv* env, jclass, jcharArray inputType, jcharArray xcodeValue, jcharArray codiceAvviso,
 jcharArray codiceEnte, jcharArray targa, jint amount, jcharArray rfu1, jcharArray rfu2,
 jcharArray ticket) {
    return vantornatives::pagamentoPa(env, inputType, xcodeValue, codiceAvviso, codiceEnte, targa,
                                      amount, rfu1, rfu2, ticket);
}

// All six arrays are forwarded in order to vantornatives::confirmPagamentoPa. The ticket is
// handled there, not here.
GIFTCARD_NATIVE(ConfirmPagamentoPa)
(JNIEnv* env, jclass, jcharArray idTransaction, jcharArray paymentSource, jcharArray paymentReceipt,
 jcharArray rfu1, jcharArray rfu2, jcharArray ticket) {
    return vantornatives::confirmPagamentoPa(env, idTransaction, paymentSource, paymentReceipt,
                                             rfu1, rfu2, ticket);
}
