// The natives of the Java class LibPelvoriaGiftCard for gift cards (first generation and
// external), meal vouchers (BP, BC and DBP) and the state, error and operation-data queries.
#include <jni.h>

#include "jni/common/JavaText.h"
#include "jni/vantor/VantorBridge.h"
#include "jni/vantor/VantorNatives.h"

using bridge::low32;
using vantornatives::Input;
using vantornatives::Texts;
using vantornatives::withInputs;
using vantornatives::withTicket;

// Adjacent string literals join at compile time, so BC_TAG "OpenTicketBC" becomes a single literal
// carrying the full JNI prefix in the BC natives' log lines.
#define BC_TAG "Java_torvinek_pelvoria_nativeInterface_LibPelvoriaGiftCard_"

namespace {
// Size given to withTicket and withInputs by every native here except the external gift and DBP
// natives.
constexpr std::size_t kLog = 250;
// Used only by Attivazione and DisAttivazione.
constexpr std::size_t kExternalLog = 1024;
// Used only by the four DBP natives.
constexpr std::size_t kDbpLog = 500;
// Goes in as the third field of the OperationData built by GetDatiOper; GetDatiOperBP uses the
// preset kOperationDataBP instead.
constexpr std::size_t kExpiryBuffer = 9;
}  // namespace

// importo goes to the library as a jlong, while flagModeCheck passes through low32 first. The
// texts are t[0] codiceEAN and t[1] cardInfo.
GIFTCARD_NATIVE(GiftCardActivation)
(JNIEnv* env, jclass, jlong importo, jlong flagModeCheck, jcharArray codiceEAN, jcharArray cardInfo,
 jcharArray ticket) {
    return withTicket(env, kLog, "JNI_GiftCardActivation",
                      {{codiceEAN, "JNI_GiftCardActivation_CodiceEAN_Cassa: %s"},
                       {cardInfo, "JNI_GiftCardActivation_CardInfo_Cassa: %s"}},
                      "JNI_GiftCardActivation_SERVER_Ticket_VALUE: %s ", ticket,
                      [&](const Texts& t, char* drawn) {
                          return GiftCardActivation(importo, low32(flagModeCheck), t[0].data(),
                                                    t[1].data(), drawn);
                      });
}

// Same argument handling as GiftCardActivation, calling GiftCardLoading.
GIFTCARD_NATIVE(GiftCardLoading)
(JNIEnv* env, jclass, jlong importo, jlong flagModeCheck, jcharArray codiceEAN, jcharArray cardInfo,
 jcharArray ticket) {
    return withTicket(
        env, kLog, "JNI_GiftCardLoading",
        {{codiceEAN, "JNI_GiftCardLoading_CodiceEAN_Cassa: %s"},
         {cardInfo, "JNI_GiftCardLoading_CardInfo_Cassa: %s"}},
        "JNI_GiftCardLoading_SERVER_Ticket_VALUE: %s ", ticket, [&](const Texts& t, char* drawn) {
            return GiftCardLoading(importo, low32(flagModeCheck), t[0].data(), t[1].data(), drawn);
        });
}

// fifth is the third input and its entry carries nullptr instead of a format. It still appears as
// t[2] in the call, between cardInfo and the ticket.
GIFTCARD_NATIVE(GiftCardPayment)
(JNIEnv* env, jclass, jlong importo, jlong flagModeCheck, jcharArray codiceEAN, jcharArray cardInfo,
 jcharArray fifth, jcharArray ticket) {
    return withTicket(env, kLog, "JNI_GiftCardPayement",
                      {{codiceEAN, "JNI_GiftCardPayment_CodiceEAN_Cassa: %s"},
                       {cardInfo, "JNI_GiftCardPayment_CardInfo_Cassa: %s"},
                       {fifth, nullptr}},
                      "JNI_GiftCardPayment_SERVER_Ticket_VALUE: %s ", ticket,
                      [&](const Texts& t, char* drawn) {
                          return GiftCardPayment(importo, low32(flagModeCheck), t[0].data(),
                                                 t[1].data(), t[2].data(), drawn);
                      });
}

// No amount or flag: only the two card texts and the ticket buffer reach GiftCardBalance.
GIFTCARD_NATIVE(GiftCardBalance)
(JNIEnv* env, jclass, jcharArray codiceEAN, jcharArray cardInfo, jcharArray ticket) {
    return withTicket(env, kLog, "JNI_GiftCardBalance",
                      {{codiceEAN, "JNI_GiftCardBalance_CodiceEAN_Cassa: %s"},
                       {cardInfo, "JNI_GiftCardBalance_CardInfo_Cassa: %s"}},
                      "JNI_GiftCardBalance_SERVER_Ticket_VALUE: %s ", ticket,
                      [&](const Texts& t, char* drawn) {
                          return GiftCardBalance(t[0].data(), t[1].data(), drawn);
                      });
}

// Takes importo as a jlong but no mode flag, so low32 is not used. t[2] is txRef.
GIFTCARD_NATIVE(GiftCardCancellation)
(JNIEnv* env, jclass, jlong importo, jcharArray codiceEAN, jcharArray cardInfo, jcharArray txRef,
 jcharArray ticket) {
    return withTicket(
        env, kLog, "JNI_GiftCardCANCEL",
        {{codiceEAN, "JNI_GiftCardCANCEL_CodiceEAN_Cassa: %s"},
         {cardInfo, "JNI_GiftCardCANCEL_CardInfo_Cassa: %s"},
         {txRef, "JNI_GiftCardCANCEL_TXREF_Cassa: %s"}},
        "JNI_GiftCardCANCEL_SERVER_Ticket_VALUE: %s ", ticket, [&](const Texts& t, char* drawn) {
            return GiftCardCancellation(importo, t[0].data(), t[1].data(), t[2].data(), drawn);
        });
}

// Unlike the first-generation gift-card natives, flagModeCheck is passed whole rather than through
// low32. Both inputs carry nullptr formats and there is no ticket.
GIFTCARD_NATIVE(Attivazione)
(JNIEnv* env, jclass, jlong amount, jlong flagModeCheck, jcharArray idPin, jcharArray codProd) {
    return withInputs(env, kExternalLog, "JNI_Attivazione External Gift",
                      {{idPin, nullptr}, {codProd, nullptr}}, [&](const Texts& t) {
                          return Attivazione(amount, flagModeCheck, t[0].data(), t[1].data());
                      });
}

// Same input list as Attivazione but without a mode flag.
GIFTCARD_NATIVE(DisAttivazione)
(JNIEnv* env, jclass, jlong amount, jcharArray idPin, jcharArray codProd) {
    return withInputs(env, kExternalLog, "JNI_DisAttivazione External Gift",
                      {{idPin, nullptr}, {codProd, nullptr}}, [&](const Texts& t) {
                          return DisAttivazione(amount, t[0].data(), t[1].data());
                      });
}

// couponCode is listed first, so t[0] is couponCode and t[1] is rupp. The call passes t[1] before
// t[0], putting rupp ahead of the coupon code for the library.
GIFTCARD_NATIVE(CheckAvailablityBP)
(JNIEnv* env, jclass, jlong progressive, jcharArray rupp, jcharArray couponCode,
 jcharArray ticket) {
    return withTicket(env, kLog, "JNI_CheckAvailablityBP",
                      {{couponCode, "JNI_CheckAvailablityBP_CuponCode_Cassa: %s"},
                       {rupp, "JNI_CheckAvailablityBP_IdCassa_Cassa: %s"}},
                      "JNI_CheckAvailablityBP_TICKET_Server: %s ", ticket,
                      [&](const Texts& t, char* drawn) {
                          return CheckAvailablityBP(progressive, t[1].data(), t[0].data(), drawn);
                      });
}

// Same swap as CheckAvailablityBP: the list order is coupon, rupp, transaction code, while the
// library gets rupp (t[1]), coupon (t[0]), then transaction code (t[2]).
GIFTCARD_NATIVE(CommitTransactionBP)
(JNIEnv* env, jclass, jlong progressive, jcharArray rupp, jcharArray couponCode,
 jcharArray transactionCode) {
    return withInputs(env, kLog, "JNI_CommitTransactionBP",
                      {{couponCode, "JNI_CommitTransactionBP_CuponCode_Cassa: %s"},
                       {rupp, "JNI_CommitTransactionBP_IdCassa_Cassa: %s"},
                       {transactionCode, "JNI_CommitTransactionBP_TransactionCode_Cassa: %s"}},
                      [&](const Texts& t) {
                          return CommitTransactionBP(progressive, t[1].data(), t[0].data(),
                                                     t[2].data());
                      });
}

// Mirrors CommitTransactionBP exactly, including the t[1], t[0], t[2] argument order.
GIFTCARD_NATIVE(ReverseTransactionBP)
(JNIEnv* env, jclass, jlong progressive, jcharArray rupp, jcharArray couponCode,
 jcharArray transactionCode) {
    return withInputs(env, kLog, "JNI_ReverseTransactionBP",
                      {{couponCode, "JNI_ReverseTransactionBP_CuponCode_Cassa: %s"},
                       {rupp, "JNI_ReverseTransactionBP_IdCassa_Cassa: %s"},
                       {transactionCode, "JNI_ReverseTransactionBP_TransactionCode_Cassa: %s"}},
                      [&](const Texts& t) {
                          return ReverseTransactionBP(progressive, t[1].data(), t[0].data(),
                                                      t[2].data());
                      });
}

// One input, t[0] rupp, with no ticket.
GIFTCARD_NATIVE(RiallineamentoBP)(JNIEnv* env, jclass, jcharArray rupp) {
    return withInputs(env, kLog, "JNI_RiallineamentoBP",
                      {{rupp, "JNI_RiallineamentoBP_IdCassa_Cassa: %s"}},
                      [&](const Texts& t) { return RiallineamentoBP(t[0].data()); });
}

// The Java native OpenTicketBC calls the library entry OpenTicketBCInternal. The texts keep list
// order: receipt code, then device code.
GIFTCARD_NATIVE(OpenTicketBC)
(JNIEnv* env, jclass, jlong progressive, jcharArray codiceScontrino, jcharArray codiceDevice,
 jcharArray ticket) {
    return withTicket(env, kLog, BC_TAG "OpenTicketBC",
                      {{codiceScontrino, BC_TAG "OpenTicketBC CodiceScontrino: %s"},
                       {codiceDevice, BC_TAG "OpenTicketBC CodiceDevice: %s"}},
                      BC_TAG "OpenTicketBC ticket: %s ", ticket, [&](const Texts& t, char* drawn) {
                          return OpenTicketBCInternal(progressive, t[0].data(), t[1].data(), drawn);
                      });
}

// Same shape as OpenTicketBC, calling CloseTicketBCInternal.
GIFTCARD_NATIVE(CloseTicketBC)
(JNIEnv* env, jclass, jlong progressive, jcharArray codiceScontrino, jcharArray codiceDevice,
 jcharArray ticket) {
    return withTicket(env, kLog, BC_TAG "CloseTicketBC",
                      {{codiceScontrino, BC_TAG "CloseTicketBC CodiceScontrino: %s"},
                       {codiceDevice, BC_TAG "CloseTicketBC CodiceDevice: %s"}},
                      BC_TAG "CloseTicketBC ticket: %s ", ticket, [&](const Texts& t, char* drawn) {
                          return CloseTicketBCInternal(progressive, t[0].data(), t[1].data(),
                                                       drawn);
                      });
}

// The three inputs are listed in the order the library takes them, so t[0] to t[2] go straight
// through.
GIFTCARD_NATIVE(ValidationBuonoChiaroBC)
(JNIEnv* env, jclass, jlong progressive, jcharArray codiceBuono, jcharArray codiceScontrino,
 jcharArray codiceDevice, jcharArray ticket) {
    return withTicket(env, kLog, BC_TAG "ValidationBuonoChiaroBC",
                      {{codiceBuono, BC_TAG "ValidationBuonoChiaroBC CodiceBuono: %s"},
                       {codiceScontrino, BC_TAG "ValidationBuonoChiaroBC CodiceScontrino: %s"},
                       {codiceDevice, BC_TAG "ValidationBuonoChiaroBC CodiceDevice: %s"}},
                      BC_TAG "ValidationBuonoChiaroBC ticket: %s ", ticket,
                      [&](const Texts& t, char* drawn) {
                          return ValidationBuonoChiaroBCInternal(progressive, t[0].data(),
                                                                 t[1].data(), t[2].data(), drawn);
                      });
}

// numOpe is listed first so that it is logged first, which makes it t[0]. The call passes t[1],
// t[2], t[3] and then t[0], so numOpe reaches the library after the device code.
GIFTCARD_NATIVE(VoidBuonoChiaroBC)
(JNIEnv* env, jclass, jlong progressive, jcharArray codiceBuono, jcharArray codiceScontrino,
 jcharArray codiceDevice, jcharArray numOpe, jcharArray ticket) {
    return withTicket(env, kLog, BC_TAG "VoidBuonoChiaroBC",
                      {{numOpe, BC_TAG "VoidBuonoChiaroBC NUMOP: %s"},
                       {codiceBuono, BC_TAG "VoidBuonoChiaroBC CodiceBuono: %s"},
                       {codiceScontrino, BC_TAG "VoidBuonoChiaroBC CodiceScontrino: %s"},
                       {codiceDevice, BC_TAG "VoidBuonoChiaroBC CodiceDevice: %s"}},
                      BC_TAG "VoidBuonoChiaroBC ticket: %s ", ticket,
                      [&](const Texts& t, char* drawn) {
                          return VoidBuonoChiaroBCInternal(progressive, t[1].data(), t[2].data(),
                                                           t[3].data(), t[0].data(), drawn);
                      });
}

// The empty input list leaves Texts empty, and the lambda ignores it; only the ticket buffer is
// passed.
GIFTCARD_NATIVE(RiallineamentoBC)(JNIEnv* env, jclass, jcharArray ticket) {
    return withTicket(env, kLog, BC_TAG "RiallineamentoBC", {},
                      BC_TAG "RiallineamentoBC ticket: %s ", ticket,
                      [&](const Texts&, char* drawn) { return RiallineamentoBCInternal(drawn); });
}

// One input with the kDbpLog size. t[0] is the input text and drawn receives the ticket.
GIFTCARD_NATIVE(DematerializzazioneBP)(JNIEnv* env, jclass, jcharArray input, jcharArray ticket) {
    return withTicket(
        env, kDbpLog, "JNI_DematerializzazioneBP",
        {{input, "JNI_DematerializzazioneBP_jinput_parameter_Cassa: %s"}},
        "JNI_DematerializzazioneBP_TICKET_Server: %s ", ticket,
        [&](const Texts& t, char* drawn) { return DematerializzazioneBP(t[0].data(), drawn); });
}

// Same shape as DematerializzazioneBP, calling ReverseTransactionDBP.
GIFTCARD_NATIVE(ReverseTransactionDBP)(JNIEnv* env, jclass, jcharArray input, jcharArray ticket) {
    return withTicket(
        env, kDbpLog, "JNI_ReverseTransactionDBP",
        {{input, "JNI_ReverseTransactionDBP_jinput_parameter_Cassa: %s"}},
        "JNI_ReverseTransactionDBP_TICKET_Server: %s ", ticket,
        [&](const Texts& t, char* drawn) { return ReverseTransactionDBP(t[0].data(), drawn); });
}

// Same shape again, calling CommitTransactionDBP.
GIFTCARD_NATIVE(CommitTransactionDBP)(JNIEnv* env, jclass, jcharArray input, jcharArray ticket) {
    return withTicket(
        env, kDbpLog, "JNI_CommitTransactionDBP",
        {{input, "JNI_CommitTransactionDBP_jinput_parameter_Cassa: %s"}},
        "JNI_CommitTransactionDBP_TICKET_Server: %s ", ticket,
        [&](const Texts& t, char* drawn) { return CommitTransactionDBP(t[0].data(), drawn); });
}

// Like RiallineamentoBC, no inputs are listed, so only the ticket buffer reaches the library.
GIFTCARD_NATIVE(RiallineamentoDBP)(JNIEnv* env, jclass, jcharArray ticket) {
    return withTicket(env, kDbpLog, "JNI_RiallineamentoDBP", {},
                      "JNI_RiallineamentoDBP_TICKET_Server: %s ", ticket,
                      [&](const Texts&, char* drawn) { return RiallineamentoDBP(drawn); });
}

// Delegates to stateQuery, with the library entry passed as the last argument: PelGetStatoJni
// here.
GIFTCARD_NATIVE(GetStato)(JNIEnv* env, jclass, jcharArray cassa, jcharArray state) {
    return vantornatives::stateQuery(env, "JNI_GetStato", "JNI_GetStato_Stato_SERVER: %s", cassa,
                                     state, PelGetStatoJni);
}

// Same helper as GetStato; only the tag, the format and the library entry (GetStatoRicarica)
// differ.
GIFTCARD_NATIVE(GetStatoRicarica)(JNIEnv* env, jclass, jcharArray cassa, jcharArray state) {
    return vantornatives::stateQuery(env, "JNI_GetStatoRicarica",
                                     "JNI_GetStatoRicarica_Stato_SERVER: %s", cassa, state,
                                     GetStatoRicarica);
}

// Both arrays are forwarded unchanged to errorCode.
GIFTCARD_NATIVE(GetNumErr)(JNIEnv* env, jclass, jcharArray cassa, jcharArray code) {
    return vantornatives::errorCode(env, cassa, code);
}

// Both arrays are forwarded unchanged to errorText.
GIFTCARD_NATIVE(GetMsgErr)(JNIEnv* env, jclass, jcharArray cassa, jcharArray text) {
    return vantornatives::errorText(env, cassa, text);
}

// The JNI parameter list must match the Java method, so every array is declared even though only
// cassa, riga1, riga2 and msgErrore are named and used. riga1 and riga2 are the 10th and 11th
// arrays after the jlong, and msgErrore is the 17th.
GIFTCARD_NATIVE(GetDatiOper)
(JNIEnv* env, jclass, jcharArray cassa, jlong numScontrino, jcharArray, jcharArray, jcharArray,
 jcharArray, jcharArray, jcharArray, jcharArray, jcharArray, jcharArray, jcharArray riga1,
 jcharArray riga2, jcharArray, jcharArray, jcharArray, jcharArray, jcharArray,
 jcharArray msgErrore) {
    // Fields are positional: tag, receipt number, kExpiryBuffer, false, library entry. The cast
    // turns a negative jlong into a large unsigned value; for example, -1 becomes ULONG_MAX.
    const vantornatives::OperationData kind = {"JNI_GetDatiOper",
                                               static_cast<unsigned long>(numScontrino),
                                               kExpiryBuffer, false, GetDatiOper};
    return vantornatives::operationData(env, kind, cassa, riga1, riga2, msgErrore);
}

// Leaves the jlong unnamed and uses the preset kOperationDataBP, so no receipt number from Java
// reaches the library. riga1, riga2 and msgErrore sit at the same array positions as in
// GetDatiOper.
GIFTCARD_NATIVE(GetDatiOperBP)
(JNIEnv* env, jclass, jcharArray cassa, jlong, jcharArray, jcharArray, jcharArray, jcharArray,
 jcharArray, jcharArray, jcharArray, jcharArray, jcharArray, jcharArray riga1, jcharArray riga2,
 jcharArray, jcharArray, jcharArray, jcharArray, jcharArray, jcharArray msgErrore) {
    return vantornatives::operationData(env, vantornatives::kOperationDataBP, cassa, riga1, riga2,
                                        msgErrore);
}
